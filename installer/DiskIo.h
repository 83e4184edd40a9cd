#ifndef QUILLON_INSTALLER_DISKIO_H
#define QUILLON_INSTALLER_DISKIO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

/// Whole positional reads and writes on the target: short transfers are
/// continued, and an interrupted call checks for a stop request first.
namespace diskio {

/// Reads exactly `length` bytes at `position`. Returns false at the end of
/// the file or on an error (errno tells which; 0 at the end).
bool readFully(int fd, void* data, std::size_t length, std::uint64_t position);

/// Writes exactly `length` bytes at `position`; throws WriteError naming `what`.
void writeFully(int fd, const void* data, std::size_t length, std::uint64_t position, const std::string& what);

/// Offsets, lengths and buffers of direct I/O are multiples of this.
constexpr std::size_t directAlignment = 4096;

/// A second descriptor of the file `fd` has open, with O_DIRECT, reached
/// through /proc/self/fd (the same file, no path looked up again) and checked
/// with fstat to be it. -1 when the file cannot do direct I/O.
int reopenDirect(int fd);

/// Memory aligned for direct I/O; released with std::free.
void* alignedBuffer(std::size_t bytes);

/// Owns a descriptor and closes it when it goes; -1 owns none.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd(fd) {}
    ~OwnedFd();
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

/// Starts `count` threads running `work` with every signal blocked in them,
/// so signals stay with the main thread, which polls for stop requests.
std::vector<std::thread> startWorkers(std::size_t count, const std::function<void()>& work);

} // namespace diskio

#endif
