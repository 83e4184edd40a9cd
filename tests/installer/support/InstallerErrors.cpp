/*
 * Runs a callable and turns the InstallerError it throws into a code or message to compare;
 * messageOf reports a mismatch as a test failure, codeOf leaves judgement to the caller. Other
 * exceptions pass through both.
 */
#include "InstallerErrors.h"

#include <gtest/gtest.h>

std::string messageOf(const std::function<void()>& body, ExitCode expected)
{
    try {
        body();
    } catch (const InstallerError& e) {
        EXPECT_EQ(int(e.code()), int(expected)) << e.what();
        return e.what();
    }
    ADD_FAILURE() << "no InstallerError thrown";
    return "";
}

ExitCode codeOf(const std::function<void()>& action, std::string* message)
{
    try {
        action();
    } catch (const InstallerError& e) {
        if (message)
            *message = e.what();
        return e.code();
    }
    return ExitCode::Success;
}
