// partitioner: the MBR as sfdisk reads it, with the geometry BIOSes assume.
#include "TestCommands.h"
#include "installer/stages/Partitioner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

TEST(Partitioner, MbrReadBySfdiskWithTheKnownCHS)
{
    char dir[] = "/tmp/quillon-mbr.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string image = std::string(dir) + "/disk.img";
    // CHS on 255 heads and 63 sectors: LBA 2048 is 0/32/33 (bytes head,
    // sector | cylinder bits 8-9 << 6, cylinder low). A 4 GiB disk ends at
    // LBA 8388607 = 522/42/32, which needs cylinder bit 9; past cylinder 1023
    // the fields say 1023/254/63 ("use LBA").
    struct Case {
        std::uint64_t bytes;
        std::uint64_t sectors;
        std::array<int, 3> endChs;
    } cases[] = {
        {64ull << 20, (64ull << 20) / 512 - 2048, {40, 32, 8}},
        {(64ull << 20) + 300, (64ull << 20) / 512 - 2048, {40, 32, 8}}, // a tail that is not a whole sector
        {4ull << 30, (4ull << 30) / 512 - 2048, {42, 32 | 2 << 6, 522 & 0xff}},
        {16ull << 30, (16ull << 30) / 512 - 2048, {0xfe, 0xff, 0xff}},
        {3ull << 40, 0x100000000ull - 2048, {0xfe, 0xff, 0xff}}, // past what an MBR addresses
    };
    for (const auto& c : cases) {
        int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(c.bytes)), 0);
        ASSERT_EQ(pwrite(fd, "old boot code", 13, 0), 13);
        partitioner::partition(fd, c.bytes);
        unsigned char mbr[512];
        ASSERT_EQ(pread(fd, mbr, 512, 0), 512);
        EXPECT_EQ(fcntl(fd, F_GETFD) >= 0, true) << "the descriptor was closed";
        close(fd);
        EXPECT_EQ(std::vector<unsigned char>(mbr, mbr + 440), std::vector<unsigned char>(440, 0))
            << c.bytes << ": the boot code goes in last";
        const unsigned char* entry = mbr + 446;
        EXPECT_EQ(std::vector<int>(entry + 1, entry + 4), (std::vector<int>{32, 33, 0})) << c.bytes << ": start CHS";
        EXPECT_EQ(std::vector<int>(entry + 5, entry + 8), std::vector<int>(c.endChs.begin(), c.endChs.end()))
            << c.bytes << ": end CHS";
        int status = 0;
        const std::string text = runCommand("sfdisk --dump " + shellQuote(image) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << text;
        std::string compact;
        for (char ch : text)
            if (ch != ' ')
                compact += ch;
        EXPECT_NE(compact.find("label:dos"), std::string::npos) << text;
        EXPECT_NE(compact.find("start=2048,size=" + std::to_string(c.sectors) + ",type=c,bootable"),
                  std::string::npos)
            << c.bytes << "\n"
            << text;
        EXPECT_EQ(partitioner::partitionBytes(c.bytes), c.sectors * 512);
    }
    std::remove(image.c_str());
    rmdir(dir);
}
