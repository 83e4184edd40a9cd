/*
 * Hashes the pieces of a stream in order on one background thread. One condition variable serves
 * both sides: it wakes the thread for new work or for stopping, and wakes callers waiting in
 * idle() for the queue to drain.
 */
#include "installer/base/HashWorker.h"

HashWorker::HashWorker() : thread([this] { work(); }) {}

HashWorker::~HashWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void HashWorker::add(std::shared_ptr<const void> keep, const void* data, std::size_t length)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({std::move(keep), data, length});
    }
    changed.notify_all();
}

void HashWorker::addNow(const void* data, std::size_t length)
{
    // Holding the lock keeps the thread from taking a new piece while this one is hashed.
    std::unique_lock<std::mutex> lock = idle();
    hashes.update(data, length);
}

std::vector<std::uint64_t> HashWorker::finish()
{
    std::unique_lock<std::mutex> lock = idle();
    return hashes.finish();
}

std::unique_lock<std::mutex> HashWorker::idle()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queue.empty() && !busy; });
    return lock;
}

void HashWorker::work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        Piece piece = std::move(queue.front());
        queue.pop_front();
        busy = true;
        lock.unlock();
        // Hashing runs unlocked so that add() need not wait for it; busy, set beforehand, keeps
        // idle() callers off the hashes.
        hashes.update(piece.data, piece.length);
        piece.keep.reset(); // back to its lender, whose lock this may take
        lock.lock();
        busy = false;
        changed.notify_all();
    }
}
