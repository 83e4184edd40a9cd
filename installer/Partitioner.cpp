#include "installer/Partitioner.h"

#include "installer/DiskIo.h"
#include "installer/InstallerError.h"

#include <blkid/blkid.h>
#include <cerrno>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw InstallerError(ExitCode::WriteError, what + ": " + std::strerror(errno));
}


/// CHS of an LBA on the usual 255-head, 63-sector geometry; past cylinder
/// 1023 the conventional "use LBA" maximum.
void chs(std::uint64_t lba, unsigned char out[3])
{
    std::uint64_t cylinder = lba / (255 * 63);
    if (cylinder > 1023) {
        out[0] = 0xfe;
        out[1] = 0xff;
        out[2] = 0xff;
        return;
    }
    unsigned head = unsigned(lba / 63 % 255);
    unsigned sector = unsigned(lba % 63 + 1);
    out[0] = (unsigned char)head;
    out[1] = (unsigned char)(sector | ((cylinder >> 2) & 0xc0));
    out[2] = (unsigned char)(cylinder & 0xff);
}

void wipeSignatures(int fd, std::uint64_t diskBytes)
{
    blkid_probe probe = blkid_new_probe();
    if (!probe)
        throw InstallerError(ExitCode::Internal, "cannot start libblkid");
    if (blkid_probe_set_device(probe, fd, 0, blkid_loff_t(diskBytes)) != 0) {
        blkid_free_probe(probe);
        throw InstallerError(ExitCode::WriteError, "libblkid cannot read the target");
    }
    blkid_probe_enable_superblocks(probe, 1);
    // The magic flag makes the probe report where each signature lies, which the wipe needs. The
    // checksum flag also lets damaged superblocks be found, so they are wiped too.
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_MAGIC | BLKID_SUBLKS_BADCSUM);
    blkid_probe_enable_partitions(probe, 1);
    // Forcing GPT finds such a table even when its protective MBR is missing.
    blkid_probe_set_partitions_flags(probe, BLKID_PARTS_MAGIC | BLKID_PARTS_FORCE_GPT);
    // Each wipe steps the probe back, so the loop ends when nothing is left.
    for (int round = 0; round < 256 && blkid_do_probe(probe) == 0; ++round) {
        // The 0 asks for a real wipe, not a dry run. The limit of 256 rounds keeps a signature
        // that returns after each wipe from looping forever.
        if (blkid_do_wipe(probe, 0) != 0) {
            blkid_free_probe(probe);
            fail("cannot wipe an old signature on the target");
        }
    }
    blkid_free_probe(probe);
}

} // namespace

std::uint64_t Partitioner::partitionBytes(std::uint64_t diskBytes)
{
    std::uint64_t sectors = diskBytes / 512;
    if (sectors <= firstSector)
        return 0;
    std::uint64_t count = sectors - firstSector;
    if (count > 0xffffffffull)
        count = 0xffffffffull;
    return count * 512;
}

void Partitioner::buildMbr(std::uint64_t diskBytes, std::uint32_t diskSignature, unsigned char sector[512])
{
    std::memset(sector, 0, 512);
    std::memcpy(sector + 440, &diskSignature, 4);
    unsigned char* entry = sector + 446;
    std::uint64_t count = partitionBytes(diskBytes) / 512;
    entry[0] = 0x80; // active: a BIOS MBR loader boots it
    chs(firstSector, entry + 1);
    entry[4] = 0x0c; // FAT32 with LBA
    chs(firstSector + count - 1, entry + 5);
    std::uint32_t start = firstSector, length = std::uint32_t(count);
    std::memcpy(entry + 8, &start, 4);
    std::memcpy(entry + 12, &length, 4);
    sector[510] = 0x55;
    sector[511] = 0xaa;
}

void Partitioner::partition(int fd, std::uint64_t diskBytes)
{
    wipeSignatures(fd, diskBytes);

    const std::uint64_t mebibyte = 1024 * 1024;
    std::vector<unsigned char> zeros(mebibyte, 0);
    diskio::writeFully(fd, zeros.data(), std::size_t(std::min(mebibyte, diskBytes)), 0, "the start of the target");
    if (diskBytes > mebibyte) {
        std::uint64_t tail = std::max(mebibyte, diskBytes - mebibyte);
        diskio::writeFully(fd, zeros.data(), std::size_t(diskBytes - tail), tail, "the end of the target");
    }

    unsigned char mbr[512];
    std::random_device random;
    std::uint32_t signature = std::uint32_t(random());
    buildMbr(diskBytes, signature ? signature : 0x51494c4e, mbr);
    diskio::writeFully(fd, mbr, sizeof mbr, 0, "the partition table");
    if (fsync(fd) != 0)
        fail("cannot flush the partition table");
}
