/*
 * Runs short shell commands through ProcessManager and checks the lines read back, when the end of
 * output shows, and the status close() returns. The usual order is to loop on eof() and
 * readLine(), then call close() once. Other tests leave that order by reading past the end,
 * closing twice or letting the destructor close.
 */
#include "process/processManager.h"

#include "app/MyException.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The end shows only once a read has met it: for "out\n" the first read gives "out", true and
// eofAfter false, the second an empty line, false and eofAfter true. An unended last line also
// comes with false, so false does not mean that no text was read.
struct Read {
    std::string line;
    bool result;
    bool eofAfter;
};

// Reads until eof() and records each call, as the program's callers loop.
std::vector<Read> readAll(ProcessManager& process)
{
    std::vector<Read> reads;
    EXPECT_FALSE(process.eof()) << "eof before the first read";
    // The cap makes an eof() that never turns true fail the later size check instead of looping
    // forever.
    while (!process.eof() && reads.size() < 100) {
        Read r;
        r.result = process.readLine(r.line);
        r.eofAfter = process.eof();
        reads.push_back(r);
    }
    return reads;
}

} // namespace

TEST(ProcessManager, LinesAndEndOfOutput)
{
    // Redirections apply left to right, so "echo err >&2 2>&1" sends both streams to standard
    // error and nothing is captured. The outer 2>&1 on the subshell is what brings e2 in.
    const struct {
        const char* name;
        std::string command;
        std::vector<Read> expected;
    } cases[] = {
        {"two LF lines", "printf 'one\\ntwo\\n'", {{"one", true, false}, {"two", true, false}, {"", false, true}}},
        {"last line without end", "printf 'one\\nlast'", {{"one", true, false}, {"last", false, true}}},
        {"CR LF gives empty lines", "printf 'a\\r\\nb\\r\\n'",
         {{"a", true, false}, {"", true, false}, {"b", true, false}, {"", true, false}, {"", false, true}}},
        {"CR alone ends a line", "printf 'a\\rb'", {{"a", true, false}, {"b", false, true}}},
        {"no output at all", "true", {{"", false, true}}},
        {"NUL byte kept", "printf 'a\\000b\\n'", {{std::string("a\0b", 3), true, false}, {"", false, true}}},
        {"standard error not captured", "echo out; echo err >&2", {{"out", true, false}, {"", false, true}}},
        {"merged when the command asks", "echo err >&2 2>&1; (echo e2 >&2) 2>&1",
         {{"e2", true, false}, {"", false, true}}},
    };
    for (const auto& c : cases) {
        ProcessManager process(c.command);
        const std::vector<Read> reads = readAll(process);
        // Must stop the test on a mismatch, because the loop below indexes both vectors.
        ASSERT_EQ(reads.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].line, c.expected[i].line) << c.name << " read " << i;
            EXPECT_EQ(reads[i].result, c.expected[i].result) << c.name << " read " << i;
            EXPECT_EQ(reads[i].eofAfter, c.expected[i].eofAfter) << c.name << " read " << i;
        }
        EXPECT_EQ(process.close(), 0) << c.name;
    }
}

TEST(ProcessManager, ReadAfterEndGivesEmptyLineAndTrue)
{
    ProcessManager process("printf x");
    EXPECT_EQ(process.readLine(), "x");
    ASSERT_TRUE(process.eof());
    std::string line = "stale";
    EXPECT_TRUE(process.readLine(line));
    EXPECT_EQ(line, "");
    process.close();
}

TEST(ProcessManager, StatusIsTheWaitStatus)
{
    // A normal exit puts its code in the high byte, so exit 3 gives 768, while a fatal signal
    // leaves its bare number. The shell itself exits with 127 when it cannot find a command.
    const struct {
        const char* command;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3 * 256},
        {"exit 255", 255 * 256},
        {"kill -TERM $$", SIGTERM},
        {"no-such-command-for-quillon-tests 2>/dev/null", 127 * 256},
    };
    for (const auto& c : cases) {
        ProcessManager process(c.command);
        while (!process.eof())
            process.readLine();
        EXPECT_EQ(process.close(), c.status) << c.command;
    }
}

TEST(ProcessManager, MissingCommandOutputIsReadAsLines)
{
    ProcessManager process("no-such-command-for-quillon-tests 2>&1");
    const std::string line = process.readLine();
    EXPECT_NE(line.find("no-such-command-for-quillon-tests"), std::string::npos) << line;
    while (!process.eof())
        process.readLine();
    EXPECT_NE(process.close(), 0);
}

TEST(ProcessManager, SecondCloseRaisesPipeNotOpen)
{
    ProcessManager process("true");
    process.close();
    try {
        process.close();
        FAIL() << "no error";
    } catch (const En::MyException& error) {
        const std::string message = error.what();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that leaves the line number free.
        EXPECT_EQ(message.rfind("Error from 'processManager.cpp' at line ", 0), 0u) << message;
        EXPECT_EQ(message.substr(message.find('\n')), "\nDescription: Pipe not open !");
    }
    // A closed object reports the end and reads nothing.
    EXPECT_TRUE(process.eof());
    EXPECT_EQ(process.readLine(), "");
}

TEST(ProcessManager, DestructorClosesAndWaits)
{
    char path[] = "/tmp/quillon-pm-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    const std::string marker = std::string(path) + "/done";
    {
        // The child writes its marker only after its output was dropped unread.
        ProcessManager process("echo start; sleep 0.2; touch '" + marker + "'");
        EXPECT_EQ(process.readLine(), "start");
    }
    // The child sleeps before touching the marker, so a destructor that returned early would find
    // no file here.
    EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "destructor did not wait for the child";
    std::remove(marker.c_str());
    rmdir(path);
}

TEST(ProcessManager, LongLineIsKeptWhole)
{
    // The final echo supplies the line end, so the megabyte arrives as one complete line.
    ProcessManager process("head -c 1048576 /dev/zero | tr '\\0' a; echo");
    EXPECT_EQ(process.readLine(), std::string(1048576, 'a'));
    process.close();
}
