#include "installer/medium/UdfSource.h"

#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/base/LibraryLog.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"

#include <udfread/blockinput.h>
#include <udfread/udfread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t blockSize = UDF_BLOCK_SIZE;
// 2 MiB per read: large enough to stream at device speed, small enough that
// cancellation is seen within a fraction of a second.
constexpr std::uint32_t blocksPerRead = 1024;
// A directory that contains itself (a damaged medium) must not recurse
// forever; Windows' own paths (260 characters) never come near this.
constexpr int maxDepth = 255;

/// Our own block input: reads with pread on a descriptor we opened, so a read
/// error keeps its errno for the message.
struct FdInput {
    udfread_block_input input; // first member: libudfread passes a pointer to it
    int fd;
    std::uint32_t blocks;
    int lastErrno;
    bool endedEarly; ///< a read reached past the end of the image

    void resetErrors()
    {
        lastErrno = 0;
        endedEarly = false;
    }

    static int readBlocks(udfread_block_input* in, std::uint32_t lba, void* buf, std::uint32_t nblocks, int)
    {
        auto* self = reinterpret_cast<FdInput*>(in);
        auto* out = static_cast<char*>(buf);
        std::size_t want = std::size_t(nblocks) * blockSize;
        off_t offset = off_t(lba) * blockSize;
        std::size_t done = 0;
        while (done < want) {
            ssize_t n = pread(self->fd, out + done, want - done, offset + off_t(done));
            if (n < 0) {
                if (errno == EINTR && !cancellation::cancelRequested())
                    continue;
                self->lastErrno = errno;
                break;
            }
            if (n == 0) {
                self->endedEarly = true;
                break;
            }
            done += std::size_t(n);
        }
        return int(done / blockSize);
    }

    static std::uint32_t size(udfread_block_input* in) { return reinterpret_cast<FdInput*>(in)->blocks; }
};

std::string foldCase(const std::string& path)
{
    std::string folded;
    folded.reserve(path.size());
    std::size_t start = 0;
    while (start < path.size() && (path[start] == '/' || path[start] == '\\'))
        ++start;
    for (std::size_t i = start; i < path.size(); ++i) {
        char c = path[i];
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        folded += c;
    }
    while (!folded.empty() && folded.back() == '/')
        folded.pop_back();
    return folded;
}

struct DirCloser {
    void operator()(UDFDIR* dir) const { udfread_closedir(dir); }
};
struct FileCloser {
    void operator()(UDFFILE* file) const { udfread_file_close(file); }
};
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using DirPtr = std::unique_ptr<UDFDIR, DirCloser>;
using FilePtr = std::unique_ptr<UDFFILE, FileCloser>;

} // namespace

struct UdfSource::Impl {
    std::string path;
    OwnedFd file;   ///< what `input` reads
    FdInput input{};
    udfread* udf = nullptr;
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> byFoldedPath;

    Impl() { input.fd = -1; }
    ~Impl()
    {
        if (udf)
            udfread_close(udf);
    }

    void readThrough(OwnedFd fd)
    {
        file = std::move(fd);
        input.fd = file.get();
    }

    /// libudfread's lines without their "udfread ERROR: " and "ecma: " heads.
    static std::string withoutPrefixes(std::string text)
    {
        for (const std::string head : {"udfread ERROR: ", "ecma: "})
            for (std::size_t at; (at = text.find(head)) != std::string::npos;)
                text.erase(at, head.size());
        return text;
    }

    /// Why the last libudfread call failed, in our words; `complaint` is what
    /// it printed, if anything.
    std::string readErrorText(const std::string& complaint = "") const
    {
        if (input.lastErrno)
            return errnoText(input.lastErrno);
        if (input.endedEarly) {
            // TRANSLATORS: the {reason} of "Cannot read {what} in {source}: {reason}."
            return tr("the image ends early");
        }
        if (!complaint.empty()) {
            // TRANSLATORS: {complaint} is the reading library's own English words.
            return fill(tr("the medium is damaged (libudfread says: {complaint})"),
                        {{"complaint", LibraryLog::oneLine(withoutPrefixes(complaint))}});
        }
        return tr("the medium is damaged");
    }

    /// "Cannot read the folder sources in /x.iso: the medium is damaged."
    [[noreturn]] void cannotRead(const std::string& what, const std::string& reason) const
    {
        // TRANSLATORS: {what} is "the folder sources", "the file bootmgr" or "the volume"; {source} the image.
        const char* pattern = tr("Cannot read {what} in {source}: {reason}.");
        fail(ExitCode::BadSource, fill(pattern, {{"what", what}, {"source", path}, {"reason", reason}}));
    }

    /// Fails naming `what` ("the folder sources") when libudfread complained
    /// since the last check: it drops what it cannot decode and carries on.
    void checkLog(LibraryLog& log, const std::string& what) const
    {
        std::string complaint = log.take();
        if (!complaint.empty())
            cannotRead(what, readErrorText(complaint));
    }

    static std::string folderName(const std::string& prefix)
    {
        // TRANSLATORS: {folder} is "sources", or "/" for the root folder.
        return fill(tr("the folder {folder}"), {{"folder", text::shownPath(prefix)}});
    }

    static std::string fileName(const std::string& file)
    {
        // TRANSLATORS: as {what} in "Cannot read {what} in {source}: {reason}."
        return fill(tr("the file {file}"), {{"file", file}});
    }

    void walk(UDFDIR* dir, const std::string& prefix, int depth, LibraryLog& log)
    {
        udfread_dirent dirent;
        while (udfread_readdir(dir, &dirent)) {
            checkLog(log, folderName(prefix));
            std::string name = dirent.d_name ? dirent.d_name : "";
            if (name.empty() || name == "." || name == "..")
                continue;
            std::string child = prefix.empty() ? name : prefix + "/" + name;
            input.resetErrors();
            if (dirent.d_type == UDF_DT_DIR) {
                if (depth >= maxDepth)
                    fail(ExitCode::BadSource,
                         fill(tr("Cannot read {source}: its folders nest deeper than {depth} levels (at {folder}), "
                                 "which quillon does not copy."),
                              {{"source", path},
                               {"depth", std::to_string(maxDepth)},
                               {"folder", LibraryLog::oneLine(child, 120)}}));
                add(Entry{child, true, 0});
                DirPtr sub(udfread_opendir_at(dir, dirent.d_name));
                if (!sub)
                    cannotRead(folderName(child), readErrorText(log.take()));
                checkLog(log, folderName(child));
                walk(sub.get(), child, depth + 1, log);
            } else {
                FilePtr file(udfread_file_openat(dir, dirent.d_name));
                std::int64_t size = file ? udfread_file_size(file.get()) : -1;
                if (size < 0)
                    cannotRead(fileName(child), readErrorText(log.take()));
                checkLog(log, fileName(child));
                checkExtent(file.get(), child, std::uint64_t(size), log);
                checkLog(log, fileName(child));
                add(Entry{child, false, std::uint64_t(size)});
            }
        }
        checkLog(log, folderName(prefix));
    }

    /// The image block of the file's first data block; 0 for data kept in
    /// the file entry itself, which libudfread says it cannot map (a
    /// complaint that is no fault, so it is forgotten).
    static std::uint32_t firstBlock(UDFFILE* file, LibraryLog& log)
    {
        std::uint32_t lba = udfread_file_lba(file, 0);
        if (lba == 0) {
            std::string complaint = log.take();
            if (!complaint.empty() && complaint.find("inline file") == std::string::npos)
                std::fputs(complaint.c_str(), stderr); // back for checkLog to see
        }
        return lba;
    }

    /// Every block of the file must lie within the image: one cut short is
    /// refused now, not when the file's turn to be copied comes.
    void checkExtent(UDFFILE* file, const std::string& child, std::uint64_t size, LibraryLog& log) const
    {
        if (size == 0 || firstBlock(file, log) == 0)
            return;
        checkLog(log, fileName(child));
        const std::uint64_t imageBytes = std::uint64_t(input.blocks) * blockSize;
        // A damaged entry may claim petabytes: a file larger than the whole
        // image cannot be in it, and its blocks are not walked one by one.
        std::uint64_t needs = size > imageBytes ? size : 0;
        const std::uint64_t blocks = needs ? 0 : (size + blockSize - 1) / blockSize;
        for (std::uint64_t i = 0; i < blocks && !needs; ++i) {
            // 0: data kept in the file entry itself, or an unrecorded (zero) extent.
            std::uint32_t lba = udfread_file_lba(file, std::uint32_t(i));
            if (lba != 0 && lba >= input.blocks)
                needs = (std::uint64_t(lba) + 1) * blockSize;
        }
        if (needs == 0)
            return;
        const char* reason = tr("the image ends early ({file} needs {needed} bytes of it, it has {size})");
        cannotRead(fileName(child),
                   fill(reason, {{"file", child}, {"needed", std::to_string(needs)}, {"size", std::to_string(imageBytes)}}));
    }

    void add(Entry entry)
    {
        // With two names differing only in case, the first one found wins.
        byFoldedPath.emplace(foldCase(entry.path), entries.size());
        entries.push_back(std::move(entry));
    }

    FilePtr open(const Entry& file) const
    {
        if (file.isDirectory)
            fail(ExitCode::BadSource,
                 fill(tr("{file} in {source} is a folder, not a file."), {{"file", file.path}, {"source", path}}));
        LibraryLog log;
        FilePtr handle(udfread_file_open(udf, ("/" + file.path).c_str()));
        if (!handle)
            fail(ExitCode::BadSource,
                 fill(tr("Cannot open {file} in {source}: {reason}."),
                      {{"file", file.path}, {"source", path}, {"reason", readErrorText(log.take())}}));
        checkLog(log, fileName(file.path));
        return handle;
    }
};

UdfSource::UdfSource(const std::string& path) : impl(std::make_unique<Impl>())
{
    impl->path = path;
    impl->readThrough(OwnedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    if (!impl->file.valid())
        fail(ExitCode::BadSource,
             fill(tr("Cannot open {source}: {reason}."), {{"source", path}, {"reason", errnoText(errno)}}));
    readTree();
}

UdfSource::UdfSource(int fd, const std::string& name) : impl(std::make_unique<Impl>())
{
    impl->path = name;
    impl->readThrough(OwnedFd(fcntl(fd, F_DUPFD_CLOEXEC, 0)));
    if (!impl->file.valid())
        fail(ExitCode::BadSource,
             fill(tr("Cannot read {source}: {reason}."), {{"source", name}, {"reason", errnoText(errno)}}));
    readTree();
}

void UdfSource::readTree()
{
    const std::string& path = impl->path;
    // lseek gives the size of block devices as well as of files.
    off_t end = lseek(impl->input.fd, 0, SEEK_END);
    if (end < 0)
        fail(ExitCode::BadSource,
             fill(tr("Cannot read {source}: {reason}."), {{"source", path}, {"reason", errnoText(errno)}}));
    impl->input.blocks = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(end) / blockSize, UINT32_MAX));
    impl->input.input.read = &FdInput::readBlocks;
    impl->input.input.size = &FdInput::size;

    // Its log and trace lines would read as complaints; the caller's environment does not choose them.
    unsetenv("UDFREAD_LOG");
    unsetenv("UDFREAD_TRACE");
    LibraryLog log;
    impl->udf = udfread_init();
    if (!impl->udf)
        fail(ExitCode::BadSource,
             fill(tr("Cannot read {source}: {reason}."), {{"source", path}, {"reason", errnoText(ENOMEM)}}));
    if (udfread_open_input(impl->udf, &impl->input.input) < 0) {
        if (impl->input.lastErrno)
            fail(ExitCode::BadSource, fill(tr("Cannot read {source}: {reason}."),
                                           {{"source", path}, {"reason", errnoText(impl->input.lastErrno)}}));
        throw NotWindowsMedium(fill(tr("{source} holds no UDF file system: only Windows Vista and later "
                                       "installation media are supported."),
                                    {{"source", path}}));
    }
    // TRANSLATORS: the UDF volume of the medium, as {what} in "Cannot read {what} in {source}: {reason}."
    impl->checkLog(log, tr("the volume"));

    impl->input.resetErrors();
    DirPtr root(udfread_opendir(impl->udf, "/"));
    if (!root)
        impl->cannotRead(Impl::folderName(""), impl->readErrorText(log.take()));
    impl->checkLog(log, Impl::folderName(""));
    impl->walk(root.get(), "", 0, log);

    auto isFile = [this](const char* p) {
        const Entry* e = find(p);
        return e && !e->isDirectory;
    };
    std::string missing;
    if (!isFile("sources/install.wim") && !isFile("sources/install.esd") && !isFile("sources/install.swm"))
        missing = tr("sources/install.wim, install.esd or install.swm");
    // ARM64 media have only the UEFI loader bootaa64.efi: ARM PCs have no BIOS.
    if (!isFile("bootmgr") && !isFile("efi/boot/bootx64.efi") && !isFile("efi/boot/bootaa64.efi")) {
        // TRANSLATORS: joins the two lists of files in "it has no {missing}".
        missing += std::string(missing.empty() ? "" : tr("; nor ")) +
                   tr("bootmgr, efi/boot/bootx64.efi or bootaa64.efi");
    }
    if (!missing.empty())
        throw NotWindowsMedium(
             fill(tr("{source} does not look like Windows installation media: it has no {missing}."),
                  {{"source", path}, {"missing", missing}}));
}

UdfSource::~UdfSource() = default;

const std::string& UdfSource::path() const { return impl->path; }

int UdfSource::fd() const { return impl->input.fd; }

std::string UdfSource::volumeId() const
{
    const char* id = udfread_get_volume_id(impl->udf);
    return id ? id : "";
}

const std::vector<UdfSource::Entry>& UdfSource::entries() const { return impl->entries; }

const UdfSource::Entry* UdfSource::find(const std::string& path) const
{
    auto it = impl->byFoldedPath.find(foldCase(path));
    return it == impl->byFoldedPath.end() ? nullptr : &impl->entries[it->second];
}

void UdfSource::read(const Entry& file, const std::function<void(const void*, std::size_t)>& sink) const
{
    FilePtr handle = impl->open(file);
    std::int64_t size = udfread_file_size(handle.get());
    if (size < 0 || std::uint64_t(size) != file.size)
        impl->cannotRead(Impl::fileName(file.path), tr("its size changed"));
    if (size == 0)
        return;

    void* raw = nullptr;
    if (posix_memalign(&raw, 4096, std::size_t(blocksPerRead) * blockSize) != 0)
        impl->cannotRead(Impl::fileName(file.path), errnoText(ENOMEM));
    std::unique_ptr<void, FreeDeleter> buffer(raw);
    auto* data = static_cast<char*>(raw);
    impl->input.resetErrors();
    auto shortRead = [&](std::uint64_t at, const std::string& complaint) {
        fail(ExitCode::BadSource, fill(tr("Cannot read {file} in {source} at byte {position}: {reason}."),
                                       {{"file", file.path},
                                        {"source", impl->path},
                                        {"position", std::to_string(at)},
                                        {"reason", impl->readErrorText(complaint)}}));
    };
    // Only libudfread's own calls are watched: what the sink prints (a
    // sanitizer's report too) stays on standard error.
    auto watched = [&](std::uint64_t at, const auto& call) {
        LibraryLog log;
        auto result = call(log);
        std::string complaint = log.take();
        if (!complaint.empty())
            shortRead(at, complaint);
        return result;
    };

    std::uint64_t remaining = file.size;
    if (watched(0, [&](LibraryLog& log) { return Impl::firstBlock(handle.get(), log); }) == 0) {
        // Data kept inside the file entry has no block of its own: byte reads handle it.
        while (remaining > 0) {
            cancellation::throwIfCancelled();
            std::size_t want = std::size_t(std::min<std::uint64_t>(remaining, std::size_t(blocksPerRead) * blockSize));
            std::uint64_t at = file.size - remaining;
            ssize_t n = watched(at, [&](LibraryLog&) { return udfread_file_read(handle.get(), data, want); });
            if (n <= 0)
                shortRead(at, "");
            sink(data, std::size_t(n));
            remaining -= std::uint64_t(n);
        }
        return;
    }

    std::uint32_t block = 0;
    while (remaining > 0) {
        cancellation::throwIfCancelled();
        std::uint64_t blocksLeft = (remaining + blockSize - 1) / blockSize;
        auto count = std::uint32_t(std::min<std::uint64_t>(blocksLeft, blocksPerRead));
        std::uint64_t at = std::uint64_t(block) * blockSize;
        std::uint32_t got =
            watched(at, [&](LibraryLog&) { return udfread_read_blocks(handle.get(), data, block, count, 0); });
        if (got != count)
            shortRead(at, "");
        std::size_t bytes = std::size_t(std::min<std::uint64_t>(remaining, std::uint64_t(count) * blockSize));
        sink(data, bytes);
        remaining -= bytes;
        block += count;
    }
}

std::string UdfSource::readRange(const Entry& file, std::uint64_t offset, std::size_t length) const
{
    FilePtr handle = impl->open(file);
    if (offset >= file.size)
        return {};
    length = std::size_t(std::min<std::uint64_t>(length, file.size - offset));
    if (udfread_file_seek(handle.get(), std::int64_t(offset), UDF_SEEK_SET) != std::int64_t(offset))
        fail(ExitCode::BadSource,
             fill(tr("Cannot read {file} in {source} at byte {position}."),
                  {{"file", file.path}, {"source", impl->path}, {"position", std::to_string(offset)}}));
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = udfread_file_read(handle.get(), &bytes[done], length - done);
        if (n <= 0)
            fail(ExitCode::BadSource, fill(tr("Cannot read {file} in {source} at byte {position}: {reason}."),
                                           {{"file", file.path},
                                            {"source", impl->path},
                                            {"position", std::to_string(offset + done)},
                                            {"reason", impl->readErrorText()}}));
        done += std::size_t(n);
    }
    return bytes;
}

std::int64_t UdfSource::contiguousOffset(const Entry& file) const
{
    if (file.isDirectory || file.size == 0)
        return -1;
    LibraryLog log;
    FilePtr handle = impl->open(file);
    std::uint32_t first = Impl::firstBlock(handle.get(), log);
    if (first == 0)
        return -1;
    std::uint64_t blocks = (file.size + blockSize - 1) / blockSize;
    for (std::uint64_t i = 1; i < blocks; ++i)
        if (udfread_file_lba(handle.get(), std::uint32_t(i)) != first + i)
            return -1;
    return std::int64_t(first) * blockSize;
}
