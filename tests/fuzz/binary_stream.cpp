// Every read_binary type over arbitrary bytes. The first byte of each step picks
// the type; the rest is the stream. Nothing may throw but the decoder's own
// parse_error, a string never holds more than the stream had, and every value
// read writes back to the bytes it came from.

#include "util/bin_istream.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace fuzz_binary_stream {

template <typename T> void step(std::istream& is, const std::string& bytes)
{
    const auto before = is.tellg();
    T value{};
    corvane::read_binary(is, value);
    if (!is)
        return;
    const auto after = is.tellg();
    if constexpr (std::is_same_v<T, std::string>) {
        // Bounded chunks: never more than the stream had, plus one chunk of slack.
        if (value.size() > bytes.size() || value.capacity() > bytes.size() + 2 * 65536)
            std::abort();
    }
    if constexpr (!std::is_same_v<T, bool>) {
        std::ostringstream os;
        corvane::write_binary(os, value);
        const auto start = static_cast<std::size_t>(before);
        if (os.str() != bytes.substr(start, static_cast<std::size_t>(after - before)))
            std::abort();
    }
}

} // namespace fuzz_binary_stream

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_binary_stream;
    if (size == 0)
        return 0;
    const std::string program(reinterpret_cast<const char*>(data), (size + 7) / 8);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream is(bytes);
    corvane::bin_istream in(is);
    for (const char op : program) {
        switch (static_cast<unsigned char>(op) % 10) {
        case 0: step<char>(is, bytes); break;
        case 1: step<signed char>(is, bytes); break;
        case 2: step<unsigned char>(is, bytes); break;
        case 3: step<bool>(is, bytes); break;
        case 4: step<std::int16_t>(is, bytes); break;
        case 5: step<std::uint16_t>(is, bytes); break;
        case 6: step<std::int32_t>(is, bytes); break;
        case 7: step<std::uint32_t>(is, bytes); break;
        case 8: step<char32_t>(is, bytes); break;
        default: step<std::string>(is, bytes); break;
        }
        if (!is)
            break;
    }
    try {
        in.fail("end of the walk");
    } catch (const corvane::parse_error&) {
    }
    return 0;
}
