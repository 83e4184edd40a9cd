#include "installer/base/Hash.h"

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

std::uint64_t Hash::digest() const { return XXH3_64bits_digest(state.get()); }

std::uint64_t Hash::of(const void* data, std::size_t length) { return XXH3_64bits(data, length); }
