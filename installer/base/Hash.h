#ifndef QUILLON_INSTALLER_BASE_HASH_H
#define QUILLON_INSTALLER_BASE_HASH_H

#include <cstddef>
#include <cstdint>
#include <memory>

struct XXH3_state_s;

/// Streaming 64-bit XXH3 digest (libxxhash): fast enough to hash while
/// copying, so the source is read once and verification compares digests.
class Hash {
public:
    explicit Hash(std::uint64_t seed = 0);
    void update(const void* data, std::size_t length);
    /// The digest of everything passed so far (the state is left unchanged).
    std::uint64_t digest() const;

    /// One-shot digest of a buffer.
    static std::uint64_t of(const void* data, std::size_t length);

private:
    struct Free {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, Free> state;
};

#endif
