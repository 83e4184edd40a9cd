#ifndef QUILLON_INSTALLER_BLOCKDEV_DISKIO_H
#define QUILLON_INSTALLER_BLOCKDEV_DISKIO_H

#include "installer/base/OwnedFd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/// Whether file data may bypass the page cache.
enum class DirectIo {
    Try,   ///< with O_DIRECT where the target allows it
    Never, ///< always through the page cache
};

/// Whole positional reads and writes on the target: short transfers are
/// continued, and an interrupted call checks for a stop request first.
namespace diskio {

/// Reads exactly `length` bytes at `position`. Returns false at the end of
/// the file or on an error (errno tells which; 0 at the end).
bool readFully(int fd, void* data, std::size_t length, std::uint64_t position);

/// Writes exactly `length` bytes at `position`; throws WriteError naming `what`.
void writeFully(int fd, const void* data, std::size_t length, std::uint64_t position, const std::string& what);

/// Writes the page cache's copy of the range out to the device and waits:
/// an error of the device comes back here, for the data just written,
/// rather than at some later flush. Throws WriteError naming `what`.
void syncRange(int fd, std::uint64_t position, std::uint64_t length, const std::string& what);

/// Throws WriteError for writing `what` having failed with `error` (an errno
/// value; 0: the device took no more). A device that went away (removed, or
/// no longer answering) says so and that a new run is needed.
[[noreturn]] void writeFailed(const std::string& what, int error);

/// Syncs `fd` to the device; throws WriteError ("Cannot flush the target").
void syncOrFail(int fd);

/// Offsets, lengths and buffers of direct I/O are multiples of this.
constexpr std::size_t directAlignment = 4096;

/// A second descriptor of the file `fd` has open, with O_DIRECT, reached
/// through /proc/self/fd (the same file, no path looked up again) and checked
/// with fstat to be it. None when the file cannot do direct I/O.
OwnedFd reopenDirect(int fd);

/// Memory aligned for direct I/O.
struct FreeAligned {
    void operator()(unsigned char* p) const;
};
using AlignedBuffer = std::unique_ptr<unsigned char, FreeAligned>;
AlignedBuffer alignedBuffer(std::size_t bytes);

/// Starts `count` threads running `work` with every signal blocked in them,
/// so signals stay with the main thread, which polls for stop requests.
std::vector<std::thread> startWorkers(std::size_t count, const std::function<void()>& work);

} // namespace diskio

#endif
