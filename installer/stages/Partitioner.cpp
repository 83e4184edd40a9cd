#include "installer/stages/Partitioner.h"

#include "installer/base/InstallerError.h"
#include "installer/base/LibraryLog.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"

#include <algorithm>
#include <blkid/blkid.h>
#include <cerrno>
#include <cstdlib>
#include <libfdisk/libfdisk.h>
#include <memory>
#include <vector>

namespace {

void wipeSignatures(int fd, std::uint64_t diskBytes)
{
    blkid_probe probe = blkid_new_probe();
    if (!probe)
        fail(ExitCode::Internal, tr("Cannot start libblkid."));
    if (blkid_probe_set_device(probe, fd, 0, blkid_loff_t(diskBytes)) != 0) {
        blkid_free_probe(probe);
        fail(ExitCode::WriteError, tr("libblkid cannot read the target."));
    }
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_MAGIC | BLKID_SUBLKS_BADCSUM);
    blkid_probe_enable_partitions(probe, 1);
    blkid_probe_set_partitions_flags(probe, BLKID_PARTS_MAGIC | BLKID_PARTS_FORCE_GPT);
    // Each wipe steps the probe back, so the loop ends when nothing is left.
    for (int round = 0; round < 256 && blkid_do_probe(probe) == 0; ++round) {
        if (blkid_do_wipe(probe, 0) != 0) {
            const int error = errno;
            blkid_free_probe(probe);
            fail(ExitCode::WriteError,
                 fill(tr("Cannot wipe an old signature on the target: {reason}."), {{"reason", errnoText(error)}}));
        }
    }
    blkid_free_probe(probe);
}

struct ContextFree {
    void operator()(fdisk_context* context) const { fdisk_unref_context(context); }
};
struct PartitionFree {
    void operator()(fdisk_partition* partition) const { fdisk_unref_partition(partition); }
};

/// One DOS label with one active FAT32-LBA partition, written by libfdisk
/// on the descriptor we hold. The 255-head, 63-sector geometry every BIOS
/// assumes for USB disks gives the CHS fields; past cylinder 1023 they say "use LBA".
void writeTable(int fd, std::uint64_t sectors)
{
    unsetenv("LIBFDISK_DEBUG"); // the caller's environment does not make us print
    LibraryLog log;
    std::unique_ptr<fdisk_context, ContextFree> context(fdisk_new_context());
    if (!context)
        fail(ExitCode::Internal, tr("Cannot start libfdisk."));
    fdisk_disable_dialogs(context.get(), 1);
    // libfdisk leaves a descriptor it was given open when it lets go of it.
    if (fdisk_assign_device_by_fd(context.get(), fd, "the target", 0) != 0)
        fail(ExitCode::WriteError,
             fill(tr("libfdisk cannot open the target: {reason}."), {{"reason", errnoText(errno)}}));
    auto failWith = [&](const std::string& what) {
        std::string said = LibraryLog::oneLine(log.take());
        errno = EIO;
        fail(ExitCode::WriteError,
             said.empty() ? fill(tr("Cannot write the partition table: {reason}."), {{"reason", what}})
                          // TRANSLATORS: {complaint} is libfdisk's own English words.
                          : fill(tr("Cannot write the partition table: {reason} ({complaint})."),
                                 {{"reason", what}, {"complaint", said}}));
    };
    if (fdisk_override_geometry(context.get(), 0, 255, 63) != 0 ||
        fdisk_create_disklabel(context.get(), "dos") != 0)
        failWith(tr("libfdisk cannot make a DOS label"));
    fdisk_label* label = fdisk_get_label(context.get(), "dos");
    std::unique_ptr<fdisk_partition, PartitionFree> partition(fdisk_new_partition());
    fdisk_parttype* type = fdisk_label_get_parttype_from_code(label, 0x0c);
    if (!partition || !type || fdisk_partition_set_partno(partition.get(), 0) != 0 ||
        fdisk_partition_set_start(partition.get(), partitioner::firstSector) != 0 ||
        fdisk_partition_set_size(partition.get(), sectors) != 0 ||
        fdisk_partition_set_type(partition.get(), type) != 0 ||
        fdisk_add_partition(context.get(), partition.get(), nullptr) != 0 ||
        fdisk_toggle_partition_flag(context.get(), 0, DOS_FLAG_ACTIVE) != 0)
        failWith(tr("libfdisk refused the FAT32 partition"));
    if (fdisk_write_disklabel(context.get()) != 0)
        failWith(errnoText(errno));
    fdisk_deassign_device(context.get(), 1);
}

} // namespace

namespace partitioner {

std::uint64_t partitionBytes(std::uint64_t diskBytes)
{
    std::uint64_t sectors = diskBytes / 512;
    if (sectors <= firstSector)
        return 0;
    // The last sector an MBR addresses is 2^32 - 1.
    std::uint64_t count = std::min<std::uint64_t>(sectors, 0x100000000ull) - firstSector;
    return count * 512;
}

void partition(int fd, std::uint64_t diskBytes)
{
    wipeSignatures(fd, diskBytes);

    const std::uint64_t mebibyte = 1024 * 1024;
    std::vector<unsigned char> zeros(mebibyte, 0);
    // TRANSLATORS: as {what} in "Writing {what} failed: ...".
    diskio::writeFully(fd, zeros.data(), std::size_t(std::min(mebibyte, diskBytes)), 0, tr("the start of the target"));
    if (diskBytes > mebibyte) {
        std::uint64_t tail = std::max(mebibyte, diskBytes - mebibyte);
        // TRANSLATORS: as {what} in "Writing {what} failed: ...".
        diskio::writeFully(fd, zeros.data(), std::size_t(diskBytes - tail), tail, tr("the end of the target"));
    }

    writeTable(fd, partitionBytes(diskBytes) / 512);
    diskio::syncOrFail(fd);
}

} // namespace partitioner
