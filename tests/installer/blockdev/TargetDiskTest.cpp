// TargetDisk: the names it is given, read before anything is opened.
#include "installer/blockdev/TargetDisk.h"

#include <gtest/gtest.h>

#include <cstdint>

// Checks two readings of a device path: which disk a partition name belongs to, and the number at
// the end of a by-diskseq name. Both tests walk a table and print the name that failed. A name
// that doesn't fit gives an empty string or 0.
TEST(TargetDisk, PartitionNamesAndTheirDisks)
{
    // A disk name ending in a digit needs a p before the partition: nvme0n1p2 gives nvme0n1, but
    // nvme0n1 alone is a whole disk.
    struct Case {
        const char* name;
        const char* disk;
    } cases[] = {
        {"/dev/sdb1", "/dev/sdb"},     {"/dev/sdab12", "/dev/sdab"},       {"/dev/vda3", "/dev/vda"},
        {"/dev/xvdb1", "/dev/xvdb"},   {"/dev/nvme0n1p2", "/dev/nvme0n1"}, {"/dev/mmcblk0p1", "/dev/mmcblk0"},
        {"/dev/loop3p1", "/dev/loop3"}, {"/dev/sdb", ""},                  {"/dev/nvme0n1", ""},
        {"/dev/mmcblk0", ""},          {"/dev/loop3", ""},                  {"/tmp/stick1.img", ""},
        {"/dev/sr0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetDisk::diskOfPartitionName(c.name), c.disk) << c.name;
}

TEST(TargetDisk, DiskSequenceNumberFromTheListedName)
{
    // Zero means no sequence; a leading zero, missing digits or trailing characters all give it.
    struct Case {
        const char* name;
        std::uint64_t sequence;
    } cases[] = {
        {"/dev/disk/by-diskseq/13", 13}, {"/run/x/by-diskseq/7", 7},     {"by-diskseq/42", 42},
        {"/dev/disk/by-diskseq/013", 0}, {"/dev/disk/by-diskseq/", 0},   {"/dev/disk/by-diskseq/1x", 0},
        {"/dev/disk/by-diskseq/1/", 0},  {"/tmp/not-by-diskseq/5", 0},   {"/dev/sdb", 0},
        {"/dev/disk/by-id/usb-X", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetDisk::diskSequenceOfName(c.name), c.sequence) << c.name;
}
