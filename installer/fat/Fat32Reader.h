#ifndef QUILLON_INSTALLER_FAT_FAT32READER_H
#define QUILLON_INSTALLER_FAT_FAT32READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Reads a FAT32 file system back from the disk (for verification and tests):
/// walks the directories through their long names and streams file data.
/// Errors throw InstallerError(VerifyFailed).
class Fat32Reader {
public:
    struct Entry {
        std::string path; ///< "/"-separated below the root without a leading "/", UTF-8, as stored (long name)
        bool isDirectory;
        std::uint64_t size;
        std::uint32_t firstCluster;
    };

    Fat32Reader(int fd, std::uint64_t offset);
    ~Fat32Reader();
    Fat32Reader(const Fat32Reader&) = delete;
    Fat32Reader& operator=(const Fat32Reader&) = delete;

    /// Every file and directory below the root, parents before children.
    std::vector<Entry> entries();
    /// A run of whole clusters that follow each other on the disk.
    struct Extent {
        std::uint64_t position; ///< byte offset in the target
        std::uint64_t length;   ///< whole clusters, so it may pass the file's end
    };

    /// The runs that hold the file, in file order, its chain checked
    /// against its size (empty for an empty file).
    std::vector<Extent> extents(const Entry& file);
    /// Streams the file's bytes in order through `sink`.
    void read(const Entry& file, const std::function<void(const void*, std::size_t)>& sink);
    std::string volumeLabel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

#endif
