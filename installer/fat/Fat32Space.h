#ifndef QUILLON_INSTALLER_FAT_FAT32SPACE_H
#define QUILLON_INSTALLER_FAT_FAT32SPACE_H

#include "installer/base/TreeEntry.h"

#include <cstdint>
#include <vector>

/// How much room a tree takes on FAT32, and how much a partition offers,
/// worked out before anything is written.
namespace fat32space {

/// mkfs.fat's default cluster size for a FAT32 file system of `bytes`.
std::uint64_t defaultClusterBytes(std::uint64_t bytes);

/// Bytes the entries take on FAT32 with `clusterBytes` clusters: files
/// rounded to clusters, plus every folder's entries (long names).
std::uint64_t neededBytes(const std::vector<TreeEntry>& entries, std::uint64_t clusterBytes);

/// Estimated data bytes of the FAT32 file system mkfs.fat makes in a
/// partition of `partitionBytes`; 0 when FAT32 does not fit at all.
std::uint64_t capacityBytes(std::uint64_t partitionBytes);

} // namespace fat32space

#endif
