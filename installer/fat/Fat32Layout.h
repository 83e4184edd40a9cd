#ifndef QUILLON_INSTALLER_FAT_FAT32LAYOUT_H
#define QUILLON_INSTALLER_FAT_FAT32LAYOUT_H

#include "installer/base/InstallerError.h"
#include "installer/blockdev/DiskIo.h"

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

/// The on-disk format: FAT entry values, and the byte offsets of the fields
/// we read or write in the boot sector, the FSInfo sector and a directory
/// entry (as in dosfstools' msdos_fs.h). Writer and reader share them.
namespace fat32 {
constexpr std::uint32_t entryMask = 0x0FFFFFFF;
constexpr std::uint32_t badCluster = 0x0FFFFFF7;
constexpr std::uint32_t endOfChain = 0x0FFFFFFF;
inline bool isEndOfChain(std::uint32_t value) { return (value & entryMask) >= 0x0FFFFFF8; }
/// FAT32 has at least this many clusters, and at most `maxClusters`.
constexpr std::uint64_t minClusters = 65525;
constexpr std::uint64_t maxClusters = 0x0FFFFFF5;

/// The largest file FAT32 holds: its size field has 32 bits.
constexpr std::uint64_t maxFileBytes = 0xFFFFFFFFull;
/// The largest file kept whole whatever the cluster size: any larger would,
/// on clusters of up to 64 KiB, take a 4 GiB cluster chain, which fsck.fat
/// cannot count.
constexpr std::uint64_t largestWholeFile = 0x100000000ull - 65536;

/// Boot sector (the BIOS parameter block of FAT32).
namespace boot {
constexpr std::size_t bytesPerSector = 0x0B;    ///< 16 bits
constexpr std::size_t sectorsPerCluster = 0x0D; ///< 8 bits
constexpr std::size_t reservedSectors = 0x0E;   ///< 16 bits
constexpr std::size_t fatCount = 0x10;          ///< 8 bits
constexpr std::size_t rootEntries = 0x11;       ///< 16 bits, 0 on FAT32
constexpr std::size_t totalSectors16 = 0x13;    ///< 16 bits, 0 on FAT32
constexpr std::size_t media = 0x15;             ///< 8 bits
constexpr std::size_t fatSectors16 = 0x16;      ///< 16 bits, 0 on FAT32
constexpr std::size_t totalSectors = 0x20;      ///< 32 bits
constexpr std::size_t fatSectors = 0x24;        ///< 32 bits, of one FAT
constexpr std::size_t rootCluster = 0x2C;       ///< 32 bits
constexpr std::size_t fsInfoSector = 0x30;      ///< 16 bits
constexpr std::size_t backupSector = 0x32;      ///< 16 bits
constexpr std::size_t volumeLabel = 0x47;       ///< 11 bytes
constexpr std::size_t signature = 0x1FE;        ///< 0x55 0xAA
constexpr std::size_t bytes = 512;
} // namespace boot

/// FSInfo sector: the free cluster count and the next free cluster.
namespace fsinfo {
constexpr std::size_t leadSignature = 0x000;   ///< 32 bits, leadMagic
constexpr std::size_t structSignature = 0x1E4; ///< 32 bits, structMagic
constexpr std::size_t freeCount = 0x1E8;       ///< 32 bits
constexpr std::size_t nextFree = 0x1EC;        ///< 32 bits
constexpr std::uint32_t leadMagic = 0x41615252;
constexpr std::uint32_t structMagic = 0x61417272;
constexpr std::size_t bytes = 512;
} // namespace fsinfo

/// Directory entries: their size, fields, the attribute bits we use, and
/// the most entries one directory may hold.
constexpr std::size_t entryBytes = 32;
constexpr std::size_t maxDirectoryEntries = 65536;
namespace entry {
constexpr std::size_t name = 0;          ///< 11 bytes, "BASE    EXT"
constexpr std::size_t attributes = 11;
constexpr std::size_t caseBits = 12;     ///< NT: base or extension in lower case
constexpr std::size_t createTenths = 13; ///< 10 ms units
constexpr std::size_t createTime = 14;   ///< 16 bits
constexpr std::size_t createDate = 16;   ///< 16 bits
constexpr std::size_t accessDate = 18;   ///< 16 bits
constexpr std::size_t clusterHigh = 20;  ///< 16 bits: high half of the first cluster
constexpr std::size_t writeTime = 22;    ///< 16 bits
constexpr std::size_t writeDate = 24;    ///< 16 bits
constexpr std::size_t clusterLow = 26;   ///< 16 bits: low half of the first cluster
constexpr std::size_t size = 28;         ///< 32 bits
constexpr unsigned char endMarker = 0x00; ///< first name byte: no entry from here on
constexpr unsigned char deleted = 0xE5;   ///< first name byte: a free entry
} // namespace entry
/// Long-name entries: 13 UTF-16 units each, at these offsets.
namespace longentry {
constexpr std::size_t ordinal = 0;
constexpr std::size_t checksum = 13;
constexpr std::uint8_t lastFlag = 0x40;   ///< in the ordinal of the first entry stored (the name's last part)
constexpr std::uint8_t ordinalMask = 0x1F;
constexpr std::size_t unitsPerEntry = 13;
constexpr std::size_t unitOffsets[unitsPerEntry] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
} // namespace longentry
constexpr std::uint8_t attrVolumeLabel = 0x08;
constexpr std::uint8_t attrDirectory = 0x10;
constexpr std::uint8_t attrArchive = 0x20;
constexpr std::uint8_t attrLongName = 0x0F;
constexpr std::uint8_t attrMask = 0x3F;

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

/// The first cluster a directory entry names.
inline std::uint32_t firstCluster(const unsigned char* e)
{
    return std::uint32_t(get16(e + entry::clusterHigh)) << 16 | get16(e + entry::clusterLow);
}
/// An FSInfo sector carries both its signatures.
inline bool isFsInfo(const unsigned char* sector)
{
    return get32(sector + fsinfo::leadSignature) == fsinfo::leadMagic &&
           get32(sector + fsinfo::structSignature) == fsinfo::structMagic;
}
/// The 11-byte label of a label entry or boot sector, trailing blanks cut.
std::string labelText(const unsigned char* name11);

using diskio::readFully;
using diskio::writeFully;
} // namespace fat32

#endif
