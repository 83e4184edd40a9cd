#include "installer/DirectReader.h"

#include "installer/DiskIo.h"
#include "installer/InstallerError.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t alignment = diskio::directAlignment;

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

[[noreturn]] void fail(const std::string& message) { throw InstallerError(ExitCode::VerifyFailed, message); }

} // namespace

DirectReader::DirectReader(int descriptor, const std::vector<Range>& ranges, bool tryDirect)
    : fd(descriptor), plan(merged(ranges))
{
    if (tryDirect)
        directFd = diskio::reopenDirect(fd);
    useDirect = directFd >= 0;
    for (std::size_t i = 0; i < blockCount; ++i) {
        buffers.push_back(static_cast<unsigned char*>(diskio::alignedBuffer(blockBytes)));
        freeBuffers.push_back(i);
    }
    threads = diskio::startWorkers(threadCount, [this] { work(); });
}

DirectReader::~DirectReader()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned char* buffer : buffers)
        std::free(buffer);
    if (directFd >= 0)
        ::close(directFd);
}

bool DirectReader::direct() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return useDirect;
}

void DirectReader::read(std::uint64_t position, std::uint64_t length, const std::string& what, const Sink& sink)
{
    while (length > 0) {
        while (!haveBlock || position >= block.position + block.length)
            nextBlock(what);
        if (position < block.position)
            throw InstallerError(ExitCode::Internal, "Reading " + what + " back: its bytes were not planned in order.");
        std::size_t at = std::size_t(position - block.position);
        std::size_t n = std::size_t(std::min<std::uint64_t>(length, block.length - at));
        sink(buffers[block.buffer] + at, n);
        position += n;
        length -= n;
    }
}

void DirectReader::nextBlock(const std::string& what)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (haveBlock) {
        freeBuffers.push_back(block.buffer);
        haveBlock = false;
        changed.notify_all();
    }
    // The next block in order, or the end: everything claimed was handed out
    // and nothing is left to claim.
    auto finished = [this] { return handedOut == claimed && (failed || nextRange == plan.size()); };
    changed.wait(lock, [&] { return ready.count(handedOut) || finished(); });
    auto found = ready.find(handedOut);
    if (found == ready.end())
        throw InstallerError(ExitCode::Internal, "Reading " + what + " back: its bytes were not planned.");
    block = found->second;
    ready.erase(found);
    ++handedOut;
    haveBlock = true;
    if (block.error != 0)
        fail("Reading " + what + " back failed: " +
             (block.error > 0 ? std::strerror(block.error) : "the target is too short"));
}

bool DirectReader::claim(Block& next, std::uint64_t& sequence)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] {
        return stopping || failed || nextRange == plan.size() || !freeBuffers.empty();
    });
    if (stopping || failed || nextRange == plan.size())
        return false;
    const Range& range = plan[nextRange];
    next = {freeBuffers.back(), range.position + nextAt,
            std::size_t(std::min<std::uint64_t>(blockBytes, range.length - nextAt)), 0};
    freeBuffers.pop_back();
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
            std::lock_guard<std::mutex> lock(mutex);
            if (next.error != 0)
                failed = true;
            ready.emplace(sequence, next);
        }
        changed.notify_all();
    }
    changed.notify_all();
}

int DirectReader::fill(const Block& target)
{
    unsigned char* data = buffers[target.buffer];
    bool direct;
    {
        std::lock_guard<std::mutex> lock(mutex);
        direct = useDirect && target.position % alignment == 0 && target.length % alignment == 0;
    }
    std::size_t got = 0;
    while (direct && got < target.length) {
        const ssize_t n = ::pread(directFd, data + got, target.length - got, off_t(target.position + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && got == 0) {
            // The file system wants another alignment: keep to the page cache.
            std::lock_guard<std::mutex> lock(mutex);
            useDirect = false;
            break;
        }
        if (n < 0)
            return errno;
        if (n == 0)
            return -1;
        got += std::size_t(n);
        if (got % alignment != 0)
            break;
    }
    if (got < target.length) {
        errno = 0;
        if (!diskio::readFully(fd, data + got, target.length - got, target.position + got))
            return errno ? errno : -1;
    }
    return 0;
}
