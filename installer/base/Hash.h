#ifndef QUILLON_INSTALLER_BASE_HASH_H
#define QUILLON_INSTALLER_BASE_HASH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct XXH3_state_s;

/// Streaming 64-bit XXH3 digest (libxxhash): fast enough to hash while
/// copying, so the source is read once and verification compares digests.
class Hash {
public:
    explicit Hash(std::uint64_t seed = 0);
    void update(const void* data, std::size_t length);
    /// The digest of everything passed so far (the state is left unchanged).
    std::uint64_t digest() const;
    /// Starts again, as if new.
    void reset(std::uint64_t seed = 0);

    /// One-shot digest of a buffer.
    static std::uint64_t of(const void* data, std::size_t length);

private:
    struct Free {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, Free> state;
};

/// The digests of a stream's blocks of `blockBytes`, the last one perhaps
/// shorter: two streams differ where their digests first do, so a
/// difference can be placed to a block, not only to a file.
class BlockHashes {
public:
    static constexpr std::size_t blockBytes = 64 * 1024;

    void update(const void* data, std::size_t length);
    /// Every block's digest, the last partial block's included (none for an
    /// empty stream); starts a new stream.
    std::vector<std::uint64_t> finish();

private:
    Hash block;
    std::size_t inBlock = 0;
    std::vector<std::uint64_t> digests;
};

#endif
