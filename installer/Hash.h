#ifndef QUILLON_INSTALLER_HASH_H
#define QUILLON_INSTALLER_HASH_H

#include <cstddef>
#include <cstdint>

/// Streaming 64-bit XXH64 digest: fast enough to hash while copying, so the
/// source is read once and verification compares digests.
class Hash {
public:
    explicit Hash(std::uint64_t seed = 0);
    void update(const void* data, std::size_t length);
    /// The digest of everything passed so far (the state is left unchanged).
    std::uint64_t digest() const;

    /// One-shot digest of a buffer.
    static std::uint64_t of(const void* data, std::size_t length);

private:
    std::uint64_t lanes[4];
    std::uint64_t seed;
    std::uint64_t total = 0;
    unsigned char pending[32];
    std::size_t pendingLength = 0;
};

#endif
