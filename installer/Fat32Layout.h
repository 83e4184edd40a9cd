#ifndef QUILLON_INSTALLER_FAT32LAYOUT_H
#define QUILLON_INSTALLER_FAT32LAYOUT_H

#include "installer/DiskIo.h"
#include "installer/InstallerError.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// Where things are on a FAT32 volume, read from its boot sector.
struct Fat32Layout {
    std::uint64_t offset = 0; ///< byte offset of the volume in the descriptor
    std::uint32_t bytesPerSector = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t fatSectors = 0;    ///< sectors of one FAT
    std::uint32_t totalSectors = 0;
    std::uint32_t rootCluster = 0;
    std::uint32_t fsInfoSector = 0;  ///< 0 when there is none
    std::uint32_t backupBootSector = 0; ///< 0 when there is none
    std::uint32_t clusterCount = 0;  ///< data clusters, numbered 2 .. clusterCount + 1
    std::uint8_t media = 0;
    std::string bootLabel;           ///< the label in the boot sector, trailing spaces cut

    std::uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
    std::uint32_t maxCluster() const { return clusterCount + 1; }
    std::uint64_t fatStart(std::uint32_t copy) const
    {
        return offset + (std::uint64_t(reservedSectors) + std::uint64_t(copy) * fatSectors) * bytesPerSector;
    }
    std::uint64_t clusterStart(std::uint32_t cluster) const
    {
        return offset + (std::uint64_t(reservedSectors) + std::uint64_t(fatCount) * fatSectors) * bytesPerSector +
               std::uint64_t(cluster - 2) * clusterBytes();
    }

    /// Reads and checks the boot sector at `offset`; anything but a sound
    /// FAT32 volume throws InstallerError(`failure`).
    static Fat32Layout read(int fd, std::uint64_t offset, ExitCode failure);
};

/// FAT entry values.
namespace fat32 {
constexpr std::uint32_t entryMask = 0x0FFFFFFF;
constexpr std::uint32_t badCluster = 0x0FFFFFF7;
constexpr std::uint32_t endOfChain = 0x0FFFFFFF;

/// Directory entries: their size, the attribute bits we use, and the most
/// entries one directory may hold.
constexpr std::size_t entryBytes = 32;
constexpr std::uint8_t attrVolumeLabel = 0x08;
constexpr std::uint8_t attrDirectory = 0x10;
constexpr std::uint8_t attrArchive = 0x20;
constexpr std::uint8_t attrLongName = 0x0F;
constexpr std::size_t maxDirectoryEntries = 65536;
inline bool isEndOfChain(std::uint32_t value) { return (value & entryMask) >= 0x0FFFFFF8; }

inline std::uint16_t get16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t get32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

using diskio::readFully;
using diskio::writeFully;
} // namespace fat32

#endif
