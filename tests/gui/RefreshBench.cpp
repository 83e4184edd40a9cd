// Not a test: the driver of benchmarks/refresh, which runs it explicitly.
// Times MainPanel::refreshDevices with the real listing scripts of the stage
// tree, alternating each refresh with one run of the yardstick command, so
// that a burst of load on the machine hits both sides; prints the medians.
// It asserts nothing about speed.
#include "GuiTest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

/// Runs `words` (a program path, or a name found on PATH) with its output thrown away, as a shell
/// runs `command >/dev/null 2>&1`; false when it cannot run or fails.
bool runQuietly(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return error == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(RefreshBench, DISABLED_Run)
{
    const char* stage = std::getenv("QUILLON_STAGE_DATA"); // <stage>/share/quillon
    const char* yardstick = std::getenv("QUILLON_YARDSTICK"); // a command line without quotes
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(yardstick, nullptr);
    std::vector<std::string> words;
    std::istringstream split(yardstick);
    for (std::string word; split >> word;)
        words.push_back(word);
    ASSERT_FALSE(words.empty());
    ASSERT_TRUE(runQuietly(words)) << yardstick;

    ScopedCwd cwd(stage);
    // The machine's own disks, sizes and all, as the program lists them.
    MainPanelProbe::kernelSizes();
    const int rounds = std::getenv("ROUNDS") ? std::max(1, std::atoi(std::getenv("ROUNDS"))) : 20;
    FrameFixture f;
    std::vector<double> refreshes;
    std::vector<double> yardsticks;
    for (int i = 0; i < rounds; ++i) {
        refreshes.push_back(millisecondsOf([&] { f.panel->refreshDevices(); }));
        yardsticks.push_back(millisecondsOf([&] { runQuietly(words); }));
    }
    std::printf("refresh_ms %.3f\nyardstick_ms %.3f\n", median(refreshes), median(yardsticks));
}
