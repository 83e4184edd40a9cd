/*
 * Loops over pread and pwrite until a range is complete, and supplies what threads doing direct
 * I/O need: a second descriptor, aligned memory and a start with signals blocked. Positions travel
 * with each call, so the descriptor's own file offset is neither used nor moved. The two loops
 * report failure differently: the read returns false and leaves the reason in errno, the write
 * throws.
 */
#include "installer/DiskIo.h"

#include "installer/Cancellation.h"
#include "installer/InstallerError.h"
#include "installer/Translation.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskio {

bool readFully(int fd, void* data, std::size_t length, std::uint64_t position)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (length > 0) {
        const ssize_t n = ::pread(fd, bytes, length, off_t(position));
        if (n < 0) {
            if (errno == EINTR) {
                cancellation::throwIfCancelled();
                continue;
            }
            return false;
        }
        // End of file sets no errno, so a stale value could pass for an I/O error; clearing it
        // lets the caller tell a short file from a failed read.
        if (n == 0) {
            errno = 0;
            return false;
        }
        // If 3000 of 8192 bytes arrived, the next pread asks for 5192 bytes at position + 3000.
        bytes += n;
        length -= std::size_t(n);
        position += std::uint64_t(n);
    }
    return true;
}

void writeFully(int fd, const void* data, std::size_t length, std::uint64_t position, const std::string& what)
{
    auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, bytes, length, off_t(position));
        if (n < 0) {
            if (errno == EINTR) {
                cancellation::throwIfCancelled();
                continue;
            }
            throw InstallerError(ExitCode::WriteError,
                                 fill(tr("Writing {what} failed: {reason}"),
                                      {{"what", what}, {"reason", std::strerror(errno)}}));
        }
        // Without this test a pwrite that takes nothing would be repeated forever. errno says
        // nothing here, so the message has its own text.
        if (n == 0)
            throw InstallerError(ExitCode::WriteError,
                                 fill(tr("Writing {what} failed: the target took no more data"), {{"what", what}}));
        bytes += n;
        length -= std::size_t(n);
        position += std::uint64_t(n);
    }
}

int reopenDirect(int fd)
{
    struct stat held {};
    if (fstat(fd, &held) != 0 || !(S_ISREG(held.st_mode) || S_ISBLK(held.st_mode)))
        return -1;
    // Multiples of directAlignment suit a device only if its logical sector is no larger. A
    // regular file skips this query.
    int logical = 512;
    if (S_ISBLK(held.st_mode) && (ioctl(fd, BLKSSZGET, &logical) != 0 || logical <= 0 ||
                                  std::size_t(logical) > directAlignment))
        return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    // Opening the link makes a new open file description, so O_DIRECT applies to it alone; dup
    // would share its flags with `fd`.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const int direct = ::open(link.c_str(), (flags & O_ACCMODE) | O_DIRECT | O_CLOEXEC | O_NOCTTY);
    if (direct < 0)
        return -1;
    struct stat opened {};
    if (fstat(direct, &opened) != 0 || opened.st_dev != held.st_dev || opened.st_ino != held.st_ino ||
        opened.st_rdev != held.st_rdev || (opened.st_mode & S_IFMT) != (held.st_mode & S_IFMT)) {
        ::close(direct);
        return -1;
    }
    return direct;
}

void* alignedBuffer(std::size_t bytes)
{
    void* p = nullptr;
    if (posix_memalign(&p, directAlignment, bytes) != 0)
        throw std::bad_alloc();
    return p;
}

OwnedFd::~OwnedFd()
{
    if (fd >= 0)
        ::close(fd);
}

std::vector<std::thread> startWorkers(std::size_t count, const std::function<void()>& work)
{
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's mask. Blocking before the loop therefore leaves no
    // moment in which a worker could take a signal, and the caller's own mask returns afterwards.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i)
        threads.emplace_back(work);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return threads;
}

} // namespace diskio
