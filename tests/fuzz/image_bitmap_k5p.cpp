// The in-house bitmap and k5p readers on arbitrary bytes: only corvane::parse_error
// may escape, a bitmap that reads writes back to the same bytes, and a k5p image
// has the size its header gives and only opaque or fully transparent pixels.

#include "util/image/duskwing_bitmap.hpp"
#include "util/image/k5p.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const auto image = corvane::decode_duskwing_bitmap(input);
        if (corvane::encode_duskwing_bitmap(image) != input)
            std::abort();
    } catch (const corvane::parse_error&) {
    }
    try {
        const auto image = corvane::decode_k5p(input);
        if (size < 16 || image.width() != (data[12] << 8 | data[13]) || image.height() != (data[14] << 8 | data[15]))
            std::abort();
        for (unsigned int pixel : image.elements())
            if (pixel >> 24 != 0 && pixel != 0xFF000000u)
                std::abort();
    } catch (const corvane::parse_error&) {
    }
    return 0;
}
