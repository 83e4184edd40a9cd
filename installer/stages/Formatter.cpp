#include "installer/stages/Formatter.h"

#include "installer/base/Command.h"
#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"
#include "installer/blockdev/LoopDevice.h"
#include "installer/blockdev/TargetDisk.h"
#include "installer/fat/Fat32Space.h"
#include "installer/stages/Partitioner.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace formatter {

std::string volumeLabel(const std::string& volumeId)
{
    std::string label;
    for (std::size_t i = 0; i < volumeId.size() && label.size() < 11; ++i) {
        unsigned char c = static_cast<unsigned char>(volumeId[i]);
        if (c >= 0x80) {
            // One '_' for a whole UTF-8 sequence.
            while (i + 1 < volumeId.size() && (static_cast<unsigned char>(volumeId[i + 1]) & 0xc0) == 0x80)
                ++i;
            label += '_';
        } else if (c < 0x20 || std::strchr("\"*+,./:;<=>?[\\]|", c) || c == 0x7f) {
            label += '_';
        } else if (c >= 'a' && c <= 'z') {
            label += char(c - 'a' + 'A');
        } else {
            label += char(c);
        }
    }
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    if (label.empty() || label.find_first_not_of('_') == std::string::npos)
        return "WINDOWS";
    return label;
}

std::uint64_t tableBytes(std::uint64_t partitionBytes)
{
    const std::uint64_t cluster = fat32space::defaultClusterBytes(partitionBytes);
    const auto roundUp = [](std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; };
    // At most this many clusters, two reserved entries, 4 bytes an entry.
    const std::uint64_t fatBytes = roundUp(4 * (partitionBytes / cluster + 2), 512);
    // mkfs.fat aligns the data area to clusters: the 32 reserved sectors and
    // each FAT grow to whole clusters. Then the root folder's cluster.
    return std::min(partitionBytes, roundUp(32 * 512, cluster) + 2 * roundUp(fatBytes, cluster) + cluster);
}

namespace {

/// mkfs.fat writes its tables 512 bytes at a time. On a block device, each
/// such write into a page the kernel does not hold first reads that page from
/// the device, one read at a time (a thousand for a 2 GB stick, many
/// thousands for a large one). Zeros written here through our descriptor of
/// the loop device, in large writes, leave those pages in memory while the
/// descriptor stays open: mkfs.fat's writes then change only memory, and its
/// closing sync writes each page once.
void holdTablePages(const LoopDevice& loop, std::uint64_t bytes)
{
    const std::size_t chunk = 1 << 20;
    const std::vector<unsigned char> zeros(chunk, 0);
    // TRANSLATORS: the region of the partition its FATs take, as {what} in "Writing {what} failed: ...".
    const std::string what = tr("the tables of the FAT32 file system");
    for (std::uint64_t at = 0; at < bytes; at += chunk)
        diskio::writeFully(loop.fd(), zeros.data(), std::size_t(std::min<std::uint64_t>(chunk, bytes - at)), at, what);
}

} // namespace

void format(const TargetDisk& target, std::uint64_t partitionBytes, const std::string& label, Progress& progress)
{
    // mkfs.fat gets a loop device made from our own descriptor, never the
    // target's name (which may by now name something else); -I because a
    // loop device looks like a whole disk to it.
    LoopDevice loop(target.fd(), partitioner::partitionStart, partitionBytes, LoopDevice::Access::ReadWrite,
                    ExitCode::WriteError);
    target.checkUnchanged();
    loop.checkUnchanged();
    holdTablePages(loop, tableBytes(partitionBytes));
    command::Result result = command::run(
        {"mkfs.fat", "-F", "32", "-n", label, "-h", std::to_string(partitioner::firstSector), "-I", "--", loop.path()},
        progress);
    if (result.status != 0)
        fail(ExitCode::WriteError,
             fill(tr("mkfs.fat failed: {output}."), {{"output", command::oneLine(result.output)}}));
}

} // namespace formatter
