/*
 * Reads a written FAT32 target back and throws at the first thing that is not as expected. compare
 * matches the directory tree from Fat32Reader against the list of copied entries, and only then
 * reads the contents through DirectReader, checking them block by block against the hashes in that
 * list. checkFileSystem does not depend on it and lets fsck.fat judge the same file system through
 * a loop device. Both work on the caller's descriptor, which is not closed here.
 */
#include "installer/stages/Verifier.h"

#include "installer/base/Command.h"
#include "installer/base/Hash.h"
#include "installer/base/InstallerError.h"
#include "installer/base/Progress.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DirectReader.h"
#include "installer/blockdev/LoopDevice.h"
#include "installer/fat/Fat32Reader.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

[[noreturn]] void verifyFailed(const std::string& message) { fail(ExitCode::VerifyFailed, message); }

// The whole path is compared, so only files in the root folder pass: "LDLINUX.SYS" does,
// "boot/ldlinux.sys" does not.
bool addedByBootLoader(const std::string& path)
{
    std::string name = text::lower(path);
    return name == "ldlinux.sys" || name == "ldlinux.c32";
}

/// Where byte `offset` of a file stored in `extents` lies on the disk.
std::uint64_t diskPosition(const std::vector<Fat32Reader::Extent>& extents, std::uint64_t offset)
{
    // Takes each extent's length off the offset until the offset falls inside one. With extents of
    // 65536 bytes at 5000000 and at 9000000, offset 65536 is not below the first length, becomes 0
    // and gives 9000000.
    for (const auto& extent : extents) {
        if (offset < extent.length)
            return extent.position + offset;
        offset -= extent.length;
    }
    // An offset past all extents gives the byte after the last one; a file without extents gives
    // 0.
    return extents.empty() ? 0 : extents.back().position + extents.back().length;
}

/// A file read back other than it was written, from byte `from` of it on.
[[noreturn]] void reportDifference(const CopiedEntry& file, const std::vector<Fat32Reader::Extent>& extents,
                                   std::uint64_t from)
{
    std::uint64_t position = diskPosition(extents, from);
    // TRANSLATORS: {position} is a byte offset, {size} like "4.1 GiB".
    verifyFailed(fill(tr("{file} differs on the target from what was written: the first difference lies in the 64 KiB "
                         "at byte {position} of the stick ({size} in). The stick did not keep what was written to it; "
                         "it may be failing or counterfeit."),
                      {{"file", file.path},
                       {"position", std::to_string(position)},
                       {"size", text::formatSize(double(position))}}));
}

} // namespace

Verifier::Verifier(int targetFd, std::uint64_t fsOffset, Progress& reporter)
    : fd(targetFd), offset(fsOffset), progress(reporter)
{
}

// Folder sizes are added too, while compare advances the progress by file contents alone, so the
// two agree only when folders carry size 0.
std::uint64_t Verifier::bytesToRead(const std::vector<CopiedEntry>& expected)
{
    std::uint64_t total = 0;
    for (const auto& entry : expected)
        total += entry.size;
    return total;
}

void Verifier::compare(const std::vector<CopiedEntry>& expected)
{
    // The folders and FATs are read through the page cache: drop what
    // writing left there, and the random-access hint of the signature probe,
    // which turns readahead off.
    fdatasync(fd);
    // Only pages already written out can be dropped, so the sync has to come first.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(fd, 0, 0, POSIX_FADV_NORMAL);

    Fat32Reader reader(fd, offset);
    // Keyed by the exact path. Entries are erased as they are matched, so what remains after the
    // loop is what the list does not name.
    std::map<std::string, Fat32Reader::Entry> found;
    for (auto& entry : reader.entries())
        found.emplace(entry.path, entry);

    // Names, kinds and sizes first; the files' clusters make the reading plan.
    struct Planned {
        const CopiedEntry* want;
        std::vector<Fat32Reader::Extent> extents;
    };
    std::vector<Planned> files;
    std::vector<DirectReader::Range> ranges;
    for (const auto& want : expected) {
        progress.stopIfAsked();
        auto it = found.find(want.path);
        if (it == found.end())
            verifyFailed(fill(tr("{file} is missing on the target."), {{"file", want.path}}));
        const Fat32Reader::Entry& have = it->second;
        if (have.isDirectory != want.isDirectory)
            verifyFailed(fill(want.isDirectory ? tr("{file} is a file on the target, not a folder.")
                                          : tr("{file} is a folder on the target, not a file."),
                      {{"file", want.path}}));
        if (!want.isDirectory) {
            if (have.size != want.size)
                verifyFailed(fill(tr("{file} has {found} bytes on the target instead of {expected}."),
                          {{"file", want.path},
                           {"found", std::to_string(have.size)},
                           {"expected", std::to_string(want.size)}}));
            files.push_back({&want, reader.extents(have)});
            for (const auto& extent : files.back().extents)
                ranges.push_back({extent.position, extent.length});
        }
        // `have` refers into this map node, so the extents must be taken before the erase. A path
        // listed twice in `expected` would be reported missing the second time.
        found.erase(it);
    }
    for (const auto& extra : found)
        if (!addedByBootLoader(extra.first))
            verifyFailed(fill(tr("{file} is on the target but was never written there."), {{"file", extra.first}}));

    // The contents, in the order they lie on the disk (the order of copying).
    DirectReader disk(fd, ranges);
    BlockHashes hashes;
    for (const Planned& file : files) {
        std::uint64_t left = file.want->size;
        for (const auto& extent : file.extents) {
            // Should an extent be longer than what is left of the file, the surplus must stay out
            // of the hash: with 100000 bytes left and an extent of 131072, 100000 are read.
            std::uint64_t length = std::min(left, extent.length);
            disk.read(extent.position, length, file.want->path, [&](const void* data, std::size_t n) {
                progress.stopIfAsked();
                hashes.update(data, n);
                progress.advance(n);
            });
            left -= length;
        }
        std::vector<std::uint64_t> found = hashes.finish();
        const std::vector<std::uint64_t>& want = file.want->blockHashes;
        // Both ends are passed, so lists of different length also count as different. If the first
        // two blocks match and the third does not, the index is 2 and the reported difference
        // starts 2 * blockBytes into the file.
        auto differs = std::mismatch(found.begin(), found.end(), want.begin(), want.end());
        if (differs.first != found.end() || differs.second != want.end())
            reportDifference(*file.want, file.extents,
                             std::uint64_t(differs.first - found.begin()) * BlockHashes::blockBytes);
    }
}

void Verifier::checkFileSystem(std::uint64_t length)
{
    LoopDevice loop(fd, offset, length, LoopDevice::Access::ReadOnly, ExitCode::VerifyFailed);
    loop.checkUnchanged();
    command::Result result = command::run({"fsck.fat", "-n", "--", loop.path()}, progress);
    loop.detach();
    if (result.status != 0)
        verifyFailed(fill(tr("fsck.fat found errors on the target: {output}."),
                          {{"output", command::oneLine(result.output)}}));
}
