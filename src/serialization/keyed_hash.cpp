/*
 * Draws a random key and hashes byte strings under it with libsodium, reducing the digest to a
 * bucket number. The same text lands in the same bucket only while the key stays the same.
 */
#include "serialization/keyed_hash.hpp"

#include "core/random.hpp"

#include <boost/assert.hpp>
#include <sodium.h>

namespace corvane {

void make_hash_key(hash_key& key)
{
    for (unsigned char& byte : key)
        byte = static_cast<unsigned char>(random(256));
}

keyed_digest& keyed_string_digest(keyed_digest& out, const hash_key& key, std::string_view text)
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, key.data(), key.size(), out.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    crypto_generichash_final(&state, out.data(), out.size());
    return out;
}

std::uint32_t keyed_string_hash(const hash_key& key, std::string_view text, std::uint32_t buckets)
{
    BOOST_ASSERT(buckets >= 1);
    keyed_digest digest;
    keyed_string_digest(digest, key, text);
    // Assembled byte by byte, so the result does not depend on the machine's byte order: a digest
    // starting 01 02 00 00 gives 513, which is bucket 3 of 10.
    const std::uint32_t value = std::uint32_t(digest[0]) | std::uint32_t(digest[1]) << 8 |
                                std::uint32_t(digest[2]) << 16 | std::uint32_t(digest[3]) << 24;
    return value % buckets;
}

} // namespace corvane
