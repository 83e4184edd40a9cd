#ifndef QUILLON_INSTALLER_MEDIUM_UDFSOURCE_H
#define QUILLON_INSTALLER_MEDIUM_UDFSOURCE_H

#include "installer/base/InstallerError.h"
#include "installer/base/TreeEntry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A medium that can be read but is no Windows installation medium (no UDF,
/// or without its files): InstallerError(BadSource) of its own kind, so the
/// window can say so rather than that it cannot be read.
class NotWindowsMedium : public InstallerError {
public:
    explicit NotWindowsMedium(const std::string& message) : InstallerError(ExitCode::BadSource, message) {}
};

/// A Windows installation medium read as UDF (libudfread) from an ISO image
/// file or an optical drive. Errors throw InstallerError(BadSource), and
/// NotWindowsMedium for a medium that is readable but not Windows'.
class UdfSource {
public:
    using Entry = TreeEntry;

    /// Opens the medium and reads its whole tree; refuses media without UDF
    /// (pre-Vista) and media that do not look like Windows installation media.
    explicit UdfSource(const std::string& path);
    /// The same, reading through its own duplicate of `fd`; `name` is for messages.
    UdfSource(int fd, const std::string& name);
    ~UdfSource();
    UdfSource(const UdfSource&) = delete;
    UdfSource& operator=(const UdfSource&) = delete;

    const std::string& path() const;
    /// The descriptor it reads; loop devices over the medium are made from it.
    int fd() const;
    /// The volume identifier, as recorded.
    std::string volumeId() const;
    /// Every file and directory, parents before children, in medium order.
    const std::vector<Entry>& entries() const;
    /// Case-insensitive path lookup; nullptr when absent.
    const Entry* find(const std::string& path) const;
    /// Streams the file through `sink` in large 4 KiB-aligned blocks; checks
    /// cancellation between blocks.
    void read(const Entry& file, const std::function<void(const void*, std::size_t)>& sink) const;
    /// Up to `length` bytes of the file from byte `offset` (fewer at its end).
    std::string readRange(const Entry& file, std::uint64_t offset, std::size_t length) const;
    /// Byte offset of the file's data in the image when it is one contiguous
    /// extent, or -1.
    std::int64_t contiguousOffset(const Entry& file) const;

private:
    void readTree();

    struct Impl;
    std::unique_ptr<Impl> impl;
};

#endif
