#include "installer/base/TempDirectory.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void cannotMake(const std::string& where, int error)
{
    fail(ExitCode::Internal, fill(tr("Cannot make a temporary folder in {folder}: {reason}."),
                                  {{"folder", where}, {"reason", errnoText(error)}}));
}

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

const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const std::string prefix = "quillon.";
constexpr std::size_t tailLength = 10;

/// "quillon." and ten letters or digits: a run's folder.
bool isRunFolderName(const std::string& name)
{
    if (name.size() != prefix.size() + tailLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of(letters, prefix.size()) == std::string::npos;
}

/// A folder of a run is root's own, not a link, and private; it is free to
/// remove once no live run holds its lock (the kernel lets go of a dead
/// one's). Anything else of that name is left alone.
void removeIfAbandoned(int base, const std::string& name)
{
    struct stat info {};
    if (fstatat(base, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
        (info.st_mode & 07777) != 0700)
        return;
    OwnedFd folder(openat(base, name.c_str(), folderFlags));
    if (!folder.valid() || flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    emptyFolder(std::move(folder));
    unlinkat(base, name.c_str(), AT_REMOVEDIR);
}

/// Removes the folders runs that were killed (kill -9, a power cut) left.
void removeAbandoned(int base)
{
    OwnedFd listing(openat(base, ".", folderFlags));
    DIR* dir = listing.valid() ? fdopendir(listing.get()) : nullptr;
    if (!dir)
        return;
    listing.release(); // the stream owns it now
    std::vector<std::string> candidates;
    while (dirent* entry = readdir(dir))
        if (isRunFolderName(entry->d_name))
            candidates.emplace_back(entry->d_name);
    closedir(dir);
    for (const auto& name : candidates)
        removeIfAbandoned(base, name);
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
        fail(ExitCode::Internal, fill(tr("Cannot open the temporary folder {folder}: {reason}."),
                                      {{"folder", where}, {"reason", errnoText(errno)}}));
    removeAbandoned(baseFd.get());
    // Made under another name and locked before it is given a run folder's
    // name, so another run's clean-up never takes it for abandoned.
    std::random_device random;
    auto randomTail = [&] {
        std::string tail;
        for (std::size_t i = 0; i < tailLength; ++i)
            tail += letters[random() % (sizeof letters - 1)];
        return tail;
    };
    std::string making;
    for (int attempt = 0; attempt < 100 && !dirFd.valid(); ++attempt) {
        making = "quillon-new." + randomTail();
        if (mkdirat(baseFd.get(), making.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        dirFd.reset(openat(baseFd.get(), making.c_str(), folderFlags));
    }
    if (!dirFd.valid() || flock(dirFd.get(), LOCK_EX) != 0)
        cannotMake(where, errno);
    for (int attempt = 0; attempt < 100 && name.empty(); ++attempt) {
        std::string candidate = prefix + randomTail();
        if (renameat2(baseFd.get(), making.c_str(), baseFd.get(), candidate.c_str(), RENAME_NOREPLACE) == 0)
            name = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (name.empty()) {
        int error = errno;
        unlinkat(baseFd.get(), making.c_str(), AT_REMOVEDIR);
        cannotMake(where, error);
    }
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
