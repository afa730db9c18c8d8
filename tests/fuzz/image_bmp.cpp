// The BMP reader on arbitrary bytes: only corvane::parse_error may escape, and
// every pixel it gives is opaque.

#include "util/image/bmp.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const auto image = corvane::decode_bmp(input);
        if (image.base_x() != 0 || image.base_y() != 0)
            std::abort();
        for (unsigned int pixel : image.elements())
            if (pixel >> 24 != 0)
                std::abort();
    } catch (const corvane::parse_error&) {
    }
    return 0;
}
