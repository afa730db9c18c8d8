// Text normalisation of arbitrary bytes: only the data error of invalid UTF-16 may escape,
// the result holds no CR, and it stays within a small multiple of the input.

#include "core/error.hpp"
#include "util/text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text;
    try {
        text = corvane::normalize_text(input);
    } catch (const corvane::data_error&) {
        return 0;
    }
    // UTF-16 grows by at most half (two bytes to three); everything else shrinks.
    if (text.size() > size + size / 2 || text.find('\r') != std::string::npos)
        std::abort();
    // Normalised text is a fixed point, unless it starts with another byte-order
    // mark (a mark after a mark), which a second pass would read again.
    const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0 || text.compare(0, 2, "\xFF\xFE") == 0 ||
                        text.compare(0, 2, "\xFE\xFF") == 0;
    if (!marked && corvane::normalize_text(text) != text)
        std::abort();
    return 0;
}
