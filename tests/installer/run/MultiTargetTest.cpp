// `quillon --format SOURCE TARGET TARGET...`: every target checked before
// the first write, the source read once for all of them, a target that
// fails dropped while the others finish, and the results listed last.
#include "RunSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

std::string listing(const std::string& image)
{
    return shell("mdir -/ -b -i " + shellQuote(image) + "@@1048576 ::/ | LC_ALL=C sort").output;
}

/// Files of the stick that hold the medium's bytes, compared with mtools.
bool sameFile(const std::string& a, const std::string& b, const std::string& path)
{
    return shell("mtype -i " + shellQuote(a) + "@@1048576 ::/" + path).output ==
           shell("mtype -i " + shellQuote(b) + "@@1048576 ::/" + path).output;
}

/// A folder on a tmpfs of its own, so a target there runs out of room mid-copy.
struct SmallFolder {
    TempDir dir;
    std::string path = dir.makeDir("small");
    explicit SmallFolder(std::uint64_t bytes)
    {
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallFolder()
    {
        if (mounted)
            umount2(path.c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

std::string randomBytes(std::size_t length, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

} // namespace

// The source's blocks are handed to the sticks as they are where a file's
// bytes lie aligned for direct I/O, and copied once into aligned blocks
// where they do not (UDF places files on 2 KiB sectors, the sticks on 4 KiB
// clusters): either way every stick gets the medium's bytes. Verification
// alone would not tell, as it compares with the hashes of what was handed
// on; so the files are compared with what went into the ISO.
TEST(MultiTarget, EveryStickHoldsTheMediumsBytesWhereverTheyLieInIt)
{
    TempDir dir;
    const std::size_t sizes[] = {3 * mib + 1000,    4 * mib + 2048 + 5, 2 * mib + 3 * 2048,
                                 5 * mib + 10257,   2 * mib + 1,        1 * mib + 2048};
    std::vector<std::string> contents;
    dir.write("tree/sources/install.wim", "not a real WIM\n");
    dir.write("tree/bootmgr", "bootmgr\n");
    dir.write("tree/efi/boot/bootx64.efi", "loader\n");
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        contents.push_back(randomBytes(sizes[i], i + 1));
        dir.write("tree/data/file" + std::to_string(i) + ".bin", contents.back());
    }
    const std::string iso = dir.path() + "/medium.iso";
    ASSERT_EQ(shell("genisoimage -quiet -udf -iso-level 3 -J -joliet-long -V ALIGN -o " + shellQuote(iso) + " " +
                    shellQuote(dir.path() + "/tree"))
                  .exitCode,
              0);
    // Both cases are there: files on a 4 KiB boundary of the ISO and files 2 KiB past one.
    const std::string image = readFileBytes(iso);
    bool aligned = false, shifted = false;
    for (const auto& content : contents) {
        std::size_t at = image.find(content.substr(0, 256));
        ASSERT_NE(at, std::string::npos);
        (at % 4096 == 0 ? aligned : shifted) = true;
    }
    ASSERT_TRUE(aligned && shifted) << "the fixture no longer has files of both alignments";

    // 4 KiB clusters on the large stick (direct I/O), 512-byte ones on the small.
    std::vector<std::string> sticks = {makeImage(dir, "large.img", 1024 * mib), makeImage(dir, "small.img", 200 * mib)};
    RunResult run = runProgram({quillonBinary(), "--forGui", "--format", iso, sticks[0], sticks[1]});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const auto& stick : sticks)
        for (std::size_t i = 0; i < contents.size(); ++i)
            EXPECT_TRUE(shell("mtype -i " + shellQuote(stick) + "@@1048576 ::/data/file" + std::to_string(i) + ".bin")
                            .output == contents[i])
                << stick << ": file" << i;
}

TEST(MultiTarget, ThreeSticksFromOneReadEachVerified)
{
    TempDir dir;
    std::vector<std::string> sticks = {makeImage(dir, "a.img", 64 * mib), makeImage(dir, "b.img", 300 * mib),
                                       makeImage(dir, "c.img", 64 * mib)};
    RunResult run = runProgram({quillonBinary(), "--forGui", "--format", fixture("normal.iso"), sticks[0], sticks[1],
                                sticks[2]});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> lines = run.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Results: " + sticks[0] + ": done; " + sticks[1] + ": done; " + sticks[2] + ": done.");
    // The same for the window, a line per target, before the human one.
    const std::size_t results =
        run.output.find("result=0 " + sticks[0] + "\nresult=0 " + sticks[1] + "\nresult=0 " + sticks[2] + "\n");
    EXPECT_LT(results, run.output.find("Results: ")) << run.output;
    for (const auto& stick : sticks) {
        // Each stick's own steps are named after it.
        EXPECT_NE(run.output.find(stick + ": Verifying..."), std::string::npos) << run.output;
        EXPECT_EQ(listing(stick), listing(sticks[0])) << stick;
        EXPECT_TRUE(sameFile(stick, sticks[0], "sources/install.wim")) << stick;
        EXPECT_NE(readFileBytes(stick, 0, 440), std::string(440, '\0')) << stick << ": no MBR boot code";
        EXPECT_EQ(shell("fsck.fat -n " + shellQuote(stick) + "@@1048576 >/dev/null 2>&1; mtype -i " +
                        shellQuote(stick) + "@@1048576 ::/efi/boot/bootx64.efi >/dev/null")
                      .exitCode,
                  0)
            << stick << ": no EFI loader";
    }
    // The percentage never goes back.
    int last = -1;
    for (const auto& line : lines) {
        if (line.empty() || line.back() != '%')
            continue;
        EXPECT_GE(std::stoi(line), last) << line;
        last = std::stoi(line);
    }
    EXPECT_EQ(last, 100);
}

TEST(MultiTarget, OneRefusedTargetRefusesTheRunBeforeAnyWrite)
{
    TempDir dir;
    std::string a = makeImage(dir, "a.img", 64 * mib), tiny = makeImage(dir, "tiny.img", 8 * mib);
    ASSERT_EQ(symlink(a.c_str(), (dir.path() + "/again.img").c_str()), 0);
    struct Case {
        const char* name;
        std::vector<std::string> targets;
        int exitCode;
        std::string message;
    } cases[] = {
        {"one too small", {a, tiny}, 5, tiny + " is too small"},
        {"one disk by two names", {a, dir.path() + "/again.img"}, 4, "are the same target"},
        {"one missing", {a, dir.path() + "/none.img"}, 4, "none.img does not exist"},
    };
    for (const auto& c : cases) {
        std::string before = readFileBytes(a);
        std::vector<std::string> argv{quillonBinary(), "--forGui", "--format", fixture("normal.iso")};
        argv.insert(argv.end(), c.targets.begin(), c.targets.end());
        RunResult run = runProgram(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << run.output;
        EXPECT_TRUE(readFileBytes(a) == before) << c.name << ": a target was written";
        EXPECT_EQ(run.output.find("Partitioning"), std::string::npos) << c.name << run.output;
    }
}

TEST(MultiTarget, AFailingTargetIsDroppedWhileTheOthersFinish)
{
    SmallFolder small(32 * mib);
    ASSERT_TRUE(small.mounted) << "cannot mount a tmpfs here";
    TempDir dir;
    // A sparse 640 MiB image on 32 MiB of room: its writes fail once the room is gone.
    std::string failing = small.path + "/failing.img";
    ASSERT_EQ(shell("truncate -s " + std::to_string(640 * mib) + " " + shellQuote(failing)).exitCode, 0);
    std::string good = makeImage(dir, "good.img", 640 * mib);
    RunResult run = runProgram({quillonBinary(), "--forGui", "--format", fixture("bulk.iso"), failing, good});
    EXPECT_EQ(run.exitCode, 6) << run.output;
    std::vector<std::string> lines = run.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Results: " + failing + ": failed (exit code 6); " + good + ": done.") << run.output;
    EXPECT_NE(run.output.find("result=6 " + failing + "\nresult=0 " + good + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(failing + ": Writing "), std::string::npos) << run.output;
    // The good stick is finished; the failed one boots nowhere.
    EXPECT_NE(readFileBytes(good, 0, 440), std::string(440, '\0'));
    EXPECT_EQ(shell("mtype -i " + shellQuote(good) + "@@1048576 ::/bulk.bin | cmp -s - /dev/zero; test $? -ne 2").exitCode,
              0);
    EXPECT_EQ(readFileBytes(failing, 0, 440), std::string(440, '\0'));
    EXPECT_NE(shell("mtype -i " + shellQuote(failing) + "@@1048576 ::/efi/boot/bootx64.efi").exitCode, 0);
    EXPECT_EQ(loopDevicesLeftOver(good), "");
}
