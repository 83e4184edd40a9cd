/*
 * The caller's thread gathers bytes into one pool buffer at a time, or passes on aligned memory
 * lent by another pool, and queues blocks that worker threads write at their own positions, in
 * whatever order they finish. A run is begin(), then append() or lend(), then end(). The run's
 * fields belong to the caller's thread; the queue, the busy count and the first failure are shared
 * under pool.mutex. flush() must come last, or an error in the final blocks goes unseen.
 */
#include "installer/blockdev/DirectWriter.h"

#include "installer/base/InstallerError.h"
#include "installer/blockdev/DiskIo.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t alignment = diskio::directAlignment;

// 5000 becomes 8192, while 4096 and 0 stay as they are.
std::uint64_t roundUp(std::uint64_t value) { return (value + alignment - 1) / alignment * alignment; }

} // namespace

DirectWriter::DirectWriter(int fd, DirectIo direct) : pool(fd, direct)
{
    pool.start([this] { work(); });
}

DirectWriter::~DirectWriter() = default;

bool DirectWriter::direct() const
{
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.direct();
}

void DirectWriter::begin(std::uint64_t position, std::uint64_t room, const std::string& what)
{
    throwIfFailed();
    runPosition = position;
    runRoom = room;
    runWhat = what;
    // Bytes of an earlier run that end() did not queue are dropped here. A buffer already taken is
    // kept and filled anew.
    filled = 0;
}

void DirectWriter::append(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // Taken only when there is a byte to store, since this may block until a thread frees one.
        if (!haveBuffer)
            takeBuffer();
        std::size_t n = std::min(length, blockBytes - filled);
        std::memcpy(pool.block(current) + filled, bytes, n);
        filled += n;
        bytes += n;
        length -= n;
        // Submitting as soon as the buffer is full keeps `filled` below blockBytes, so each pass
        // of the loop moves at least one byte.
        if (filled == blockBytes)
            submit(false);
    }
}

void DirectWriter::lend(const LentBytes& bytes, std::size_t length)
{
    std::size_t whole = 0;
    // Bytes still in the buffer come earlier in the run, so nothing may be lent past them. With
    // all three conditions met, 10000 bytes are lent as 8192 and the last 1808 are copied.
    if (filled == 0 && runPosition % alignment == 0 && reinterpret_cast<std::uintptr_t>(bytes.get()) % alignment == 0)
        whole = length / alignment * alignment;
    if (whole > 0) {
        // Lending takes no buffer, so the check in takeBuffer() would not be reached.
        throwIfFailed();
        enqueue({0, runPosition, whole, runWhat, bytes}, whole);
    }
    if (length > whole)
        append(bytes.get() + whole, length - whole);
}

void DirectWriter::end()
{
    if (filled > 0)
        submit(true);
}

void DirectWriter::flush()
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    // An empty queue is not enough: a thread may have taken the last block and still be writing
    // it.
    pool.changed.wait(lock, [this] { return queue.empty() && busy == 0; });
    if (failure)
        std::rethrow_exception(failure);
}

void DirectWriter::submit(bool last)
{
    Block block{current, runPosition, filled, runWhat, nullptr};
    if (last && runPosition % alignment == 0) {
        // Pad the tail with zeros within the run's own clusters, so it goes
        // direct too; without the room, the page cache takes the tail.
        std::uint64_t padded = roundUp(filled);
        // With 5000 bytes filled and room for 8192, 3192 zeros are added. With room for 6000 the
        // block stays at 5000, as padding would overwrite what follows the run.
        if (padded <= runRoom) {
            std::memset(pool.block(current) + filled, 0, std::size_t(padded) - filled);
            block.length = std::size_t(padded);
        }
    }
    const std::size_t bytes = filled; // the run goes on after them, not after the padding
    // From here the buffer belongs to the queued block; the next append() must take another.
    haveBuffer = false;
    filled = 0;
    enqueue(std::move(block), bytes);
}

void DirectWriter::enqueue(Block block, std::size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        queue.push_back(std::move(block));
    }
    pool.changed.notify_all();
    runPosition += bytes;
    // Stops at 0 instead of wrapping when more is written than the run has room for.
    runRoom -= std::min<std::uint64_t>(runRoom, bytes);
}

void DirectWriter::takeBuffer()
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    // A failure ends the wait too, so the caller hears of it without needing a free buffer.
    pool.changed.wait(lock, [this] { return !pool.freeBlocks.empty() || failure; });
    if (failure)
        std::rethrow_exception(failure);
    current = pool.freeBlocks.back();
    pool.freeBlocks.pop_back();
    haveBuffer = true;
}

void DirectWriter::throwIfFailed()
{
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (failure)
        std::rethrow_exception(failure);
}

void DirectWriter::work()
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.changed.wait(lock, [this] { return pool.stopping || !queue.empty(); });
        if (pool.stopping)
            return;
        Block block = std::move(queue.front());
        queue.pop_front();
        // Raised under the same lock as the pop, so flush() can't see an empty queue and no busy
        // thread while a block is in hand.
        ++busy;
        const bool skip = failure != nullptr; // after an error, only hand buffers back
        lock.unlock();
        std::exception_ptr error;
        if (!skip) {
            // An exception leaving a thread's function would end the program, so it is carried to
            // the caller's thread instead.
            try {
                write(block);
            } catch (...) {
                error = std::current_exception();
            }
        }
        // Noted before the reset below, after which a lent block would look like one of this
        // pool's own.
        const bool own = !block.lent;
        block.lent.reset(); // back to its owner, whose lock this takes
        lock.lock();
        --busy;
        // Only the first error is kept; it is the one rethrown from then on.
        if (error && !failure)
            failure = error;
        if (own)
            pool.freeBlocks.push_back(block.buffer);
        pool.changed.notify_all();
    }
}

void DirectWriter::write(const Block& block)
{
    const unsigned char* data = block.lent ? block.lent.get() : pool.block(block.buffer);
    std::size_t done = 0;
    int error = pool.writeDirect(data, block.length, block.position, done);
    // A negative result is no errno value; it is passed on as 0, which words the message as the
    // target taking no more data.
    if (error != 0)
        diskio::writeFailed(pool.fd(), block.what, error < 0 ? 0 : error);
    if (done == block.length)
        return;
    // What the device would not take directly goes through the page cache,
    // and out to the device at once: its error belongs to this file.
    diskio::writeFully(pool.fd(), data + done, block.length - done, block.position + done, block.what);
    diskio::syncRange(pool.fd(), block.position + done, block.length - done, block.what);
}
