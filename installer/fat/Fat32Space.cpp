#include "installer/fat/Fat32Space.h"

#include "installer/base/Text.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/fat/Fat32Names.h"

#include <map>
#include <string>

namespace fat32space {

namespace {

std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

} // namespace

std::uint64_t defaultClusterBytes(std::uint64_t bytes)
{
    const std::uint64_t mib = 1024 * 1024;
    if (bytes <= 260 * mib)
        return 512;
    if (bytes <= 8192 * mib)
        return 4096;
    if (bytes <= 16384 * mib)
        return 8192;
    if (bytes <= 32768 * mib)
        return 16384;
    return 32768;
}

std::uint64_t neededBytes(const std::vector<TreeEntry>& entries, std::uint64_t clusterBytes)
{
    std::map<std::string, std::uint64_t> slots; // 32-byte entries per folder
    slots[""] = 1;                               // the volume label
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        // Every name counted with a long name: an upper bound.
        std::string name = text::nameOf(entry.path);
        slots[text::lower(text::parentOf(entry.path))] += 1 + fat32names::longNameEntries(fat32names::utf16Length(name));
        if (entry.isDirectory)
            slots[text::lower(entry.path)] += 2; // "." and ".."
        else
            total += roundUp(entry.size, clusterBytes);
    }
    for (const auto& folder : slots)
        total += roundUp((folder.second + 1) * fat32::entryBytes, clusterBytes);
    return total;
}

std::uint64_t capacityBytes(std::uint64_t partitionBytes)
{
    std::uint64_t cluster = defaultClusterBytes(partitionBytes);
    std::uint64_t reserved = 64 * 512 + cluster; // reserved sectors and data alignment, generously
    if (partitionBytes <= reserved)
        return 0;
    // Each cluster also costs four bytes in each of the two FATs.
    std::uint64_t clusters = (partitionBytes - reserved) / (cluster + 8);
    if (clusters < fat32::minClusters + 16)
        return 0;
    return (clusters - 16) * cluster;
}

} // namespace fat32space
