#ifndef QUILLON_INSTALLER_BLOCKDEV_DIRECTWRITER_H
#define QUILLON_INSTALLER_BLOCKDEV_DIRECTWRITER_H

#include "installer/blockdev/BlockPool.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <string>

/// Writes runs of file data to the target from threads of its own, so that
/// reading the source and writing the stick overlap, several large blocks
/// in flight. The blocks go through direct I/O (a second descriptor of the same
/// file, aligned buffers: the page cache neither slows nor lies) when the
/// target allows it, else through `fd` and the page cache.
/// Write errors throw InstallerError(WriteError) naming the run, at the next
/// call after they happened.
class DirectWriter {
public:
    static constexpr std::size_t blockBytes = BlockPool::blockBytes;

    /// Writes through `fd` (held by the caller).
    explicit DirectWriter(int fd, DirectIo direct = DirectIo::Try);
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
    /// Appends bytes of a block another pool owns, written from that block
    /// itself where they are aligned for direct I/O (the unaligned rest is
    /// copied), and held until written. The owner's pool bounds how many
    /// such blocks wait here.
    void lend(const LentBytes& bytes, std::size_t length);
    /// Queues the rest of the run.
    void end();
    /// Waits until everything queued is written.
    void flush();

private:
    /// A block queued for writing.
    struct Block {
        std::size_t buffer; ///< of this pool, unless `lent`
        std::uint64_t position;
        std::size_t length;
        std::string what;
        LentBytes lent; ///< another pool's bytes, written in place
    };

    void submit(bool last);
    /// Queues `block`; the run goes on `bytes` after it.
    void enqueue(Block block, std::size_t bytes);
    void takeBuffer();
    void throwIfFailed();
    void work();
    void write(const Block& block);

    // The run being filled, on the caller's thread.
    std::uint64_t runPosition = 0; ///< of the current block's first byte
    std::uint64_t runRoom = 0;     ///< bytes of the run from there on
    std::string runWhat;
    std::size_t current = 0; ///< buffer being filled
    bool haveBuffer = false;
    std::size_t filled = 0;

    // Shared with the writing threads, under pool.mutex.
    std::deque<Block> queue;
    std::size_t busy = 0; ///< threads writing a block now
    std::exception_ptr failure;
    BlockPool pool; ///< last: its threads stop before the rest goes
};

#endif
