/*
 * Wraps libsodium's SHA-512 for strings, in one call or as a stream over two pieces.
 */
#include "core/digest.hpp"

#include <sodium.h>

namespace corvane {

namespace {
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
} // namespace

sha512_digest sha512(const std::string& data)
{
    sha512_digest out{};
    crypto_hash_sha512(out.data(), bytes(data), data.size());
    return out;
}

// Hashes the pieces back to back without joining them, so ("ab", "c") and ("a", "bc") both give
// the digest of "abc".
sha512_digest sha512(const std::string& first, const std::string& second)
{
    sha512_digest out{};
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, bytes(first), first.size());
    crypto_hash_sha512_update(&state, bytes(second), second.size());
    crypto_hash_sha512_final(&state, out.data());
    return out;
}

} // namespace corvane
