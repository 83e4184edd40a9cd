// The space estimates against what partitioning, formatting and copying really take.
#include "installer/base/InvokingUser.h"
#include "installer/base/Progress.h"
#include "installer/blockdev/TargetDisk.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/fat/Fat32Space.h"
#include "installer/fat/Fat32Writer.h"
#include "installer/stages/Copier.h"
#include "installer/stages/Formatter.h"
#include "installer/stages/Partitioner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Each size goes through the real chain of partition, format, then Fat32Writer, and the estimates
// are compared with what the writer reports.
TEST(Fat32Space, EstimatesAgainstARealFileSystem)
{
    char dir[] = "/tmp/quillon-size.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string image = std::string(dir) + "/disk.img";
    // The capacity estimate must never promise more than mkfs.fat gives.
    for (std::uint64_t mb : {34ull, 64ull, 300ull, 1024ull, 9000ull, 20000ull, 40000ull}) {
        std::uint64_t disk = mb << 20;
        // The old image goes first, so each size starts from a file with no tables left over from
        // the last round.
        std::remove(image.c_str());
        // truncate makes a sparse file, so even the 40000 MiB disk takes little room in /tmp.
        ASSERT_EQ(std::system(("truncate -s " + std::to_string(disk) + " " + image).c_str()), 0);
        std::uint64_t partition = partitioner::partitionBytes(disk);
        struct stat noSource {};
        TargetDisk target(image, InvokingUser::forUid(0, 0), noSource);
        target.acquire(Progress::quiet());
        partitioner::partition(target.fd(), disk);
        formatter::format(target, partition, "TEST", Progress::quiet());
        // The zeros written ahead of mkfs.fat cover its tables and stop
        // close after them.
        Fat32Layout layout = Fat32Layout::read(target.fd(), partitioner::partitionStart, ExitCode::Internal);
        // Bytes from the partition's start to the end of the root folder's cluster; layout.offset
        // is taken off because clusterStart counts from the start of the disk.
        std::uint64_t tables = layout.clusterStart(layout.rootCluster) + layout.clusterBytes() - layout.offset;
        EXPECT_GE(formatter::tableBytes(partition), tables) << mb << " MiB";
        EXPECT_LE(formatter::tableBytes(partition), tables + tables / 32 + 2 * layout.clusterBytes()) << mb << " MiB";
        Fat32Writer writer(target.fd(), partitioner::partitionStart);
        // Nothing has been copied yet, so the root folder's cluster is the one in use;
        // capacityBytes counts it, hence the addition.
        std::uint64_t real = writer.freeBytes() + writer.bytesPerCluster(); // the root folder's cluster
        std::uint64_t estimate = fat32space::capacityBytes(partition);
        EXPECT_EQ(writer.bytesPerCluster(), fat32space::defaultClusterBytes(partition)) << mb << " MiB";
        EXPECT_LE(estimate, real) << mb << " MiB";
        // The estimate may fall short by at most a fiftieth: with 1000 MiB real, 980 MiB still
        // passes.
        EXPECT_GE(estimate, real - real / 50) << mb << " MiB: too pessimistic";

        if (mb == 64) {
            // Needed bytes: a folder of long names sharing a prefix, and files of awkward sizes.
            std::vector<TreeEntry> entries{{"Long Folder Name", true, 0}};
            // Sizes run 0, 37, 74 up to 1998 (i = 54) and then wrap to 35, so empty files and many
            // partly filled clusters are covered.
            for (int i = 0; i < 300; ++i)
                entries.push_back({"Long Folder Name/a rather long file name number " + std::to_string(i) + ".txt",
                                   false, std::uint64_t(i * 37 % 2000)});
            Copier copier(writer, target.fd(), Progress::quiet());
            // Read before the first copy, so the difference after finish() is what the tree alone
            // took, folder entries included.
            std::uint64_t before = writer.freeBytes();
            for (const auto& entry : entries) {
                if (entry.isDirectory)
                    copier.directory(entry.path);
                else
                    copier.addFile(entry.path, std::string(entry.size, 'x'));
            }
            writer.finish();
            std::uint64_t used = before - writer.freeBytes();
            std::uint64_t needed = fat32space::neededBytes(entries, writer.bytesPerCluster());
            EXPECT_GE(needed, used);
            // The need may be overstated by a tenth plus four clusters, but the check above allows
            // no shortfall.
            EXPECT_LE(needed, used + used / 10 + 4 * writer.bytesPerCluster());
        }
    }
    EXPECT_EQ(fat32space::capacityBytes(partitioner::partitionBytes(20ull << 20)), 0u) << "too small for FAT32";
    // rmdir takes only an empty folder, so the image must go first.
    std::remove(image.c_str());
    rmdir(dir);
}
