#ifndef QUILLON_INSTALLER_BASE_PROGRESSPRINTER_H
#define QUILLON_INSTALLER_BASE_PROGRESSPRINTER_H

#include "installer/base/Progress.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

/// Prints the run: for the GUI only `N%`, `pulse` and text lines; on a
/// terminal an in-place bar with speed and time left; plain lines otherwise.
/// Every line is written and flushed at once; a closed output (EPIPE) asks
/// the run to stop through `cancellation::request()`. For the GUI each text
/// line is followed by the current percentage, since a text line turns the
/// dialog's gauge into a moving one; during a copy a text line now and then
/// gives the amount written, the speed and the time left.
class ProgressPrinter final : public Progress {
public:
    enum class Mode { Gui, Terminal, Plain };
    /// Where the rate limits of pulses and bar redraws read the time.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressPrinter(Mode mode, bool colour, int fd = 1, Clock clock = std::chrono::steady_clock::now);
    /// The mode for the options and the output descriptor.
    static Mode detect(bool forGui, int fd = 1);

    Mode mode() const { return outputMode; }
    void message(const std::string& text) override;
    void warning(const std::string& text) override;
    /// The final failure message.
    void error(const std::string& text);

    /// The whole job's weight, in bytes (and byte-equivalents for fixed steps).
    void setTotal(std::uint64_t units);
    void advance(std::uint64_t units) override;
    std::uint64_t done() const { return doneUnits; }
    void pulse() override;
    /// From here until endCopy() advance() counts copied bytes out of
    /// `bytes`, for the GUI's copy lines.
    void beginCopy(std::uint64_t bytes);
    void endCopy();
    /// Looks whether the output was closed, without writing; a closed one
    /// asks the run to stop as EPIPE does. False when it is closed.
    bool checkOutput();
    /// A signal came, or the output is closed (looked at even when nothing
    /// was written since it closed).
    bool stopRequested() override;
    /// Ends an in-place terminal line before the program exits.
    void close();

    /// "42%" as the GUI line for the given fraction, always 0..100.
    static int percentOf(std::uint64_t done, std::uint64_t total);
    /// "1:05:09" or "3:07".
    static std::string formatDuration(double seconds);
    /// The GUI's line during a copy, in the user's language.
    static std::string copyLine(std::uint64_t done, std::uint64_t total, double bytesPerSecond);

    /// A copy line is written once this share of the copy (in percent) and
    /// `copyLineGap` have passed since the last one, or after `copyLineGapMax`.
    static constexpr int copyLineStep = 5;
    static constexpr std::chrono::seconds copyLineGap{5};
    static constexpr std::chrono::seconds copyLineGapMax{60};

private:
    void line(const std::string& text, int fd);
    void writeAll(int fd, const std::string& bytes);
    void drawBar(bool force);
    /// In GUI mode, the gauge's value again after a text line.
    void restoreGauge();
    /// In GUI mode during a copy, a copy line when one is due.
    void reportCopy();

    Mode outputMode;
    bool colour;
    int fd;
    Clock now;
    bool outputClosed = false;
    bool barShown = false;
    std::uint64_t totalUnits = 0;
    std::uint64_t doneUnits = 0;
    int lastPercent = -1;
    int pulseStep = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastDraw;
    std::chrono::steady_clock::time_point lastPulse;
    bool copying = false;
    std::uint64_t copyTotal = 0;
    std::uint64_t copyDone = 0;
    std::uint64_t copyReported = 0;
    std::chrono::steady_clock::time_point copyStarted;
    std::chrono::steady_clock::time_point copyLineAt;
};

#endif
