// What the progress reporter writes in each mode, and stopping on a closed output.
#include "TestCommands.h"
#include "installer/Cancellation.h"
#include "installer/Command.h"
#include "installer/InstallerError.h"
#include "installer/Progress.h"

#include <gtest/gtest.h>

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
    // The returned function reads time through this, so a change shows at the next call, and the
    // FakeClock must outlive the Progress that holds it.
    Progress::Clock clock()
    {
        return [this] { return time; };
    }
};

/// Runs `body` with a Progress on a pipe and returns what it wrote.
std::string capture(Progress::Mode mode, bool colour, const std::function<void(Progress&)>& body,
                    FakeClock* fake = nullptr)
{
    // Used when the caller passes no clock: time then stands still for the whole run, and anything
    // held back by a rate limit stays held back.
    FakeClock still;
    if (!fake)
        fake = &still;
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    {
        Progress progress(mode, colour, fds[1], fake->clock());
        // Nobody reads the pipe until body has returned, so the output must fit in the pipe's
        // buffer (64 KiB by default on Linux); a blocking write beyond that would never end.
        body(progress);
        progress.close();
    }
    // The read loop below ends only once no write end is open.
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

// Steps of 3 in 1000 are less than one percent, so no percentage is skipped. They add up to 1200:
// the 333rd step reaches 999 (99%), the 334th passes the total.
void typicalRun(Progress& progress)
{
    progress.message("Copying files...");
    progress.setTotal(1000);
    for (int i = 0; i < 400; ++i)
        progress.advance(3);
    progress.pulse();
    progress.pulse(); // too soon after the first: dropped
    progress.warning("something odd");
    // Progress is already past the total here, so this must not bring a second 100%.
    progress.advance(1000);
    progress.message("Done.");
}

} // namespace

TEST(Progress, GuiLinesAreOnlyPercentPulseAndText)
{
    auto out = lines(capture(Progress::Mode::Gui, true, typicalRun));
    int last = -1, percents = 0, pulses = 0;
    std::vector<std::string> texts;
    for (const auto& line : out) {
        if (!line.empty() && line.back() == '%') {
            int value = std::stoi(line);
            // Strictly greater, starting from -1, so 0% is allowed and no value may repeat. With
            // 101 values ending at 100, each whole percentage must have come exactly once.
            EXPECT_GT(value, last) << line;
            last = value;
            ++percents;
        } else if (line == "pulse") {
            ++pulses;
        } else {
            texts.push_back(line);
        }
        EXPECT_EQ(line.find('\033'), std::string::npos) << "no colour for the GUI";
    }
    EXPECT_EQ(percents, 101) << "0% to 100%, each once";
    EXPECT_EQ(last, 100);
    // The clock does not move in this run, so the second pulse falls within the limit.
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Copying files...", "Warning: something odd", "Done."}));
}

TEST(Progress, PlainAndTerminalModes)
{
    // Colour is asked for, yet this mode must write no escape sequence.
    std::string plain = capture(Progress::Mode::Plain, true, typicalRun);
    EXPECT_EQ(plain.find('\r'), std::string::npos);
    EXPECT_EQ(plain.find('\033'), std::string::npos);
    EXPECT_EQ(plain.find("pulse"), std::string::npos);
    // Three texts and at most eleven steps from 0% to 100% make 14 lines, within the limit.
    EXPECT_LE(lines(plain).size(), 16u) << "a log gets a line per ten percent\n" << plain;

    std::string terminal = capture(Progress::Mode::Terminal, false, typicalRun);
    EXPECT_NE(terminal.find("\r\033[K["), std::string::npos) << "a bar redrawn in place";
    EXPECT_NE(terminal.find("100%"), std::string::npos);
    // Only the green is ruled out; the sequence that clears the line stays without colour.
    EXPECT_EQ(terminal.find("\033[32m"), std::string::npos) << "--noColor";
    std::string coloured = capture(Progress::Mode::Terminal, true, typicalRun);
    EXPECT_NE(coloured.find("\033[32m"), std::string::npos);
}

TEST(Progress, PulsesAndBarRedrawsAreRateLimitedByTheClock)
{
    // Shared by all the captures below and never set back; each capture starts a new Progress, so
    // only the steps within it matter.
    FakeClock fake;
    auto pulses = [&](Progress::Mode mode) {
        return capture(
            mode, false,
            [&](Progress& progress) {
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
    std::vector<std::string> gui = lines(pulses(Progress::Mode::Gui));
    EXPECT_EQ(gui, std::vector<std::string>(3, "pulse"));
    std::string spinner = pulses(Progress::Mode::Terminal);
    // The dropped pulse does not turn the spinner: the three shown ones take |, / and - in turn.
    // The closing newline comes after the last pulse.
    EXPECT_EQ(spinner, "| working...\r\033[K/ working...\r\033[K- working...\n");

    // The bar is redrawn at most every 200 ms, but always at the end.
    std::string bar = capture(
        Progress::Mode::Terminal, false,
        [&](Progress& progress) {
            progress.setTotal(100);
            progress.advance(10); // drawn
            fake.time += 199ms;
            progress.advance(10); // not drawn
            fake.time += 1ms;
            progress.advance(10); // drawn
            // No time has passed since the last draw, but 10 + 10 + 10 + 70 reaches the total. The
            // step that was not drawn still counted, hence 30% before this.
            progress.advance(70); // drawn: the end
        },
        &fake);
    std::vector<std::string> draws;
    const std::string redraw = "\r\033[K[";
    // The offset counts bytes: past the opening bracket, 30 for the bar and one for its closing
    // bracket, then five for the right-aligned percentage. It must change with the bar's width.
    for (std::size_t at = bar.find(redraw); at != std::string::npos; at = bar.find(redraw, at + 1))
        draws.push_back(bar.substr(at + redraw.size() + 31, 5)); // after the 30-column bar and its ']'

    EXPECT_EQ(draws, (std::vector<std::string>{"  10%", "  30%", " 100%"})) << bar;
}

TEST(Progress, Figures)
{
    // A total of zero gives 0 instead of a division by zero, going past the total stays at 100,
    // and fractions are cut off, so 100 never shows while a single byte is left, even of 2^40.
    struct Case {
        std::uint64_t done, total;
        int percent;
    } cases[] = {{0, 0, 0}, {0, 10, 0}, {1, 3, 33}, {999, 1000, 99}, {1000, 1000, 100}, {5000, 1000, 100},
                 {(1ull << 40) - 1, 1ull << 40, 99}};
    for (const auto& c : cases)
        EXPECT_EQ(Progress::percentOf(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(Progress::formatDuration(0), "0:00");
    EXPECT_EQ(Progress::formatDuration(187), "3:07");
    // 3909 seconds are 3600 + 5 * 60 + 9; minutes get a leading zero only after an hour.
    EXPECT_EQ(Progress::formatDuration(3909), "1:05:09");
}

// Cancellation is process-wide, so these run in a child process each.
TEST(ProgressDeathTest, ClosedOutputRequestsAStop)
{
    // With the read end closed, the write raises SIGPIPE, whose default action would kill the
    // child before it could exit with 0. Exit code 1 means no stop was requested, 3 that there was
    // no pipe.
    EXPECT_EXIT(
        {
            cancellation::install();
            int fds[2];
            if (pipe(fds) != 0)
                _exit(3);
            close(fds[0]);
            Progress progress(Progress::Mode::Gui, false, fds[1]);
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
                // Gives the parent time to start sleep, so that the signal arrives while it waits
                // for the helper.
                usleep(200000);
                // self was read before the fork; getpid() here would name the forked process
                // itself.
                kill(self, SIGTERM);
                _exit(0);
            }
            try {
                Command::run({"sleep", "30"});
            } catch (const InstallerError& error) {
                // Exit code 2 stands for another error, and 1 below for a helper that ran to its
                // end undisturbed.
                _exit(error.code() == ExitCode::Cancelled ? 0 : 2);
            }
            _exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
