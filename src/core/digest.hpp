#pragma once
// SHA-512 digests of byte strings.

#include <array>
#include <string>

namespace corvane {

// The 64 digest bytes in the order libsodium writes them.
using sha512_digest = std::array<unsigned char, 64>;

sha512_digest sha512(const std::string& data);
// The digest of `first` followed by `second`.
sha512_digest sha512(const std::string& first, const std::string& second);

} // namespace corvane
