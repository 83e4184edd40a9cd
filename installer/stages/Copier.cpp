/*
 * Feeds folders and files to the FAT32 writer one at a time and keeps a record of each for
 * verification. Every file goes through beginFile(), then write() or lend(), then endFile();
 * copy(), copyFile(), writeFile() and addFile() differ just in where the bytes come from.
 * beginFile() appends the entry that endFile() completes with hashes, so files must not overlap.
 * The count of unsynced bytes runs on across files, and sync() flushes the writer before the
 * descriptor.
 */
#include "installer/stages/Copier.h"

#include "installer/base/InstallerError.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/Progress.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using text::lower;

namespace {

/// For a file of this machine's own (a boot loader module, the EFI loader taken out).
[[noreturn]] void cannotRead(const std::string& path, const std::string& reason)
{
    fail(ExitCode::Internal, fill(tr("Cannot read {file}: {reason}."), {{"file", path}, {"reason", reason}}));
}

} // namespace

Copier::Copier(Fat32Writer& fatWriter, int targetFd, Progress& reporter)
    : writer(fatWriter), fd(targetFd), progress(reporter)
{
    // The root is entered under the empty path, which is where the recursion in directory() ends.
    folders[""] = {writer.root(), ""};
}

Fat32Writer::Dir Copier::directory(const std::string& path)
{
    // The lowered path is just the key; the spelling used first is what stays. Once "Sources"
    // exists, "sources/Boot" is recorded as "Sources/Boot".
    std::string key = lower(path);
    auto found = folders.find(key);
    if (found != folders.end())
        return found->second.handle;
    const std::string parentPath = text::parentOf(path), name = text::nameOf(path);
    // Makes the parents first, so their entries come before this one and the lookup on the next
    // line finds a folder.
    Fat32Writer::Dir parent = directory(parentPath);
    std::string stored = text::joinPath(folders[lower(parentPath)].stored, name);
    Fat32Writer::Dir handle = writer.makeDirectory(parent, name);
    folders[key] = {handle, stored};
    CopiedEntry entry;
    entry.path = stored;
    entry.isDirectory = true;
    entries.push_back(entry);
    return handle;
}

std::string Copier::storedPath(const std::string& path)
{
    const std::string parentPath = text::parentOf(path);
    // Called for its effect: missing folders are really created. Without it, the lookup below
    // would insert an empty record.
    directory(parentPath);
    return text::joinPath(folders[lower(parentPath)].stored, text::nameOf(path));
}

void Copier::beginFile(const std::string& targetPath, std::uint64_t size, Hashing who)
{
    hashing = who;
    const std::string folder = text::parentOf(targetPath);
    Fat32Writer::Dir parent = directory(folder);
    // The predicate sees the path as the caller gave it, not in its stored case. With no predicate
    // set, names are final at once.
    auto naming = heldBack && heldBack(targetPath) ? Fat32Writer::Naming::HeldBack : Fat32Writer::Naming::Final;
    std::string stored = writer.beginFile(parent, text::nameOf(targetPath), size, naming);
    CopiedEntry entry;
    // Uses the name the writer returned, which may be a placeholder; revealed() later finds the
    // entry by it.
    entry.path = text::joinPath(folders[lower(folder)].stored, stored);
    entry.size = size;
    entries.push_back(entry);
    // Drops what a file that did not reach endFile() may have left in the hasher.
    hashes.finish(); // a new stream
}

void Copier::write(const void* data, std::size_t length)
{
    progress.stopIfAsked();
    writer.write(data, length);
    wrote(data, length);
}

void Copier::lend(const LentBytes& bytes, std::size_t length)
{
    // Stops between blocks, before the writer takes the next one.
    progress.stopIfAsked();
    writer.lend(bytes, length);
    wrote(bytes.get(), length);
}

void Copier::wrote(const void* data, std::size_t length)
{
    if (hashing == Hashing::Own)
        hashes.update(data, length);
    sinceSync += length;
    // Small files add up: sixty-four of 1 MiB cause one sync. Progress advances after it, so a
    // failed sync is not counted as done.
    if (sinceSync >= syncInterval)
        sync();
    progress.advance(length);
}

void Copier::endFile(std::vector<std::uint64_t> given)
{
    writer.endFile();
    // The last entry is this file's, as long as no folder or other file was begun since
    // beginFile(). With Hashing::Own the given hashes are ignored.
    entries.back().blockHashes = hashing == Hashing::Own ? hashes.finish() : std::move(given);
    // Asked last, so a stop leaves the file ended and its hashes recorded.
    progress.stopIfAsked();
}

void Copier::sync()
{
    if (sinceSync == 0)
        return;
    // Every path, direct writes too: the stick's own cache is flushed, so
    // what the progress counts sits on it, and its errors name this file.
    writer.flush();
    while (fdatasync(fd) != 0) {
        if (errno == EINTR)
            continue;
        // TRANSLATORS: the disk being written, as {what} in "Writing {what} failed: ...".
        diskio::writeFailed(fd, entries.empty() ? std::string(tr("the target")) : entries.back().path, errno);
    }
    // Reached after a successful fdatasync(), so a failure leaves the bytes counted as unsynced.
    sinceSync = 0;
}

void Copier::holdBackNames(std::function<bool(const std::string& path)> holdBack) { heldBack = std::move(holdBack); }

void Copier::revealed()
{
    // Matches on the full placeholder path; entries that were not held back keep theirs.
    for (const auto& held : writer.heldNames())
        for (auto& entry : entries)
            if (entry.path == held.placeholderPath)
                entry.path = held.finalPath;
}

void Copier::copy(const UdfSource& source, const UdfSource::Entry& file)
{
    beginFile(file.path, file.size);
    source.read(file, [this](const void* data, std::size_t length) { write(data, length); });
    endFile();
}

void Copier::copyFile(const std::string& localPath, const std::string& targetPath)
{
    OwnedFd in(open(localPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        fail(ExitCode::Internal,
             fill(tr("Cannot open {file}: {reason}."), {{"file", localPath}, {"reason", errnoText(errno)}}));
    // The size is needed up front because beginFile() takes it before any data. Seeking back to 0
    // makes the reads start at the beginning.
    off_t size = lseek(in.get(), 0, SEEK_END);
    if (size < 0 || lseek(in.get(), 0, SEEK_SET) != 0)
        cannotRead(localPath, errnoText(errno));
    beginFile(targetPath, std::uint64_t(size));
    const std::size_t blockSize = 1 << 20;
    diskio::AlignedBuffer buffer = diskio::alignedBuffer(blockSize);
    std::uint64_t left = std::uint64_t(size);
    while (left) {
        // Asks for no more than is left, so a file that grows meanwhile is cut at the size
        // announced. A file of 2.5 MiB takes 1, 1 and 0.5 MiB if each read is full, and short
        // reads simply add rounds.
        ssize_t n = read(in.get(), buffer.get(), std::size_t(std::min<std::uint64_t>(left, blockSize)));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file with bytes still due means that the file shrank; going on would loop
        // forever.
        if (n == 0)
            cannotRead(localPath, tr("it is shorter than it was"));
        if (n < 0)
            cannotRead(localPath, errnoText(errno));
        write(buffer.get(), std::size_t(n));
        left -= std::uint64_t(n);
    }
    endFile();
}

void Copier::writeFile(const std::string& targetPath, std::uint64_t size, const std::function<void(const Sink&)>& fill)
{
    beginFile(targetPath, size);
    // The callback has to deliver all its bytes before it returns, since the file is ended right
    // after. The parameter hides the fill() that builds messages elsewhere.
    fill([this](const void* data, std::size_t length) { write(data, length); });
    endFile();
}

void Copier::addFile(const std::string& targetPath, const std::string& content)
{
    beginFile(targetPath, content.size());
    // Empty content skips the write but still yields a file and an entry of size 0.
    if (!content.empty())
        write(content.data(), content.size());
    endFile();
}
