#include "installer/setup/PasswordFile.h"

#include "installer/base/InstallerError.h"
#include "installer/base/InvokingUser.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/setup/SetupOptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Far more than any password: a file this long is not a password file.
constexpr std::size_t largestFile = 4096;

[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    fail(ExitCode::Usage, fill(tr("--password-file {file}: {reason}"), {{"file", text::printable(path)}, {"reason", why}}));
}

OwnedFd openAsUser(const std::string& path, const InvokingUser& user)
{
    int error = 0;
    // Non-blocking only for the open, so a FIFO without a writer cannot hang it.
    OwnedFd fd(user.open([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }, error));
    if (!fd.valid())
        refuse(path, fill(tr("cannot open it: {error}."), {{"error", errnoText(error)}}));
    struct stat status {};
    if (fstat(fd.get(), &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)))
        refuse(path, tr("it is neither a file nor a pipe."));
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        refuse(path, fill(tr("cannot read it: {error}."), {{"error", errnoText(errno)}}));
    return fd;
}

std::string readAll(int fd, const std::string& path)
{
    std::string content;
    char buffer[512];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            refuse(path, fill(tr("cannot read it: {error}."), {{"error", errnoText(errno)}}));
        if (got == 0)
            return content;
        content.append(buffer, std::size_t(got));
        if (content.size() > largestFile)
            refuse(path, tr("it is far too long for a password."));
    }
}

} // namespace

namespace passwordfile {

std::string read(const std::string& path, const InvokingUser& user)
{
    OwnedFd opened;
    int fd = 0; // standard input for "-"
    if (path != "-") {
        opened = openAsUser(path, user);
        fd = opened.get();
    }
    std::string password = readAll(fd, path);
    if (!password.empty() && password.back() == '\n')
        password.pop_back();
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    std::string problem = SetupOptions::passwordProblem(password);
    if (!problem.empty())
        refuse(path, problem);
    return password;
}

} // namespace passwordfile
