#ifndef QUILLON_INSTALLER_BASE_HASHWORKER_H
#define QUILLON_INSTALLER_BASE_HASHWORKER_H

#include "installer/base/Hash.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// BlockHashes of one stream at a time, taken on a thread of its own, so the
/// thread that hands the bytes on does not hash them.
class HashWorker {
public:
    HashWorker();
    /// Drops what is still queued.
    ~HashWorker();
    HashWorker(const HashWorker&) = delete;
    HashWorker& operator=(const HashWorker&) = delete;

    /// Queues `length` bytes at `data`, which `keep` keeps alive and unchanged
    /// until they are hashed. Whoever lends `keep` bounds the queue.
    void add(std::shared_ptr<const void> keep, const void* data, std::size_t length);
    /// Hashes bytes that live only during the call, on the caller's thread,
    /// after everything queued.
    void addNow(const void* data, std::size_t length);
    /// The stream's digests (BlockHashes::finish()) once all is hashed; starts a new stream.
    std::vector<std::uint64_t> finish();

private:
    struct Piece {
        std::shared_ptr<const void> keep;
        const void* data;
        std::size_t length;
    };

    void work();
    /// Waits until the thread has hashed all it was given; returns with the lock held.
    std::unique_lock<std::mutex> idle();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Piece> queue;
    bool busy = false;
    bool stopping = false;
    BlockHashes hashes; ///< the worker's while it is busy, else the caller's
    std::thread thread; ///< last: started once the rest is there
};

#endif
