// Not a test: the driver of benchmarks/refresh, which runs it explicitly.
// Times MainPanel::refreshDevices with the real listing scripts of the stage
// tree and prints the figure; it asserts nothing about speed.
#include "GuiTest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

TEST(RefreshBench, DISABLED_Run)
{
    const char* stage = std::getenv("QUILLON_STAGE_DATA"); // <stage>/share/quillon
    ASSERT_NE(stage, nullptr);
    ScopedCwd cwd(stage);
    const int rounds = std::getenv("ROUNDS") ? std::atoi(std::getenv("ROUNDS")) : 20;
    FrameFixture f;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f.panel->refreshDevices();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("refresh_ms %.3f\n", ms / rounds);
}
