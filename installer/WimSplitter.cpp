/*
 * Splits a WIM into parts that fit on FAT32 and takes single files out of one, both through
 * wimlib. A split is one blocking wimlib_split call, during which wimlib calls back at the start,
 * during and at the end of each part; the callback sends the part to a temporary file, measures
 * it, hands it to the caller and deletes it. Callback and split() share a SplitState on split()'s
 * stack. The WIM handle in Impl stays open for the object's life and serves splitting, extraction
 * and the size checks.
 */
#include "installer/WimSplitter.h"

#include "installer/Cancellation.h"
#include "installer/InstallerError.h"
#include "installer/WimLibrary.h"

#include <wimlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& message) { throw InstallerError(ExitCode::BadSource, message); }

std::string baseNameOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name gives "." and a file directly under the root gives "/", so the result is never
// empty: "/a/b.efi" gives "/a", "b.efi" gives ".".
std::string dirNameOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Totals over the WIM's lookup table, gathered by summarize(); an empty table leaves the zeros.
struct LookupSummary {
    std::uint64_t largestResource = 0;
    std::uint64_t resources = 0;
    bool solid = false;
};

/// What one split needs to share with the progress callback.
struct SplitState {
    std::string tempPath;
    std::string wimPath;
    std::uint64_t maxPartBytes;
    // Both pointers refer to split()'s own arguments, so they are valid only until it returns.
    const std::function<void(std::uint64_t, std::uint64_t)>* progress;
    const std::function<void(const std::string&, const std::string&)>* onPart;
    std::vector<char> redirected; // the part name wimlib writes to: our temporary path
    std::string partName;
    std::uint64_t partStart = 0;
    std::uint64_t total = 0;
    std::exception_ptr error;
};

enum wimlib_progress_status onSplitProgress(enum wimlib_progress_msg msg, union wimlib_progress_info* info, void* context)
{
    auto* state = static_cast<SplitState*>(context);
    try {
        switch (msg) {
        case WIMLIB_PROGRESS_MSG_SPLIT_BEGIN_PART:
            cancellation::throwIfCancelled();
            // The name must be read before part_name is replaced below; it is the only place where
            // the caller's name for the part is picked up.
            state->partName = baseNameOf(info->split.part_name);
            state->partStart = info->split.completed_bytes;
            state->total = info->split.total_bytes;
            // Every part goes to the one temporary file, so only one exists at a time.
            info->split.part_name = state->redirected.data();
            if (*state->progress)
                (*state->progress)(state->partStart, state->total);
            break;
        case WIMLIB_PROGRESS_MSG_WRITE_STREAMS:
            cancellation::throwIfCancelled();
            // The total is still 0 before the first part begins. The sum is capped so that done
            // never passes total: a part starting at 3000 with 1200 bytes written, of 4000 in all,
            // reports 4000.
            if (*state->progress && state->total)
                (*state->progress)(std::min(state->total, state->partStart + info->write_streams.completed_compressed_bytes),
                                   state->total);
            break;
        case WIMLIB_PROGRESS_MSG_SPLIT_END_PART: {
            cancellation::throwIfCancelled();
            struct stat st {};
            // The size is taken from the finished file because the part limit given to wimlib is
            // no hard bound: a single large resource can push a part over it.
            if (stat(state->tempPath.c_str(), &st) != 0)
                fail("cannot find the split part " + state->partName + " at " + state->tempPath + ": " +
                     std::strerror(errno));
            if (std::uint64_t(st.st_size) > state->maxPartBytes)
                fail("cannot split " + state->wimPath + ": its part " + state->partName + " would be " +
                     std::to_string(st.st_size) + " bytes, more than the " + std::to_string(state->maxPartBytes) +
                     " bytes a part may take on FAT32 (one file in the image is too large to split)");
            // If this throws, the unlink below is skipped and split() removes the file instead.
            if (*state->onPart)
                (*state->onPart)(state->partName, state->tempPath);
            unlink(state->tempPath.c_str());
            if (*state->progress)
                (*state->progress)(info->split.completed_bytes, info->split.total_bytes);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        // An exception must not pass through wimlib's C frames. It is kept here, ABORT makes
        // wimlib_split return, and split() throws it again from C++ code.
        state->error = std::current_exception();
        return WIMLIB_PROGRESS_STATUS_ABORT;
    }
    return WIMLIB_PROGRESS_STATUS_CONTINUE;
}

int summarize(const struct wimlib_resource_entry* resource, void* context)
{
    auto* summary = static_cast<LookupSummary*>(context);
    // A packed entry shares a solid resource with others, so the size of that whole resource is
    // taken for it. Returning 0 at the end keeps the iteration going.
    std::uint64_t size = resource->packed ? resource->raw_resource_compressed_size : resource->compressed_size;
    summary->largestResource = std::max(summary->largestResource, size);
    summary->resources += 1;
    summary->solid = summary->solid || resource->packed;
    return 0;
}

} // namespace

struct WimSplitter::Impl {
    std::string path;
    std::string name; ///< what messages call it
    WIMStruct* wim = nullptr;
    std::uint64_t maxPartBytes = WimSplitter::fat32MaxFileBytes;

    ~Impl()
    {
        // The handle is still null when opening the WIM failed.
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

WimSplitter::WimSplitter(const std::string& wimPath, const std::string& name) : impl(new Impl)
{
    // A constructor that throws gets no destructor call, so until the end the guard is what frees
    // impl if wimlib does not start or the WIM does not open.
    std::unique_ptr<Impl> guard(impl);
    impl->path = wimPath;
    impl->name = name.empty() ? wimPath : name;
    wimLibrary::start();
    int err = wimlib_open_wim(wimPath.c_str(), 0, &impl->wim);
    if (err != 0)
        fail("cannot open the WIM " + impl->name + ": " + wimLibrary::errorText(err));
    static_cast<void>(guard.release()); // built: the destructor owns impl now
}

WimSplitter::~WimSplitter() { delete impl; }

void WimSplitter::setMaxPartBytes(std::uint64_t bytes) { impl->maxPartBytes = bytes; }

void WimSplitter::checkSplittable() const
{
    LookupSummary summary = impl->summary();
    // Solid is tested first: its resource is counted with its whole size, and the test below could
    // otherwise blame one large file.
    if (summary.solid)
        fail("cannot split " + impl->name +
             ": it is a solid (ESD) archive, which wimlib cannot split; it is too large for FAT32");
    if (summary.largestResource > impl->maxPartBytes)
        fail("cannot split " + impl->name + ": one file in it takes " + std::to_string(summary.largestResource) +
             " bytes, more than the " + std::to_string(impl->maxPartBytes) + " bytes a part may take on FAT32");
}

std::uint64_t WimSplitter::largestPartBytes(std::uint64_t partLimit) const
{
    struct wimlib_wim_info info {};
    wimlib_get_wim_info(impl->wim, &info);
    LookupSummary summary = impl->summary();
    // A resource larger than the limit makes its part larger; each part also
    // carries a header, its lookup table (50 bytes an entry) and the XML data.
    std::uint64_t data = std::max(std::min(partLimit, info.total_bytes), summary.largestResource);
    // All entries are counted as if they stood in one part, and 1 MiB is added on top. With a
    // limit of 3,984,588,800 bytes, a WIM larger than that, no resource above it and 100,000
    // entries, the result is 3,984,588,800 + 5,000,000 + 1,048,576 = 3,990,637,376 bytes.
    return data + summary.resources * 50 + (1u << 20);
}

// Returns once wimlib has written the last part. Either function may be empty; without onPart each
// part is still written, measured and deleted.
void WimSplitter::split(const std::string& tempDir, const std::string& baseName, std::uint64_t partLimit,
                        const std::function<void(std::uint64_t done, std::uint64_t total)>& progress,
                        const std::function<void(const std::string& partName, const std::string& tempPath)>& onPart)
{
    cancellation::throwIfCancelled();
    checkSplittable();

    std::string pattern = tempDir + "/.quillon-part-XXXXXX.swm";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The 4 is the length of ".swm", which mkstemps keeps behind the six characters it fills in.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        throw InstallerError(ExitCode::Internal, "cannot make a temporary file in " + tempDir + ": " +
                                                     std::strerror(errno));
    // Only the name is needed, since wimlib opens the path itself; the empty file stays behind to
    // hold the name.
    close(fd);

    SplitState state;
    state.tempPath = name.data();
    state.wimPath = impl->name;
    state.maxPartBytes = impl->maxPartBytes;
    state.progress = &progress;
    state.onPart = &onPart;
    // A copy including the closing NUL: part_name is a writable C string that wimlib goes on using
    // after the callback returns, so the buffer has to outlive the wimlib_split call.
    state.redirected = name;

    wimlib_register_progress_function(impl->wim, onSplitProgress, &state);
    // wimlib derives the part names (install.swm, install2.swm, ...) from this
    // path; the callback sends every part to the temporary file instead.
    std::string swmName = tempDir + "/" + baseName;
    int err = wimlib_split(impl->wim, swmName.c_str(), partLimit, 0);
    // The state is a local variable. Left registered, the callback would be called with a dangling
    // pointer by a later operation on the same WIM.
    wimlib_register_progress_function(impl->wim, nullptr, nullptr);
    // After a complete run the file is already gone and this fails without effect; after an abort
    // it removes the unfinished or refused part.
    unlink(state.tempPath.c_str());

    // The kept exception comes before wimlib's code, which would only say that the callback
    // aborted. This way a cancelled run keeps its own exit code.
    if (state.error)
        std::rethrow_exception(state.error);
    if (err != 0)
        fail("cannot split " + impl->name + ": " + wimLibrary::errorText(err));
}

void WimSplitter::extractFile(int imageIndex, const std::string& pathInImage, const std::string& outPath)
{
    // wimlib extracts into a folder; use a private one beside the output and
    // rename, so a failure leaves no half-written file at outPath.
    std::string pattern = dirNameOf(outPath) + "/.quillon-extract-XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data()))
        throw InstallerError(ExitCode::Internal, "cannot make a temporary folder for " + outPath + ": " +
                                                     std::strerror(errno));
    std::string tempDir = dir.data();
    std::string extracted;
    auto cleanUp = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(tempDir, ignored);
    };

    const char* paths[] = {pathInImage.c_str()};
    // Without the directory structure the file lands directly in tempDir, where the scan below
    // looks, and not under its folders from the image.
    int err = wimlib_extract_paths(impl->wim, imageIndex, tempDir.c_str(), paths, 1,
                                   WIMLIB_EXTRACT_FLAG_NO_PRESERVE_DIR_STRUCTURE | WIMLIB_EXTRACT_FLAG_NO_ACLS |
                                       WIMLIB_EXTRACT_FLAG_NO_ATTRIBUTES);
    if (err != 0) {
        cleanUp();
        fail("cannot extract " + pathInImage + " from image " + std::to_string(imageIndex) + " of " + impl->name +
             ": " + wimLibrary::errorText(err));
    }
    // The lookup ignores case, so the name on disk is the image's own.
    if (DIR* d = opendir(tempDir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                extracted = tempDir + "/" + e->d_name;
        closedir(d);
    }
    // lstat does not follow links, so a symbolic link from the image is refused, as a folder is.
    struct stat st {};
    if (extracted.empty() || lstat(extracted.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        cleanUp();
        fail("cannot extract " + pathInImage + " from image " + std::to_string(imageIndex) + " of " + impl->name +
             ": it is not a file");
    }
    // The temporary folder lies beside outPath, so the rename normally stays within one file
    // system and replaces an existing file in one step.
    if (rename(extracted.c_str(), outPath.c_str()) != 0) {
        // cleanUp() makes system calls that may change errno before the message is built.
        int saved = errno;
        cleanUp();
        throw InstallerError(ExitCode::WriteError, "cannot write " + outPath + ": " + std::strerror(saved));
    }
    cleanUp();
}
