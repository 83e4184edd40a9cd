// What the progress reporter writes in each mode, and stopping on a closed output.
#include "TestCommands.h"
#include "installer/base/Cancellation.h"
#include "installer/base/Command.h"
#include "installer/base/InstallerError.h"
#include "installer/base/JobEstimate.h"
#include "installer/base/ProgressPrinter.h"
#include "installer/base/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

/// A clock that moves only when told, so rate limits do not depend on how
/// busy the machine is.
struct FakeClock {
    std::chrono::steady_clock::time_point time{100s};
    ProgressPrinter::Clock clock()
    {
        // The returned function keeps a pointer to this FakeClock, which therefore has to outlive
        // the printer using it.
        return [this] { return time; };
    }
};

/// Runs `body` with a ProgressPrinter on a pipe and returns what it wrote.
std::string capture(ProgressPrinter::Mode mode, bool colour, const std::function<void(ProgressPrinter&)>& body,
                    FakeClock* fake = nullptr)
{
    // Without a clock from the caller time stands still for the whole run, so anything limited by
    // time gets through once at most, such as the first of two pulses.
    FakeClock still;
    if (!fake)
        fake = &still;
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    {
        ProgressPrinter progress(mode, colour, fds[1], fake->clock());
        body(progress);
        progress.close();
    }
    // The loop below ends at end of file, which comes only once no write end is open. Nothing is
    // read while body runs, so its output has to fit in the pipe's buffer or the write would
    // block.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, std::size_t(n));
    close(fds[0]);
    return out;
}

std::vector<std::string> lines(const std::string& text) { return splitLines(text); }

// Goes past the planned 1000 bytes: 400 steps of 3 make 1200, and 1000 more follow the warning,
// yet 100% may not show before finish(). A step is 0.3% of the plan, so no whole percentage is
// skipped on the way, which the count of 101 in the GUI test depends on.
void typicalRun(ProgressPrinter& progress)
{
    progress.message("Copying files...");
    progress.plan({{JobEstimate::Kind::Copy, 1000}});
    for (int i = 0; i < 400; ++i)
        progress.advance(3);
    progress.pulse();
    progress.pulse(); // too soon after the first: dropped
    progress.warning("something odd");
    progress.advance(1000); // all copied: 99% until the job is done
    progress.finish();
    progress.message("Done.");
}

} // namespace

// Reads the lines in order with two pieces of state: last is the latest percentage, -1 before the
// first, and afterText tells that a text line came since. Percentages must rise, except that the
// one after a text line repeats the value before it.
TEST(ProgressPrinter, GuiLinesAreOnlyPercentPulseAndText)
{
    auto out = lines(capture(ProgressPrinter::Mode::Gui, true, typicalRun));
    int last = -1, percents = 0, pulses = 0;
    bool afterText = false;
    std::vector<std::string> texts;
    for (const auto& line : out) {
        if (!line.empty() && line.back() == '%') {
            int value = std::stoi(line);
            if (afterText)
                EXPECT_EQ(value, last) << "after a text line the gauge gets its value again";
            else
                EXPECT_GT(value, last) << line;
            // The repeat after a text line equals last and is not counted, so percents holds the
            // number of different values.
            percents += value != last;
            last = value;
            afterText = false;
        } else if (line == "pulse") {
            ++pulses;
        } else {
            texts.push_back(line);
            // "Copying files..." comes before any percentage, so there is no value to repeat after
            // it.
            afterText = last >= 0;
        }
        EXPECT_EQ(line.find('\033'), std::string::npos) << "no colour for the GUI";
    }
    EXPECT_FALSE(afterText) << "the last text line is followed by the percentage";
    EXPECT_EQ(percents, 101) << "0% to 100%, each once";
    EXPECT_EQ(last, 100);
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Copying files...", "Warning: something odd", "Done."}));
}

namespace {

struct CopyLine {
    std::string text;
};

/// Copies `total` bytes at `speed` bytes a second in 1 MiB pieces and
/// returns the copy lines; every copy line must be followed by a percentage.
std::vector<CopyLine> copyAt(std::uint64_t total, double speed)
{
    FakeClock time;
    std::vector<CopyLine> found;
    const std::string out = capture(ProgressPrinter::Mode::Gui, false, [&](ProgressPrinter& progress) {
        progress.plan({{JobEstimate::Kind::Copy, total}});
        // The loop moves in whole MiB, so total has to be a multiple of 1 MiB for the bytes to add
        // up to the plan.
        for (std::uint64_t done = 0; done < total; done += 1 << 20) {
            // The clock moves first, by the time one piece takes: 50 ms at 20 MiB/s.
            time.time += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>((1 << 20) / speed));
            progress.advance(1 << 20);
        }
    }, &time);
    const auto all = lines(out);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // rfind from position 0 can match only at the start of the line.
        if (all[i].rfind("Copied ", 0) != 0)
            continue;
        found.push_back({all[i]});
        // The size is tested first, as a copy line at the very end has no line after it to look
        // at.
        EXPECT_TRUE(i + 1 < all.size() && all[i + 1].back() == '%') << all[i] << " is not followed by a percentage";
    }
    return found;
}

} // namespace

TEST(ProgressPrinter, CopyLinesGiveAmountSpeedAndTimeLeftAtAReadablePace)
{
    const std::uint64_t gib = 1ull << 30;
    // At 2 MiB/s 5% would take 102.4 s, so the minute comes first: 120 MiB are done and the other
    // 3976 MiB take 1988 s, or 33:08. At 400 MiB/s 5% takes half a second, so the 5 s rule
    // decides: 2000 MiB, shown as 2.0 GiB.
    struct {
        const char* name;
        std::uint64_t total;
        double speed;
        std::size_t fewest, most;
        // At 20 MiB/s 5% of 4096 MiB is 204.8 MiB, first passed at 205 MiB; the remaining 3891 MiB
        // take 194.55 s, rounded to 3:15.
        const char* first; // the first copy line
    } cases[] = {
        // A line per 5% when that takes 5 s or more.
        {"4 GiB at 20 MiB/s", 4 * gib, 20.0 * (1 << 20), 19, 20, "Copied 205.0 MiB of 4.0 GiB at 20.0 MiB/s, 3:15 left"},
        // A slow stick: a line a minute.
        {"4 GiB at 2 MiB/s", 4 * gib, 2.0 * (1 << 20), 34, 35, "Copied 120.0 MiB of 4.0 GiB at 2.0 MiB/s, 33:08 left"},
        // A fast one: no more often than every 5 s.
        {"4 GiB at 400 MiB/s", 4 * gib, 400.0 * (1 << 20), 1, 2, "Copied 2.0 GiB of 4.0 GiB at 400.0 MiB/s, 0:05 left"},
    };
    for (const auto& c : cases) {
        const auto found = copyAt(c.total, c.speed);
        EXPECT_GE(found.size(), c.fewest) << c.name;
        EXPECT_LE(found.size(), c.most) << c.name;
        // Ends the test here when there is no line, since front() on an empty vector is undefined.
        ASSERT_FALSE(found.empty()) << c.name;
        EXPECT_EQ(found.front().text, c.first) << c.name;
    }
}

TEST(ProgressPrinter, Sizes)
{
    EXPECT_EQ(text::formatSize(0), "0 KiB");
    EXPECT_EQ(text::formatSize(512 * 1024), "512 KiB");
    EXPECT_EQ(text::formatSize(1.5 * (1 << 20)), "1.5 MiB");
    // 4.25 is exact in binary, a tie between 4.2 and 4.3, and comes out as 4.2.
    EXPECT_EQ(text::formatSize(4.25 * (1ull << 30)), "4.2 GiB");
    // A speed of 0 and a time left of -1 stand for not known, and both parts drop out of the line.
    EXPECT_EQ(ProgressPrinter::phaseLine(JobEstimate::Kind::Copy, 1 << 20, 1 << 30, 0, -1), "Copied 1.0 MiB of 1.0 GiB");
    EXPECT_EQ(ProgressPrinter::phaseLine(JobEstimate::Kind::Verify, 3 << 20, 1 << 30, 60.0 * (1 << 20), 41),
              "Verified 3.0 MiB of 1.0 GiB at 60.0 MiB/s, 0:41 left");
}

TEST(ProgressPrinter, PlainAndTerminalModes)
{
    // Colour is asked for here, yet plain output must hold no escape sequence.
    std::string plain = capture(ProgressPrinter::Mode::Plain, true, typicalRun);
    EXPECT_EQ(plain.find('\r'), std::string::npos);
    EXPECT_EQ(plain.find('\033'), std::string::npos);
    EXPECT_EQ(plain.find("pulse"), std::string::npos);
    EXPECT_LE(lines(plain).size(), 16u) << "a log gets a line per ten percent\n" << plain;

    std::string terminal = capture(ProgressPrinter::Mode::Terminal, false, typicalRun);
    EXPECT_NE(terminal.find("\r\033[K["), std::string::npos) << "a bar redrawn in place";
    EXPECT_NE(terminal.find("100%"), std::string::npos);
    EXPECT_EQ(terminal.find("\033[32m"), std::string::npos) << "--noColor";
    std::string coloured = capture(ProgressPrinter::Mode::Terminal, true, typicalRun);
    EXPECT_NE(coloured.find("\033[32m"), std::string::npos);
}

TEST(ProgressPrinter, PulsesAndBarRedrawsAreRateLimitedByTheClock)
{
    FakeClock fake;
    // Both modes get the same pulses at 0, 249, 250 and 10250 ms, of which three are shown. The
    // clock runs on from one call to the next, but each capture() has a printer of its own, so its
    // first pulse is shown.
    auto pulses = [&](ProgressPrinter::Mode mode) {
        return capture(
            mode, false,
            [&](ProgressPrinter& progress) {
                progress.pulse(); // shown
                fake.time += 249ms;
                progress.pulse(); // dropped
                fake.time += 1ms;
                progress.pulse(); // shown: 250 ms since the last one
                fake.time += 10s;
                progress.pulse(); // shown
            },
            &fake);
    };
    std::vector<std::string> gui = lines(pulses(ProgressPrinter::Mode::Gui));
    EXPECT_EQ(gui, std::vector<std::string>(3, "pulse"));
    std::string spinner = pulses(ProgressPrinter::Mode::Terminal);
    // The dropped pulse does not turn the spinner: the three shown ones give |, / and - in
    // sequence.
    EXPECT_EQ(spinner, "| working...\r\033[K/ working...\r\033[K- working...\n");

    // The bar is redrawn at most every 200 ms, but always at the end.
    std::string bar = capture(
        ProgressPrinter::Mode::Terminal, false,
        [&](ProgressPrinter& progress) {
            progress.plan({{JobEstimate::Kind::Copy, 100}}); // drawn: 0%
            fake.time += 200ms;
            progress.advance(10); // drawn
            fake.time += 199ms;
            progress.advance(10); // not drawn
            // Now 200 ms have passed since the draw at 10%. The 20% in between was never drawn, so
            // the bar jumps from 10% to 30%.
            fake.time += 1ms;
            progress.advance(10); // drawn
            progress.advance(70); // not drawn: 99% so soon after
            progress.finish();    // drawn: the end
        },
        &fake);
    std::vector<std::string> draws;
    const std::string redraw = "\r\033[K[";
    // The marker already holds the bar's '[', so 30 columns and the ']' are skipped, and the next
    // five characters are the padded percentage. This count holds only without colour, whose codes
    // would shift it.
    for (std::size_t at = bar.find(redraw); at != std::string::npos; at = bar.find(redraw, at + 1))
        draws.push_back(bar.substr(at + redraw.size() + 31, 5)); // after the 30-column bar and its ']'

    EXPECT_EQ(draws, (std::vector<std::string>{"   0%", "  10%", "  30%", " 100%"})) << bar;
}

TEST(ProgressPrinter, ResultLinesOnlyForTheGuiWithSeveralTargets)
{
    auto results = [](const std::vector<std::string>& names) {
        return [names](ProgressPrinter& progress) {
            progress.setTargets(names);
            progress.result(0, 0);
            progress.result(1, 6);
            // An index beyond the two names must be ignored, not looked up.
            progress.result(7, 6); // no such target
        };
    };
    // The name comes last on the line, so the space in it needs no quoting.
    EXPECT_EQ(capture(ProgressPrinter::Mode::Gui, false, results({"/dev/sdb", "my stick.img"})),
              "result=0 /dev/sdb\nresult=6 my stick.img\n");
    EXPECT_EQ(capture(ProgressPrinter::Mode::Gui, false, results({"/dev/sdb"})), "");
    EXPECT_EQ(capture(ProgressPrinter::Mode::Plain, false, results({"/dev/sdb", "/dev/sdc"})), "");
    EXPECT_EQ(capture(ProgressPrinter::Mode::Terminal, false, results({"/dev/sdb", "/dev/sdc"})), "");
}

TEST(ProgressPrinter, Durations)
{
    EXPECT_EQ(ProgressPrinter::formatDuration(0), "0:00");
    EXPECT_EQ(ProgressPrinter::formatDuration(187), "3:07");
    // 3909 s are 3600 + 5 * 60 + 9; after an hour the minutes get two digits, unlike the 3:07
    // above.
    EXPECT_EQ(ProgressPrinter::formatDuration(3909), "1:05:09");
}

// Cancellation is process-wide, so these run in a child process each.
TEST(ProgressDeathTest, ClosedOutputRequestsAStop)
{
    // The pipe has lost its reader before the message is written. By default the SIGPIPE would
    // kill the child, so exit code 0 shows both that it survived the write and that a stop was
    // requested; 1 means no request, 3 that there was no pipe.
    EXPECT_EXIT(
        {
            cancellation::install();
            int fds[2];
            if (pipe(fds) != 0)
                _exit(3);
            close(fds[0]);
            ProgressPrinter progress(ProgressPrinter::Mode::Gui, false, fds[1]);
            progress.message("Copying files...");
            _exit(cancellation::cancelRequested() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProgressDeathTest, SignalStopsAHelperProgram)
{
    EXPECT_EXIT(
        {
            cancellation::install();
            pid_t self = getpid();
            if (fork() == 0) {
                // Gives the parent 200 ms to get into command::run() before the signal.
                usleep(200000);
                // The signal goes to the process waiting in run(), not to the sleep program, so
                // run() itself has to notice it.
                kill(self, SIGTERM);
                // Keeps the forked copy from going on into the code below.
                _exit(0);
            }
            try {
                // If the signal were ignored, run() would return after 30 s and the child would
                // exit with 1.
                command::run({"sleep", "30"});
            } catch (const InstallerError& error) {
                _exit(error.code() == ExitCode::Cancelled ? 0 : 2);
            }
            _exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
