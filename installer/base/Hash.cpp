/*
 * Wraps libxxhash's streaming XXH3 state and uses it to hash a stream block by block. Block
 * boundaries depend only on the position in the stream, so the sizes of the pieces passed to
 * update() do not change the digests.
 */
#include "installer/base/Hash.h"

#include <algorithm>
#include <new>
#include <xxhash.h>

void Hash::Free::operator()(XXH3_state_s* s) const { XXH3_freeState(s); }

Hash::Hash(std::uint64_t seed) : state(XXH3_createState())
{
    if (!state || XXH3_64bits_reset_withSeed(state.get(), seed) != XXH_OK)
        throw std::bad_alloc();
}

void Hash::update(const void* data, std::size_t length)
{
    if (length)
        XXH3_64bits_update(state.get(), data, length);
}

void Hash::reset(std::uint64_t seed)
{
    if (XXH3_64bits_reset_withSeed(state.get(), seed) != XXH_OK)
        throw std::bad_alloc();
}

std::uint64_t Hash::digest() const { return XXH3_64bits_digest(state.get()); }

std::uint64_t Hash::of(const void* data, std::size_t length) { return XXH3_64bits(data, length); }

void BlockHashes::update(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // With 65,000 bytes in the block, a piece of 1,000 is cut into 536 that complete it and
        // 464 that begin the next.
        std::size_t n = std::min(length, blockBytes - inBlock);
        block.update(bytes, n);
        inBlock += n;
        bytes += n;
        length -= n;
        if (inBlock == blockBytes) {
            digests.push_back(block.digest());
            block.reset();
            inBlock = 0;
        }
    }
}

std::vector<std::uint64_t> BlockHashes::finish()
{
    // A stream ending exactly on a boundary has its last digest already.
    if (inBlock > 0)
        digests.push_back(block.digest());
    block.reset();
    inBlock = 0;
    std::vector<std::uint64_t> done;
    done.swap(digests);
    return done;
}
