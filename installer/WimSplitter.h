#ifndef QUILLON_INSTALLER_WIMSPLITTER_H
#define QUILLON_INSTALLER_WIMSPLITTER_H

#include <cstdint>
#include <functional>
#include <string>

class UdfSource;

/// Splits an install.wim/esd too large for FAT32 into install.swm,
/// install2.swm, ... (each at most `partLimit` bytes), one part at a time in
/// `tempDir`: `onPart(partName, tempPath)` gets each finished part, copies it
/// and returns; the part is removed right after. Also extracts single files
/// from a WIM (boot.wim's EFI loader). Errors throw InstallerError.
class WimSplitter {
public:
    static constexpr std::uint64_t defaultPartLimit = 3800ull * 1024 * 1024;
    /// The largest file FAT32 holds: 4 GiB - 1.
    static constexpr std::uint64_t fat32MaxFileBytes = 4294967295ull;

    /// `wimPath` is a seekable path to the WIM (a file, or a read-only loop
    /// device over its extent in the medium); messages call it `name`
    /// ("sources/install.wim"), or `wimPath` when that is empty.
    explicit WimSplitter(const std::string& wimPath, const std::string& name = "");
    ~WimSplitter();
    WimSplitter(const WimSplitter&) = delete;
    WimSplitter& operator=(const WimSplitter&) = delete;

    /// Parts larger than this are refused (default fat32MaxFileBytes); a
    /// single resource that wimlib cannot split makes its part that large.
    void setMaxPartBytes(std::uint64_t bytes);

    /// Refuses, before anything is split, a WIM that cannot be: a solid
    /// (ESD) one, or one holding a resource larger than the largest part.
    void checkSplittable() const;

    /// Temporary space one part needs at most.
    std::uint64_t largestPartBytes(std::uint64_t partLimit = defaultPartLimit) const;

    void split(const std::string& tempDir, const std::string& baseName, std::uint64_t partLimit,
               const std::function<void(std::uint64_t done, std::uint64_t total)>& progress,
               const std::function<void(const std::string& partName, const std::string& tempPath)>& onPart);

    /// Extracts `pathInImage` of image `imageIndex` into the file `outPath`.
    void extractFile(int imageIndex, const std::string& pathInImage, const std::string& outPath);

private:
    struct Impl;
    Impl* impl;
};

#endif
