/*
 * Checks the table that maps a file extension to an encoder and a decoder, and the functions that
 * pick a codec through it. Known extensions must give what the format's own functions give,
 * without logging. An extension that has no usable entry falls back to the duskwing bitmap and
 * logs a warning. Errors thrown by a reader reach the caller with the same message.
 */
#include "image_test_support.hpp"
#include "log_capture.hpp"
#include "png_builder.hpp"

#include "util/image/bmp.hpp"
#include "util/image/duskwing_bitmap.hpp"
#include "util/image/image_codec.hpp"
#include "util/image/k5p.hpp"
#include "util/image/png.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::make_pixels;
using test::pixels;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Compared as whole text, so a change to the wording of the warning has to be made here as well.
const std::string warning_prefix = "Unrecognized image file extension: ";

TEST(ImageCodecRegistry, HoldsTheFourFormats)
{
    const auto& table = image_codec_registry();
    // Both calls must return the same object, not a fresh table each time.
    EXPECT_EQ(&table, &image_codec_registry());
    std::vector<std::string> keys;
    for (const auto& [key, codec] : table)
        keys.push_back(key);
    // Compared without regard to order, so the test doesn't tie the table to one kind of map.
    EXPECT_THAT(keys, UnorderedElementsAre("png", "bmp", "bitmap", "k5p"));
    EXPECT_EQ(table.at("png").encoder, &encode_png_default);
    EXPECT_EQ(table.at("png").decoder, &decode_png);
    EXPECT_EQ(table.at("bmp").encoder, &encode_bmp);
    EXPECT_EQ(table.at("bmp").decoder, &decode_bmp);
    EXPECT_EQ(table.at("bitmap").encoder, &encode_duskwing_bitmap);
    EXPECT_EQ(table.at("bitmap").decoder, &decode_duskwing_bitmap);
    // This format can only be read. Its key still counts as known in is_image_extension, so a true
    // result there does not promise an encoder.
    EXPECT_EQ(table.at("k5p").encoder, nullptr);
    EXPECT_EQ(table.at("k5p").decoder, &decode_k5p);

    for (const char* known : {"png", "bmp", "bitmap", "k5p"})
        EXPECT_TRUE(is_image_extension(known)) << known;
    // Extensions must match exactly: no change of case, no leading dot, no trailing space and no
    // shortened form.
    for (const char* unknown : {"jpg", "PNG", ".png", "", "pn", "png "})
        EXPECT_FALSE(is_image_extension(unknown)) << unknown;
}

TEST(ImageCodecRegistry, DecodesByExtension)
{
    // The top bytes differ from pixel to pixel, so a format that lost them would fail the
    // comparison.
    const pixels image = make_pixels(2, 2, {0x00112233, 0x807F007F, 0xFF000000, 0x00FFFFFF});
    test::log_capture sink;
    // Each format through the table gives what its own reader gives.
    EXPECT_EQ(decode_image(encode_png_default(image), "png"), image);
    EXPECT_EQ(decode_image(encode_duskwing_bitmap(image), "bitmap"), image);
    const std::string bmp = test::read_fixture("bmp24.bmp");
    EXPECT_EQ(decode_image(bmp, "bmp"), decode_bmp(bmp));
    EXPECT_EQ(decode_image(bmp, "bmp"), test::read_expected("bmp24"));
    const std::string k5p = test::read_fixture("k5p_small.k5p");
    EXPECT_EQ(decode_image(k5p, "k5p"), test::read_expected("k5p_small"));
    EXPECT_THAT(sink.texts(), IsEmpty());
}

TEST(ImageCodecRegistry, EncodesByExtension)
{
    const pixels image = make_pixels(2, 1, {0x00112233, 0x807F007F});
    test::log_capture sink;
    EXPECT_EQ(decode_png(encode_image(image, "png")), image);
    EXPECT_EQ(encode_image(image, "bitmap"), encode_duskwing_bitmap(image));
    // Unlike "k5p", "bmp" has an encoder, one that writes nothing. It is called, so there is
    // neither a fallback nor a warning, just an empty result.
    EXPECT_EQ(encode_image(image, "bmp"), "");
    EXPECT_THAT(sink.texts(), IsEmpty());
}

TEST(ImageCodecRegistry, UnknownExtensionsFallBackToTheBitmapWithAWarning)
{
    const pixels image = make_pixels(1, 1, {0x00ABCDEF});
    const std::string bitmap = encode_duskwing_bitmap(image);
    // "k5p" is in this list but not in the one for decoding, because only its encoder is missing.
    for (const char* extension : {"k5p", "PNG", ".png", "", "jpg"}) {
        SCOPED_TRACE(extension);
        test::log_capture sink;
        EXPECT_EQ(encode_image(image, extension), bitmap);
        // The sink is new for each extension, so this means exactly one warning per call, with the
        // extension quoted even when it is empty.
        EXPECT_THAT(sink.with(2), ElementsAre(warning_prefix + "'" + extension + "'."));
    }
    for (const char* extension : {"PNG", ".png", "", "jpg"}) {
        SCOPED_TRACE(extension);
        test::log_capture sink;
        EXPECT_EQ(decode_image(bitmap, extension), image);
        // A PNG under an unknown extension is read as a bitmap, and is not one.
        EXPECT_EQ(test::parse_failure([&] { decode_image(encode_png_default(image), extension); }),
                  "Not a duskwing bitmap.");
        // Two decodes give two warnings: the second is logged although the read then fails.
        EXPECT_THAT(sink.with(2),
                    ElementsAre(warning_prefix + "'" + extension + "'.", warning_prefix + "'" + extension + "'."));
    }
}

TEST(ImageCodecRegistry, ReaderErrorsPassThrough)
{
    // The text is the reader's own, with nothing put before or after it by the lookup.
    EXPECT_EQ(test::parse_failure([] { decode_image("BA", "bmp"); }), "Missing bmp file marker.");
    EXPECT_EQ(test::parse_failure([] { decode_image("k5q", "k5p"); }), "Not an k5p image file.");
    EXPECT_THROW(decode_image("not a png", "png"), data_error);
}

} // namespace
} // namespace corvane
