#ifndef QUILLON_INSTALLER_DIRECTREADER_H
#define QUILLON_INSTALLER_DIRECTREADER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Reads planned ranges of the target in their order from threads of its
/// own, several large blocks ahead of the caller and at once, so reading and
/// checking overlap. With direct I/O (a second descriptor of the same file) where the
/// target and the range allow it, so the bytes come from the device and not
/// from what the page cache kept of writing them; else through `fd`.
/// Read errors throw InstallerError(VerifyFailed).
class DirectReader {
public:
    static constexpr std::size_t blockBytes = 2 << 20;
    /// Blocks read at the same time, so the device always has the next request.
    static constexpr std::size_t threadCount = 4;
    static constexpr std::size_t blockCount = threadCount + 2;

    struct Range {
        std::uint64_t position;
        std::uint64_t length;
    };
    using Sink = std::function<void(const void*, std::size_t)>;

    /// Starts reading `ranges`, in this order; ranges that follow each other
    /// on the disk are read as one. `tryDirect` false keeps to `fd`.
    DirectReader(int fd, const std::vector<Range>& ranges, bool tryDirect = true);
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
    bool claim(Block& block, std::uint64_t& sequence);
    void work();
    int fill(const Block& block);

    int fd;
    int directFd = -1;
    std::vector<unsigned char*> buffers;
    std::vector<Range> plan; ///< merged, split into blocks by the thread

    // On the caller's thread: the block being handed out.
    bool haveBlock = false;
    Block block{};
    std::uint64_t handedOut = 0; ///< blocks given to the caller so far

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, Block> ready; ///< by sequence number
    std::vector<std::size_t> freeBuffers;
    std::size_t nextRange = 0;   ///< where the next block to read lies
    std::uint64_t nextAt = 0;    ///< its offset in that range
    std::uint64_t claimed = 0;   ///< blocks the threads have taken on
    bool failed = false;         ///< a read failed: nothing after it is read
    bool stopping = false;
    bool useDirect = false;
    std::vector<std::thread> threads;
};

#endif
