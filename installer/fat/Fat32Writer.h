#ifndef QUILLON_INSTALLER_FAT_FAT32WRITER_H
#define QUILLON_INSTALLER_FAT_FAT32WRITER_H

#include "installer/blockdev/BlockPool.h"
#include "installer/blockdev/DiskIo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Fills a freshly made FAT32 file system (mkfs.fat) in one pass: file data
/// goes to the disk as it arrives (a few blocks queued), in clusters allocated in order; the
/// directories, both FATs and FSInfo are written by `finish()`. Until then the
/// file system looks empty, so an interrupted run never leaves a medium that
/// looks complete. Names are UTF-8 and keep their case (long-name entries).
/// Errors throw InstallerError (WriteError, TargetTooSmall, BadSource for a
/// name FAT cannot hold).
class Fat32Writer {
public:
    using Dir = std::uint32_t; ///< a directory handle (its first cluster)

    /// Opens the file system that starts at byte `offset` of `fd` (read-write).
    /// It must be as mkfs.fat left it (an empty root, no cluster in use),
    /// else WriteError. File data is written from a thread of its own, with
    /// direct I/O where the target allows it unless `direct` says never.
    Fat32Writer(int fd, std::uint64_t offset, DirectIo direct = DirectIo::Try);
    ~Fat32Writer();
    Fat32Writer(const Fat32Writer&) = delete;
    Fat32Writer& operator=(const Fat32Writer&) = delete;

    Dir root() const;
    /// Creates `name` in `parent`; returns the existing one if it is already there.
    Dir makeDirectory(Dir parent, const std::string& name);

    /// How a file is named until the end of the run.
    enum class Naming {
        Final,    ///< under its own name
        HeldBack, ///< under a placeholder ("UNFINI~1.QLN") until reveal()
    };

    /// Starts a file of exactly `size` bytes (at most 4 GiB - 1) in `parent`;
    /// its clusters are reserved now, contiguously. Returns the name it is
    /// stored under until reveal() (its own, or the placeholder).
    std::string beginFile(Dir parent, const std::string& name, std::uint64_t size, Naming naming = Naming::Final);
    /// Appends data to the file begun last; the total must reach its size.
    void write(const void* data, std::size_t length);
    /// The same for bytes lent by another pool (DirectWriter::lend): written
    /// from their own block where they are aligned, not copied.
    void lend(const LentBytes& bytes, std::size_t length);
    void endFile();

    /// Writes the directories, both FATs and FSInfo. Nothing is durable
    /// before this; the caller syncs the descriptor afterwards.
    void finish();
    /// Waits until the file data given so far is written.
    void flush();

    /// A held-back file: where it is now, and where reveal() puts it.
    struct HeldName {
        std::string placeholderPath; ///< "efi/boot/UNFINI~1.QLN"
        std::string finalPath;       ///< "efi/boot/bootx64.efi"
    };
    const std::vector<HeldName>& heldNames() const;
    /// After finish(): gives the held-back files their own names (their
    /// directory entries written in place of the placeholders'), syncs and
    /// reads them back. The caller decides when; until then they cannot be
    /// found by their names.
    void reveal();

    std::uint64_t bytesPerCluster() const;
    /// Free bytes left, in whole clusters.
    std::uint64_t freeBytes() const;
    /// Bytes that `size` occupies on this file system (rounded to clusters).
    std::uint64_t clusterBytes(std::uint64_t size) const;

private:
    /// Fails unless a file is open with room for `length` more bytes.
    void checkRoom(std::size_t length) const;

    struct Impl;
    std::unique_ptr<Impl> impl;
};

#endif
