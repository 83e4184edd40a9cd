/*
 * Wraps one WIM opened with wimlib: splits it into parts, checks such parts, and extracts single
 * files. split does not write through wimlib: it reads the header and lookup table through
 * WimPartLayout, plans the parts, and streams stored bytes from a descriptor to the caller's
 * writer. checkParts opens finished parts with wimlib and compares their lookup tables with the
 * original's. The methods share the open handle, the display name and the size limit in Impl, so
 * setMaxPartBytes has to be called before checkSplittable or split for the limit to count.
 */
#include "installer/wim/WimFile.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Progress.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"
#include "installer/wim/WimLibrary.h"
#include "installer/wim/WimPartLayout.h"

#include <wimlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LookupSummary {
    std::uint64_t largestResource = 0;
    std::uint64_t resources = 0;
    bool solid = false;
};

int summarize(const struct wimlib_resource_entry* resource, void* context)
{
    auto* summary = static_cast<LookupSummary*>(context);
    // A packed entry lies in a solid resource that can hold others too, so the size of that whole
    // resource counts, not the entry's own.
    std::uint64_t size = resource->packed ? resource->raw_resource_compressed_size : resource->compressed_size;
    summary->largestResource = std::max(summary->largestResource, size);
    summary->resources += 1;
    summary->solid = summary->solid || resource->packed;
    return 0;
}

} // namespace

struct WimFile::Impl {
    std::string path;
    std::string name; ///< what messages call it
    WIMStruct* wim = nullptr;
    // Until setMaxPartBytes is called, no size is too large.
    std::uint64_t maxPartBytes = std::numeric_limits<std::uint64_t>::max();

    ~Impl()
    {
        if (wim)
            wimlib_free(wim);
    }

    LookupSummary summary() const
    {
        LookupSummary result;
        wimlib_iterate_lookup_table(wim, 0, summarize, &result);
        return result;
    }
};

WimFile::WimFile(const std::string& wimPath, const std::string& name) : impl(std::make_unique<Impl>())
{
    impl->path = wimPath;
    impl->name = name.empty() ? wimPath : name;
    wimLibrary::start();
    int err = wimlib_open_wim(wimPath.c_str(), 0, &impl->wim);
    if (err != 0)
        fail(ExitCode::BadSource, fill(tr("Cannot open the WIM {file}: {reason}."),
                                       {{"file", impl->name}, {"reason", wimLibrary::errorText(err)}}));
}

// Defined here because destroying the unique_ptr needs the complete Impl.
WimFile::~WimFile() = default;

void WimFile::setMaxPartBytes(std::uint64_t bytes) { impl->maxPartBytes = bytes; }

void WimFile::checkSplittable() const
{
    LookupSummary summary = impl->summary();
    if (summary.solid)
        fail(ExitCode::BadSource, fill(tr("Cannot split {file}: it is a solid (ESD) archive, which wimlib cannot "
                                          "split; it is too large for FAT32."),
                                       {{"file", impl->name}}));
    // split puts a resource whole into one part, so one above the limit rules out splitting.
    // Passing is not enough, though: the part also needs room for header, table and XML, so split
    // checks the planned sizes again.
    if (summary.largestResource > impl->maxPartBytes)
        fail(ExitCode::BadSource,
             fill(tr("Cannot split {file}: one file in it takes {size} bytes, more than the {limit} bytes a part may "
                     "take on FAT32."),
                  {{"file", impl->name},
                   {"size", std::to_string(summary.largestResource)},
                   {"limit", std::to_string(impl->maxPartBytes)}}));
}

namespace {

/// Reads exactly `length` bytes of the WIM at `position`.
void readWim(int fd, void* data, std::size_t length, std::uint64_t position, const std::string& name)
{
    if (!diskio::readFully(fd, data, length, position)) {
        // Saved before building the message can change it; 0 is taken to mean that the data ended
        // early.
        const int error = errno;
        fail(ExitCode::BadSource, fill(tr("Cannot read {file}: {reason}."),
                                       {{"file", name}, {"reason", error ? errnoText(error) : tr("it ends early")}}));
    }
}

std::string readWim(int fd, std::uint64_t length, std::uint64_t position, const std::string& name)
{
    // Holds the whole range in memory, so split uses it for header, table and XML; resource data
    // goes through RangeCopier.
    std::string bytes(std::size_t(length), '\0');
    if (length)
        readWim(fd, bytes.data(), bytes.size(), position, name);
    return bytes;
}

std::array<std::uint8_t, 16> newGuid()
{
    // One GUID goes into all parts of a split, which is how checkParts tells that they belong
    // together.
    std::array<std::uint8_t, 16> guid{};
    if (getrandom(guid.data(), guid.size(), 0) != ssize_t(guid.size()))
        fail(ExitCode::Internal, fill(tr("Cannot make a GUID: {reason}."), {{"reason", errnoText(errno)}}));
    return guid;
}

/// One resource of a lookup table, as compared between a WIM and its parts.
struct ResourceKey {
    std::array<std::uint8_t, 20> hash;
    std::uint64_t size, storedSize;
    std::uint32_t references;
    bool metadata;
    // The order itself has no meaning; it lets two sorted lists be compared element by element.
    // operator== is built on it, so a field added to both ties counts for equality too.
    bool operator<(const ResourceKey& other) const
    {
        return std::tie(hash, size, storedSize, references, metadata) <
               std::tie(other.hash, other.size, other.storedSize, other.references, other.metadata);
    }
    bool operator==(const ResourceKey& other) const { return !(*this < other) && !(other < *this); }
};

struct PartTable {
    std::vector<ResourceKey> keys;
    bool allInPart = true;
    // Set before the iteration; collectKey fills the other two fields and compares each entry's
    // part number with this one.
    std::uint32_t part = 0;
};

int collectKey(const struct wimlib_resource_entry* resource, void* context)
{
    auto* table = static_cast<PartTable*>(context);
    ResourceKey key{};
    std::memcpy(key.hash.data(), resource->sha1_hash, key.hash.size());
    key.size = resource->uncompressed_size;
    key.storedSize = resource->compressed_size;
    key.references = resource->reference_count;
    key.metadata = resource->is_metadata;
    table->keys.push_back(key);
    table->allInPart = table->allInPart && resource->part_number == table->part;
    return 0;
}

std::vector<ResourceKey> sortedKeys(WIMStruct* wim, std::uint32_t part, bool* allInPart = nullptr)
{
    PartTable table;
    table.part = part;
    wimlib_iterate_lookup_table(wim, 0, collectKey, &table);
    std::sort(table.keys.begin(), table.keys.end());
    if (allInPart)
        *allInPart = table.allInPart;
    return table.keys;
}

/// Streams ranges of the WIM into a sink through one buffer, kept for the
/// whole split: a WIM holds tens of thousands of resources, most of them small.
class RangeCopier {
public:
    RangeCopier(int fd, const std::string& name, Progress& progress)
        : fd(fd), name(name), progress(progress), buffer(diskio::alignedBuffer(blockBytes))
    {
    }

    void copy(std::uint64_t position, std::uint64_t length, const WimFile::Sink& sink)
    {
        // 5 MiB go out as blocks of 2, 2 and 1 MiB; a length of 0 does not call the sink. The next
        // round overwrites the buffer, so the sink must be done with the bytes when it returns.
        while (length) {
            progress.stopIfAsked();
            std::size_t n = std::size_t(std::min<std::uint64_t>(length, blockBytes));
            readWim(fd, buffer.get(), n, position, name);
            sink(buffer.get(), n);
            position += n;
            length -= n;
        }
    }

private:
    static constexpr std::size_t blockBytes = 2u << 20;
    int fd;
    const std::string& name;
    Progress& progress;
    diskio::AlignedBuffer buffer;
};

} // namespace

// The WIM starts at dataOffset of dataFd and has to be the one the constructor opened, since
// checkSplittable asks wimlib while the layout is read from the descriptor. The checks of table
// and sizes come before the first call of onPart, so a refusal by them leaves no part begun.
std::vector<std::string> WimFile::split(int dataFd, std::uint64_t dataOffset, const std::string& baseName,
                                        std::uint64_t partLimit, const PartWriter& onPart, Progress& progress)
{
    progress.stopIfAsked();
    checkSplittable();
    WimPartLayout layout(readWim(dataFd, WimPartLayout::headerBytes, dataOffset, impl->name));
    layout.setTable(readWim(dataFd, layout.tableSize(), dataOffset + layout.tableOffset(), impl->name));
    // The layout's own reading of the table and wimlib's have to agree on the count, because
    // checkParts can later compare only the entries wimlib reports.
    if (layout.resources().size() != impl->summary().resources)
        fail(ExitCode::BadSource,
             fill(tr("Cannot split {file}: its lookup table holds resources wimlib does not read."),
                  {{"file", impl->name}}));
    std::string xml = readWim(dataFd, layout.xmlSize(), dataOffset + layout.xmlOffset(), impl->name);

    std::vector<WimPartLayout::Part> parts = layout.plan(partLimit, baseName);
    for (const auto& part : parts)
        if (part.size > impl->maxPartBytes)
            fail(ExitCode::BadSource,
                 fill(tr("Cannot split {file}: its part {part} would be {size} bytes, more than the {limit} bytes a "
                         "part may take on FAT32 (one file in the image is too large to split)."),
                      {{"file", impl->name},
                       {"part", part.name},
                       {"size", std::to_string(part.size)},
                       {"limit", std::to_string(impl->maxPartBytes)}}));
    posix_fadvise(dataFd, off_t(dataOffset), 0, POSIX_FADV_SEQUENTIAL);

    std::array<std::uint8_t, 16> guid = newGuid();
    RangeCopier ranges(dataFd, impl->name, progress);
    std::vector<std::string> names;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        progress.stopIfAsked();
        // The lambda borrows locals of this loop, so onPart has to call it before returning and
        // not keep it. The order header, resources, table, XML has to agree with the offsets the
        // layout writes into header and table.
        onPart(parts[p].name, parts[p].size, [&](const Sink& sink) {
            std::string header = layout.header(parts, p, guid);
            sink(header.data(), header.size());
            for (std::size_t i : parts[p].data) {
                const WimPartLayout::Resource& resource = layout.resources()[i];
                // Resource offsets count from the start of the WIM: with dataOffset 1000000 and
                // offset 5000, reading starts at 1005000. The bytes are copied as stored, without
                // recompressing.
                ranges.copy(dataOffset + resource.offset, resource.storedSize, sink);
            }
            std::string table = layout.lookupTable(parts, p);
            sink(table.data(), table.size());
            sink(xml.data(), xml.size());
        });
        names.push_back(parts[p].name);
    }
    return names;
}

// Only lookup tables are compared: the hashes are those recorded in them, and the resource data is
// not read back and hashed here. The paths must be in part order.
void WimFile::checkParts(const std::vector<std::string>& partPaths, const std::vector<std::string>& names) const
{
    std::vector<ResourceKey> found;
    struct wimlib_wim_info first {};
    for (std::size_t p = 0; p < partPaths.size(); ++p) {
        const std::string& name = p < names.size() ? names[p] : partPaths[p];
        // Does not return, since fail throws; the code after a call relies on that, as with `raw`
        // after a failed open.
        auto wrong = [&](const char* pattern, const std::vector<std::pair<std::string, std::string>>& values) {
            std::vector<std::pair<std::string, std::string>> all{{"part", name}};
            all.insert(all.end(), values.begin(), values.end());
            fail(ExitCode::VerifyFailed, fill(pattern, all));
        };
        WIMStruct* raw = nullptr;
        int err = wimlib_open_wim(partPaths[p].c_str(), 0, &raw);
        if (err != 0)
            wrong(tr("wimlib cannot read the split part {part}: {reason}."), {{"reason", wimLibrary::errorText(err)}});
        std::unique_ptr<WIMStruct, decltype(&wimlib_free)> part(raw, &wimlib_free);
        struct wimlib_wim_info info {};
        wimlib_get_wim_info(part.get(), &info);
        if (p == 0)
            first = info;
        // Parts count from 1: with three paths, the second must say 2 of 3.
        if (info.part_number != p + 1 || info.total_parts != partPaths.size())
            wrong(tr("The split part {part} says it is part {number} of {total}."),
                  {{"number", std::to_string(info.part_number)}, {"total", std::to_string(info.total_parts)}});
        if (std::memcmp(info.guid, first.guid, sizeof info.guid) != 0)
            wrong(tr("The split part {part} belongs to another split WIM."), {});
        bool allInPart = true;
        std::vector<ResourceKey> keys = sortedKeys(part.get(), std::uint32_t(p + 1), &allInPart);
        if (!allInPart)
            wrong(tr("The split part {part} names resources of other parts."), {});
        found.insert(found.end(), keys.begin(), keys.end());
    }
    // Each part's keys are sorted only among themselves, so the merged list is sorted again. A
    // resource that is lost, added or present once too often then makes it differ from the
    // original's.
    std::sort(found.begin(), found.end());
    if (found != sortedKeys(impl->wim, 1))
        fail(ExitCode::VerifyFailed,
             fill(tr("The split parts of {file} do not hold what it holds."), {{"file", impl->name}}));
}

namespace {

[[noreturn]] void cannotExtract(const std::string& path, int image, const std::string& wim, const std::string& reason)
{
    fail(ExitCode::BadSource,
         fill(tr("Cannot extract {path} from image {image} of {file}: {reason}."),
              {{"path", path}, {"image", std::to_string(image)}, {"file", wim}, {"reason", reason}}));
}

} // namespace

void WimFile::extractFile(int imageIndex, const std::string& pathInImage, const std::string& outPath)
{
    // wimlib extracts into a folder; use a private one beside the output and
    // rename, so a failure leaves no half-written file at outPath.
    std::string folder = outPath.find('/') == std::string::npos ? "." : text::parentOf(outPath);
    // In the output's own folder, because rename cannot move a file to another file system.
    std::string pattern = folder + "/.quillon-extract-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a null
    // byte.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data()))
        fail(ExitCode::Internal, fill(tr("Cannot make a temporary folder for {file}: {reason}."),
                                      {{"file", outPath}, {"reason", errnoText(errno)}}));
    std::string tempDir = dir.data();
    std::string extracted;
    auto cleanUp = [&] {
        // With an error code remove_all does not throw file system errors, so the failure being
        // reported is not replaced by one from the clean-up.
        std::error_code ignored;
        std::filesystem::remove_all(tempDir, ignored);
    };

    const char* paths[] = {pathInImage.c_str()};
    // Without the directory structure the file lands directly in tempDir, where the loop below
    // looks for it, and not under its path in the image.
    int err = wimlib_extract_paths(impl->wim, imageIndex, tempDir.c_str(), paths, 1,
                                   WIMLIB_EXTRACT_FLAG_NO_PRESERVE_DIR_STRUCTURE | WIMLIB_EXTRACT_FLAG_NO_ACLS |
                                       WIMLIB_EXTRACT_FLAG_NO_ATTRIBUTES);
    if (err != 0) {
        cleanUp();
        cannotExtract(pathInImage, imageIndex, impl->name, wimLibrary::errorText(err));
    }
    // The lookup ignores case, so the name on disk is the image's own.
    if (DIR* d = opendir(tempDir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                extracted = tempDir + "/" + e->d_name;
        closedir(d);
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused just as a folder or an empty
    // result is.
    if (extracted.empty() || lstat(extracted.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        cleanUp();
        cannotExtract(pathInImage, imageIndex, impl->name, tr("it is not a file"));
    }
    // Replaces an existing outPath in one step. On failure errno is saved first, because cleanUp
    // may change it.
    if (rename(extracted.c_str(), outPath.c_str()) != 0) {
        const int saved = errno;
        cleanUp();
        fail(ExitCode::WriteError,
             fill(tr("Cannot write {file}: {reason}."), {{"file", outPath}, {"reason", errnoText(saved)}}));
    }
    cleanUp();
}
