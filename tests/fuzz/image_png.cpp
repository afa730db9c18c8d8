// The PNG codec on arbitrary bytes: only corvane::data_error may escape (and,
// from the properties, the date errors of a tIME chunk naming a day that does not
// exist); what decodes stays within the size limits, agrees with its properties,
// and survives encoding with its size and alpha.

#include "util/image/png.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    corvane::multi_array<unsigned int, 2> image;
    try {
        image = corvane::decode_png(input);
    } catch (const corvane::data_error&) {
        return 0;
    }
    if (std::uint64_t(image.width()) * std::uint64_t(image.height()) * 4 > corvane::png_max_image_bytes)
        std::abort();
    try {
        const corvane::image_properties properties = corvane::decode_png_properties(input);
        if (properties.width != image.width() || properties.height != image.height())
            std::abort();
    } catch (const std::out_of_range&) {
        // boost::gregorian::bad_day_of_month, bad_month or bad_year
    }
    const auto back = corvane::decode_png(corvane::encode_png_default(image));
    if (back.width() != image.width() || back.height() != image.height())
        std::abort();
    for (std::size_t i = 0; i < image.size(); ++i)
        if (back.data()[i] >> 24 != image.data()[i] >> 24)
            std::abort();
    return 0;
}
