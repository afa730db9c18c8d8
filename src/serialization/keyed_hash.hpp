#pragma once
// A per-run seeded hash of byte strings into buckets: keyed BLAKE2b.

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

using hash_key = std::array<unsigned char, 32>;
using keyed_digest = std::array<unsigned char, 32>;

// Fills the key with 32 bytes drawn from the process's random source.
void make_hash_key(hash_key& key);

// The 32-byte keyed BLAKE2b digest of the text's bytes, written into `out`.
keyed_digest& keyed_string_digest(keyed_digest& out, const hash_key& key, std::string_view text);

// The digest's first four bytes, little-endian, modulo `buckets` (at least 1).
std::uint32_t keyed_string_hash(const hash_key& key, std::string_view text, std::uint32_t buckets);

} // namespace corvane
