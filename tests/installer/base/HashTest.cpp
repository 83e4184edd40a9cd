// Hash: XXH3 digests, streamed however the input is cut.
#include "installer/base/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Checks digests against fixed values, then that the way a stream is cut changes nothing, for Hash
// and for BlockHashes. Hash::of over the whole data gives the reference that the streamed updates
// must match. One BlockHashes object serves every cut in turn, so finish() must also leave it
// ready for a new stream.
TEST(Hash, MatchesXxh3Values)
{
    // The empty digest is xxHash's published one; the others are xxhsum -H3's.
    struct Case {
        std::string input;
        std::uint64_t seed;
        std::uint64_t digest;
    } cases[] = {
        {"", 0, 0x2D06800538D394C2ull},
        {"a", 0, 0xE6C632B61E964E1Full},
        {"abc", 0, 0x78AF5F94892F3950ull},
        {"Nobody inspects the spammish repetition", 0, 0x6CB00603B5CC47E9ull},
    };
    for (const auto& c : cases) {
        Hash hash(c.seed);
        hash.update(c.input.data(), c.input.size());
        EXPECT_EQ(hash.digest(), c.digest) << '"' << c.input << '"';
    }
}

TEST(Hash, SameDigestHoweverTheStreamIsCut)
{
    std::string data(1000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 131 + 7);
    std::uint64_t whole = Hash::of(data.data(), data.size());
    // 31, 32 and 33 keep shifting where a piece ends, and 999 leaves a last piece of a single
    // byte, which std::min below cuts to size.
    for (std::size_t piece : {1u, 3u, 31u, 32u, 33u, 64u, 999u}) {
        Hash hash;
        for (std::size_t at = 0; at < data.size(); at += piece)
            hash.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(hash.digest(), whole) << "pieces of " << piece;
    }
    // One flipped bit in the middle has to change the digest.
    data[500] ^= 1;
    EXPECT_NE(Hash::of(data.data(), data.size()), whole);
}

TEST(BlockHashes, OneDigestABlockHoweverTheStreamIsCut)
{
    const std::size_t block = BlockHashes::blockBytes;
    std::string data(2 * block + 100, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 5000 breaks that repeat.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 5000);
    const std::vector<std::uint64_t> expected = {Hash::of(data.data(), block), Hash::of(data.data() + block, block),
                                                 Hash::of(data.data() + 2 * block, 100)};
    BlockHashes hashes;
    // block + 1 makes an update cross a block boundary, and data.size() hands over both boundaries
    // in a single call.
    for (std::size_t piece : {std::size_t(1000), block, block + 1, data.size()}) {
        for (std::size_t at = 0; at < data.size(); at += piece)
            hashes.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(hashes.finish(), expected) << "pieces of " << piece;
    }
    EXPECT_TRUE(hashes.finish().empty()) << "an empty stream has no block";
    hashes.update(data.data(), block);
    EXPECT_EQ(hashes.finish(), std::vector<std::uint64_t>{expected[0]}) << "one whole block, no empty one after it";
}
