/*
 * Opens the source with the user's rights, accepts only a regular file or block device, then
 * returns the descriptor to blocking mode for the reads that follow.
 */
#include "installer/medium/SourceFile.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <cerrno>
#include <fcntl.h>

namespace {

constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Takes the error as a value, since building the message could change `errno`.
[[noreturn]] void cannotRead(const std::string& path, int error)
{
    fail(ExitCode::BadSource,
         fill(tr("Cannot read {source}: {reason}."), {{"source", path}, {"reason", errnoText(error)}}));
}

} // namespace

SourceFile::SourceFile(const std::string& path, const InvokingUser& user) : name(path)
{
    int error = 0;
    // The reason for a failure arrives in `error`, because the open is run through `user` and
    // `errno` here need not reflect it.
    descriptor.reset(user.open([&] { return ::open(path.c_str(), openFlags); }, error));
    if (!descriptor.valid())
        fail(ExitCode::BadSource,
             fill(tr("Cannot open {source}: {reason}."), {{"source", path}, {"reason", errnoText(error)}}));
    if (fstat(descriptor.get(), &status) != 0)
        cannotRead(path, errno);
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))
        fail(ExitCode::BadSource, fill(tr("{source} is neither an image file nor a disc drive."), {{"source", path}}));
    // Non-blocking only for the open, so a FIFO or a drive without a disc cannot hang it.
    int flags = fcntl(descriptor.get(), F_GETFL);
    // Clears one flag and keeps the others as they were read.
    if (flags < 0 || fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        cannotRead(path, errno);
}
