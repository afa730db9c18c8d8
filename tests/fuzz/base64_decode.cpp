// Base64 decoding of arbitrary bytes: only corvane::data_error may escape, the
// output is at most three quarters of the input, and decoding what the encoder
// made of the output gives the output back.

#include "util/base64.hpp"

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
        bytes = corvane::base64_decode(input);
    } catch (const corvane::data_error&) {
        return 0;
    }
    if (bytes.size() > size / 4 * 3 + 2)
        std::abort();
    if (corvane::base64_decode(corvane::base64_encode(bytes)) != bytes)
        std::abort();
    return 0;
}
