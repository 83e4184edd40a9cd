// command: a helper program run without a shell, its output caught.
#include "CountingProgress.h"
#include "installer/base/Command.h"
#include "installer/base/InstallerError.h"

#include <gtest/gtest.h>

#include <string>

// Runs three helper programs: one that writes to both streams and exits with 3, one slow enough to
// need a sign of life, and one that does not exist. A failing status is returned as a result; a
// missing program throws instead.
TEST(Command, RunsAndReports)
{
    command::Result ok = command::run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(ok.status, 3);
    EXPECT_EQ(ok.output, "out\nerr\n");
    CountingProgress progress;
    command::run({"sleep", "0.6"}, progress);
    EXPECT_GE(progress.pulses, 1) << "the progress gets signs of life while waiting";
    try {
        command::run({"quillon-no-such-program"});
        ADD_FAILURE() << "no error for a missing program";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.code(), ExitCode::Internal);
        EXPECT_NE(std::string(error.what()).find("quillon-no-such-program"), std::string::npos);
    }
}
