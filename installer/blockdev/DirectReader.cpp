/*
 * Worker threads claim consecutive blocks of the merged plan, read them with no lock held and park
 * them in `ready` under a sequence number. The caller's thread takes them out strictly by that
 * number, so reads may finish in any order while bytes arrive in plan order. Both sides meet on
 * pool.mutex and pool.changed. Requests must move forward through the plan, and a block's buffer
 * returns to the pool only when its last holder lets go.
 */
#include "installer/blockdev/DirectReader.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"
#include "installer/blockdev/DiskIo.h"

#include <cerrno>

namespace {

// Joins only neighbours in the list: {0, 4096} and {4096, 4096} become {0, 8192}. Empty ranges are
// dropped, as each would cost a buffer and a sequence number for no bytes and keep its neighbours
// apart.
std::vector<DirectReader::Range> merged(const std::vector<DirectReader::Range>& ranges)
{
    std::vector<DirectReader::Range> out;
    for (const auto& range : ranges) {
        if (range.length == 0)
            continue;
        if (!out.empty() && out.back().position + out.back().length == range.position)
            out.back().length += range.length;
        else
            out.push_back(range);
    }
    return out;
}

} // namespace

DirectReader::DirectReader(int fd, const std::vector<Range>& ranges, DirectIo direct, ExitCode failureCode,
                           std::size_t blocks)
    : plan(merged(ranges)), failure(failureCode), pool(fd, direct, blocks)
{
    // Started in the body, once every member is set up, because work() uses them at once.
    pool.start([this] { work(); });
}

DirectReader::~DirectReader()
{
    // The caller's own block counts in `lent` too; kept here, the wait below would never end. It
    // goes before the lock is taken, since giveBack() locks as well.
    held.reset();
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.changed.wait(lock, [this] { return lent == 0; });
}

bool DirectReader::direct() const
{
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.direct();
}

void DirectReader::read(std::uint64_t position, std::uint64_t length, const std::string& what, const Sink& sink)
{
    forEachPiece(position, length, what, [&](std::size_t at, std::size_t n) { sink(held.get() + at, n); });
}

void DirectReader::readLent(std::uint64_t position, std::uint64_t length, const std::string& what,
                            const LentSink& sink)
{
    forEachPiece(position, length, what, [&](std::size_t at, std::size_t n) { sink(LentBytes(held, held.get() + at), n); });
}

void DirectReader::forEachPiece(std::uint64_t position, std::uint64_t length, const std::string& what,
                                const std::function<void(std::size_t, std::size_t)>& piece)
{
    readStart = position;
    while (length > 0) {
        // Passes over blocks that end at or before `position`; this is how skipped bytes are
        // dropped.
        while (!held || position >= block.position + block.length)
            nextBlock(what);
        if (position < block.position)
            fail(ExitCode::Internal, "Reading " + what + " back: its bytes were not planned in order.");
        std::size_t at = std::size_t(position - block.position);
        // With a block at 4096 of 8192 bytes, a read of 10000 bytes at 6144 gets at = 2048 and n =
        // 6144; the other 3856 come from the next block.
        std::size_t n = std::size_t(std::min<std::uint64_t>(length, block.length - at));
        piece(at, n);
        position += n;
        length -= n;
    }
}

void DirectReader::giveBack(std::size_t buffer)
{
    // Told under the lock: once it is let go, the destructor may be gone with `changed`.
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.freeBlocks.push_back(buffer);
    --lent;
    pool.changed.notify_all();
}

void DirectReader::nextBlock(const std::string& what)
{
    held.reset(); // back to the pool once no one else holds it (outside the lock: it takes it)
    std::unique_lock<std::mutex> lock(pool.mutex);
    // The next block in order, or the end: everything claimed was handed out
    // and nothing is left to claim.
    auto finished = [this] { return handedOut == claimed && (failed || nextRange == plan.size()); };
    // A later block may be ready first, so the wait is for this very number. finished() covers the
    // case where that number will never come.
    pool.changed.wait(lock, [&] { return ready.count(handedOut) || finished(); });
    auto found = ready.find(handedOut);
    if (found == ready.end())
        fail(ExitCode::Internal, "Reading " + what + " back: its bytes were not planned.");
    block = found->second;
    ready.erase(found);
    ++handedOut;
    ++lent;
    lock.unlock(); // giveBack() takes it, at once should the allocation below fail
    const std::size_t buffer = block.buffer;
    // The deleter captures the buffer's index by value, because `block` will describe another
    // block by the time a lent copy is dropped.
    held = LentBytes(pool.block(buffer), [this, buffer](const unsigned char*) { giveBack(buffer); });
    // A failed read surfaces only when its turn comes, after the blocks before it were delivered.
    // The block is already held by then, so its buffer goes back in the usual way.
    if (block.error != 0)
        fail(failure, failure == ExitCode::VerifyFailed
                          ? ::fill(tr("Reading {what} back failed: {reason}."),
                                   {{"what", what},
                                    {"reason", block.error > 0 ? errnoText(block.error) : tr("the target is too short")}})
                          : ::fill(tr("Reading {what} failed at byte {offset}: {reason}."),
                                   {{"what", what},
                                    {"offset", std::to_string(block.position - std::min(block.position, readStart))},
                                    {"reason", block.error > 0 ? errnoText(block.error) : tr("the medium is too short")}}));
}

// Takes the next piece of the plan and a free buffer, or returns false when the thread should end.
// The number is given under the same lock as the piece, so numbers follow plan order.
bool DirectReader::claim(Block& next, std::uint64_t& sequence)
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.changed.wait(lock, [this] {
        return pool.stopping || failed || nextRange == plan.size() || !pool.freeBlocks.empty();
    });
    if (pool.stopping || failed || nextRange == plan.size())
        return false;
    const Range& range = plan[nextRange];
    // A range of two and a half blocks is claimed as a full, a full and a half block; a block
    // never spans two ranges.
    next = {pool.freeBlocks.back(), range.position + nextAt,
            std::size_t(std::min<std::uint64_t>(blockBytes, range.length - nextAt)), 0};
    pool.freeBlocks.pop_back();
    nextAt += next.length;
    if (nextAt == range.length) {
        ++nextRange;
        nextAt = 0;
    }
    sequence = claimed++;
    return true;
}

void DirectReader::work()
{
    Block next{};
    std::uint64_t sequence = 0;
    while (claim(next, sequence)) {
        next.error = fill(next);
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (next.error != 0)
                failed = true;
            // Failed blocks are queued as well, since the caller learns of the error from the
            // block itself.
            ready.emplace(sequence, next);
        }
        pool.changed.notify_all();
    }
    // claim() can reach the end of the plan without telling anyone, so threads still waiting for a
    // free buffer are woken here to see it.
    pool.changed.notify_all();
}

int DirectReader::fill(const Block& target)
{
    unsigned char* data = pool.block(target.buffer);
    std::size_t got = 0;
    int error = pool.readDirect(data, target.length, target.position, got);
    if (error != 0)
        return error;
    // Direct I/O may stop early without an error. With 4096 of 8192 bytes got, the other 4096 are
    // read through the plain descriptor from `position` + 4096.
    if (got < target.length) {
        errno = 0;
        // readFully() leaves errno at 0 when the file ended, which becomes the -1 of a short read.
        if (!diskio::readFully(pool.fd(), data + got, target.length - got, target.position + got))
            return errno ? errno : -1;
    }
    return 0;
}
