#ifndef QUILLON_INSTALLER_BLOCKDEV_DIRECTREADER_H
#define QUILLON_INSTALLER_BLOCKDEV_DIRECTREADER_H

#include "installer/base/InstallerError.h"
#include "installer/blockdev/BlockPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// Reads planned ranges of the target in their order from threads of its
/// own, several large blocks ahead of the caller and at once, so reading and
/// checking overlap. With direct I/O (a second descriptor of the same file) where the
/// target and the range allow it, so the bytes come from the device and not
/// from what the page cache kept of writing them; else through `fd`.
/// Read errors throw InstallerError(VerifyFailed).
class DirectReader {
public:
    static constexpr std::size_t blockBytes = BlockPool::blockBytes;

    struct Range {
        std::uint64_t position;
        std::uint64_t length;
    };
    using Sink = std::function<void(const void*, std::size_t)>;
    /// Gets the bytes in the reader's own block, which stays read-only and
    /// out of the reader's use while a copy of `bytes` is held.
    using LentSink = std::function<void(const LentBytes& bytes, std::size_t length)>;

    /// Starts reading `ranges`, in this order; ranges that follow each other
    /// on the disk are read as one. A failed read throws InstallerError(`failure`):
    /// VerifyFailed for what is read back, BadSource for the medium.
    /// `blocks` bounds what is read ahead and lent out at a time.
    DirectReader(int fd, const std::vector<Range>& ranges, DirectIo direct = DirectIo::Try,
                 ExitCode failure = ExitCode::VerifyFailed, std::size_t blocks = BlockPool::blockCount);
    /// Waits until every lent block is back.
    ~DirectReader();
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    /// True while blocks come from the device with direct I/O.
    bool direct() const;

    /// Hands the `length` bytes at `position` to `sink`. Calls go forward
    /// through the ranges (bytes in between are skipped); `what` names the
    /// bytes in errors.
    void read(std::uint64_t position, std::uint64_t length, const std::string& what, const Sink& sink);
    /// The same, lending the blocks themselves: the reader goes on reading
    /// ahead into the blocks no one holds, so holders that keep them slow it down.
    void readLent(std::uint64_t position, std::uint64_t length, const std::string& what, const LentSink& sink);

private:
    struct Block {
        std::size_t buffer;
        std::uint64_t position;
        std::size_t length;
        int error; ///< errno of a failed read, -1 for a short one, 0 when read
    };

    /// Calls `piece(offset in the held block, length)` for each block's share.
    void forEachPiece(std::uint64_t position, std::uint64_t length, const std::string& what,
                      const std::function<void(std::size_t, std::size_t)>& piece);
    void nextBlock(const std::string& what);
    void giveBack(std::size_t buffer);
    bool claim(Block& block, std::uint64_t& sequence);
    void work();
    int fill(const Block& block);

    std::vector<Range> plan; ///< merged, split into blocks by the threads

    // On the caller's thread: the block being handed out.
    LentBytes held; ///< its bytes while the caller has it; null before the first
    Block block{};
    std::uint64_t handedOut = 0; ///< blocks given to the caller so far
    std::uint64_t readStart = 0; ///< where the caller's current read() began, for messages

    // Shared with the reading threads, under pool.mutex.
    std::map<std::uint64_t, Block> ready; ///< by sequence number
    std::size_t nextRange = 0;   ///< where the next block to read lies
    std::uint64_t nextAt = 0;    ///< its offset in that range
    std::uint64_t claimed = 0;   ///< blocks the threads have taken on
    std::size_t lent = 0;        ///< blocks handed out and not yet back
    bool failed = false;         ///< a read failed: nothing after it is read
    ExitCode failure;
    BlockPool pool; ///< last: its threads stop before the rest goes
};

#endif
