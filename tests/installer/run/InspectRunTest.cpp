// `quillon --inspect` for the window: the kind of a failure, the smallest
// stick (which the run itself must agree with), and the medium's checksum.
#include "RunSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

std::string valueOf(const RunResult& run, const std::string& key)
{
    for (const auto& line : run.lines())
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

} // namespace

TEST(Inspect, SaysWhyAMediumCannotBeUsed)
{
    struct Case {
        const char* source;
        int exitCode;
        const char* failure;  ///< the failure= line, or "" for none
        const char* unusable; ///< part of the unusable= line, or "" for none
    } cases[] = {
        {"normal.iso", 0, "", ""},
        {"not-windows.iso", 3, "notWindows", ""},
        {"iso9660-only.iso", 3, "notWindows", ""},
        {"bad-name.iso", 0, "", "FAT32 cannot hold the name"},
    };
    for (const auto& c : cases) {
        RunResult run = runProgram({quillonBinary(), "--forGui", "--inspect", fixture(c.source)});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.source << run.output;
        EXPECT_EQ(valueOf(run, "failure"), c.failure) << c.source << run.output;
        EXPECT_NE(valueOf(run, "unusable").find(c.unusable), std::string::npos) << c.source << run.output;
        if (*c.failure) {
            EXPECT_FALSE(valueOf(run, "message").empty()) << c.source << run.output;
        } else if (!*c.unusable) {
            EXPECT_FALSE(valueOf(run, "neededDiskBytes").empty()) << c.source << run.output;
        }
    }
    RunResult missing = runProgram({quillonBinary(), "--forGui", "--inspect", "/nonexistent/w.iso"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(valueOf(missing, "failure"), "unreadable") << missing.output;
}

TEST(Inspect, TheSmallestStickItNamesIsTheOneTheRunTakes)
{
    RunResult facts = runProgram({quillonBinary(), "--forGui", "--inspect", fixture("normal.iso")});
    std::uint64_t needed = std::stoull(valueOf(facts, "neededDiskBytes"));
    ASSERT_EQ(needed % mib, 0u);
    TempDir dir;
    std::string enough = makeImage(dir, "enough.img", needed);
    std::string less = makeImage(dir, "less.img", needed - mib);
    RunResult refused = runProgram({quillonBinary(), "--forGui", "--no-verify", "--format", fixture("normal.iso"), less});
    EXPECT_EQ(refused.exitCode, 5) << refused.output;
    EXPECT_NE(refused.output.find("needs " + std::to_string(needed / mib) + " MiB"), std::string::npos)
        << refused.output;
    RunResult written = runProgram({quillonBinary(), "--forGui", "--no-verify", "--format", fixture("normal.iso"), enough});
    EXPECT_EQ(written.exitCode, 0) << written.output;
}

TEST(Inspect, ChecksumAsSha256sumGivesItWithProgressForTheWindow)
{
    const std::string iso = fixture("normal.iso");
    RunResult sum = shell("sha256sum " + shellQuote(iso));
    ASSERT_EQ(sum.exitCode, 0);
    const std::string expected = sum.output.substr(0, 64);

    RunResult window = runProgram({quillonBinary(), "--forGui", "--inspect", "--sha256", iso});
    EXPECT_EQ(window.exitCode, 0) << window.output;
    EXPECT_EQ(valueOf(window, "sha256"), expected);
    std::vector<std::string> lines = window.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "100%") << window.output;
    for (const auto& line : lines)
        EXPECT_TRUE(line.back() == '%' || line.rfind("sha256=", 0) == 0 || line.rfind("Read ", 0) == 0) << line;

    RunResult terminal = runProgram({quillonBinary(), "--inspect", "--sha256", iso});
    EXPECT_EQ(terminal.exitCode, 0);
    EXPECT_NE(terminal.output.find(expected + "  " + iso), std::string::npos) << terminal.output;

    RunResult missing = runProgram({quillonBinary(), "--forGui", "--inspect", "--sha256", "/nonexistent/w.iso"});
    EXPECT_EQ(missing.exitCode, 3) << missing.output;
    RunResult withoutInspect = runProgram({quillonBinary(), "--sha256", "--format", iso, "/dev/null"});
    EXPECT_EQ(withoutInspect.exitCode, 2) << withoutInspect.output;
}
