// The capacity check on stand-ins of sticks: an honest one, one that drops
// what is written past its real size, one that starts over there, one whose
// cache answers for what it lost; and on an image file through the target.
#include "CountingProgress.h"
#include "InstallerErrors.h"
#include "TempDir.h"
#include "installer/base/InvokingUser.h"
#include "installer/blockdev/TargetDisk.h"
#include "installer/stages/CapacityCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::size_t probe = CapacityCheck::probeBytes;

/// A stick of `reported` bytes that keeps `real` of them: past that it
/// drops writes (reads give zeros), or, `wraps`, stores them from the start again.
class StandInStick : public ProbeDevice {
public:
    StandInStick(std::uint64_t reportedBytes, std::uint64_t realBytes, bool startsOver)
        : reported(reportedBytes), real(realBytes), wraps(startsOver)
    {
    }
    void write(std::uint64_t position, const unsigned char* data, std::size_t length) override
    {
        EXPECT_LE(position + length, reported);
        ++writes;
        if (position >= real && !wraps)
            return;
        blocks[position % real] = std::vector<unsigned char>(data, data + length);
    }
    bool read(std::uint64_t position, unsigned char* data, std::size_t length) override
    {
        auto found = blocks.find(position >= real && !wraps ? ~0ull : position % real);
        if (found == blocks.end())
            std::memset(data, 0, length);
        else
            std::memcpy(data, found->second.data(), length);
        return true;
    }
    void flush() override { ++flushes; }

    std::uint64_t reported, real;
    bool wraps;
    int writes = 0, flushes = 0;
    std::map<std::uint64_t, std::vector<unsigned char>> blocks;
};

} // namespace

TEST(CapacityCheck, FindsAboutHowMuchAStickKeeps)
{
    const std::uint64_t reported = 8192 * MiB;
    struct Case {
        const char* name;
        std::uint64_t real;
        bool wraps;
    } cases[] = {
        {"honest", reported, false},
        {"drops past 96 MiB", 96 * MiB, false},
        {"drops past 7.5 GiB", 7680 * MiB, false},
        {"starts over after 1 GiB", 1024 * MiB, true},
        {"starts over after 4 GiB", 4096 * MiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInStick stick(reported, c.real, c.wraps);
        CountingProgress progress;
        CapacityCheck check(stick, MiB, reported, 42, progress);
        std::uint64_t kept = check.keptBytes();
        if (c.real == reported) {
            EXPECT_EQ(kept, 0u);
            EXPECT_LT(stick.writes, int(CapacityCheck::spreadProbes + 64)) << "no closer look at an honest stick";
        } else {
            // Within one probe of the closer look's spacing.
            std::uint64_t spacing = reported / CapacityCheck::spreadProbes / CapacityCheck::closerProbes + probe;
            EXPECT_LE(kept, c.real) << kept;
            EXPECT_GE(kept + spacing, c.real) << kept;
        }
        EXPECT_GE(stick.flushes, 1) << "read back without a flush";
        EXPECT_GT(progress.pulses, 0);
        // What was probed is zeros again.
        check.clear();
        for (const auto& [position, bytes] : stick.blocks)
            EXPECT_EQ(bytes, std::vector<unsigned char>(probe, 0)) << "at " << position;
    }
}

TEST(CapacityCheck, SpreadsItsProbesOverTheWholeRange)
{
    std::vector<std::uint64_t> offsets = CapacityCheck::spread(MiB, 1000 * MiB + 12345, 96);
    ASSERT_EQ(offsets.size(), 96u);
    EXPECT_EQ(offsets.front(), MiB);
    EXPECT_EQ(offsets.back(), (1000 * MiB + 12345 - probe) / probe * probe) << "the last whole block";
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        EXPECT_GT(offsets[i], offsets[i - 1]);
        EXPECT_EQ(offsets[i] % probe, 0u);
    }
    EXPECT_TRUE(CapacityCheck::spread(MiB, MiB + probe - 1, 96).empty()) << "no room for one probe";
    EXPECT_EQ(CapacityCheck::ladder(MiB, MiB + 5 * probe),
              (std::vector<std::uint64_t>{MiB, MiB + probe, MiB + 2 * probe, MiB + 4 * probe}));
    EXPECT_EQ(CapacityCheck::spread(0, 3 * probe, 96).size(), 3u) << "fewer probes than asked where blocks are few";
}

TEST(CapacityCheck, PassesAnImageFileAndLeavesZerosWhereItProbed)
{
    TempDir dir;
    std::string image = dir.path() + "/stick.img";
    ASSERT_EQ(truncate(image.c_str(), 0), -1);
    int fd = open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(200 * MiB)), 0);
    // Old contents everywhere the probes could land.
    std::vector<unsigned char> old(MiB, 0x5A);
    for (std::uint64_t at = 0; at < 200 * MiB; at += MiB)
        ASSERT_EQ(pwrite(fd, old.data(), old.size(), off_t(at)), ssize_t(old.size()));
    close(fd);
    struct stat noSource {};
    TargetDisk target(image, InvokingUser::forUid(0, 0), noSource);
    CountingProgress progress;
    EXPECT_EQ(codeOf([&] { checkCapacity(target, progress); }), ExitCode::Success);
    std::vector<unsigned char> block(probe);
    for (std::uint64_t at : CapacityCheck::spread(MiB, 200 * MiB, CapacityCheck::spreadProbes)) {
        ASSERT_EQ(pread(target.fd(), block.data(), block.size(), off_t(at)), ssize_t(block.size()));
        EXPECT_EQ(block, std::vector<unsigned char>(probe, 0)) << "at " << at;
    }
    ASSERT_EQ(pread(target.fd(), block.data(), 16, 0), 16);
    EXPECT_EQ(block[0], 0x5A) << "the first MiB is not probed";
}
