/*
 * Turns units of work, reported phase by phase, into a speed, a time left and a percentage. plan()
 * sets the phases and enters the first; advance() then counts units and calls measure(), which
 * takes the current phase's seconds per unit from a sliding window of samples. Byte phases without
 * a speed of their own are weighed by copySecondsPerByte, which each new measurement rewrites, so
 * their expected times shift while another phase runs.
 */
#include "installer/base/JobEstimate.h"

#include <algorithm>
#include <cmath>

namespace {

/// How long a unit of `kind` takes against a byte written, until measured.
double relativeCost(JobEstimate::Kind kind)
{
    switch (kind) {
    case JobEstimate::Kind::Verify:
    case JobEstimate::Kind::Read:
        return 0.5;
    case JobEstimate::Kind::Convert:
        return 3.0;
    default:
        return 1.0;
    }
}

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

JobEstimate::JobEstimate(Clock clock) : now(std::move(clock)) {}

void JobEstimate::plan(const std::vector<Phase>& plannedPhases)
{
    phases.clear();
    for (const Phase& phase : plannedPhases)
        phases.push_back({phase});
    currentPhase = 0;
    lastPercent = 0;
    finished = false;
    if (!phases.empty())
        enter(0);
}

void JobEstimate::enter(std::size_t index)
{
    if (index >= phases.size())
        return;
    for (std::size_t i = currentPhase; i < index; ++i)
        phases[i].done = phases[i].phase.units;
    currentPhase = index;
    phases[index].entered = now();
    samples.clear();
    // The first sample holds the count at entry, so time spent in an earlier phase does not enter
    // this one's speed.
    samples.emplace_back(phases[index].entered, phases[index].done);
}

void JobEstimate::advance(std::uint64_t units)
{
    if (phases.empty())
        return;
    State& state = phases[currentPhase];
    state.done = std::min(state.phase.units, state.done + units);
    measure();
}

void JobEstimate::finish()
{
    for (State& state : phases)
        state.done = state.phase.units;
    finished = true;
}

void JobEstimate::measure()
{
    State& state = phases[currentPhase];
    const auto time = now();
    samples.emplace_back(time, state.done);
    // The oldest sample goes only once the second is itself 10 s old: with samples at 0, 4 and 11
    // s, the one at 0 stays until 14 s.
    while (samples.size() > 2 && secondsBetween(samples[1].first, time) >= window)
        samples.pop_front();
    const double span = secondsBetween(samples.front().first, time);
    const std::uint64_t moved = state.done - samples.front().second;
    // Too short a span or no movement gives no usable speed: the last one stays, and a zero
    // `moved` does not reach the division.
    if (state.phase.kind == Kind::Step || span < 1.0 || moved == 0)
        return;
    state.secondsPerUnit = span / double(moved);
    // Scaled back to a written byte: Verify at 0.01 s a unit gives 0.02, from which Convert is
    // guessed at 0.06.
    copySecondsPerByte = state.secondsPerUnit / relativeCost(state.phase.kind);
    measured = true;
}

JobEstimate::Kind JobEstimate::kind() const { return phases.empty() ? Kind::Step : phases[currentPhase].phase.kind; }

std::uint64_t JobEstimate::done() const { return phases.empty() ? 0 : phases[currentPhase].done; }

std::uint64_t JobEstimate::total() const { return phases.empty() ? 0 : phases[currentPhase].phase.units; }

double JobEstimate::speed() const
{
    if (phases.empty() || phases[currentPhase].secondsPerUnit <= 0)
        return 0;
    return 1.0 / phases[currentPhase].secondsPerUnit;
}

double JobEstimate::guessedSecondsPerUnit(Kind kind) const
{
    return kind == Kind::Step ? 1.0 : copySecondsPerByte * relativeCost(kind);
}

double JobEstimate::seconds(const State& state, std::uint64_t units) const
{
    double perUnit = state.secondsPerUnit > 0 ? state.secondsPerUnit : guessedSecondsPerUnit(state.phase.kind);
    return perUnit * double(units);
}

double JobEstimate::secondsLeft() const
{
    if (phases.empty() || !measured)
        return -1;
    double left = 0;
    for (std::size_t i = currentPhase; i < phases.size(); ++i)
        left += seconds(phases[i], phases[i].phase.units - phases[i].done);
    return left;
}

int JobEstimate::percent()
{
    if (finished)
        return 100;
    double done = 0, all = 0;
    for (const State& state : phases) {
        done += seconds(state, state.done);
        all += seconds(state, state.phase.units);
    }
    int share = all > 0 ? int(std::floor(done * 100 / all)) : 0;
    // A new measurement can make later phases look longer and the share smaller, so the highest
    // value given is kept.
    lastPercent = std::max(lastPercent, std::min(share, 99));
    return lastPercent;
}
