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
    : outputMode(mode), colour(useColour && mode == Mode::Terminal), fd(outputFd), now(std::move(clock)),
      started(now())
{
}

ProgressPrinter::Mode ProgressPrinter::detect(bool forGui, int outputFd)
{
    if (forGui)
        return Mode::Gui;
    return isatty(outputFd) ? Mode::Terminal : Mode::Plain;
}

bool ProgressPrinter::checkOutput()
{
    if (!outputClosed) {
        // A pipe whose reader is gone reports POLLERR to its writer without a write.
        pollfd output{fd, 0, 0};
        if (poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            outputClosed = true;
            cancellation::request();
        }
    }
    return !outputClosed;
}

bool ProgressPrinter::stopRequested()
{
    checkOutput();
    return cancellation::cancelRequested();
}

void ProgressPrinter::writeAll(int target, const std::string& bytes)
{
    if (outputClosed && target == fd)
        return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(target, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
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
        out = "\r\033[K";
        barShown = false;
    }
    out += text;
    out += '\n';
    writeAll(target, out);
    if (outputMode == Mode::Terminal && totalUnits && doneUnits < totalUnits && target == fd)
        drawBar(true);
}

void ProgressPrinter::message(const std::string& text)
{
    line(text::printable(text), fd);
    restoreGauge();
}

void ProgressPrinter::restoreGauge()
{
    if (outputMode == Mode::Gui && totalUnits && lastPercent >= 0)
        line(std::to_string(lastPercent) + "%", fd);
}

void ProgressPrinter::warning(const std::string& text)
{
    if (colour)
        line("\033[33m" + std::string(tr("Warning: ")) + text::printable(text) + "\033[0m", fd);
    else
        line(tr("Warning: ") + text::printable(text), fd);
    restoreGauge();
}

void ProgressPrinter::error(const std::string& text)
{
    // The GUI merges both streams; a terminal user expects errors on stderr.
    int target = outputMode == Mode::Gui ? fd : 2;
    if (barShown && target != fd) {
        writeAll(fd, "\n");
        barShown = false;
    }
    if (colour && isatty(target))
        line("\033[31m" + std::string(tr("Error: ")) + text::printable(text) + "\033[0m", target);
    else
        line((outputMode == Mode::Gui ? "" : tr("Error: ")) + text::printable(text), target);
}

void ProgressPrinter::setTotal(std::uint64_t units)
{
    totalUnits = units;
    started = now();
}

int ProgressPrinter::percentOf(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (done >= total)
        return 100;
    return int((long double)done * 100 / total);
}

std::string ProgressPrinter::formatDuration(double seconds)
{
    if (seconds < 0)
        seconds = 0;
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
    doneUnits += units;
    if (doneUnits > totalUnits)
        doneUnits = totalUnits;
    int percent = percentOf(doneUnits, totalUnits);
    switch (outputMode) {
    case Mode::Gui:
        if (copying)
            copyDone = std::min(copyTotal, copyDone + units);
        if (percent != lastPercent) {
            lastPercent = percent;
            line(std::to_string(percent) + "%", fd);
        }
        reportCopy();
        break;
    case Mode::Plain:
        // A log file gets a line per ten percent, not thousands.
        if (percent / 10 != lastPercent / 10 || lastPercent < 0) {
            lastPercent = percent;
            line(std::to_string(percent) + "%", fd);
        }
        break;
    case Mode::Terminal:
        lastPercent = percent;
        drawBar(false);
        break;
    }
}

void ProgressPrinter::beginCopy(std::uint64_t bytes)
{
    copying = true;
    copyTotal = bytes;
    copyDone = copyReported = 0;
    copyStarted = copyLineAt = now();
}

void ProgressPrinter::endCopy()
{
    copying = false;
}

void ProgressPrinter::reportCopy()
{
    if (!copying || copyTotal == 0)
        return;
    const auto at = now();
    const auto sinceLine = at - copyLineAt;
    const bool stepDone = (copyDone - copyReported) * 100 >= copyTotal * copyLineStep;
    if (!(stepDone && sinceLine >= copyLineGap) && sinceLine < copyLineGapMax)
        return;
    const double elapsed = std::chrono::duration<double>(at - copyStarted).count();
    copyReported = copyDone;
    copyLineAt = at;
    line(copyLine(copyDone, copyTotal, elapsed > 0 ? copyDone / elapsed : 0), fd);
    restoreGauge();
}

std::string ProgressPrinter::copyLine(std::uint64_t done, std::uint64_t total, double bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return fill(tr("Copied {done} of {total}"), {{"done", text::formatSize(double(done))}, {"total", text::formatSize(double(total))}});
    // TRANSLATORS: keep the names in braces; {speed} is like "24.5 MiB", {left} like "3:07".
    return fill(tr("Copied {done} of {total} at {speed}/s, {left} left"),
                {{"done", text::formatSize(double(done))},
                 {"total", text::formatSize(double(total))},
                 {"speed", text::formatSize(bytesPerSecond)},
                 {"left", formatDuration(double(total - done) / bytesPerSecond)}});
}

void ProgressPrinter::pulse()
{
    const auto time = now();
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
        barShown = true;
    }
}

void ProgressPrinter::drawBar(bool force)
{
    const auto time = now();
    if (!force && time - lastDraw < std::chrono::milliseconds(200) && doneUnits < totalUnits)
        return;
    lastDraw = time;
    const int width = 30;
    int percent = percentOf(doneUnits, totalUnits);
    int filled = percent * width / 100;
    double elapsed = std::chrono::duration<double>(time - started).count();
    double rate = elapsed > 0.5 ? doneUnits / elapsed : 0;
    std::string bar(std::size_t(filled), '#');
    bar += std::string(std::size_t(width - filled), '-');
    char figures[96];
    if (rate > 0)
        std::snprintf(figures, sizeof figures, " %3d%%  %6.1f MiB/s  %s left", percent, rate / (1 << 20),
                      formatDuration((totalUnits - doneUnits) / rate).c_str());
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
    if (barShown && outputMode == Mode::Terminal) {
        writeAll(fd, "\n");
        barShown = false;
    }
}
