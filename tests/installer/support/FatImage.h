#ifndef QUILLON_TESTS_FATIMAGE_H
#define QUILLON_TESTS_FATIMAGE_H

#include "TestCommands.h"

#include <cstdint>
#include <string>
#include <vector>

/// An image file holding a FAT32 file system made by mkfs.fat at a byte
/// offset, with the outside tools that check it.
class FatImage {
public:
    /// A sparse file of `offsetSectors` * 512 bytes plus a volume of
    /// `megabytes` MiB; `mkfsOptions` are added to `mkfs.fat -F 32 --offset N -h N`.
    FatImage(const std::string& path, std::uint64_t megabytes, std::uint64_t offsetSectors,
             const std::string& mkfsOptions = "-s 1");
    ~FatImage();
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    int fd() const { return descriptor; }
    std::uint64_t offset() const { return byteOffset; }
    const std::string& path() const { return file; }

    /// `fsck.fat -n` on the volume (through a read-only loop device when it
    /// sits at an offset); returns its exit status, its output in `output`.
    int fsck(std::string& output) const;
    /// Every path mtools lists below the root ("dir/", "dir/file"), sorted.
    std::vector<std::string> mtoolsPaths() const;
    /// The bytes mtools reads from `path` ("dir/file").
    std::string mtoolsRead(const std::string& path) const;
    /// `mdir` output for a folder ("" for the root).
    std::string mdir(const std::string& folder) const;

    void pokeBytes(std::uint64_t position, const void* data, std::size_t length) const;
    void peekBytes(std::uint64_t position, void* data, std::size_t length) const;

private:
    std::string file;
    std::uint64_t byteOffset;
    int descriptor = -1;
    std::string mtoolsImage() const;
};

#endif
