#ifndef QUILLON_INSTALLER_FORMATTER_H
#define QUILLON_INSTALLER_FORMATTER_H

#include <cstdint>
#include <functional>
#include <string>

class TargetDisk;

/// Makes the FAT32 file system in the partition with mkfs.fat.
class Formatter {
public:
    /// The FAT volume label for an ISO volume identifier: at most 11
    /// characters, upper case, characters FAT refuses replaced by '_';
    /// "WINDOWS" when nothing is left.
    static std::string volumeLabel(const std::string& volumeId);

    /// mkfs.fat's default cluster size for a FAT32 file system of `bytes`.
    static std::uint64_t defaultClusterBytes(std::uint64_t bytes);

    /// An upper bound, close to it, of the bytes at the start of a
    /// partition of `partitionBytes` that mkfs.fat writes with its default
    /// cluster size: reserved sectors, both FATs, the root folder's cluster.
    static std::uint64_t tableBytes(std::uint64_t partitionBytes);

    /// Formats the partition at 1 MiB, hidden sectors 2048, through a loop
    /// device over that range of the held target descriptor.
    /// Throws InstallerError(WriteError) with mkfs.fat's words.
    static void format(const TargetDisk& target, std::uint64_t partitionBytes, const std::string& label,
                       const std::function<void()>& tick);
};

#endif
