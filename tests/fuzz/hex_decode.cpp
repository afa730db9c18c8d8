// Hex decoding of arbitrary bytes: only corvane::data_error may escape, and what
// decodes is half as many bytes as the text has digits, encoding back to the same
// value when the text was plain lowercase hex.

#include "util/hex.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string bytes;
    try {
        bytes = corvane::hex_decode(input);
    } catch (const corvane::data_error&) {
        return 0;
    }
    // Every digit takes at least one byte of text, two digits make one byte.
    if (bytes.size() * 2 > size)
        std::abort();
    if (input.find_first_not_of("0123456789abcdef") == std::string::npos && corvane::hex_encode(bytes) != input)
        std::abort();
    return 0;
}
