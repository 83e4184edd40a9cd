/*
 * Formats the reports of the stages for one of three kinds of output and writes them straight to a
 * descriptor. A report of progress takes the recursive mutex, updates the targets' estimates and
 * has showPercent() print the percentage of the slowest live target; in Gui mode reportPhase() may
 * add a phase line. Text goes through line(), which wipes the terminal bar first and redraws it
 * after, and all output ends in writeAll(), where a closed output becomes a cancellation request.
 * setTargets() has to come before plan(), because it replaces the estimates.
 */
#include "installer/base/ProgressPrinter.h"

#include "installer/base/Cancellation.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <utility>

ProgressPrinter::ProgressPrinter(Mode mode, bool useColour, int outputFd, Clock clock)
    : outputMode(mode), colour(useColour && mode == Mode::Terminal), fd(outputFd), now(std::move(clock))
{
    // There is a target from the start, because planned() reads targets.front() unchecked.
    targets.push_back({"", JobEstimate(now)});
}

ProgressPrinter::Mode ProgressPrinter::detect(bool forGui, int outputFd)
{
    if (forGui)
        return Mode::Gui;
    return isatty(outputFd) ? Mode::Terminal : Mode::Plain;
}

bool ProgressPrinter::checkOutput()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!outputClosed) {
        // A pipe whose reader is gone reports POLLERR to its writer without a write.
        pollfd output{fd, 0, 0};
        // The zero timeout means this does not wait, and no events are asked for because poll()
        // reports these three regardless.
        if (poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            outputClosed = true;
            cancellation::request();
        }
    }
    return !outputClosed;
}

bool ProgressPrinter::stopRequested()
{
    // The answer is not needed here: on a closed output checkOutput() has already called
    // cancellation::request().
    checkOutput();
    return cancellation::cancelRequested();
}

void ProgressPrinter::writeAll(int target, const std::string& bytes)
{
    // Only the closed output is skipped; an error meant for stderr still goes out.
    if (outputClosed && target == fd)
        return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(target, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // EPIPE, or a write that took nothing, asks the run to stop; after another error the
            // rest of this text is dropped and the run goes on.
            if (errno == EPIPE || n == 0) {
                // The GUI went away or its cancel was confirmed: stop at the next block.
                if (target == fd)
                    outputClosed = true;
                cancellation::request();
            }
            return;
        }
        written += std::size_t(n);
    }
}

void ProgressPrinter::line(const std::string& text, int target)
{
    std::string out;
    if (barShown && outputMode == Mode::Terminal) {
        // Back to the first column and clear to the end of the line, or the text would land on the
        // remains of a longer bar.
        out = "\r\033[K";
        barShown = false;
    }
    out += text;
    out += '\n';
    writeAll(target, out);
    // Brings the bar back under the text at once, past drawBar()'s time limit; at 100 percent, or
    // after a line on stderr, it stays away.
    if (outputMode == Mode::Terminal && planned() && lastPercent < 100 && target == fd)
        drawBar(true);
}

std::string ProgressPrinter::prefixFor(std::size_t target) const
{
    return targets.size() > 1 && target < targets.size() ? targets[target].name + ": " : "";
}

// plan() gives the phases to all targets together, so the first one answers for the rest.
bool ProgressPrinter::planned() const { return targets.front().estimate.planned(); }

void ProgressPrinter::message(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    line(text::printable(text), fd);
    restoreGauge();
}

void ProgressPrinter::messageFor(std::size_t target, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    line(text::printable(prefixFor(target) + text), fd);
    restoreGauge();
}

void ProgressPrinter::lastLine(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    line(text::printable(text), fd);
}

void ProgressPrinter::restoreGauge()
{
    // lastPercent is -1 until a percentage was shown, so text before that brings no gauge line.
    if (outputMode == Mode::Gui && planned() && lastPercent >= 0)
        line(std::to_string(lastPercent) + "%", fd);
}

// One past the last index names no target, so prefixFor() gives an empty prefix.
void ProgressPrinter::warning(const std::string& text) { warningFor(targets.size(), text); }

void ProgressPrinter::warningFor(std::size_t target, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::string said = text::printable(prefixFor(target) + tr("Warning: ") + text);
    line(colour ? "\033[33m" + said + "\033[0m" : said, fd);
    restoreGauge();
}

void ProgressPrinter::error(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The GUI merges both streams; a terminal user expects errors on stderr.
    int target = outputMode == Mode::Gui ? fd : 2;
    // The bar is on fd but the message goes to stderr, where line() would send the clearing codes;
    // so the bar is ended here with a newline, and line() finds none to clear.
    if (barShown && target != fd) {
        writeAll(fd, "\n");
        barShown = false;
    }
    // `colour` was settled for fd; stderr may be redirected on its own, so it is asked separately.
    if (colour && isatty(target))
        line("\033[31m" + std::string(tr("Error: ")) + text::printable(text) + "\033[0m", target);
    else
        line((outputMode == Mode::Gui ? "" : tr("Error: ")) + text::printable(text), target);
}

void ProgressPrinter::setTargets(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    targets.clear();
    for (const auto& name : names)
        targets.push_back({name, JobEstimate(now)});
    // An empty list still leaves one unnamed target, which keeps targets.front() valid.
    if (targets.empty())
        targets.push_back({"", JobEstimate(now)});
}

void ProgressPrinter::plan(const std::vector<JobEstimate::Phase>& phases)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (Target& target : targets)
        target.estimate.plan(phases);
    movedOn();
}

void ProgressPrinter::movedOn()
{
    // The amount at the last phase line belongs to the phase just left; kept, it would delay the
    // new phase's first line.
    reported = 0;
    lineAt = now();
    showPercent();
}

void ProgressPrinter::enter(std::size_t index)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (Target& target : targets)
        if (target.alive)
            target.estimate.enter(index);
    movedOn();
}

void ProgressPrinter::enterFor(std::size_t target, std::size_t index)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    targets.at(target).estimate.enter(index);
    movedOn();
}

void ProgressPrinter::finish()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (Target& target : targets)
        if (target.alive)
            target.estimate.finish();
    showPercent();
}

void ProgressPrinter::drop(std::size_t target)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The target keeps its place, so the other indexes stay valid. With targets at 20 and 60
    // percent, dropping the first takes the percentage to 60.
    targets.at(target).alive = false;
    showPercent();
}

void ProgressPrinter::result(std::size_t target, int code)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (outputMode != Mode::Gui || targets.size() < 2 || target >= targets.size())
        return;
    // The name as the target's own lines begin with it.
    line(text::printable("result=" + std::to_string(code) + " " + targets[target].name), fd);
}

ProgressPrinter::Target* ProgressPrinter::slowest()
{
    Target* found = nullptr;
    // On a tie the earlier target wins. Once all are dropped the result is null, which callers
    // must check.
    for (Target& target : targets)
        if (target.alive && (!found || target.estimate.percent() < found->estimate.percent()))
            found = &target;
    return found;
}

std::string ProgressPrinter::formatDuration(double seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Rounded before it is split, so 59.6 gives 1:00 and not 0:60.
    const auto whole = static_cast<unsigned long long>(std::llround(seconds));
    char buffer[32];
    if (whole >= 3600)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", whole / 60, whole % 60);
    return buffer;
}

void ProgressPrinter::advance(std::uint64_t units)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (Target& target : targets)
        if (target.alive)
            target.estimate.advance(units);
    showPercent();
    reportPhase();
}

void ProgressPrinter::advanceFor(std::size_t target, std::uint64_t units)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    targets.at(target).estimate.advance(units);
    showPercent();
    reportPhase();
}

void ProgressPrinter::showPercent()
{
    Target* behind = slowest();
    if (!planned() || !behind)
        return;
    // A new plan() starts the estimates at 0 again, but the number shown does not go back.
    int percent = std::max(lastPercent, behind->estimate.percent());
    switch (outputMode) {
    case Mode::Gui:
        if (percent != lastPercent) {
            lastPercent = percent;
            line(std::to_string(percent) + "%", fd);
        }
        break;
    // 10 after 9 gets a line, 19 after 10 does not. The test for a negative value is needed
    // because -1 / 10 is 0, which would hide the first line.
    case Mode::Plain:
        // A log file gets a line per ten percent, not thousands.
        if (percent / 10 != lastPercent / 10 || lastPercent < 0) {
            lastPercent = percent;
            line(std::to_string(percent) + "%", fd);
        }
        break;
    case Mode::Terminal:
        // Stored before drawing, because drawBar() takes its percentage from lastPercent.
        lastPercent = percent;
        drawBar(false);
        break;
    }
}

void ProgressPrinter::reportPhase()
{
    Target* behind = slowest();
    if (outputMode != Mode::Gui || !behind)
        return;
    JobEstimate& estimate = behind->estimate;
    if (estimate.kind() == JobEstimate::Kind::Step || estimate.total() == 0)
        return;
    const auto at = now();
    const auto sinceLine = at - lineAt;
    // min() holds the difference at zero when the slowest target is now another one with less
    // done, where the unsigned subtraction would wrap. In a phase of 1000 units a step is 50: 50 *
    // 100 reaches 1000 * 5.
    const bool stepDone = (estimate.done() - std::min(reported, estimate.done())) * 100 >= estimate.total() * lineStep;
    // A full step done after 3 s waits until 5 s have passed; a smaller one is reported once 60 s
    // have.
    if (!(stepDone && sinceLine >= lineGap) && sinceLine < lineGapMax)
        return;
    reported = estimate.done();
    lineAt = at;
    // slowest() points into `targets`, so the distance from its start is the index.
    const std::size_t index = std::size_t(behind - targets.data());
    line(prefixFor(index) +
             phaseLine(estimate.kind(), estimate.done(), estimate.total(), estimate.speed(), estimate.secondsLeft()),
         fd);
    restoreGauge();
}

std::string ProgressPrinter::phaseLine(JobEstimate::Kind kind, std::uint64_t done, std::uint64_t total,
                                       double bytesPerSecond, double secondsLeft)
{
    const std::vector<std::pair<std::string, std::string>> values = {
        {"done", text::formatSize(double(done))},
        {"total", text::formatSize(double(total))},
        {"speed", text::formatSize(bytesPerSecond)},
        {"left", formatDuration(secondsLeft)}};
    // A negative time left was formatted as 0:00 above, but the texts chosen without `timed` do
    // not use it.
    const bool timed = bytesPerSecond > 0 && secondsLeft >= 0;
    // TRANSLATORS: keep the names in braces; {speed} is like "24.5 MiB", {left}
    // like "3:07", the time left for the whole job.
    switch (kind) {
    case JobEstimate::Kind::Verify:
        return fill(timed ? tr("Verified {done} of {total} at {speed}/s, {left} left") : tr("Verified {done} of {total}"),
                    values);
    case JobEstimate::Kind::Convert:
        return fill(timed ? tr("Converted {done} of {total} at {speed}/s, {left} left") : tr("Converted {done} of {total}"),
                    values);
    case JobEstimate::Kind::Read:
        return fill(timed ? tr("Read {done} of {total} at {speed}/s, {left} left") : tr("Read {done} of {total}"), values);
    default:
        return fill(timed ? tr("Copied {done} of {total} at {speed}/s, {left} left") : tr("Copied {done} of {total}"),
                    values);
    }
}

void ProgressPrinter::pulse()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const auto time = now();
    // However often the stages call, at most four signs of life a second come out.
    if (time - lastPulse < std::chrono::milliseconds(250))
        return;
    lastPulse = time;
    if (outputMode == Mode::Gui) {
        line("pulse", fd);
    } else if (outputMode == Mode::Terminal) {
        static const char spinner[] = "|/-\\";
        std::string out = barShown ? "\r\033[K" : "";
        out += spinner[pulseStep++ % 4];
        out += " working...";
        writeAll(fd, out);
        // The spinner stands on the bar's line and counts as a bar, so the next line() wipes it.
        barShown = true;
    }
}

void ProgressPrinter::drawBar(bool force)
{
    const auto time = now();
    const int percent = lastPercent < 0 ? 0 : lastPercent;
    // At most five redraws a second, but 100 percent is drawn at once so that the final state is
    // not skipped.
    if (!force && time - lastDraw < std::chrono::milliseconds(200) && percent < 100)
        return;
    lastDraw = time;
    const int width = 30;
    // Rounded down: 50 percent fills 15 of the 30 cells and 99 fills 29, so only 100 gives a full
    // bar.
    int filled = percent * width / 100;
    const Target* behind = slowest();
    const bool bytes = behind && behind->estimate.kind() != JobEstimate::Kind::Step;
    const double rate = bytes ? behind->estimate.speed() : 0, left = behind ? behind->estimate.secondsLeft() : -1;
    std::string bar(std::size_t(filled), '#');
    bar += std::string(std::size_t(width - filled), '-');
    char figures[96];
    if (rate > 0 && left >= 0)
        std::snprintf(figures, sizeof figures, " %3d%%  %6.1f MiB/s  %s left", percent, rate / (1 << 20),
                      formatDuration(left).c_str());
    else
        std::snprintf(figures, sizeof figures, " %3d%%", percent);
    std::string out = "\r\033[K[";
    out += colour ? "\033[32m" + bar + "\033[0m" : bar;
    out += "]";
    out += figures;
    writeAll(fd, out);
    barShown = true;
}

void ProgressPrinter::close()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The bar has no newline of its own, so later output would continue on its line. Clearing
    // barShown makes a second call do nothing.
    if (barShown && outputMode == Mode::Terminal) {
        writeAll(fd, "\n");
        barShown = false;
    }
}
