/*
 * Checks sha512 against known digests and against its own two-argument form, and random against
 * the range its argument sets. Digests are compared directly where only equality matters, and
 * through hex where the expected value is written as text. The checks on random are statistical.
 */
#include "core/digest.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>
#include <set>

namespace corvane {
namespace {

std::string hex(const sha512_digest& d)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : d) {
        // High half first, so the byte 0xcf becomes "cf".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct digest_case {
    std::string input;
    const char* expected;
};

TEST(Sha512, KnownVectors)
{
    const digest_case cases[] = {
        {"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd4"
             "7417a81a538327af927da3e"},
        {"abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d44"
                "23643ce80e2a9ac94fa54ca49f"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd2"
         "6545e96e55b874be909"},
    };
    for (const digest_case& c : cases)
        EXPECT_EQ(hex(sha512(c.input)), c.expected) << c.input;
}

TEST(Sha512, BytesWithNulAndHighBitCount)
{
    // The explicit length keeps the bytes from the NUL onwards, which a plain literal would lose.
    const std::string data("a\0\xff", 3);
    EXPECT_NE(sha512(data), sha512(std::string("a")));
    EXPECT_EQ(sha512(data), sha512(std::string("a\0", 2), std::string("\xff")));
}

TEST(Sha512, TwoPartsEqualTheirConcatenation)
{
    const std::string a = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string b(300, 'z');
    EXPECT_EQ(sha512(a, b), sha512(a + b));
    EXPECT_EQ(sha512(a, ""), sha512(a));
    EXPECT_EQ(sha512("", a), sha512(a));
    EXPECT_EQ(hex(sha512("", "")), hex(sha512("")));
    // The order of the parts matters.
    EXPECT_NE(sha512(a, b), sha512(b, a));
}

TEST(Random, RangesFollowTheArgument)
{
    std::set<std::uint32_t> bytes;
    bool high_bit = false;
    for (int i = 0; i < 4000; ++i) {
        EXPECT_EQ(random(1), 0u);
        const std::uint32_t b = random(256);
        ASSERT_LT(b, 256u);
        bytes.insert(b);
        EXPECT_LT(random(3), 3u);
        // An argument of 0 means no upper bound, so the top half of the 32-bit range must turn up.
        if (random(0) >= 0x80000000u)
            high_bit = true;
    }
    // 4000 draws give each of the 256 values about 15 hits, so 200 distinct ones is a loose bound.
    EXPECT_GT(bytes.size(), 200u);
    EXPECT_TRUE(high_bit);
}

} // namespace
} // namespace corvane
