// JobEstimate: the share of the job's time done and the time left, over
// phases of their own speeds, on a clock that moves only when told.
#include "installer/base/JobEstimate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Kind = JobEstimate::Kind;
constexpr double MiB = 1024.0 * 1024;

struct TimedJob {
    std::chrono::steady_clock::time_point time{std::chrono::seconds(1000)};
    JobEstimate job{[this] { return time; }};
    std::vector<int> percents;

    /// `bytes` of the current phase at `speed` bytes a second, in 1 MiB steps.
    void go(double bytes, double speed)
    {
        for (double done = 0; done < bytes; done += MiB) {
            time += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(MiB / speed));
            job.advance(std::uint64_t(MiB));
            percents.push_back(job.percent());
        }
    }
};

} // namespace

TEST(JobEstimate, CountsEachPhaseForTheTimeItTakes)
{
    // 1 GiB written at 20 MiB/s, then read back at 40 MiB/s: the copy is
    // two thirds of the job's time, not half of its bytes.
    TimedJob run;
    run.job.plan({{Kind::Step, 1}, {Kind::Copy, 1024 * std::uint64_t(MiB)}, {Kind::Verify, 1024 * std::uint64_t(MiB)}});
    EXPECT_LT(run.job.secondsLeft(), 0) << "no speed known yet";
    run.job.enter(1);
    run.go(512 * MiB, 20 * MiB);
    EXPECT_NEAR(run.job.speed(), 20 * MiB, 0.01 * MiB);
    // The rest of the copy, and the reading back taken to go twice as fast.
    EXPECT_NEAR(run.job.secondsLeft(), 25.6 + 25.6, 0.1);
    run.go(512 * MiB, 20 * MiB);
    EXPECT_NEAR(run.job.percent(), 66, 1) << "the copy's share of the time";
    run.job.enter(2);
    run.go(1024 * MiB, 40 * MiB);
    EXPECT_EQ(run.job.percent(), 99) << "99 until the job is done";
    run.job.finish();
    EXPECT_EQ(run.job.percent(), 100);
    for (std::size_t i = 1; i < run.percents.size(); ++i)
        EXPECT_GE(run.percents[i], run.percents[i - 1]) << "at " << i;
}

TEST(JobEstimate, TheTimeLeftFollowsTheMeasuredSpeedAndNeverGoesBack)
{
    struct Case {
        const char* name;
        double copySpeed, verifySpeed;
    } cases[] = {
        {"reading much faster than guessed", 20 * MiB, 200 * MiB},
        {"reading slower than writing", 30 * MiB, 10 * MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimedJob run;
        run.job.plan({{Kind::Copy, 256 * std::uint64_t(MiB)}, {Kind::Verify, 1024 * std::uint64_t(MiB)}});
        run.go(256 * MiB, c.copySpeed);
        run.job.enter(1);
        run.go(512 * MiB, c.verifySpeed);
        EXPECT_NEAR(run.job.secondsLeft(), 512 * MiB / c.verifySpeed, 0.5);
        run.go(512 * MiB, c.verifySpeed);
        for (std::size_t i = 1; i < run.percents.size(); ++i)
            ASSERT_GE(run.percents[i], run.percents[i - 1]) << "at " << i;
        EXPECT_EQ(run.percents.back(), 99);
    }
}

TEST(JobEstimate, FixedStepsCountASecondEach)
{
    TimedJob run;
    run.job.plan({{Kind::Step, 3}, {Kind::Copy, 100 * std::uint64_t(MiB)}});
    run.job.advance(3);
    // 3 s of steps against 4 s of copying at the guessed 25 MiB/s.
    EXPECT_EQ(run.job.percent(), 42);
    EXPECT_EQ(JobEstimate::guessedBytesPerSecond, 25 * MiB);
}
