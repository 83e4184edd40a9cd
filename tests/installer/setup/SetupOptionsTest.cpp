// Account names and passwords as Windows takes them.
#include "installer/base/InstallerError.h"
#include "installer/setup/SetupOptions.h"

#include <gtest/gtest.h>

TEST(SetupOptions, AccountNamesWindowsTakes)
{
    for (const char* name : {"anna", "Zoë", "日本語", "O'Neil & Co", "a.b c", "x", "twenty-characters-12", "Admin"})
        EXPECT_EQ(SetupOptions::accountNameProblem(name), "") << name;
}

TEST(SetupOptions, AccountNamesWindowsRefuses)
{
    struct Case {
        std::string name;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"twenty-one-characters", "21 characters"},
        {"ééééééééééééééééééééé", "21 characters"}, // counted in characters, not bytes
        {"...", "only dots"},
        {" . ", "only dots"},
        {"Administrator", "built-in"},
        {"GUEST", "built-in"},
        {"DefaultAccount", "built-in"},
        {"WDAGUtilityAccount", "built-in"},
        {"tab\there", "control"},
        {"line\nbreak", "control"},
        {"bad\xff", "UTF-8"},
        {"cut\xc3", "UTF-8"},
    };
    for (const auto& c : cases)
        EXPECT_NE(SetupOptions::accountNameProblem(c.name).find(c.why), std::string::npos)
            << "'" << c.name << "': " << SetupOptions::accountNameProblem(c.name);
    for (char bad : std::string("\"/\\[]:;|=,+*?<>@")) {
        std::string name = std::string("a") + bad + "b";
        EXPECT_NE(SetupOptions::accountNameProblem(name).find("refuses"), std::string::npos) << name;
    }
}

TEST(SetupOptions, PasswordsWindowsTakesOrRefuses)
{
    struct Case {
        std::string password;
        const char* why; ///< "" when taken
    } cases[] = {
        {"correct horse", ""},
        {"Zoë 日本 😀 &<>\"'", ""},
        {std::string(127, 'x'), ""},
        {"", "empty"},
        {std::string(128, 'x'), "128 characters"},
        {"tab\there", "control"},
        {"two\nlines", "control"},
        {"bad\xff", "UTF-8"},
    };
    for (const auto& c : cases) {
        std::string problem = SetupOptions::passwordProblem(c.password);
        if (*c.why == '\0') {
            EXPECT_EQ(problem, "") << c.password;
        } else {
            EXPECT_NE(problem.find(c.why), std::string::npos) << "'" << c.password << "': " << problem;
        }
        // The reason never repeats the password.
        if (c.password.size() > 3) {
            EXPECT_EQ(problem.find(c.password), std::string::npos) << problem;
        }
    }
}
