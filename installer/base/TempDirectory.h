#ifndef QUILLON_INSTALLER_BASE_TEMPDIRECTORY_H
#define QUILLON_INSTALLER_BASE_TEMPDIRECTORY_H

#include "installer/base/OwnedFd.h"

#include <cstdint>
#include <string>

/// A private folder for split parts and extracted files, removed with its
/// contents on every way out. It is made in $TMPDIR only when that folder
/// belongs to root and no one else may write it, else in /tmp, and is held
/// by descriptor: `path()` names it through /proc/self/fd, so nothing done
/// to the names above it can redirect what is written there or removed.
/// It stays locked (flock) while the run lives; folders of runs that were
/// killed, which nothing holds locked any more, are removed when the next
/// one starts.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    /// "/proc/self/fd/N", our folder.
    const std::string& path() const { return dir; }
    int fd() const { return dirFd.get(); }
    /// Bytes free in the folder's file system (leaving the part kept for root).
    std::uint64_t freeBytes() const;
    /// The folder it is made in: $TMPDIR when set and safe, else /tmp.
    static std::string base();

private:
    std::string dir;
    std::string name;  ///< our folder's name in the base folder
    std::string where; ///< the base folder's name, for messages
    OwnedFd baseFd;
    OwnedFd dirFd;
};

#endif
