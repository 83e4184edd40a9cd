/*
 * Reads the boot sector of a FAT32 volume at a given offset and returns its geometry, or throws
 * when the numbers do not fit together. The fields are copied first, then checked in an order that
 * lets later sums rely on earlier checks. Unusable positions of the optional sectors become 0,
 * while faults in the main geometry end the read.
 */
#include "installer/fat/Fat32Layout.h"

#include "installer/base/Translation.h"

#include <cerrno>

using namespace fat32;

Fat32Layout Fat32Layout::read(int fd, std::uint64_t offset, ExitCode failure)
{
    // Returns the exception instead of throwing it, so each use needs `throw`; inside this method
    // it hides the global `fail`.
    auto fail = [failure](const std::string& why) {
        // TRANSLATORS: {reason} is a phrase such as "no boot sector signature".
        return InstallerError(failure, fill(tr("Not a usable FAT32 file system: {reason}."), {{"reason", why}}));
    };
    unsigned char b[boot::bytes];
    // Cleared first, so that 0 after a failed read means the data ran out rather than that a
    // system call failed.
    errno = 0;
    if (!readFully(fd, b, sizeof b, offset)) {
        const int error = errno;
        throw fail(fill(tr("cannot read its boot sector ({reason})"),
                        {{"reason", error ? errnoText(error) : tr("the target is too short")}}));
    }
    if (b[boot::signature] != 0x55 || b[boot::signature + 1] != 0xAA)
        throw fail(tr("no boot sector signature"));

    Fat32Layout l;
    l.offset = offset;
    l.bytesPerSector = get16(b + boot::bytesPerSector);
    l.sectorsPerCluster = b[boot::sectorsPerCluster];
    l.reservedSectors = get16(b + boot::reservedSectors);
    l.fatCount = b[boot::fatCount];
    std::uint32_t rootEntries = get16(b + boot::rootEntries);
    std::uint32_t total16 = get16(b + boot::totalSectors16);
    l.media = b[boot::media];
    std::uint32_t fat16Sectors = get16(b + boot::fatSectors16);
    l.totalSectors = get32(b + boot::totalSectors);
    l.fatSectors = get32(b + boot::fatSectors);
    l.rootCluster = get32(b + boot::rootCluster);
    l.fsInfoSector = get16(b + boot::fsInfoSector);
    l.backupBootSector = get16(b + boot::backupSector);
    if (l.fsInfoSector == 0xFFFF)
        l.fsInfoSector = 0;
    if (l.backupBootSector == 0xFFFF)
        l.backupBootSector = 0;

    auto powerOfTwo = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!powerOfTwo(l.bytesPerSector) || l.bytesPerSector < 512 || l.bytesPerSector > 4096)
        throw fail(fill(tr("bad sector size {size}"), {{"size", std::to_string(l.bytesPerSector)}}));
    if (!powerOfTwo(l.sectorsPerCluster))
        throw fail(tr("bad cluster size"));
    if (rootEntries != 0 || fat16Sectors != 0 || total16 != 0 || l.fatSectors == 0)
        throw fail(tr("it is FAT12 or FAT16, not FAT32"));
    if (l.reservedSectors == 0 || l.fatCount == 0 || l.fatCount > 4)
        throw fail(tr("bad reserved sector or FAT count"));
    // Counted in 64 bits, since several FATs times a 32-bit size can overflow. With 512-byte
    // sectors, 32 reserved and 2 FATs of 2048, data starts at 4128; of 2097152 sectors at 8 per
    // cluster, 2093024 / 8 = 261628 clusters remain, needing 1046520 bytes of the FAT's 1048576.
    std::uint64_t firstData = std::uint64_t(l.reservedSectors) + std::uint64_t(l.fatCount) * l.fatSectors;
    if (firstData >= l.totalSectors)
        throw fail(tr("its FATs fill the whole volume"));
    std::uint64_t clusters = (l.totalSectors - firstData) / l.sectorsPerCluster;
    if (clusters < minClusters)
        throw fail(fill(tr("too few clusters for FAT32 ({count})"), {{"count", std::to_string(clusters)}}));
    if (clusters > maxClusters)
        throw fail(tr("too many clusters"));
    l.clusterCount = std::uint32_t(clusters);
    // The FAT must have an entry for every cluster, plus the two reserved ones.
    if ((clusters + 2) * 4 > std::uint64_t(l.fatSectors) * l.bytesPerSector)
        throw fail(tr("its FAT is too small for its clusters"));
    if (l.rootCluster < 2 || l.rootCluster > l.maxCluster())
        throw fail(fill(tr("bad root cluster {cluster}"), {{"cluster", std::to_string(l.rootCluster)}}));
    // A sector outside the reserved area would point into the FATs or the data, so it counts as
    // absent.
    if (l.fsInfoSector >= l.reservedSectors)
        l.fsInfoSector = 0;
    if (l.backupBootSector >= l.reservedSectors)
        l.backupBootSector = 0;

    l.bootLabel = labelText(b + boot::volumeLabel);
    return l;
}

// The field is padded with spaces to 11 bytes and has no closing zero, hence the fixed length; a
// blank one gives an empty string.
std::string fat32::labelText(const unsigned char* name11)
{
    std::string text(reinterpret_cast<const char*>(name11), 11);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
