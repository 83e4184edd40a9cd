#ifndef QUILLON_INSTALLER_TEMPDIRECTORY_H
#define QUILLON_INSTALLER_TEMPDIRECTORY_H

#include <cstdint>
#include <string>

/// A private folder under $TMPDIR (or /tmp) for split parts and extracted
/// files, removed with its contents on every way out.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return dir; }
    /// Bytes free in the folder's file system (leaving the part kept for root).
    std::uint64_t freeBytes() const;
    /// $TMPDIR when set and not empty, else /tmp.
    static std::string base();

private:
    std::string dir;
};

#endif
