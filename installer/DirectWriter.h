#ifndef QUILLON_INSTALLER_DIRECTWRITER_H
#define QUILLON_INSTALLER_DIRECTWRITER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Writes runs of file data to the target from a thread of its own, so that
/// reading the source and writing the stick overlap, several large blocks
/// in flight. The blocks go through direct I/O (a second descriptor of the same
/// file, aligned buffers: the page cache neither slows nor lies) when the
/// target allows it, else through `fd` and the page cache.
/// Write errors throw InstallerError(WriteError) naming the run, at the next
/// call after they happened.
class DirectWriter {
public:
    static constexpr std::size_t blockBytes = 2 << 20;
    /// Blocks written at the same time, so the device always has the next request.
    static constexpr std::size_t threadCount = 4;
    static constexpr std::size_t blockCount = threadCount + 2;

    /// Writes through `fd` (held by the caller); `tryDirect` false keeps to it.
    explicit DirectWriter(int fd, bool tryDirect = true);
    /// Drops what is still queued (the run was stopped or failed).
    ~DirectWriter();
    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;

    /// True while blocks go to the device with direct I/O.
    bool direct() const;

    /// Starts a run at `position`; `room` bytes from there belong to it, so the
    /// last block may be padded with zeros to the alignment within them.
    void begin(std::uint64_t position, std::uint64_t room, const std::string& what);
    void append(const void* data, std::size_t length);
    /// Queues the rest of the run.
    void end();
    /// Waits until everything queued is written.
    void flush();

private:
    struct Job {
        std::size_t buffer;
        std::uint64_t position;
        std::size_t length;
        bool aligned; ///< position and length suit direct I/O
        std::string what;
    };

    void submit(bool last);
    void takeBuffer();
    void throwIfFailed();
    void work();
    void write(const Job& job);

    int fd;
    int directFd = -1;
    std::vector<unsigned char*> buffers;

    // The run being filled, on the caller's thread.
    std::uint64_t runPosition = 0; ///< of the current block's first byte
    std::uint64_t runRoom = 0;     ///< bytes of the run from there on
    std::string runWhat;
    std::size_t current = 0; ///< buffer being filled
    bool haveBuffer = false;
    std::size_t filled = 0;

    // Shared with the writing thread.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::vector<std::size_t> freeBuffers;
    std::size_t busy = 0; ///< threads writing a block now
    bool stopping = false;
    bool useDirect = false;
    std::exception_ptr failure;
    std::vector<std::thread> threads;
};

#endif
