/*
 * Chooses the functions that write and read an image by looking its extension up in one shared
 * table. Encoding and decoding both try the table's function first; without one they log a warning
 * and use the duskwing bitmap format instead of failing.
 */
#include "util/image/image_codec.hpp"

#include "core/log.hpp"
#include "util/image/bmp.hpp"
#include "util/image/duskwing_bitmap.hpp"
#include "util/image/k5p.hpp"
#include "util/image/png.hpp"

namespace corvane {

namespace {

const image_codec* find_codec(const std::string& extension)
{
    // The returned pointer stays valid because it refers to an entry of the static table, which is
    // not modified once built.
    const auto& table = image_codec_registry();
    const auto found = table.find(extension);
    return found == table.end() ? nullptr : &found->second;
}

void warn_unrecognized(const std::string& extension)
{
    log(log_level::warning, "Unrecognized image file extension: '%s'.", extension);
}

} // namespace

const boost::unordered_map<std::string, image_codec>& image_codec_registry()
{
    static const boost::unordered_map<std::string, image_codec> table = [] {
        boost::unordered_map<std::string, image_codec> t;
        t["png"] = {encode_png_default, decode_png};
        t["bmp"] = {encode_bmp, decode_bmp};
        t["bitmap"] = {encode_duskwing_bitmap, decode_duskwing_bitmap};
        t["k5p"] = {nullptr, decode_k5p};
        return t;
    }();
    return table;
}

bool is_image_extension(const std::string& extension) { return find_codec(extension) != nullptr; }

std::string encode_image(const multi_array<unsigned int, 2>& image, const std::string& extension)
{
    const image_codec* codec = find_codec(extension);
    // For "k5p" the entry exists but its encoder is null, so both tests are needed before the
    // call.
    if (codec && codec->encoder)
        return codec->encoder(image);
    warn_unrecognized(extension);
    return encode_duskwing_bitmap(image);
}

multi_array<unsigned int, 2> decode_image(const std::string& bytes, const std::string& extension)
{
    const image_codec* codec = find_codec(extension);
    if (codec && codec->decoder)
        return codec->decoder(bytes);
    warn_unrecognized(extension);
    return decode_duskwing_bitmap(bytes);
}

} // namespace corvane
