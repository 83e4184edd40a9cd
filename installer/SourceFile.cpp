/*
 * Opens the source in the constructor, checks that it is a regular file or a block device, and
 * closes it in the destructor; `status` keeps the fstat() result that info() hands out.
 */
#include "installer/SourceFile.h"

#include "installer/InstallerError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

[[noreturn]] void fail(const std::string& message) { throw InstallerError(ExitCode::BadSource, message); }

} // namespace

SourceFile::SourceFile(const std::string& path, const InvokingUser& user) : name(path)
{
    int error = 0;
    int fd = user.open([&] { return ::open(path.c_str(), openFlags); }, error);
    if (fd < 0)
        fail("Cannot open " + path + ": " + std::strerror(error) + ".");
    descriptor = fd;
    // The destructor does not run when a constructor throws, so the descriptor is closed here
    // before the refusal passes on.
    try {
        if (fstat(descriptor, &status) != 0)
            fail("Cannot read " + path + ": " + std::strerror(errno) + ".");
        if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))
            fail(path + " is neither an image file nor a disc drive.");
        // Non-blocking only for the open, so a FIFO or a drive without a disc cannot hang it.
        int flags = fcntl(descriptor, F_GETFL);
        // Takes out O_NONBLOCK alone; the other status flags stay as F_GETFL gave them.
        if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
            fail("Cannot read " + path + ": " + std::strerror(errno) + ".");
    } catch (...) {
        close(descriptor);
        throw;
    }
}

SourceFile::~SourceFile()
{
    if (descriptor >= 0)
        close(descriptor);
}
