// LibraryLog: what libraries print on standard error is caught, not shown.
#include "installer/base/LibraryLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

TEST(LibraryLog, CatchesWhatIsPrintedOnStandardErrorWhileItLives)
{
    // Standard error made a pipe of our own, to see what gets past.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    int savedStderr = dup(2);
    dup2(pipeFds[1], 2);
    std::string caught, again, nested;
    bool anyAfterTake = true;
    {
        LibraryLog log;
        std::fputs("udfread ERROR: empty directory file", stderr); // no line end, as libudfread does
        {
            LibraryLog inner; // shares the outer buffer
            std::fputs("\nsecond\xff line\n", stderr);
        }
        caught = log.take();
        anyAfterTake = log.any();
        std::fputs("more", stderr);
        again = log.take();
    }
    std::fputs("after", stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    close(pipeFds[1]);
    char buffer[256];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    EXPECT_EQ(caught, "udfread ERROR: empty directory file\nsecond\xff line\n");
    EXPECT_FALSE(anyAfterTake);
    EXPECT_EQ(again, "more") << "what comes after a take() lands at the start again";
    EXPECT_EQ(std::string(buffer, std::size_t(std::max<ssize_t>(n, 0))), "after") << "only what came after got out";
    EXPECT_EQ(LibraryLog::oneLine(caught), "udfread ERROR: empty directory file second line");
    EXPECT_EQ(LibraryLog::oneLine(std::string(300, 'a'), 10), "aaaaaaa...");
}
