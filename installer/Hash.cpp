/*
 * Computes the XXH64 digest of a byte stream that may arrive in pieces of any size. Whole 32-byte
 * blocks go into four lanes at once, and the remainder waits in pending for the next call. The
 * digest mixes the lanes, the total length and that remainder in local variables, so more data may
 * follow it.
 */
#include "installer/Hash.h"

#include <cstring>

namespace {

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ull;

// Holds for r from 1 to 63 only: with 0 the right shift would be by 64, which is undefined for a
// 64-bit value.
inline std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t load64(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v; // little-endian host (x86-64, arm64)
}

inline std::uint32_t load32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint64_t round(std::uint64_t acc, std::uint64_t input)
{
    acc += input * prime2;
    acc = rotl(acc, 31);
    return acc * prime1;
}

inline std::uint64_t mergeRound(std::uint64_t acc, std::uint64_t lane)
{
    acc ^= round(0, lane);
    return acc * prime1 + prime4;
}

} // namespace

Hash::Hash(std::uint64_t seedValue) : seed(seedValue)
{
    lanes[0] = seed + prime1 + prime2;
    lanes[1] = seed + prime2;
    lanes[2] = seed;
    lanes[3] = seed - prime1;
}

void Hash::update(const void* data, std::size_t length)
{
    auto p = static_cast<const unsigned char*>(data);
    total += length;
    // With 20 bytes pending, 11 more make 31 and are only stored, while 12 more complete a block.
    // pendingLength is therefore below 32 between calls.
    if (pendingLength + length < 32) {
        std::memcpy(pending + pendingLength, p, length);
        pendingLength += length;
        return;
    }
    if (pendingLength) {
        std::size_t fill = 32 - pendingLength;
        std::memcpy(pending + pendingLength, p, fill);
        for (int i = 0; i < 4; ++i)
            lanes[i] = round(lanes[i], load64(pending + 8 * i));
        p += fill;
        length -= fill;
        pendingLength = 0;
    }
    std::uint64_t v0 = lanes[0], v1 = lanes[1], v2 = lanes[2], v3 = lanes[3];
    while (length >= 32) {
        v0 = round(v0, load64(p));
        v1 = round(v1, load64(p + 8));
        v2 = round(v2, load64(p + 16));
        v3 = round(v3, load64(p + 24));
        p += 32;
        length -= 32;
    }
    lanes[0] = v0, lanes[1] = v1, lanes[2] = v2, lanes[3] = v3;
    // After 100 bytes into an empty state, three blocks (96 bytes) are folded and 4 bytes wait
    // here.
    std::memcpy(pending, p, length);
    pendingLength = length;
}

std::uint64_t Hash::digest() const
{
    std::uint64_t h;
    // The total decides, not pendingLength: after exactly 32 bytes nothing is pending, yet the
    // lanes hold the data. Below 32 the lanes have taken no input.
    if (total >= 32) {
        h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
        for (int i = 0; i < 4; ++i)
            h = mergeRound(h, lanes[i]);
    } else {
        h = seed + prime5;
    }
    h += total;
    const unsigned char* p = pending;
    std::size_t length = pendingLength;
    // A remainder of 31 bytes is taken as three 8-byte words, one 4-byte word and three single
    // bytes.
    while (length >= 8) {
        h ^= round(0, load64(p));
        h = rotl(h, 27) * prime1 + prime4;
        p += 8;
        length -= 8;
    }
    if (length >= 4) {
        h ^= std::uint64_t(load32(p)) * prime1;
        h = rotl(h, 23) * prime2 + prime3;
        p += 4;
        length -= 4;
    }
    while (length--) {
        h ^= (*p++) * prime5;
        h = rotl(h, 11) * prime1;
    }
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

std::uint64_t Hash::of(const void* data, std::size_t length)
{
    Hash hash;
    hash.update(data, length);
    return hash.digest();
}
