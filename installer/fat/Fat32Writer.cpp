#include "installer/fat/Fat32Writer.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DirectWriter.h"
#include "installer/fat/Fat32Layout.h"
#include "installer/fat/Fat32Names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace fat32;
namespace names = fat32names;

namespace {

struct Stamp {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint8_t tenths = 0; ///< 10 ms units, 0..199
};

// FAT has no time zone: Windows shows what is stored as local time.
Stamp now()
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    Stamp s;
    int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    s.date = std::uint16_t((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    s.time = std::uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    s.tenths = std::uint8_t(local.tm_sec % 2 * 100);
    return s;
}

} // namespace

struct Fat32Writer::Impl {
    /// A run of clusters linked in order; `next` follows its last one.
    struct Segment {
        std::uint32_t first;
        std::uint32_t count;
        std::uint32_t next;
    };
    struct Node {
        std::string name;
        std::u16string name16;
        bool isDirectory;
        std::uint32_t cluster; ///< 0 for an empty file
        std::uint32_t size;
        Stamp stamp;
        bool heldBack = false;            ///< stored under `placeholder` until reveal()
        names::ShortName placeholder{};   ///< "UNFINI~1QLN"
    };
    /// The directory entries a held-back name gets at reveal(): the disk
    /// position of each slot and its bytes.
    struct Reveal {
        std::vector<std::pair<std::uint64_t, std::array<unsigned char, entryBytes>>> slots;
    };
    struct Directory {
        std::uint32_t cluster;
        std::uint32_t parentCluster; ///< 0 when the parent is the root
        std::size_t segment;         ///< the segment of its first cluster
        std::string path;            ///< for messages; "" for the root
        Stamp stamp;
        std::vector<Node> entries;
        std::unordered_map<std::string, std::size_t> byCaseKey;
        std::uint32_t heldBack = 0; ///< held-back names so far, for their placeholders
    };

    int fd;
    Fat32Layout layout;
    std::unique_ptr<DirectWriter> data; ///< file contents, overlapped with the caller's reading; gone after finish()
    std::uint32_t nextCluster; ///< allocation goes strictly upwards from here
    std::vector<Segment> segments;
    std::vector<Directory> directories; ///< [0] is the root
    std::unordered_map<std::uint32_t, std::size_t> directoryByCluster;
    unsigned char labelEntry[entryBytes];
    bool hasLabelEntry = false;
    bool finished = false;
    std::vector<HeldName> heldNames;
    std::vector<Reveal> reveals; ///< in the order of heldNames
    bool revealed = false;

    // The file being written.
    bool fileOpen = false;
    std::string filePath;
    std::uint64_t fileStart = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t fileWritten = 0;

    Impl(int descriptor, std::uint64_t offset, DirectIo direct)
        : fd(descriptor), layout(Fat32Layout::read(descriptor, offset, ExitCode::WriteError)),
          data(std::make_unique<DirectWriter>(descriptor, direct))
    {
        checkFresh();
        nextCluster = layout.rootCluster + 1;
        segments.push_back({layout.rootCluster, 1, endOfChain});
        directories.push_back({layout.rootCluster, 0, 0, "", now(), {}, {}});
        directoryByCluster[layout.rootCluster] = 0;
    }

    [[noreturn]] static void notFresh(const std::string& why)
    {
        // TRANSLATORS: {reason} is a phrase such as "its root folder is not empty".
        const char* pattern = tr("The FAT32 file system is not freshly formatted ({reason}); format it again.");
        fail(ExitCode::WriteError, fill(pattern, {{"reason", why}}));
    }

    // The writer lays its files over free space it assumes untouched, so
    // it insists on what mkfs.fat leaves: a root in cluster 2 that holds at
    // most the volume label, and a FAT with nothing else in use.
    void checkFresh()
    {
        if (layout.rootCluster != 2)
            notFresh(tr("its root folder is not at the start"));
        std::vector<unsigned char> fat(std::min<std::uint64_t>(65536, std::uint64_t(layout.fatSectors) * layout.bytesPerSector));
        if (!readFully(fd, fat.data(), fat.size(), layout.fatStart(0)))
            notFresh(tr("its FAT cannot be read"));
        std::uint32_t entries = std::min<std::uint32_t>(std::uint32_t(fat.size() / 4), layout.maxCluster() + 1);
        if (!isEndOfChain(get32(&fat[4 * layout.rootCluster])))
            notFresh(tr("its root folder spans several clusters"));
        for (std::uint32_t c = layout.rootCluster + 1; c < entries; ++c)
            if ((get32(&fat[4 * c]) & entryMask) != 0)
                notFresh(fill(tr("cluster {cluster} is in use"), {{"cluster", std::to_string(c)}}));

        std::vector<unsigned char> root(layout.clusterBytes());
        if (!readFully(fd, root.data(), root.size(), layout.clusterStart(layout.rootCluster)))
            notFresh(tr("its root folder cannot be read"));
        for (std::size_t at = 0; at < root.size() && root[at] != entry::endMarker; at += entryBytes) {
            if (root[at] == entry::deleted)
                continue;
            std::uint8_t attr = root[at + entry::attributes];
            if (attr != attrLongName && (attr & attrVolumeLabel) && !hasLabelEntry) {
                std::memcpy(labelEntry, &root[at], entryBytes);
                hasLabelEntry = true;
                continue;
            }
            notFresh(tr("its root folder is not empty"));
        }

        if (layout.fsInfoSector == 0)
            notFresh(tr("it has no FSInfo sector"));
        unsigned char info[fsinfo::bytes];
        if (!readFully(fd, info, sizeof info, sectorStart(layout.fsInfoSector)) || !isFsInfo(info))
            notFresh(tr("its FSInfo sector is damaged"));
    }

    std::uint64_t sectorStart(std::uint32_t sector) const
    {
        return layout.offset + std::uint64_t(sector) * layout.bytesPerSector;
    }

    Directory& directory(Dir handle)
    {
        auto found = directoryByCluster.find(handle);
        if (found == directoryByCluster.end())
            fail(ExitCode::Internal, "Fat32Writer: unknown folder handle " + std::to_string(handle) + ".");
        return directories[found->second];
    }

    static std::string childPath(const Directory& parent, const std::string& name)
    {
        return text::joinPath(parent.path, name);
    }

    /// A short name for a held-back file, kept out of the folder's other names.
    static names::ShortName placeholderFor(Directory& parent)
    {
        std::string base = "UNFINI~" + std::to_string(++parent.heldBack);
        if (base.size() > 8)
            base = "UNF~" + std::to_string(parent.heldBack);
        names::ShortName name{};
        std::string padded = base + std::string(8 - base.size(), ' ') + "QLN";
        std::copy(padded.begin(), padded.end(), name.begin());
        return name;
    }

    /// "the folder sources", "the folder /": `dir` as messages name it.
    static std::string folderName(const Directory& dir)
    {
        // TRANSLATORS: put into messages as {what}, like "Writing {what} failed: ..."; {folder} is "sources" or "/".
        return fill(tr("the folder {folder}"), {{"folder", text::shownPath(dir.path)}});
    }

    std::uint64_t freeClusters() const { return std::uint64_t(layout.maxCluster()) + 1 - nextCluster; }

    /// Reserves `count` clusters right after the last ones; returns the first.
    std::uint32_t allocate(std::uint64_t count, const std::string& what)
    {
        if (count > freeClusters()) {
            std::uint64_t cb = layout.clusterBytes();
            // TRANSLATORS: {what} is a file ("sources/install.wim") or a folder ("the folder sources");
            // {needed}, {free} and {missing} are sizes such as "3.2 GiB".
            const char* pattern = tr("The files do not fit on the target: {what} needs {needed} but only {free} are "
                                     "free ({missing} more needed).");
            const std::uint64_t available = freeClusters() * cb, needed = count * cb;
            fail(ExitCode::TargetTooSmall, fill(pattern, {{"what", what},
                                                          {"needed", text::formatBytes(needed)},
                                                          {"free", text::formatBytes(available)},
                                                          {"missing", text::formatBytes(needed - available)}}));
        }
        std::uint32_t first = nextCluster;
        nextCluster += std::uint32_t(count);
        return first;
    }

    /// Checks `name` for `parent`; returns the index of an entry of the same
    /// name (any case), or npos.
    std::size_t checkName(Directory& parent, const std::string& name, std::u16string& name16, std::string& key)
    {
        std::string why = names::whyInvalid(name, name16);
        if (!why.empty())
            fail(ExitCode::BadSource, fill(tr("FAT32 cannot hold the name of {file}: {reason}."),
                                           {{"file", childPath(parent, name)}, {"reason", why}}));
        key = names::caseKey(name16);
        auto found = parent.byCaseKey.find(key);
        return found == parent.byCaseKey.end() ? std::string::npos : found->second;
    }

    [[noreturn]] static void clash(const Directory& parent, const std::string& name, const Node& existing)
    {
        if (existing.name == name)
            fail(ExitCode::BadSource, fill(tr("{file} is copied twice."), {{"file", childPath(parent, name)}}));
        fail(ExitCode::BadSource,
             fill(tr("{file} and {other} differ only in case; FAT32 cannot hold both in one folder."),
                  {{"file", childPath(parent, name)}, {"other", childPath(parent, existing.name)}}));
    }

    void addEntry(Directory& parent, Node node, std::string key)
    {
        if (parent.entries.size() >= maxDirectoryEntries)
            fail(ExitCode::BadSource, fill(tr("Too many entries in the folder {folder}."),
                                           {{"folder", text::shownPath(parent.path)}}));
        parent.byCaseKey.emplace(std::move(key), parent.entries.size());
        parent.entries.push_back(std::move(node));
    }

    // ---- directories at finish() ----

    static void putShortEntry(unsigned char* e, const unsigned char* name11, std::uint8_t attr, std::uint8_t caseBits,
                              std::uint32_t cluster, std::uint32_t size, const Stamp& stamp)
    {
        std::memcpy(e + entry::name, name11, 11);
        e[entry::attributes] = attr;
        e[entry::caseBits] = caseBits;
        e[entry::createTenths] = stamp.tenths;
        put16(e + entry::createTime, stamp.time);
        put16(e + entry::createDate, stamp.date);
        put16(e + entry::accessDate, stamp.date);
        put16(e + entry::clusterHigh, cluster >> 16);
        put16(e + entry::writeTime, stamp.time);
        put16(e + entry::writeDate, stamp.date);
        put16(e + entry::clusterLow, cluster & 0xFFFF);
        put32(e + entry::size, size);
    }

    static void putLongEntries(std::vector<unsigned char>& out, const std::u16string& name, std::uint8_t sum)
    {
        const std::size_t count = names::longNameEntries(name.size());
        for (std::size_t n = count; n >= 1; --n) {
            unsigned char e[entryBytes] = {};
            e[longentry::ordinal] = std::uint8_t(n | (n == count ? longentry::lastFlag : 0));
            e[entry::attributes] = attrLongName;
            e[longentry::checksum] = sum;
            for (std::size_t i = 0; i < longentry::unitsPerEntry; ++i) {
                std::size_t at = (n - 1) * longentry::unitsPerEntry + i;
                std::uint16_t unit = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
                put16(e + longentry::unitOffsets[i], unit);
            }
            out.insert(out.end(), e, e + entryBytes);
        }
    }

    /// The bytes of the folder `dir`; the final entries of its held-back
    /// names go to `held` as (offset in the folder, bytes).
    std::vector<unsigned char> encode(const Directory& dir, bool isRoot,
                                      std::vector<std::pair<std::size_t, std::vector<unsigned char>>>& held)
    {
        std::vector<unsigned char> out;
        unsigned char e[entryBytes];
        if (isRoot) {
            if (hasLabelEntry)
                out.insert(out.end(), labelEntry, labelEntry + entryBytes);
        } else {
            std::memset(e, 0, sizeof e);
            putShortEntry(e, reinterpret_cast<const unsigned char*>(".          "), attrDirectory, 0, dir.cluster, 0,
                          dir.stamp);
            out.insert(out.end(), e, e + entryBytes);
            putShortEntry(e, reinterpret_cast<const unsigned char*>("..         "), attrDirectory, 0,
                          dir.parentCluster, 0, dir.stamp);
            out.insert(out.end(), e, e + entryBytes);
        }

        // Names that are short names themselves first, so no alias takes one.
        std::vector<names::Stored> stored(dir.entries.size());
        names::ShortNameTable table;
        for (std::size_t i = 0; i < dir.entries.size(); ++i) {
            stored[i] = names::classify(dir.entries[i].name16);
            if (stored[i].exact)
                table.take(stored[i].shortName);
            if (dir.entries[i].heldBack)
                table.take(dir.entries[i].placeholder);
        }
        for (std::size_t i = 0; i < dir.entries.size(); ++i)
            if (!stored[i].exact)
                stored[i].shortName = table.alias(dir.entries[i].name16);

        for (std::size_t i = 0; i < dir.entries.size(); ++i) {
            const Node& node = dir.entries[i];
            std::vector<unsigned char> group;
            const auto* shortName = reinterpret_cast<const unsigned char*>(stored[i].shortName.data());
            if (stored[i].needsLongName)
                putLongEntries(group, node.name16, names::checksum(shortName));
            std::memset(e, 0, sizeof e);
            putShortEntry(e, shortName, node.isDirectory ? attrDirectory : attrArchive,
                          stored[i].needsLongName ? 0 : stored[i].caseBits, node.cluster, node.size, node.stamp);
            group.insert(group.end(), e, e + entryBytes);
            if (node.heldBack) {
                held.emplace_back(out.size(), group);
                group = placeholderGroup(node, group.size() / entryBytes);
            }
            out.insert(out.end(), group.begin(), group.end());
        }
        if (out.size() > maxDirectoryEntries * entryBytes)
            fail(ExitCode::BadSource, fill(tr("Too many entries in the folder {folder} for FAT32."),
                                           {{"folder", text::shownPath(dir.path)}}));
        std::size_t cb = layout.clusterBytes();
        out.resize(std::max<std::size_t>(1, (out.size() + cb - 1) / cb) * cb, 0);
        return out;
    }

    /// What stands for a held-back name until reveal(): as many slots as its
    /// final entries take, free ones and then a short entry of the
    /// placeholder name over the same clusters.
    static std::vector<unsigned char> placeholderGroup(const Node& node, std::size_t slots)
    {
        std::vector<unsigned char> group(slots * entryBytes, 0);
        for (std::size_t slot = 0; slot + 1 < slots; ++slot)
            group[slot * entryBytes + entry::name] = entry::deleted;
        putShortEntry(&group[(slots - 1) * entryBytes], reinterpret_cast<const unsigned char*>(node.placeholder.data()),
                      attrArchive, 0, node.cluster, node.size, node.stamp);
        return group;
    }

    /// The disk position of byte `offset` of the folder `dir`, once extended.
    std::uint64_t positionIn(const Directory& dir, std::size_t offset) const
    {
        std::size_t cb = layout.clusterBytes();
        return offset < cb ? layout.clusterStart(dir.cluster) + offset
                           : layout.clusterStart(segments[dir.segment].next) + (offset - cb);
    }

    void keepReveals(const Directory& dir,
                     const std::vector<std::pair<std::size_t, std::vector<unsigned char>>>& held)
    {
        for (const auto& [offset, bytes] : held) {
            Reveal reveal;
            for (std::size_t at = 0; at < bytes.size(); at += entryBytes) {
                std::array<unsigned char, entryBytes> slot{};
                std::copy(bytes.begin() + long(at), bytes.begin() + long(at + entryBytes), slot.begin());
                reveal.slots.emplace_back(positionIn(dir, offset + at), slot);
            }
            reveals.push_back(std::move(reveal));
        }
    }

    /// Gives `dir` the clusters beyond its first that `bytes` need.
    void extend(Directory& dir, std::size_t bytes)
    {
        std::uint32_t clusters = std::uint32_t(bytes / layout.clusterBytes());
        if (clusters <= 1)
            return;
        std::uint32_t tail = allocate(clusters - 1, folderName(dir));
        segments[dir.segment].next = tail;
        segments.push_back({tail, clusters - 1, endOfChain});
    }

    void writeDirectory(const Directory& dir, const std::vector<unsigned char>& bytes, bool firstCluster)
    {
        const std::string what = folderName(dir);
        std::size_t cb = layout.clusterBytes();
        if (firstCluster)
            writeFully(fd, bytes.data(), cb, layout.clusterStart(dir.cluster), what);
        else if (bytes.size() > cb)
            writeFully(fd, bytes.data() + cb, bytes.size() - cb,
                       layout.clusterStart(segments[dir.segment].next), what);
    }

    void writeFats()
    {
        std::sort(segments.begin(), segments.end(),
                  [](const Segment& a, const Segment& b) { return a.first < b.first; });
        const std::uint32_t used = nextCluster; // entries 0 .. used - 1
        const std::uint32_t perChunk = 1u << 18; // 1 MiB of entries
        std::vector<unsigned char> chunk(std::size_t(perChunk) * 4);
        std::size_t segment = 0;
        for (std::uint32_t begin = 0; begin < used; begin += perChunk) {
            std::uint32_t end = std::min(used, begin + perChunk);
            std::fill(chunk.begin(), chunk.end(), 0);
            if (begin == 0) {
                put32(&chunk[0], 0x0FFFFF00u | layout.media);
                put32(&chunk[4], endOfChain);
            }
            while (segment < segments.size() && segments[segment].first + segments[segment].count <= begin)
                ++segment;
            for (std::size_t s = segment; s < segments.size() && segments[s].first < end; ++s) {
                const Segment& run = segments[s];
                std::uint32_t last = run.first + run.count - 1;
                for (std::uint32_t c = std::max(run.first, begin); c <= last && c < end; ++c)
                    put32(&chunk[std::size_t(c - begin) * 4], c == last ? run.next : c + 1);
            }
            std::size_t bytes = std::size_t(end - begin) * 4;
            bytes = (bytes + layout.bytesPerSector - 1) / layout.bytesPerSector * layout.bytesPerSector;
            for (std::uint32_t copy = 0; copy < layout.fatCount; ++copy)
                // TRANSLATORS: the file allocation table, as {what} in "Writing {what} failed: ...".
                writeFully(fd, chunk.data(), bytes, layout.fatStart(copy) + std::uint64_t(begin) * 4, tr("the FAT"));
        }
    }

    void writeFsInfo()
    {
        std::uint32_t sectors[2] = {layout.fsInfoSector,
                                    layout.backupBootSector ? layout.backupBootSector + 1 : 0};
        for (std::uint32_t sector : sectors) {
            if (sector == 0 || sector >= layout.reservedSectors)
                continue;
            unsigned char info[fsinfo::bytes];
            std::uint64_t at = sectorStart(sector);
            if (!readFully(fd, info, sizeof info, at) || !isFsInfo(info))
                continue; // a missing backup copy is no error
            put32(info + fsinfo::freeCount, std::uint32_t(freeClusters()));
            put32(info + fsinfo::nextFree, nextCluster <= layout.maxCluster() ? nextCluster : 0xFFFFFFFF);
            // TRANSLATORS: as {what} in "Writing {what} failed: ...".
            writeFully(fd, info, sizeof info, at, tr("the FSInfo sector"));
        }
    }

    void finish()
    {
        if (finished)
            fail(ExitCode::Internal, "Fat32Writer::finish() twice.");
        if (fileOpen)
            fail(ExitCode::Internal, "Fat32Writer::finish() while " + filePath + " is still open.");
        // Once begun, even a failed finish leaves folders half released: no second try.
        finished = true;
        data->flush();
        data.reset(); // its buffers are not needed any more
        for (std::size_t i = 1; i < directories.size(); ++i) {
            std::vector<std::pair<std::size_t, std::vector<unsigned char>>> held;
            std::vector<unsigned char> bytes = encode(directories[i], false, held);
            extend(directories[i], bytes.size());
            keepReveals(directories[i], held);
            writeDirectory(directories[i], bytes, true);
            writeDirectory(directories[i], bytes, false);
            // Keep memory flat: a written folder's names are no longer needed.
            std::vector<Node>().swap(directories[i].entries);
            decltype(directories[i].byCaseKey)().swap(directories[i].byCaseKey);
        }
        std::vector<std::pair<std::size_t, std::vector<unsigned char>>> held;
        std::vector<unsigned char> root = encode(directories[0], true, held);
        extend(directories[0], root.size());
        keepReveals(directories[0], held);
        writeDirectory(directories[0], root, false);
        writeFats();
        writeFsInfo();
        // The root's first cluster last: until then the volume looks empty.
        writeDirectory(directories[0], root, true);
    }
};

Fat32Writer::Fat32Writer(int fd, std::uint64_t offset, DirectIo direct)
    : impl(std::make_unique<Impl>(fd, offset, direct))
{
}

Fat32Writer::~Fat32Writer() = default;

Fat32Writer::Dir Fat32Writer::root() const { return impl->layout.rootCluster; }

Fat32Writer::Dir Fat32Writer::makeDirectory(Dir parentHandle, const std::string& name)
{
    if (impl->finished)
        fail(ExitCode::Internal, "Fat32Writer::makeDirectory() after finish().");
    Impl::Directory& parent = impl->directory(parentHandle);
    std::u16string name16;
    std::string key;
    std::size_t existing = impl->checkName(parent, name, name16, key);
    if (existing != std::string::npos) {
        const Impl::Node& node = parent.entries[existing];
        if (node.isDirectory && node.name == name)
            return node.cluster;
        if (node.name == name)
            fail(ExitCode::BadSource,
                 fill(tr("{file} is both a file and a folder."), {{"file", Impl::childPath(parent, name)}}));
        Impl::clash(parent, name, node);
    }
    std::string path = Impl::childPath(parent, name);
    std::uint32_t cluster = impl->allocate(1, fill(tr("the folder {folder}"), {{"folder", text::shownPath(path)}}));
    Stamp stamp = now();
    std::uint32_t parentCluster = parentHandle == impl->layout.rootCluster ? 0 : parentHandle;
    impl->segments.push_back({cluster, 1, endOfChain});
    // `parent` may move when the folder list grows, so add the entry first.
    impl->addEntry(parent, {name, name16, true, cluster, 0, stamp}, std::move(key));
    impl->directoryByCluster[cluster] = impl->directories.size();
    impl->directories.push_back({cluster, parentCluster, impl->segments.size() - 1, path, stamp, {}, {}});
    return cluster;
}

std::string Fat32Writer::beginFile(Dir parentHandle, const std::string& name, std::uint64_t size, Naming naming)
{
    if (impl->finished)
        fail(ExitCode::Internal, "Fat32Writer::beginFile() after finish().");
    if (impl->fileOpen)
        fail(ExitCode::Internal, "Fat32Writer::beginFile() while " + impl->filePath + " is still open.");
    Impl::Directory& parent = impl->directory(parentHandle);
    std::u16string name16;
    std::string key;
    std::size_t existing = impl->checkName(parent, name, name16, key);
    std::string path = Impl::childPath(parent, name);
    if (existing != std::string::npos)
        Impl::clash(parent, name, parent.entries[existing]);
    if (size > maxFileBytes)
        fail(ExitCode::BadSource, fill(tr("{file} is {size}; FAT32 holds files of at most 4 GiB minus one byte."),
                                       {{"file", path}, {"size", text::formatBytes(size)}}));
    std::uint64_t clusters = (size + impl->layout.clusterBytes() - 1) / impl->layout.clusterBytes();
    std::uint32_t first = 0;
    if (clusters > 0) {
        first = impl->allocate(clusters, path);
        impl->segments.push_back({first, std::uint32_t(clusters), endOfChain});
    }
    Impl::Node node{name, name16, false, first, std::uint32_t(size), now()};
    std::string stored = name;
    if (naming == Naming::HeldBack) {
        node.heldBack = true;
        node.placeholder = Impl::placeholderFor(parent);
        stored = names::displayShortName(reinterpret_cast<const unsigned char*>(node.placeholder.data()), 0);
        impl->heldNames.push_back({Impl::childPath(parent, stored), path});
    }
    impl->addEntry(parent, std::move(node), std::move(key));
    impl->fileOpen = true;
    impl->filePath = path;
    impl->fileStart = first ? impl->layout.clusterStart(first) : 0;
    impl->fileSize = size;
    impl->fileWritten = 0;
    impl->data->begin(impl->fileStart, clusters * impl->layout.clusterBytes(), path);
    return stored;
}

void Fat32Writer::write(const void* data, std::size_t length)
{
    checkRoom(length);
    impl->data->append(data, length);
    impl->fileWritten += length;
}

void Fat32Writer::lend(const LentBytes& bytes, std::size_t length)
{
    checkRoom(length);
    impl->data->lend(bytes, length);
    impl->fileWritten += length;
}

void Fat32Writer::checkRoom(std::size_t length) const
{
    if (!impl->fileOpen)
        fail(ExitCode::Internal, "Fat32Writer::write() without beginFile().");
    if (length > impl->fileSize - impl->fileWritten)
        fail(ExitCode::WriteError, fill(tr("{file} got more data than its size of {size} bytes."),
                                        {{"file", impl->filePath}, {"size", std::to_string(impl->fileSize)}}));
}

void Fat32Writer::endFile()
{
    if (!impl->fileOpen)
        fail(ExitCode::Internal, "Fat32Writer::endFile() without beginFile().");
    impl->fileOpen = false;
    impl->data->end();
    if (impl->fileWritten != impl->fileSize)
        fail(ExitCode::WriteError, fill(tr("{file} ended after {written} of its {size} bytes."),
                                        {{"file", impl->filePath},
                                         {"written", std::to_string(impl->fileWritten)},
                                         {"size", std::to_string(impl->fileSize)}}));
}

void Fat32Writer::finish() { impl->finish(); }

void Fat32Writer::flush()
{
    if (impl->data)
        impl->data->flush();
}

const std::vector<Fat32Writer::HeldName>& Fat32Writer::heldNames() const { return impl->heldNames; }

void Fat32Writer::reveal()
{
    if (!impl->finished || impl->revealed)
        fail(ExitCode::Internal, "Fat32Writer::reveal() before finish(), or twice.");
    impl->revealed = true;
    for (std::size_t i = 0; i < impl->reveals.size(); ++i)
        for (const auto& [position, slot] : impl->reveals[i].slots)
            writeFully(impl->fd, slot.data(), slot.size(), position, impl->heldNames[i].finalPath);
    diskio::syncOrFail(impl->fd);
    for (std::size_t i = 0; i < impl->reveals.size(); ++i) {
        for (const auto& [position, slot] : impl->reveals[i].slots) {
            std::array<unsigned char, entryBytes> back{};
            if (!readFully(impl->fd, back.data(), back.size(), position) || back != slot)
                fail(ExitCode::VerifyFailed, fill(tr("The name of {file} did not read back as written."),
                                                  {{"file", impl->heldNames[i].finalPath}}));
        }
    }
}

std::uint64_t Fat32Writer::bytesPerCluster() const { return impl->layout.clusterBytes(); }

std::uint64_t Fat32Writer::freeBytes() const { return impl->freeClusters() * impl->layout.clusterBytes(); }

std::uint64_t Fat32Writer::clusterBytes(std::uint64_t size) const
{
    std::uint64_t cb = impl->layout.clusterBytes();
    return (size + cb - 1) / cb * cb;
}
