#ifndef QUILLON_INSTALLER_DIRECTREADER_H
#define QUILLON_INSTALLER_DIRECTREADER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Reads planned ranges of the target in their order from a thread of its
/// own, a few large blocks ahead of the caller, so reading and checking
/// overlap. With direct I/O (a second descriptor of the same file) where the
/// target and the range allow it, so the bytes come from the device and not
/// from what the page cache kept of writing them; else through `fd`.
/// Read errors throw InstallerError(VerifyFailed).
class DirectReader {
public:
    static constexpr std::size_t blockBytes = 4 << 20;
    static constexpr std::size_t blockCount = 3;

    struct Range {
        std::uint64_t position;
        std::uint64_t length;
    };
    using Sink = std::function<void(const void*, std::size_t)>;

    /// Starts reading `ranges`, in this order; ranges that follow each other
    /// on the disk are read as one. `tryDirect` false keeps to `fd`.
    DirectReader(int fd, std::vector<Range> ranges, bool tryDirect = true);
    ~DirectReader();
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    /// True while blocks come from the device with direct I/O.
    bool direct() const;

    /// Hands the `length` bytes at `position` to `sink`. Calls go forward
    /// through the ranges (bytes in between are skipped); `what` names the
    /// bytes in errors.
    void read(std::uint64_t position, std::uint64_t length, const std::string& what, const Sink& sink);

private:
    struct Block {
        std::size_t buffer;
        std::uint64_t position;
        std::size_t length;
        int error; ///< errno of a failed read, -1 for a short one, 0 when read
    };

    void nextBlock(const std::string& what);
    void work();
    int fill(const Block& block);

    int fd;
    int directFd = -1;
    std::vector<unsigned char*> buffers;
    std::vector<Range> plan; ///< merged, split into blocks by the thread

    // On the caller's thread: the block being handed out.
    bool haveBlock = false;
    Block block{};

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block> ready;
    std::vector<std::size_t> freeBuffers;
    bool done = false; ///< the thread has read every range
    bool stopping = false;
    bool useDirect = false;
    std::thread thread;
};

#endif
