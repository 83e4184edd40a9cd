// A program run without a shell, read without ever blocking on its pipe.
#include "process/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct Finished {
    std::string output;
    int status = 0;
    // Stays false when the deadline passes first; status is then still 0, which would read as a
    // normal exit with code 0, so check this before status.
    bool ended = false;
};

/// Waits for output with poll(), as the toolkit's loop does, until the
/// program has ended or the deadline passed.
Finished runToEnd(ChildProcess& child, int seconds = 20)
{
    Finished run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // The exit status is asked for only once fd() has gone negative, so output is complete
        // whenever ended is true.
        if (child.fd() >= 0) {
            pollfd watched{child.fd(), POLLIN, 0};
            // Waits at most 100 ms, so a silent program cannot keep the loop from checking its
            // deadline. The read below also runs after a timeout and so relies on readAvailable
            // not blocking.
            poll(&watched, 1, 100);
            child.readAvailable(run.output);
        } else if ((run.ended = child.ended(run.status))) {
            break;
        } else {
            // With no descriptors this is a plain 10 ms sleep, which avoids spinning while the
            // program has closed its output but not yet exited.
            poll(nullptr, 0, 10);
        }
    }
    return run;
}

} // namespace

TEST(ChildProcess, ArgumentsAndOutputs)
{
    const struct {
        const char* name;
        // The program's name comes first. printf repeats its format for each further argument, so
        // five arguments give five bracketed lines, the empty one giving [].
        std::vector<std::string> argv;
        ChildProcess::Stderr stderrGoes;
        std::string output;
        int code;
    } cases[] = {
        {"each argument is one word, no shell reads it",
         {"printf", "[%s]\\n", "a b", "$HOME", "`id`", "it's", ""},
         ChildProcess::Stderr::Discarded,
         "[a b]\n[$HOME]\n[`id`]\n[it's]\n[]\n",
         0},
        {"standard error discarded", {"sh", "-c", "echo out; echo err >&2; exit 3"}, ChildProcess::Stderr::Discarded,
         "out\n", 3},
        {"standard error merged", {"sh", "-c", "echo out; echo err >&2"}, ChildProcess::Stderr::Merged, "out\nerr\n", 0},
        {"standard input is empty", {"sh", "-c", "cat; echo done"}, ChildProcess::Stderr::Discarded, "done\n", 0},
        {"no such program: as a shell says it", {"quillon-test-no-such-program"}, ChildProcess::Stderr::Merged, "",
         127},
        {"a long output, over many reads", {"sh", "-c", "head -c 300000 /dev/zero | tr '\\000' x"},
         ChildProcess::Stderr::Discarded, std::string(300000, 'x'), 0},
    };
    for (const auto& c : cases) {
        ChildProcess child(c.argv, c.stderrGoes);
        const Finished run = runToEnd(child);
        ASSERT_TRUE(run.ended) << c.name;
        EXPECT_EQ(run.output, c.output) << c.name;
        EXPECT_TRUE(WIFEXITED(run.status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(run.status), c.code) << c.name;
    }
}

TEST(ChildProcess, ReadingNeverWaits)
{
    // The program says one line, then nothing for a long while: a read
    // returns what is there and comes back at once.
    ChildProcess child({"sh", "-c", "echo first; exec sleep 30"});
    std::string output;
    pollfd watched{child.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, 20000), 1);
    EXPECT_TRUE(child.readAvailable(output));
    // The pipe is empty but still open here, so true means "not at the end", not "something was
    // read".
    EXPECT_TRUE(child.readAvailable(output)) << "nothing more yet, and the output goes on";
    EXPECT_EQ(output, "first\n");
    int status = 0;
    EXPECT_FALSE(child.ended(status));

    // Because of exec, sleep runs in the shell's own process, so the signal ends the very process
    // that holds the pipe open. Its 30 seconds outlast runToEnd's 20, so a natural end cannot pass
    // for a termination.
    child.terminate();
    const Finished run = runToEnd(child);
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
}
