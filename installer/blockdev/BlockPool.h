#ifndef QUILLON_INSTALLER_BLOCKDEV_BLOCKPOOL_H
#define QUILLON_INSTALLER_BLOCKDEV_BLOCKPOOL_H

#include "installer/base/OwnedFd.h"
#include "installer/blockdev/DiskIo.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

/// Bytes of a block that another pool owns, lent read-only: the block goes
/// back to its owner when the last holder lets go (the source's block handed
/// to every target's writer, so it is read once and copied to none).
using LentBytes = std::shared_ptr<const unsigned char>;

/// What the direct reader and writer share: a second descriptor of the
/// target opened with O_DIRECT (when the target allows it), large aligned
/// blocks, and worker threads that keep several of them in flight so the
/// device always has the next request. The owner's state lives under
/// `mutex`; `changed` wakes whoever waits on it.
class BlockPool {
public:
    static constexpr std::size_t blockBytes = 2 << 20;
    /// Blocks in flight at the same time.
    static constexpr std::size_t threadCount = 4;
    static constexpr std::size_t blockCount = threadCount + 2;

    /// Over `fd` (held by the caller), with `blocks` blocks; `direct` says
    /// never to keep to it.
    BlockPool(int fd, DirectIo direct, std::size_t blocks = blockCount);
    /// Stops the workers (their `work` sees `stopping`) and joins them.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    /// Starts the workers, each running `work` until it returns.
    void start(const std::function<void()>& work);

    unsigned char* block(std::size_t index) const { return blocks[index].get(); }
    int fd() const { return plainFd; }
    /// True while blocks go past the page cache; call with `mutex` held.
    bool direct() const { return useDirect; }

    /// Moves `length` bytes at `position` with direct I/O while the pool is
    /// direct and the range is aligned; `done` says how many went (the rest
    /// is for the page cache). Returns 0, an errno, or -1 when the device
    /// took or gave no more. Call without `mutex` held.
    int readDirect(unsigned char* data, std::size_t length, std::uint64_t position, std::size_t& done);
    int writeDirect(const unsigned char* data, std::size_t length, std::uint64_t position, std::size_t& done);

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> freeBlocks; ///< indexes of blocks no one uses
    bool stopping = false;

private:
    /// `move(offset)` is one pread or pwrite of the rest from `offset` on.
    int transferDirect(std::size_t length, std::uint64_t position, std::size_t& done,
                       const std::function<ssize_t(std::size_t offset)>& move);

    int plainFd;
    OwnedFd directFd;
    bool useDirect = false;
    std::vector<diskio::AlignedBuffer> blocks;
    std::vector<std::thread> threads;
};

#endif
