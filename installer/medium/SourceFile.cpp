#include "installer/medium/SourceFile.h"

#include "installer/base/InstallerError.h"

#include <cerrno>
#include <fcntl.h>

namespace {

constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

SourceFile::SourceFile(const std::string& path, const InvokingUser& user) : name(path)
{
    int error = 0;
    descriptor.reset(user.open([&] { return ::open(path.c_str(), openFlags); }, error));
    if (!descriptor.valid())
        failWithErrno(ExitCode::BadSource, "Cannot open " + path, error);
    if (fstat(descriptor.get(), &status) != 0)
        failWithErrno(ExitCode::BadSource, "Cannot read " + path);
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))
        fail(ExitCode::BadSource, path + " is neither an image file nor a disc drive.");
    // Non-blocking only for the open, so a FIFO or a drive without a disc cannot hang it.
    int flags = fcntl(descriptor.get(), F_GETFL);
    if (flags < 0 || fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        failWithErrno(ExitCode::BadSource, "Cannot read " + path);
}
