/*
 * Checks a keyed string hash at two levels: the 32-byte digest of a text under a key, and the
 * 32-bit number taken from that digest and reduced by a modulus. Fixed answers pin both for one
 * counting key. The other tests vary the text, the key or the modulus and compare the results.
 */
#include "serialization/keyed_hash.hpp"

#include <boost/algorithm/hex.hpp>
#include <gtest/gtest.h>

namespace corvane {
namespace {

hash_key counting_key()
{
    hash_key key;
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i);
    return key;
}

std::string hex(const keyed_digest& d) { return boost::algorithm::hex_lower(std::string(d.begin(), d.end())); }

struct digest_case {
    std::string_view text;
    const char* digest;
    // The digest's first four bytes read little-endian: 4e 51 e7 a9 gives 0xa9e7514e, which is
    // 2850509134.
    std::uint32_t low_word;
};

TEST(KeyedHash, DigestIsKeyedBlake2bWithA32ByteOutput)
{
    // Reference values from an independent BLAKE2b implementation.
    const digest_case cases[] = {
        {"", "4e51e7a913fc80137da52880fecca175bf81e117d5c68126dc2774033517ea0d", 2850509134u},
        {"abc", "d63a32d3e44738d7907f964316c241adaba0abfeabc32349677578a15a203f7f", 3543284438u},
        {"The quick brown fox", "08c1532a94ae02aa3482c674050180a72609840e8bce3c4925c210c3edf4e14d", 710131976u},
    };
    const hash_key key = counting_key();
    for (const digest_case& c : cases) {
        keyed_digest out{};
        EXPECT_EQ(&keyed_string_digest(out, key, c.text), &out);
        EXPECT_EQ(hex(out), c.digest) << c.text;
        EXPECT_EQ(keyed_string_hash(key, c.text, 0xFFFFFFFFu), c.low_word % 0xFFFFFFFFu);
        EXPECT_EQ(keyed_string_hash(key, c.text, 1000), c.low_word % 1000);
        EXPECT_EQ(keyed_string_hash(key, c.text, 1), 0u);
    }
}

TEST(KeyedHash, EmbeddedZeroBytesAndTheKeyBothCount)
{
    using namespace std::string_literals;
    const hash_key key = counting_key();
    hash_key other = key;
    other[31] ^= 1;
    keyed_digest a, b, c;
    // The s suffix keeps all three bytes; a plain literal would stop at the zero byte and hash the
    // same as "a".
    keyed_string_digest(a, key, "a\0b"s);
    keyed_string_digest(b, key, "a"s);
    keyed_string_digest(c, other, "a\0b"s);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
}

TEST(KeyedHash, GeneratedKeysSeedAStableHashPerKey)
{
    hash_key first, second;
    make_hash_key(first);
    make_hash_key(second);
    EXPECT_NE(first, second);
    const std::uint32_t bucket = keyed_string_hash(first, "monsters/bat.txt", 97);
    EXPECT_LT(bucket, 97u);
    EXPECT_EQ(keyed_string_hash(first, "monsters/bat.txt", 97), bucket);
    // Modulus 1 leaves 0 under either key. Two keys may share a bucket out of 97, so their buckets
    // are not compared.
    EXPECT_EQ(keyed_string_hash(second, "monsters/bat.txt", 1), 0u);
}

} // namespace
} // namespace corvane
