#ifndef QUILLON_INSTALLER_STAGES_FORMATTER_H
#define QUILLON_INSTALLER_STAGES_FORMATTER_H

#include <cstdint>
#include <string>

class Progress;
class TargetDisk;

/// Makes the FAT32 file system in the partition with mkfs.fat.
namespace formatter {

/// The FAT volume label for an ISO volume identifier: at most 11
/// characters, upper case, characters FAT refuses replaced by '_';
/// "WINDOWS" when nothing is left.
std::string volumeLabel(const std::string& volumeId);

/// An upper bound, close to it, of the bytes at the start of a
/// partition of `partitionBytes` that mkfs.fat writes with its default
/// cluster size: reserved sectors, both FATs, the root folder's cluster.
std::uint64_t tableBytes(std::uint64_t partitionBytes);

/// Formats the partition at 1 MiB, hidden sectors 2048, through a loop
/// device over that range of the held target descriptor.
/// Throws InstallerError(WriteError) with mkfs.fat's words.
void format(const TargetDisk& target, std::uint64_t partitionBytes, const std::string& label, Progress& progress);

} // namespace formatter

#endif
