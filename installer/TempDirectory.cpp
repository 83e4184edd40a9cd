/*
 * Makes a randomly named folder, hands out its path and empties and removes it in the destructor.
 * openBase() picks the folder it goes in, and the constructor then works relative to `baseFd` and
 * `dirFd`, as the removal does, so renaming a folder above does not lead either astray.
 */
#include "installer/TempDirectory.h"

#include "installer/InstallerError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
int openBase(std::string& chosen)
{
    const char* env = std::getenv("TMPDIR");
    if (env && env[0] == '/') {
        // With O_NOFOLLOW in the flags, a $TMPDIR that is itself a link fails to open and /tmp is
        // used.
        int fd = open(env, folderFlags);
        if (fd >= 0 && rootsOwn(fd)) {
            chosen = env;
            return fd;
        }
        if (fd >= 0)
            close(fd);
    }
    chosen = "/tmp";
    return open("/tmp", folderFlags);
}

/// Removes everything inside the folder `fd` (which it closes), never following a link.
void emptyFolder(int fd)
{
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Linux answers EISDIR for a folder, which is then emptied and removed below. A link is
        // unlinked itself, and an entry that fails otherwise is left.
        if (unlinkat(dirfd(dir), name.c_str(), 0) == 0 || errno != EISDIR)
            continue;
        int sub = openat(dirfd(dir), name.c_str(), folderFlags);
        if (sub >= 0)
            emptyFolder(sub);
        unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
    }
    closedir(dir);
}

} // namespace

std::string TempDirectory::base()
{
    std::string chosen;
    int fd = openBase(chosen);
    if (fd >= 0)
        close(fd);
    return chosen;
}

TempDirectory::TempDirectory()
{
    std::string where;
    baseFd = openBase(where);
    if (baseFd < 0)
        throw InstallerError(ExitCode::Internal, "Cannot open the temporary folder " + where + ": " + std::strerror(errno) + ".");
    std::random_device random;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && dirFd < 0; ++attempt) {
        std::string candidate = "quillon.";
        // `sizeof letters` counts the closing NUL, so 63 - 1 leaves 62 characters to choose from.
        for (int i = 0; i < 10; ++i)
            candidate += letters[random() % (sizeof letters - 1)];
        // mkdirat() fails on an existing name, even a link, so a folder made by someone else is
        // not taken over; EEXIST draws a new name.
        if (mkdirat(baseFd, candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        dirFd = openat(baseFd, candidate.c_str(), folderFlags);
        name = candidate;
    }
    if (dirFd < 0) {
        int error = errno;
        close(baseFd);
        throw InstallerError(ExitCode::Internal, "Cannot make a temporary folder in " + where + ": " + std::strerror(error) + ".");
    }
    dir = "/proc/self/fd/" + std::to_string(dirFd);
}

TempDirectory::~TempDirectory()
{
    // Emptying comes first, as AT_REMOVEDIR needs an empty folder. It also closes `dirFd`, while
    // `baseFd` must stay open for the removal.
    emptyFolder(dirFd);
    unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
    close(baseFd);
}

std::uint64_t TempDirectory::freeBytes() const
{
    struct statvfs info {};
    if (fstatvfs(dirFd, &info) != 0)
        return 0;
    // Blocks times block size: 1000 blocks of 4096 bytes give 4096000.
    return std::uint64_t(info.f_bavail) * info.f_frsize;
}
