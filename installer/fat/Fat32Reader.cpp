/*
 * Reads a FAT32 volume back through its descriptor and fails with ExitCode::VerifyFailed when its
 * structure does not hold together. entries() walks the directory tree from the root and rebuilds
 * the long names; an Entry from it goes to extents(), which follows the cluster chain and checks
 * it against the file size, or to read(), which passes the contents of those extents to a sink.
 * Chains are followed through Impl::next, using one cached block of the first FAT. That cache, the
 * read buffer and the label are shared by the calls on one reader and have no locking, so one
 * reader must not be used from several threads at once.
 */
#include "installer/fat/Fat32Reader.h"

#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/fat/Fat32Names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

using namespace fat32;
namespace names = fat32names;

namespace {

// 65536 entries of 32 bytes, which is 2 MiB.
constexpr std::size_t maxDirectoryBytes = maxDirectoryEntries * entryBytes;
constexpr std::size_t readChunk = 1 << 20;

// Hides the global function of the same name, so that failures raised in this reader carry the
// same exit code.
[[noreturn]] void fail(const std::string& message) { ::fail(ExitCode::VerifyFailed, message); }

/// "the folder sources", "the folder /": what messages call a folder.
std::string folderName(const std::string& path)
{
    // TRANSLATORS: put into messages as {what}, like "A long name in {what} is cut off."; {folder} is "sources" or "/".
    return fill(tr("the folder {folder}"), {{"folder", text::shownPath(path)}});
}

// Memory from posix_memalign must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

} // namespace

// The descriptor is only borrowed: Impl does not close it, so it has to stay open as long as the
// reader is used.
struct Fat32Reader::Impl {
    int fd;
    Fat32Layout layout;
    // One block of the first FAT, read as chains are followed: contiguous
    // chains stay inside it, and memory does not grow with the volume.
    std::vector<unsigned char> fatBlock;
    // The start value is no multiple of the block's entry count, so it matches no block and the
    // first lookup reads from the disk.
    std::uint64_t fatBlockFirst = ~std::uint64_t(0); ///< first entry in fatBlock
    std::unique_ptr<unsigned char, FreeDeleter> buffer;
    std::string label;
    bool labelRead = false;

    // The layout is read before the buffers are allocated, so an unsound volume throws first.
    Impl(int descriptor, std::uint64_t offset)
        : fd(descriptor), layout(Fat32Layout::read(descriptor, offset, ExitCode::VerifyFailed)), fatBlock(65536)
    {
        void* p = nullptr;
        if (posix_memalign(&p, 4096, readChunk) != 0)
            throw std::bad_alloc();
        buffer.reset(static_cast<unsigned char*>(p));
    }

    void readAt(void* data, std::size_t length, std::uint64_t position, const std::string& what)
    {
        // A read that merely hits the end sets no error code. Clearing errno first lets the
        // message tell that case from a real I/O error.
        errno = 0;
        if (!readFully(fd, data, length, position)) {
            const int error = errno;
            fail(fill(tr("Reading {what} back failed: {reason}."),
                      {{"what", what}, {"reason", error ? errnoText(error) : tr("the target is too short")}}));
        }
    }

    // Needs a cluster number already checked by checkCluster or next. A block holds 16384 entries:
    // cluster 40000 lies in the block starting at 32768, at index 7232.
    std::uint32_t fatEntry(std::uint32_t cluster)
    {
        const std::uint64_t perBlock = fatBlock.size() / 4;
        std::uint64_t first = cluster / perBlock * perBlock;
        if (first != fatBlockFirst) {
            std::uint64_t fatBytes = std::uint64_t(layout.fatSectors) * layout.bytesPerSector;
            // The last block may reach past the end of the FAT, so the read is cut there; the
            // zeros filled in below replace what an earlier block left behind.
            std::size_t length = std::size_t(std::min<std::uint64_t>(fatBlock.size(), fatBytes - first * 4));
            std::fill(fatBlock.begin(), fatBlock.end(), 0);
            // TRANSLATORS: the file allocation table, as {what} in "Reading {what} back failed: ...".
            readAt(fatBlock.data(), length, layout.fatStart(0) + first * 4, tr("the FAT"));
            fatBlockFirst = first;
        }
        // Only 28 bits of an entry are the cluster number; the top four are reserved and must not
        // affect the comparisons.
        return get32(&fatBlock[std::size_t(cluster - first) * 4]) & entryMask;
    }

    /// The cluster after `cluster` in the chain of `what`, or 0 at its end.
    std::uint32_t next(std::uint32_t cluster, const std::string& what)
    {
        std::uint32_t value = fatEntry(cluster);
        if (isEndOfChain(value))
            return 0;
        if (value == 0) {
            // TRANSLATORS: {what} is a file ("sources/install.wim") or a folder ("the folder sources").
            fail(fill(tr("The cluster chain of {what} runs into a free cluster."), {{"what", what}}));
        }
        // This marker is above the highest cluster number a volume can have, so the range test
        // below would refuse it too; testing it first gives the clearer message.
        if (value == badCluster)
            fail(fill(tr("The cluster chain of {what} runs into a bad cluster."), {{"what", what}}));
        if (value < 2 || value > layout.maxCluster())
            fail(fill(tr("The cluster chain of {what} leaves the volume (cluster {cluster})."),
                      {{"what", what}, {"cluster", std::to_string(value)}}));
        return value;
    }

    // For cluster numbers that come from a directory entry or the boot sector and so have not been
    // through next. clusterStart subtracts 2 without a check, and 0 or 1 would wrap around.
    void checkCluster(std::uint32_t cluster, const std::string& what)
    {
        if (cluster < 2 || cluster > layout.maxCluster())
            fail(fill(tr("The first cluster of {what} lies outside the volume (cluster {cluster})."),
                      {{"what", what}, {"cluster", std::to_string(cluster)}}));
    }

    /// A directory's bytes; a chain longer than a folder can be is a loop.
    std::vector<unsigned char> readDirectory(std::uint32_t cluster, const std::string& what)
    {
        checkCluster(cluster, what);
        std::vector<unsigned char> bytes;
        std::size_t cb = layout.clusterBytes();
        while (cluster != 0) {
            if (bytes.size() + cb > maxDirectoryBytes + cb)
                fail(fill(tr("The cluster chain of {what} is too long or loops."), {{"what", what}}));
            // Each pass adds a whole cluster, so a looping chain soon meets the limit above and
            // does not run forever.
            bytes.resize(bytes.size() + cb);
            readAt(&bytes[bytes.size() - cb], cb, layout.clusterStart(cluster), what);
            cluster = next(cluster, what);
        }
        return bytes;
    }

    // The long name being put together from the entries in front of a short entry. It is active
    // from the entry with lastFlag until the short entry uses it up, or until a deleted or label
    // entry drops it.
    struct Pending {
        std::u16string name;
        int expected = 0; ///< the ordinal the next long-name entry must have
        std::uint8_t sum = 0;
        bool active = false;
    };

    // Lists a folder in stored order and goes into its subfolders only after the whole folder has
    // been read, so a folder comes before its contents in `out`. The path is empty for the root.
    void walk(std::uint32_t cluster, const std::string& path, std::vector<Entry>& out,
              std::unordered_set<std::uint32_t>& seen)
    {
        const std::string what = folderName(path);
        // Recorded before descending, which keeps the recursion finite. It also refuses two folder
        // entries that share a first cluster, even when they form no loop.
        if (!seen.insert(cluster).second)
            fail(fill(tr("The folders form a loop: {what} is reached twice."), {{"what", what}}));
        std::vector<unsigned char> bytes = readDirectory(cluster, what);
        Pending pending;
        std::vector<std::pair<std::uint32_t, std::string>> subdirectories;
        for (std::size_t at = 0; at < bytes.size(); at += entryBytes) {
            const unsigned char* e = &bytes[at];
            // Whatever lies behind the end marker is not an entry, so the scan stops here and does
            // not skip ahead.
            if (e[entry::name] == entry::endMarker)
                break;
            if (e[entry::name] == entry::deleted) {
                pending.active = false;
                continue;
            }
            std::uint8_t attr = e[entry::attributes];
            // Must come before the volume label test: the long-name attribute 0x0F includes the
            // label bit 0x08.
            if ((attr & attrMask) == attrLongName) {
                int ordinal = e[longentry::ordinal] & longentry::ordinalMask;
                if (e[longentry::ordinal] & longentry::lastFlag) {
                    if (pending.active)
                        fail(fill(tr("A long name in {what} is cut off."), {{"what", what}}));
                    pending = Pending{};
                    pending.active = true;
                    pending.expected = ordinal;
                    pending.sum = e[longentry::checksum];
                    // The last part of the name is stored first, so its ordinal gives the full
                    // size at once. With ordinal 2 there is room for 26 units: this entry fills 13
                    // to 25 and the next one, ordinal 1, fills 0 to 12.
                    pending.name.assign(std::size_t(ordinal) * longentry::unitsPerEntry, u'\0');
                } else if (!pending.active || ordinal != pending.expected || e[longentry::checksum] != pending.sum) {
                    fail(fill(tr("A long name in {what} is damaged (entries out of order or checksums differ)."),
                              {{"what", what}}));
                }
                // Has to precede the copy, which uses ordinal - 1 as an index. An ordinal of 0 can
                // get this far when it follows ordinal 1, since 0 is then the expected value.
                if (ordinal == 0)
                    fail(fill(tr("A long name in {what} has the ordinal 0."), {{"what", what}}));
                for (std::size_t i = 0; i < longentry::unitsPerEntry; ++i)
                    pending.name[std::size_t(ordinal - 1) * longentry::unitsPerEntry + i] =
                        char16_t(get16(e + longentry::unitOffsets[i]));
                pending.expected = ordinal - 1;
                continue;
            }
            if (attr & attrVolumeLabel) {
                // Only the root holds the volume's label, and the first one found is kept.
                if (path.empty() && !labelRead) {
                    label = labelText(e + entry::name);
                    labelRead = true;
                }
                pending.active = false;
                continue;
            }
            std::string shortName = names::displayShortName(e + entry::name, e[entry::caseBits]);
            // These two point to the folder itself and its parent; following them would be
            // reported as a loop.
            if (shortName == "." || shortName == "..") {
                pending.active = false;
                continue;
            }
            std::string name = shortName;
            if (pending.active) {
                // expected drops to 0 only once ordinal 1 has been read, so any other value means
                // the beginning of the name is missing.
                if (pending.expected != 0)
                    fail(fill(tr("A long name in {what} is cut off before {name}."),
                              {{"what", what}, {"name", shortName}}));
                if (pending.sum != names::checksum(e))
                    fail(fill(tr("The long name before {name} in {what} has a wrong checksum (it belongs to another "
                                 "entry)."),
                              {{"name", shortName}, {"what", what}}));
                // A name that does not fill its last entry ends with a zero unit, and what follows
                // is padding. One of exactly 13 or 26 units has no terminator and is kept whole.
                std::size_t end = pending.name.find(u'\0');
                if (end != std::u16string::npos)
                    pending.name.resize(end);
                name = names::toUtf8(pending.name);
                pending.active = false;
            }
            Entry found;
            found.path = text::joinPath(path, name);
            found.isDirectory = (attr & attrDirectory) != 0;
            found.size = found.isDirectory ? 0 : get32(e + entry::size);
            found.firstCluster = firstCluster(e);
            out.push_back(found);
            if (found.isDirectory)
                subdirectories.emplace_back(found.firstCluster, found.path);
        }
        if (pending.active)
            fail(fill(tr("A long name in {what} has no entry after it."), {{"what", what}}));
        for (auto& [child, childPath] : subdirectories)
            walk(child, childPath, out, seen);
    }
};

// Throws when the boot sector does not describe a sound FAT32 volume, so a constructed reader has
// a checked layout.
Fat32Reader::Fat32Reader(int fd, std::uint64_t offset) : impl(std::make_unique<Impl>(fd, offset)) {}

// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
Fat32Reader::~Fat32Reader() = default;

// The set of visited folders is new for each call, so the walk can be repeated. As a side effect
// it stores the root's label, if there is one, and volumeLabel then need not read the root again.
std::vector<Fat32Reader::Entry> Fat32Reader::entries()
{
    std::vector<Entry> out;
    std::unordered_set<std::uint32_t> seen;
    impl->walk(impl->layout.rootCluster, "", out, seen);
    return out;
}

// Follows the whole chain and returns its runs in file order. A file of 10000 bytes on 4096-byte
// clusters needs 3; with the chain 5, 6, 9 the result is one extent of 8192 bytes and one of 4096.
std::vector<Fat32Reader::Extent> Fat32Reader::extents(const Entry& file)
{
    const std::string& what = file.path;
    if (file.isDirectory)
        fail(fill(tr("{file} is a folder, not a file."), {{"file", what}}));
    std::vector<Extent> out;
    // An empty file owns no cluster, so its first cluster must be 0 and there is no chain to
    // follow.
    if (file.size == 0) {
        if (file.firstCluster != 0)
            fail(fill(tr("{file} is empty but has clusters."), {{"file", what}}));
        return out;
    }
    impl->checkCluster(file.firstCluster, what);
    const std::uint64_t cb = impl->layout.clusterBytes();
    const std::uint64_t clusters = (file.size + cb - 1) / cb;
    std::uint32_t cluster = file.firstCluster;
    for (std::uint64_t done = 0; done < clusters;) {
        // Gather the clusters that follow each other on the disk into one run.
        std::uint32_t runStart = cluster;
        std::uint64_t run = 1;
        std::uint32_t after = impl->next(cluster, what);
        // The cluster count limits the run as well, so even a looping chain is followed no further
        // than the file size calls for.
        while (done + run < clusters && after == runStart + run) {
            ++run;
            after = impl->next(std::uint32_t(runStart + run - 1), what);
        }
        if (done + run < clusters && after == 0)
            fail(fill(tr("The cluster chain of {what} ends before its size of {size} bytes."),
                      {{"what", what}, {"size", std::to_string(file.size)}}));
        // `after` is the link behind the last cluster needed, which must be the end of the chain.
        if (done + run == clusters && after != 0)
            fail(fill(tr("The cluster chain of {what} is longer than its size of {size} bytes."),
                      {{"what", what}, {"size", std::to_string(file.size)}}));
        // Lengths are whole clusters, so the last extent may reach past the end of the file;
        // read() cuts it by the file size.
        out.push_back({impl->layout.clusterStart(runStart), run * cb});
        done += run;
        cluster = after;
    }
    return out;
}

// The chain is checked completely before the first byte is delivered. The sink gets pieces of at
// most 1 MiB in one reused buffer, so it must use or copy the data before it returns.
void Fat32Reader::read(const Entry& file, const std::function<void(const void*, std::size_t)>& sink)
{
    std::uint64_t left = file.size;
    for (const Extent& extent : extents(file)) {
        for (std::uint64_t at = 0; at < extent.length && left > 0;) {
            std::size_t length = std::size_t(std::min<std::uint64_t>({left, extent.length - at, readChunk}));
            impl->readAt(impl->buffer.get(), length, extent.position + at, file.path);
            sink(impl->buffer.get(), length);
            // Checked after each piece, so a cancelled run stops within one chunk even in a very
            // large file.
            cancellation::throwIfCancelled();
            left -= length;
            at += length;
        }
    }
}

// Prefers the label entry in the root and falls back to the one in the boot sector. The root is
// read here only if no label has been found yet, and the outcome is remembered even when there is
// none.
std::string Fat32Reader::volumeLabel()
{
    if (!impl->labelRead) {
        std::vector<unsigned char> bytes = impl->readDirectory(impl->layout.rootCluster, folderName(""));
        for (std::size_t at = 0; at < bytes.size() && bytes[at] != entry::endMarker; at += entryBytes) {
            const unsigned char* e = &bytes[at];
            const std::uint8_t attr = e[entry::attributes];
            if (e[entry::name] != entry::deleted && (attr & attrMask) != attrLongName && (attr & attrVolumeLabel)) {
                impl->label = labelText(e + entry::name);
                break;
            }
        }
        impl->labelRead = true;
    }
    if (!impl->label.empty())
        return impl->label;
    // "NO NAME" is what FAT conventionally writes in the boot sector of a volume without a label,
    // so it is returned as an empty string.
    return impl->layout.bootLabel == "NO NAME" ? std::string() : impl->layout.bootLabel;
}
