#ifndef QUILLON_INSTALLER_STAGES_PARTITIONER_H
#define QUILLON_INSTALLER_STAGES_PARTITIONER_H

#include <cstdint>

/// Wipes every old signature (libblkid, as `wipefs -a` does, plus the first
/// and last MiB for the backup GPT and friends) and writes one MBR with one
/// active FAT32-LBA (0x0c) partition from 1 MiB to the end of the disk,
/// through libfdisk on the descriptor held.
/// The boot code area stays zero: the BIOS loader goes in last.
namespace partitioner {

constexpr std::uint64_t partitionStart = 1024 * 1024;
constexpr std::uint32_t firstSector = 2048;

/// Bytes of the partition on a disk of `diskBytes` (whole sectors, at
/// most what an MBR can address).
std::uint64_t partitionBytes(std::uint64_t diskBytes);
/// Does it all on `fd`, then syncs. Throws InstallerError(WriteError).
void partition(int fd, std::uint64_t diskBytes);

} // namespace partitioner

#endif
