#ifndef QUILLON_INSTALLER_BASE_PROGRESSPRINTER_H
#define QUILLON_INSTALLER_BASE_PROGRESSPRINTER_H

#include "installer/base/JobEstimate.h"
#include "installer/base/Progress.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// Prints the run: for the GUI only `N%`, `pulse` and text lines; on a
/// terminal an in-place bar with speed and time left; plain lines otherwise.
/// Every line is written and flushed at once; a closed output (EPIPE) asks
/// the run to stop through `cancellation::request()`. For the GUI each text
/// line is followed by the current percentage, since a text line turns the
/// dialog's gauge into a moving one; while copying, converting and verifying
/// a text line now and then gives the amount done, the speed and the time
/// left for the whole job. The percentage is the share of the job's expected
/// time done (JobEstimate), 100 only once finish() is called.
///
/// A run over several targets follows each with an estimate of its own:
/// the percentage is the slowest target's, a target's own lines begin with
/// its name, and a target dropped (it failed) counts no more. Calls may come
/// from several threads.
class ProgressPrinter final : public Progress {
public:
    enum class Mode { Gui, Terminal, Plain };
    /// Where the rate limits of pulses and bar redraws read the time.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressPrinter(Mode mode, bool colour, int fd = 1, Clock clock = std::chrono::steady_clock::now);
    /// The mode for the options and the output descriptor.
    static Mode detect(bool forGui, int fd = 1);

    Mode mode() const { return outputMode; }
    /// Lines of the whole job (no target named).
    void message(const std::string& text) override;
    void warning(const std::string& text) override;
    /// The final failure message.
    void error(const std::string& text);
    /// A text line that ends the output: no percentage comes after it.
    void lastLine(const std::string& text);

    /// The targets by name, before plan(); one unnamed target otherwise.
    void setTargets(const std::vector<std::string>& names);
    /// The job's phases, in the order they run, for every target; the first is entered.
    void plan(const std::vector<JobEstimate::Phase>& phases);
    /// Every target still in the run moves on to phase `index`.
    void enter(std::size_t index);
    /// `units` more done in the current phase, by every target still in the run.
    void advance(std::uint64_t units) override;
    /// The whole job is done: 100%.
    void finish();
    void pulse() override;

    /// The same for one target; its lines are named after it when there are several.
    void messageFor(std::size_t target, const std::string& text);
    void warningFor(std::size_t target, const std::string& text);
    void enterFor(std::size_t target, std::size_t index);
    void advanceFor(std::size_t target, std::uint64_t units);
    /// The target failed: it counts no more.
    void drop(std::size_t target);
    /// For the GUI, with several targets: the target's result as a program
    /// reads it in any language, "result=CODE NAME" (CODE 0: done). Nothing
    /// in the other modes, or with one target.
    void result(std::size_t target, int code);

    /// Looks whether the output was closed, without writing; a closed one
    /// asks the run to stop as EPIPE does. False when it is closed.
    bool checkOutput();
    /// A signal came, or the output is closed (looked at even when nothing
    /// was written since it closed).
    bool stopRequested() override;
    /// Ends an in-place terminal line before the program exits.
    void close();

    /// "1:05:09" or "3:07".
    static std::string formatDuration(double seconds);
    /// The line during a phase of `kind` (copying, converting, verifying), in
    /// the user's language; without speed and time left while they are not
    /// known (a negative `secondsLeft`).
    static std::string phaseLine(JobEstimate::Kind kind, std::uint64_t done, std::uint64_t total,
                                 double bytesPerSecond, double secondsLeft);

    /// A phase line is written once this share of the phase (in percent) and
    /// `lineGap` have passed since the last one, or after `lineGapMax`.
    static constexpr int lineStep = 5;
    static constexpr std::chrono::seconds lineGap{5};
    static constexpr std::chrono::seconds lineGapMax{60};

private:
    struct Target {
        std::string name;
        JobEstimate estimate;
        bool alive = true;
    };
    std::string prefixFor(std::size_t target) const;
    void line(const std::string& text, int fd);
    void writeAll(int fd, const std::string& bytes);
    void drawBar(bool force);
    /// In GUI mode, the gauge's value again after a text line.
    void restoreGauge();
    /// In GUI mode, the slowest target's phase line when one is due.
    void reportPhase();
    void showPercent();
    bool planned() const;
    /// The target still in the run that is furthest behind, or none.
    Target* slowest();
    void movedOn();

    mutable std::recursive_mutex mutex;
    Mode outputMode;
    bool colour;
    int fd;
    Clock now;
    std::vector<Target> targets;
    bool outputClosed = false;
    bool barShown = false;
    int lastPercent = -1;
    int pulseStep = 0;
    std::chrono::steady_clock::time_point lastDraw;
    std::chrono::steady_clock::time_point lastPulse;
    std::uint64_t reported = 0; ///< of the current phase, at its last line
    std::chrono::steady_clock::time_point lineAt;
};

/// One target's channel of a ProgressPrinter, for the stages that work on it.
class TargetProgress final : public Progress {
public:
    TargetProgress(ProgressPrinter& printer, std::size_t target) : printer(printer), target(target) {}
    void message(const std::string& text) override { printer.messageFor(target, text); }
    void warning(const std::string& text) override { printer.warningFor(target, text); }
    void pulse() override { printer.pulse(); }
    void advance(std::uint64_t units) override { printer.advanceFor(target, units); }
    bool stopRequested() override { return printer.stopRequested(); }
    void enter(std::size_t index) { printer.enterFor(target, index); }

private:
    ProgressPrinter& printer;
    std::size_t target;
};

#endif
