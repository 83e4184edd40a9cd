#ifndef QUILLON_INSTALLER_BLOCKDEV_BLOCKLENDER_H
#define QUILLON_INSTALLER_BLOCKDEV_BLOCKLENDER_H

#include "installer/blockdev/DiskIo.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

/// A few aligned blocks to fill and then lend read-only (LentBytes) to
/// several writers at once: one copy for all of them. take() waits while
/// every block is still held, so slow holders slow the filler down.
class BlockLender {
public:
    BlockLender(std::size_t count, std::size_t bytes);
    /// Waits until every block is back.
    ~BlockLender();
    BlockLender(const BlockLender&) = delete;
    BlockLender& operator=(const BlockLender&) = delete;

    /// A free block, writable by its taker until it lends it on; back here
    /// once the last copy of it (or of a LentBytes made from it) is gone.
    std::shared_ptr<unsigned char> take();

private:
    void giveBack(std::size_t index);

    std::mutex mutex;
    std::condition_variable returned;
    std::vector<diskio::AlignedBuffer> blocks;
    std::vector<std::size_t> freeBlocks;
};

#endif
