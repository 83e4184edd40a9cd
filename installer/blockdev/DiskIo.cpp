/*
 * Moves whole byte ranges at given offsets, turns write errors into exceptions with a readable
 * reason, and prepares what direct I/O and the worker threads need. Reads and writes share one
 * loop that continues short transfers; failures to write or sync all end in writeFailed().
 * writeFully() may return with the data only in the page cache, so a device error can stay hidden
 * until syncRange() or syncOrFail() is called. The functions keep no state between calls.
 */
#include "installer/blockdev/DiskIo.h"

#include "installer/base/Cancellation.h"
#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskio {

namespace {

/// Repeats `transfer` (a pread or a pwrite of the rest) until `length` bytes
/// have moved. Returns 0 then; else -1 with errno set, 0 when the file ended.
template <class Transfer> int whole(Transfer transfer, std::size_t length, std::uint64_t position)
{
    std::size_t done = 0;
    while (done < length) {
        // If the first call moves 4096 of 10000 bytes, the next asks for 5904 at `position` +
        // 4096.
        const ssize_t n = transfer(done, length - done, off_t(position + done));
        if (n < 0 && errno == EINTR) {
            cancellation::throwIfCancelled();
            continue;
        }
        if (n <= 0) {
            // A return of 0 does not set errno, so an old value could pass for an error; clearing
            // it marks the end of the file.
            if (n == 0)
                errno = 0;
            return -1;
        }
        done += std::size_t(n);
    }
    return 0;
}

} // namespace

bool readFully(int fd, void* data, std::size_t length, std::uint64_t position)
{
    auto* bytes = static_cast<unsigned char*>(data);
    return whole([&](std::size_t at, std::size_t n, off_t where) { return ::pread(fd, bytes + at, n, where); }, length,
                 position) == 0;
}

void writeFully(int fd, const void* data, std::size_t length, std::uint64_t position, const std::string& what)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // errno is 0 here when pwrite took nothing, which selects the first case of writeFailed().
    if (whole([&](std::size_t at, std::size_t n, off_t where) { return ::pwrite(fd, bytes + at, n, where); }, length,
              position) != 0)
        writeFailed(what, errno);
}

void syncRange(int fd, std::uint64_t position, std::uint64_t length, const std::string& what)
{
    // Waiting before covers pages already on their way out with older contents; waiting after is
    // what lets this call report the device's error. File metadata and the drive's own cache are
    // not flushed, so this does not replace fsync.
    const unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    // A `length` of 0 would mean up to the end of the file, not nothing.
    while (sync_file_range(fd, off_t(position), off_t(length), flags) != 0) {
        if (errno != EINTR)
            writeFailed(what, errno);
    }
}

void writeFailed(const std::string& what, int error)
{
    switch (error) {
    case 0:
        // TRANSLATORS: {what} is a file of the stick ("sources/install.wim"), a
        // disk ("/dev/sdb") or a phrase such as "the target" or "the FAT".
        fail(ExitCode::WriteError, fill(tr("Writing {what} failed: the target took no more data."), {{"what", what}}));
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ESHUTDOWN:
        fail(ExitCode::WriteError,
             // TRANSLATORS: {reason} is the system's word for the error, such as "No such device".
             fill(tr("Writing {what} failed: the stick was removed or stopped answering ({reason}). Nothing on it can "
                     "be used; plug it in again and start a new run."),
                  {{"what", what}, {"reason", errnoText(error)}}));
    default:
        fail(ExitCode::WriteError,
             fill(tr("Writing {what} failed: {reason}."), {{"what", what}, {"reason", errnoText(error)}}));
    }
}

void syncOrFail(int fd)
{
    while (fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        // TRANSLATORS: the disk being written, as {what} in "Writing {what} failed: ...".
        writeFailed(tr("the target"), errno);
    }
}

OwnedFd reopenDirect(int fd)
{
    struct stat held {};
    // Pipes, character devices and the like are turned away before anything is opened.
    if (fstat(fd, &held) != 0 || !(S_ISREG(held.st_mode) || S_ISBLK(held.st_mode)))
        return OwnedFd();
    int logical = 512;
    // Blocks are aligned to directAlignment, so a device with 512 or 4096 byte sectors passes and
    // one with larger sectors is left to the page cache. Regular files keep the 512 set above.
    if (S_ISBLK(held.st_mode) && (ioctl(fd, BLKSSZGET, &logical) != 0 || logical <= 0 ||
                                  std::size_t(logical) > directAlignment))
        return OwnedFd();
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return OwnedFd();
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // Opening the link makes a new open file description, so O_DIRECT does not spread to `fd` as
    // it would through dup() and fcntl(). The access mode is copied from `fd`.
    OwnedFd direct(::open(link.c_str(), (flags & O_ACCMODE) | O_DIRECT | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    // The tests run left to right: `opened` is compared only after the open and the fstat
    // succeeded.
    if (!direct.valid() || fstat(direct.get(), &opened) != 0 || opened.st_dev != held.st_dev ||
        opened.st_ino != held.st_ino || opened.st_rdev != held.st_rdev ||
        (opened.st_mode & S_IFMT) != (held.st_mode & S_IFMT))
        return OwnedFd();
    return direct;
}

// Memory from posix_memalign() must go back through free(), not delete.
void FreeAligned::operator()(unsigned char* p) const { std::free(p); }

AlignedBuffer alignedBuffer(std::size_t bytes)
{
    void* p = nullptr;
    // The error comes as the return value; errno is not set.
    if (posix_memalign(&p, directAlignment, bytes) != 0)
        throw std::bad_alloc();
    return AlignedBuffer(static_cast<unsigned char*>(p));
}

std::vector<std::thread> startWorkers(std::size_t count, const std::function<void()>& work)
{
    sigset_t all, previous;
    sigfillset(&all);
    // New threads inherit the mask of the thread that creates them, so signals are blocked before
    // the first starts. Blocking them inside `work` would leave a gap in which a signal could land
    // there.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i)
        threads.emplace_back(work);
    // Restores the caller's own mask, which may already have had signals blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return threads;
}

} // namespace diskio
