#ifndef QUILLON_INSTALLER_STAGES_COPIER_H
#define QUILLON_INSTALLER_STAGES_COPIER_H

#include "installer/base/Hash.h"
#include "installer/fat/Fat32Writer.h"
#include "installer/medium/UdfSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Progress;

/// What went onto the stick, for verification.
struct CopiedEntry {
    std::string path; ///< as stored on the stick, "/"-separated, no leading "/"
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::vector<std::uint64_t> blockHashes; ///< of the bytes written, BlockHashes' blocks
};

/// Streams files into the FAT32 writer, hashing them on the way (so the
/// source is read once). The target is synced about every 64 MiB, so the
/// progress shown is what sits on the stick.
class Copier {
public:
    static constexpr std::uint64_t syncInterval = 64ull << 20;

    Copier(Fat32Writer& writer, int fd, Progress& progress);

    /// The folder `path` ("" is the root), made with its parents as needed;
    /// an existing one is matched without regard to case.
    Fat32Writer::Dir directory(const std::string& path);
    /// Copies one file of the medium to the same path.
    void copy(const UdfSource& source, const UdfSource::Entry& file);
    /// Copies a local file (a changed boot.wim, an extracted loader, a syslinux module).
    void copyFile(const std::string& localPath, const std::string& targetPath);
    using Sink = std::function<void(const void* data, std::size_t length)>;
    /// Stores the file `targetPath` of exactly `size` bytes, which `fill`
    /// streams into the sink it gets.
    void writeFile(const std::string& targetPath, std::uint64_t size, const std::function<void(const Sink&)>& fill);
    /// Stores `content` as the file `targetPath`.
    void addFile(const std::string& targetPath, const std::string& content);

    /// Who hashes a streamed file's bytes: this copier, or its caller (who
    /// hashes once for several copiers).
    enum class Hashing { Own, Given };
    /// A file streamed in: begun, its bytes written in order, ended (what
    /// the others are made of, for data that comes from elsewhere). With
    /// Hashing::Given, endFile() gets the file's block hashes.
    void beginFile(const std::string& targetPath, std::uint64_t size, Hashing hashing = Hashing::Own);
    void write(const void* data, std::size_t length);
    /// Writes bytes lent by another pool, from their own block (Fat32Writer::lend).
    void lend(const LentBytes& bytes, std::size_t length);
    void endFile(std::vector<std::uint64_t> given = {});

    /// Syncs what was written since the last interval.
    void sync();

    /// Files whose path `holdBack` accepts are stored under a placeholder
    /// until the writer's reveal() (see Fat32Writer::Naming).
    void holdBackNames(std::function<bool(const std::string& path)> holdBack);
    /// After the writer's reveal(): the copied entries under their own names.
    void revealed();
    const std::vector<CopiedEntry>& copied() const { return entries; }
    /// The stored path of `path` (its folders in their stored case).
    std::string storedPath(const std::string& path);

private:
    /// Hashes (when its own), counts and syncs what was just written.
    void wrote(const void* data, std::size_t length);

    Fat32Writer& writer;
    int fd;
    Progress& progress;
    struct Folder {
        Fat32Writer::Dir handle;
        std::string stored;
    };
    std::map<std::string, Folder> folders; ///< by lower-cased path
    std::vector<CopiedEntry> entries;
    BlockHashes hashes;
    Hashing hashing = Hashing::Own;
    std::uint64_t sinceSync = 0;
    std::function<bool(const std::string&)> heldBack;
};

#endif
