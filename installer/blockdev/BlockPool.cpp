/*
 * Moves aligned ranges through a second, direct descriptor and owns the blocks and worker threads
 * its users share. Both directions run through transferDirect(), which may stop early without an
 * error, so callers must check `done` and move the rest through the page cache. Once direct I/O is
 * refused for its alignment, the whole pool stops trying it.
 */
#include "installer/blockdev/BlockPool.h"

#include <cerrno>
#include <unistd.h>

BlockPool::BlockPool(int fd, DirectIo direct, std::size_t blocks) : plainFd(fd)
{
    if (direct == DirectIo::Try)
        directFd = diskio::reopenDirect(fd);
    // Stays false when direct I/O was not asked for or the reopening failed; transfers then return
    // at once with nothing done.
    useDirect = directFd.valid();
    for (std::size_t i = 0; i < blocks; ++i) {
        this->blocks.push_back(diskio::alignedBuffer(blockBytes));
        freeBlocks.push_back(i);
    }
}

BlockPool::~BlockPool()
{
    {
        // Set under the mutex, so a worker that has just tested `stopping` and is about to wait
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

void BlockPool::start(const std::function<void()>& work) { threads = diskio::startWorkers(threadCount, work); }

int BlockPool::readDirect(unsigned char* data, std::size_t length, std::uint64_t position, std::size_t& done)
{
    return transferDirect(length, position, done, [&](std::size_t offset) {
        return ::pread(directFd.get(), data + offset, length - offset, off_t(position + offset));
    });
}

int BlockPool::writeDirect(const unsigned char* data, std::size_t length, std::uint64_t position, std::size_t& done)
{
    return transferDirect(length, position, done, [&](std::size_t offset) {
        return ::pwrite(directFd.get(), data + offset, length - offset, off_t(position + offset));
    });
}

int BlockPool::transferDirect(std::size_t length, std::uint64_t position, std::size_t& done,
                              const std::function<ssize_t(std::size_t offset)>& move)
{
    constexpr std::size_t alignment = diskio::directAlignment;
    done = 0;
    {
        // Held for the check only, so workers can transfer at the same time.
        std::lock_guard<std::mutex> lock(mutex);
        if (!useDirect || position % alignment != 0 || length % alignment != 0)
            return 0;
    }
    while (done < length) {
        const ssize_t n = move(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && done == 0) {
            // The file system wants another alignment: keep to the page cache.
            std::lock_guard<std::mutex> lock(mutex);
            useDirect = false;
            return 0;
        }
        if (n < 0)
            return errno;
        // No errno is negative, so -1 stays distinct from a failed call.
        if (n == 0)
            return -1;
        done += std::size_t(n);
        // A short transfer leaves an unaligned rest, which the page cache takes.
        if (done % alignment != 0)
            return 0;
    }
    return 0;
}
