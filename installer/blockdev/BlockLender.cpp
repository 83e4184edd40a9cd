#include "installer/blockdev/BlockLender.h"

BlockLender::BlockLender(std::size_t count, std::size_t bytes)
{
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(diskio::alignedBuffer(bytes));
        freeBlocks.push_back(i);
    }
}

BlockLender::~BlockLender()
{
    std::unique_lock<std::mutex> lock(mutex);
    returned.wait(lock, [this] { return freeBlocks.size() == blocks.size(); });
}

std::shared_ptr<unsigned char> BlockLender::take()
{
    std::size_t index = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        returned.wait(lock, [this] { return !freeBlocks.empty(); });
        index = freeBlocks.back();
        freeBlocks.pop_back();
    }
    // Made outside the lock: a failed allocation gives the block back at once.
    return std::shared_ptr<unsigned char>(blocks[index].get(), [this, index](unsigned char*) { giveBack(index); });
}

void BlockLender::giveBack(std::size_t index)
{
    // Told under the lock: once it is let go, the destructor may be gone with `returned`.
    std::lock_guard<std::mutex> lock(mutex);
    freeBlocks.push_back(index);
    returned.notify_all();
}
