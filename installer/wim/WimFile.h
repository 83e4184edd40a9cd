#ifndef QUILLON_INSTALLER_WIM_WIMFILE_H
#define QUILLON_INSTALLER_WIM_WIMFILE_H

#include "installer/base/Progress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A WIM file opened with wimlib. Splits an install.wim too large for FAT32 into install.swm,
/// install2.swm, ... (each at most about `partLimit` bytes) with no temporary
/// file: each part is laid out in advance, so its size is known, and streamed
/// straight to where it goes, its resources read unchanged from the WIM.
/// The parts as written can then be checked with wimlib. Also extracts single
/// files from a WIM (boot.wim's EFI loader). Errors throw InstallerError.
class WimFile {
public:
    static constexpr std::uint64_t defaultPartLimit = 3800ull * 1024 * 1024;

    /// `wimPath` is a seekable path to the WIM (a file, or a read-only loop
    /// device over its extent in the medium); messages call it `name`
    /// ("sources/install.wim"), or `wimPath` when that is empty.
    explicit WimFile(const std::string& wimPath, const std::string& name = "");
    ~WimFile();
    WimFile(const WimFile&) = delete;
    WimFile& operator=(const WimFile&) = delete;

    /// Parts larger than this are refused (by default none: the caller says
    /// what the target's file system holds); a single resource that wimlib
    /// cannot split makes its part that large.
    void setMaxPartBytes(std::uint64_t bytes);

    /// Refuses, before anything is split, a WIM that cannot be: a solid
    /// (ESD) one, or one holding a resource larger than the largest part.
    void checkSplittable() const;

    using Sink = std::function<void(const void* data, std::size_t length)>;
    /// Gets each part in turn: its name, its exact size, and `fill`, which
    /// streams the part's bytes into a sink (once).
    using PartWriter =
        std::function<void(const std::string& partName, std::uint64_t size, const std::function<void(const Sink&)>& fill)>;

    /// Splits the WIM, whose bytes are read from `dataFd` at `dataOffset`
    /// (the WIM itself, or the medium it lies on in one piece), into parts
    /// named after `baseName` ("install.swm"). Returns the part names.
    std::vector<std::string> split(int dataFd, std::uint64_t dataOffset, const std::string& baseName,
                                   std::uint64_t partLimit, const PartWriter& onPart,
                                   Progress& progress = Progress::quiet());

    /// Opens `partPaths` (in part order, paths wimlib can read) with wimlib
    /// and checks that they are one split WIM of as many parts, that each
    /// holds the resources its table names, and that together they hold
    /// exactly the resources of this WIM. Throws VerifyFailed naming `names`'s part.
    void checkParts(const std::vector<std::string>& partPaths, const std::vector<std::string>& names) const;

    /// Extracts `pathInImage` of image `imageIndex` into the file `outPath`.
    void extractFile(int imageIndex, const std::string& pathInImage, const std::string& outPath);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

#endif
