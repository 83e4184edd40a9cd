#ifndef QUILLON_TESTS_PSEUDORANDOM_H
#define QUILLON_TESTS_PSEUDORANDOM_H

#include <cstddef>
#include <cstdint>
#include <string>

/// `size` bytes of a xorshift sequence: different for each seed and not
/// repeating within one, so a copy that lands in the wrong place, or a
/// compressor, cannot pass unseen.
inline std::string pseudoRandomBytes(std::size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return out;
}

#endif
