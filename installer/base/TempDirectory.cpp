#include "installer/base/TempDirectory.h"

#include "installer/base/InstallerError.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// A folder only root may change: root's, and not writable by group or others.
bool rootsOwn(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Opens $TMPDIR when it is root's own, else /tmp; `chosen` gets its name.
OwnedFd openBase(std::string& chosen)
{
    const char* env = std::getenv("TMPDIR");
    if (env && env[0] == '/') {
        OwnedFd fd(open(env, folderFlags));
        if (fd.valid() && rootsOwn(fd.get())) {
            chosen = env;
            return fd;
        }
    }
    chosen = "/tmp";
    return OwnedFd(open("/tmp", folderFlags));
}

/// Removes everything inside the folder `folder`, never following a link.
void emptyFolder(OwnedFd folder)
{
    DIR* dir = fdopendir(folder.get());
    if (!dir)
        return;
    folder.release(); // the stream owns it now
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (unlinkat(dirfd(dir), name.c_str(), 0) == 0 || errno != EISDIR)
            continue;
        OwnedFd sub(openat(dirfd(dir), name.c_str(), folderFlags));
        if (sub.valid())
            emptyFolder(std::move(sub));
        unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
    }
    closedir(dir);
}

} // namespace

std::string TempDirectory::base()
{
    std::string chosen;
    openBase(chosen);
    return chosen;
}

TempDirectory::TempDirectory() : baseFd(openBase(where))
{
    if (!baseFd.valid())
        failWithErrno(ExitCode::Internal, "Cannot open the temporary folder " + where);
    std::random_device random;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && !dirFd.valid(); ++attempt) {
        std::string candidate = "quillon.";
        for (int i = 0; i < 10; ++i)
            candidate += letters[random() % (sizeof letters - 1)];
        if (mkdirat(baseFd.get(), candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        dirFd.reset(openat(baseFd.get(), candidate.c_str(), folderFlags));
        name = candidate;
    }
    if (!dirFd.valid())
        failWithErrno(ExitCode::Internal, "Cannot make a temporary folder in " + where);
    dir = "/proc/self/fd/" + std::to_string(dirFd.get());
}

TempDirectory::~TempDirectory()
{
    emptyFolder(std::move(dirFd));
    unlinkat(baseFd.get(), name.c_str(), AT_REMOVEDIR);
}

std::uint64_t TempDirectory::freeBytes() const
{
    struct statvfs info {};
    if (fstatvfs(dirFd.get(), &info) != 0)
        return 0;
    return std::uint64_t(info.f_bavail) * info.f_frsize;
}
