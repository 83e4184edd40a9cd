#include "installer/DirectWriter.h"

#include "installer/DiskIo.h"
#include "installer/InstallerError.h"
#include "installer/Translation.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t alignment = diskio::directAlignment;

std::uint64_t roundUp(std::uint64_t value) { return (value + alignment - 1) / alignment * alignment; }

[[noreturn]] void writeFailed(const std::string& what, const std::string& why)
{
    throw InstallerError(ExitCode::WriteError,
                         fill(tr("Writing {what} failed: {reason}"), {{"what", what}, {"reason", why}}));
}

} // namespace

DirectWriter::DirectWriter(int descriptor, bool tryDirect) : fd(descriptor)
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

DirectWriter::~DirectWriter()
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

bool DirectWriter::direct() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return useDirect;
}

void DirectWriter::begin(std::uint64_t position, std::uint64_t room, const std::string& what)
{
    throwIfFailed();
    runPosition = position;
    runRoom = room;
    runWhat = what;
    filled = 0;
}

void DirectWriter::append(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        if (!haveBuffer)
            takeBuffer();
        std::size_t n = std::min(length, blockBytes - filled);
        std::memcpy(buffers[current] + filled, bytes, n);
        filled += n;
        bytes += n;
        length -= n;
        if (filled == blockBytes)
            submit(false);
    }
}

void DirectWriter::end()
{
    if (filled > 0)
        submit(true);
}

void DirectWriter::flush()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queue.empty() && busy == 0; });
    if (failure)
        std::rethrow_exception(failure);
}

void DirectWriter::submit(bool last)
{
    Job job{current, runPosition, filled, runPosition % alignment == 0, runWhat};
    if (last && job.aligned) {
        // Pad the tail with zeros within the run's own clusters, so it goes
        // direct too; without the room, the page cache takes the tail.
        std::uint64_t padded = roundUp(filled);
        if (padded <= runRoom) {
            std::memset(buffers[current] + filled, 0, std::size_t(padded) - filled);
            job.length = std::size_t(padded);
        } else {
            job.aligned = false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(job));
    }
    changed.notify_all();
    haveBuffer = false;
    runPosition += filled;
    runRoom -= std::min<std::uint64_t>(runRoom, filled);
    filled = 0;
}

void DirectWriter::takeBuffer()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !freeBuffers.empty() || failure; });
    if (failure)
        std::rethrow_exception(failure);
    current = freeBuffers.back();
    freeBuffers.pop_back();
    haveBuffer = true;
}

void DirectWriter::throwIfFailed()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (failure)
        std::rethrow_exception(failure);
}

void DirectWriter::work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        Job job = std::move(queue.front());
        queue.pop_front();
        ++busy;
        const bool skip = failure != nullptr; // after an error, only hand buffers back
        lock.unlock();
        std::exception_ptr error;
        if (!skip) {
            try {
                write(job);
            } catch (...) {
                error = std::current_exception();
            }
        }
        lock.lock();
        --busy;
        if (error && !failure)
            failure = error;
        freeBuffers.push_back(job.buffer);
        changed.notify_all();
    }
}

void DirectWriter::write(const Job& job)
{
    const unsigned char* data = buffers[job.buffer];
    bool direct;
    {
        std::lock_guard<std::mutex> lock(mutex);
        direct = useDirect && job.aligned;
    }
    std::size_t done = 0;
    while (direct && done < job.length) {
        const ssize_t n = ::pwrite(directFd, data + done, job.length - done, off_t(job.position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && done == 0) {
            // The file system wants another alignment: keep to the page cache.
            std::lock_guard<std::mutex> lock(mutex);
            useDirect = false;
            break;
        }
        if (n < 0)
            writeFailed(job.what, std::strerror(errno));
        if (n == 0)
            writeFailed(job.what, "the target took no more data");
        done += std::size_t(n);
        // A short write leaves an unaligned rest, which the page cache takes.
        if (done % alignment != 0)
            break;
    }
    if (done < job.length)
        diskio::writeFully(fd, data + done, job.length - done, job.position + done, job.what);
}
