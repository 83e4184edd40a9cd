/*
 * Checks the text and the type of the program error. A helper raises it and hands back both the
 * message and the line it was raised on, from which the test builds the expected text.
 */
#include "app/MyException.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Raises with `description` and returns the message and the raising line.
std::string messageOf(const std::string& description, unsigned& line)
{
    try {
        // The call has to stay on the very next line, or the expected number is wrong.
        line = __LINE__ + 1;
        raiseProgramError(description);
    } catch (const En::MyException& error) {
        return error.what();
    }
    // Reached only when nothing was thrown; the test then fails here instead of comparing an empty
    // message.
    ADD_FAILURE() << "raiseProgramError returned";
    return {};
}

} // namespace

TEST(ProgramError, MessageNamesFileWithoutDirectoryAndLine)
{
    // Descriptions come through unchanged, even line feeds and bytes that are not UTF-8.
    const struct {
        const char* name;
        std::string description;
    } cases[] = {
        {"plain", "Pipe not open !"},
        {"empty description", ""},
        {"ends with a line feed", "Can't read usb list !\n"},
        {"several lines", "first\nsecond"},
        {"single quotes kept", "Can't open pipe for command 'a'\\''b' !"},
        {"bytes kept", "caf\xe9 \xff"},
    };
    for (const auto& c : cases) {
        unsigned line = 0;
        const std::string message = messageOf(c.description, line);
        EXPECT_EQ(message, "Error from 'programErrorTest.cpp' at line " + std::to_string(line) +
                               "\nDescription: " + c.description)
            << c.name;
    }
}

TEST(ProgramError, IsAStandardExceptionCarryingItsMessage)
{
    const En::MyException error("some text");
    // Read through the base, as a handler for std::exception would see it.
    const std::exception& base = error;
    EXPECT_STREQ(base.what(), "some text");
}
