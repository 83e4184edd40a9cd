#include "installer/DiskIo.h"

#include "installer/Cancellation.h"
#include "installer/InstallerError.h"

#include <cerrno>
#include <cstring>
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
        if (n == 0) {
            errno = 0;
            return false;
        }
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
            throw InstallerError(ExitCode::WriteError, "Writing " + what + " failed: " + std::strerror(errno));
        }
        if (n == 0)
            throw InstallerError(ExitCode::WriteError, "Writing " + what + " failed: the target took no more data");
        bytes += n;
        length -= std::size_t(n);
        position += std::uint64_t(n);
    }
}

} // namespace diskio
