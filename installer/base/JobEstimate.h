#ifndef QUILLON_INSTALLER_BASE_JOBESTIMATE_H
#define QUILLON_INSTALLER_BASE_JOBESTIMATE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

/// The whole job as the user follows it: phases of known size run one after
/// the other, each at its own speed. Each phase counts for the time it is
/// expected to take: its own measured speed once it has one, else a guess
/// from the speed of the last phase measured (reading the stick back is
/// taken to go twice as fast as writing it, until measured), so the share
/// done and the time left cover the whole job, verification included.
class JobEstimate {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    enum class Kind {
        Step,    ///< a fixed step (partitioning, formatting...): its units take a second each
        Copy,    ///< bytes written onto the stick
        Convert, ///< bytes of an archive converted
        Verify,  ///< bytes read back
        Read,    ///< bytes of the medium read
    };
    struct Phase {
        Kind kind;
        std::uint64_t units;
    };

    explicit JobEstimate(Clock clock);

    /// The job's phases, in the order they run; the first is entered.
    void plan(const std::vector<Phase>& phases);
    bool planned() const { return !phases.empty(); }
    /// Moves on to phase `index`: the earlier ones count as done.
    void enter(std::size_t index);
    /// `units` more done in the current phase (never past its size).
    void advance(std::uint64_t units);
    /// The whole job is done.
    void finish();

    Kind kind() const;
    std::uint64_t done() const;  ///< in the current phase
    std::uint64_t total() const; ///< of the current phase
    /// The current phase's speed, units a second, over the last seconds; 0 while not known.
    double speed() const;
    /// Seconds left for the whole job; negative until a speed was measured.
    double secondsLeft() const;
    /// The share of the job's expected time done, 0..99 until finish()
    /// (100 after), never going back.
    int percent();

    /// Seconds over which the speed is measured.
    static constexpr double window = 10.0;
    /// The guess before anything is measured: 25 MiB a second.
    static constexpr double guessedBytesPerSecond = 25.0 * 1024 * 1024;

private:
    struct State {
        Phase phase;
        std::uint64_t done = 0;
        std::chrono::steady_clock::time_point entered{};
        double secondsPerUnit = 0; ///< measured; 0 while not
    };
    double seconds(const State& state, std::uint64_t units) const;
    double guessedSecondsPerUnit(Kind kind) const;
    void measure();

    Clock now;
    std::vector<State> phases;
    std::size_t currentPhase = 0;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> samples; ///< of the current phase
    double copySecondsPerByte = 1.0 / guessedBytesPerSecond;
    int lastPercent = 0;
    bool finished = false;
    bool measured = false; ///< a phase's speed was seen
};

#endif
