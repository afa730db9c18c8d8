/*
 * Checks the PNG decoder and encoder against files put together by hand and against libpng's own
 * simplified reader, so that a mistake shared by both directions still shows. A pixel is a 32-bit
 * word: transparency (255 minus alpha) in the top byte, then red, green and blue multiplied by
 * alpha and rounded down. Decoding tests build a file from chunks, pass it to decode_png and
 * decode_png_properties, and compare pixels, properties, logged warnings or the description of the
 * thrown error. Encoding tests look at the written bytes or chunks, or decode them again and
 * compare with the input.
 */
#include "image_test_support.hpp"
#include "log_capture.hpp"
#include "png_builder.hpp"

#include "util/image/png.hpp"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <functional>

namespace corvane {
namespace {

using test::chunk;
using test::ihdr;
using test::make_pixels;
using test::pixels;
using test::png_file;
using test::unfiltered;

// Takes ints so that values such as 200 can be listed in braces, where a signed char would be a
// narrowing error.
std::string raw(std::initializer_list<int> values) { return test::byte_string(values); }

// The description of the data_error the call throws.
std::string png_failure(const std::function<void()>& call)
{
    // The outcome comes back as text in each of these cases, so a wrong exception type or a
    // missing exception fails the caller's comparison with a readable message instead of ending
    // the test.
    try {
        call();
    } catch (const data_error& e) {
        return test::description(e);
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "nothing thrown";
}

// Straight RGBA bytes of a PNG as libpng's simplified reader gives them: the
// reference the encoder's output is checked against.
std::vector<unsigned char> reference_rgba(const std::string& file, png_uint_32& width, png_uint_32& height)
{
    // The simplified API wants the struct zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return a vector.
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    // The format has to be set before the buffer is sized: PNG_IMAGE_SIZE works from the width and
    // height that the first call filled in and from this format, four bytes per pixel here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> out(PNG_IMAGE_SIZE(image));
    // Stride 0 stands for tightly packed rows, and no background colour is needed because the
    // alpha channel is kept.
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) << image.message;
    width = image.width;
    height = image.height;
    return out;
}

// Adam7 scanlines (filter 0) of an image whose pixel (x, y) has the bytes pixel(x, y).
std::string adam7(int width, int height, const std::function<std::string(int, int)>& pixel)
{
    // Start column, start row, column step and row step of the seven passes. The second, {4, 0, 8,
    // 8}, takes columns 4, 12, 20 and so on of rows 0, 8, 16.
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::string s;
    for (const auto& p : passes) {
        // A pass without pixels must leave no bytes at all. In an image 3 wide, the second pass
        // starts at column 4; without this check its rows would still add their filter bytes and
        // shift everything after them.
        if (p[0] >= width || p[1] >= height)
            continue;
        for (int y = p[1]; y < height; y += p[3]) {
            s += '\0';
            for (int x = p[0]; x < width; x += p[2])
                s += pixel(x, y);
        }
    }
    return s;
}

std::string plte(std::initializer_list<int> rgb) { return chunk("PLTE", raw(rgb)); }

// The expected image also supplies the width and height that decode_png_properties is checked
// against.
struct decode_case {
    const char* label;
    std::string file;
    pixels expected;
};

std::vector<decode_case> decode_cases()
{
    std::vector<decode_case> cases;
    // With alpha 128 the colours 200, 100, 50 become 100, 50, 25 (0x64, 0x32, 0x19) and the
    // transparency 127 (0x7F). With alpha 0 nothing of the colour is left.
    cases.push_back({"rgba_premultiplied",
                     png_file(ihdr(2, 1, 8, 6), unfiltered({raw({200, 100, 50, 128, 10, 20, 30, 0})})),
                     make_pixels(2, 1, {0x7F643219, 0xFF000000})});
    cases.push_back({"rgb_opaque", png_file(ihdr(2, 1, 8, 2), unfiltered({raw({1, 2, 3, 250, 251, 252})})),
                     make_pixels(2, 1, {0x00010203, 0x00FAFBFC})});
    cases.push_back({"grey", png_file(ihdr(2, 1, 8, 0), unfiltered({raw({0, 0x80})})),
                     make_pixels(2, 1, {0x00000000, 0x00808080})});
    // Nine pixels of one bit need two bytes: 0xAA gives eight alternating pixels from the top bit
    // down, and the ninth is the top bit of 0x80. The other seven bits are padding.
    cases.push_back({"grey_1bit", png_file(ihdr(9, 1, 1, 0), unfiltered({raw({0xAA, 0x80})})),
                     make_pixels(9, 1, {0x00FFFFFF, 0, 0x00FFFFFF, 0, 0x00FFFFFF, 0, 0x00FFFFFF, 0, 0x00FFFFFF})});
    // The high byte 0x12 of the sample is what remains.
    cases.push_back({"grey_16bit_cut", png_file(ihdr(1, 1, 16, 0), unfiltered({raw({0x12, 0x34})})),
                     make_pixels(1, 1, {0x00121212})});
    // Alpha 51 gives 100 × 51 / 255 = 20 (0x14) in the three colour bytes and transparency 204
    // (0xCC).
    cases.push_back(
        {"grey_alpha", png_file(ihdr(1, 1, 8, 4), unfiltered({raw({100, 51})})), make_pixels(1, 1, {0xCC141414})});
    // 0x84 is 10 00 01 00 in pairs of bits, so the pixels use palette entries 2, 0 and 1; the last
    // pair is padding.
    cases.push_back({"palette_2bit",
                     png_file(ihdr(3, 1, 2, 3), unfiltered({raw({0x84})}), plte({10, 20, 30, 40, 50, 60, 70, 80, 90})),
                     make_pixels(3, 1, {0x0046505A, 0x000A141E, 0x0028323C})});
    // The tRNS chunk is shorter than the palette: entry 0 gets alpha 128, and entry 1, which has
    // no value there, stays opaque.
    cases.push_back({"palette_transparency",
                     png_file(ihdr(2, 1, 8, 3), unfiltered({raw({0, 1})}),
                              plte({255, 0, 0, 0, 0, 255}) + chunk("tRNS", raw({128}))),
                     make_pixels(2, 1, {0x7F800000, 0x000000FF})});
    // For RGB, tRNS names one colour as three 16-bit samples, here 0, 0, 255. The first pixel
    // matches it and becomes fully transparent, which also clears its blue.
    cases.push_back({"rgb_colour_key",
                     png_file(ihdr(2, 1, 8, 2), unfiltered({raw({0, 0, 255, 0, 255, 0})}),
                              chunk("tRNS", raw({0, 0, 0, 0, 0, 255}))),
                     make_pixels(2, 1, {0xFF000000, 0x0000FF00})});
    // The high bytes are 0xFF, 0x80, 0x00 and alpha 0xFF; the 0x11 is a low byte and is lost.
    cases.push_back({"rgba_16bit_cut",
                     png_file(ihdr(1, 1, 16, 6), unfiltered({raw({0xFF, 0x00, 0x80, 0x00, 0x00, 0x11, 0xFF, 0xFF})})),
                     make_pixels(1, 1, {0x00FF8000})});
    // sBIT declares four significant bits, so 0xF0 is expected shifted down to 0x0F and not left
    // as it is.
    cases.push_back({"significant_bits_shift",
                     png_file(ihdr(1, 1, 8, 0), unfiltered({raw({0xF0})}), chunk("sBIT", raw({4}))),
                     make_pixels(1, 1, {0x000F0F0F})});
    // The blue byte x * 10 + y differs for every position in the 5 × 3 image, so a pixel put in
    // the wrong place by the interlacing shows.
    const auto interlaced_pixel = [](int x, int y) { return raw({x * 40, y * 40, x * 10 + y, 255 - x - y}); };
    pixels interlaced(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Runs from 255 at the origin down to 249 at (4, 2), where the red 160 becomes 160 ×
            // 249 / 255 = 156.
            const unsigned a = 255 - x - y;
            interlaced(x, y) =
                (255 - a) << 24 | (x * 40 * a / 255) << 16 | (y * 40 * a / 255) << 8 | ((x * 10 + y) * a / 255);
        }
    cases.push_back({"interlaced", png_file(ihdr(5, 3, 8, 6, 1), adam7(5, 3, interlaced_pixel)), interlaced});
    cases.push_back({"text_around_data",
                     png_file(ihdr(1, 1, 8, 2), unfiltered({raw({7, 8, 9})}), test::text_chunk("a", "b"),
                              test::text_chunk("c", "d")),
                     make_pixels(1, 1, {0x00070809})});
    // Long strips: no side is limited on its own, only the decoded bytes. The
    // widest needs row buffers larger than libpng's allowance for chunks.
    const auto white = [](int width, int height) {
        pixels p(width, height);
        p.fill(0x00FFFFFF);
        return p;
    };
    // 16385 pixels of one bit take 2049 bytes, the last of which carries a single pixel.
    cases.push_back(
        {"wide_strip", png_file(ihdr(16385, 1, 1, 0), unfiltered({std::string(2049, '\xFF')})), white(16385, 1)});
    cases.push_back({"tall_strip", png_file(ihdr(1, 16385, 8, 0), unfiltered(std::vector<std::string>(16385, "\xFF"))),
                     white(1, 16385)});
    // 600000 / 8 is exactly 75000 bytes, so this row has no padding bits.
    cases.push_back({"very_wide_strip", png_file(ihdr(600000, 1, 1, 0), unfiltered({std::string(75000, '\xFF')})),
                     white(600000, 1)});
    return cases;
}

TEST(PngDecode, FormatsBecomePremultipliedPixels)
{
    for (const auto& c : decode_cases()) {
        SCOPED_TRACE(c.label);
        const pixels image = decode_png(c.file);
        EXPECT_EQ(image.base_x(), 0);
        EXPECT_EQ(image.base_y(), 0);
        // A failed ASSERT leaves the whole test, so the cases after a wrong size are not run.
        ASSERT_EQ(image.width(), c.expected.width());
        ASSERT_EQ(image.height(), c.expected.height());
        EXPECT_EQ(image.elements(), c.expected.elements());
        const image_properties properties = decode_png_properties(c.file);
        EXPECT_EQ(properties.width, c.expected.width());
        EXPECT_EQ(properties.height, c.expected.height());
    }
}

TEST(PngDecode, EveryStraightColourIsPremultipliedByFloor)
{
    // Row a holds alpha a with every colour value c in red (and others in green and blue).
    std::vector<std::string> rows;
    // The column is the colour value and the row the alpha, in the same order as the rows built
    // below.
    pixels expected(256, 256);
    for (unsigned a = 0; a < 256; ++a) {
        std::string row;
        for (unsigned c = 0; c < 256; ++c) {
            // Since 7 is odd, c * 7 modulo 256 also takes each value from 0 to 255 once, so all
            // three channels meet every pair of colour and alpha in a different order.
            const unsigned r = c, g = 255 - c, b = (c * 7) & 0xFF;
            row += raw({int(r), int(g), int(b), int(a)});
            // Integer division rounds down: colour 1 at alpha 128 is 128 / 255 and gives 0, where
            // rounding to nearest would give 1.
            expected(int(c), int(a)) = (255 - a) << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
        }
        rows.push_back(row);
    }
    EXPECT_EQ(decode_png(png_file(ihdr(256, 256, 8, 6), unfiltered(rows))), expected);
}

TEST(PngDecode, EmptyInputIsTheEmptyImage)
{
    // Zero bytes count as an image without pixels, the counterpart of the encoder returning an
    // empty string for one. A single byte of the signature is already an error.
    EXPECT_TRUE(decode_png("").empty());
    const image_properties properties = decode_png_properties("");
    EXPECT_EQ(properties.width, 0);
    EXPECT_TRUE(properties.text.empty());
    EXPECT_TRUE(properties.modification_time.is_not_a_date_time());
}

TEST(PngDecode, DamagedFilesFailWithTheCodecsError)
{
    const std::string good = png_file(ihdr(2, 2, 8, 2), unfiltered({std::string(6, '\x11'), std::string(6, '\x22')}));
    std::string bad_crc = good;
    // Offset 19 is the low byte of the width, behind 8 signature bytes, 4 of length and 4 of type.
    // The width 2 becomes 3 while the stored CRC still belongs to 2.
    bad_crc[8 + 8 + 3] ^= 1; // a byte of IHDR's data
    // This is exactly 2^28 pixels, whereas the strips below go one pixel past that. It is meant to
    // fail because 65 bytes of row data cannot fill it, not because of its size.
    const std::string huge_rgba = png_file(ihdr(16384, 16384, 8, 6), unfiltered({std::string(64, '\0')}));
    // Enough bytes that the data could inflate to the rows of the images below:
    // only their decoded size refuses them.
    const std::string padding = chunk("paDd", std::string(600000, 'p'));
    // At one bit per pixel a strip of 2^28 + 1 pixels has a packed row of just 33554433 bytes,
    // although it decodes to four bytes per pixel.
    const auto too_many_bytes = [&](std::uint32_t width, std::uint32_t height) {
        return png_file(ihdr(width, height, 1, 0), unfiltered({std::string(64, '\0')}), padding);
    };
    struct error_case {
        std::string label;
        std::string file;
        const char* expected;
    };
    // First bytes that contradict the signature give "Not a png."; a correct signature, or a
    // correct beginning of one, gives "Png error.". The IEND chunk is 12 bytes, so cutting 12
    // removes exactly that chunk, and cutting 20 also takes the CRC and the last four data bytes
    // of IDAT.
    std::vector<error_case> cases = {
        {"gif", "GIF89a\x01\x00\x01\x00", "Not a png."},
        {"signature_typo", "\x89PNX\r\n\x1a\n" + good.substr(8), "Not a png."},
        {"signature_only", test::png_signature, "Png error."},
        {"cut_in_header", good.substr(0, 20), "Png error."},
        {"cut_in_data", good.substr(0, good.size() - 20), "Png error."},
        {"cut_before_end", good.substr(0, good.size() - 12), "Png error."},
        {"header_crc", bad_crc, "Png error."},
        {"bit_depth_3", png_file(ihdr(1, 1, 3, 0), unfiltered({raw({0})})), "Png error."},
        {"decoded_bytes_beyond_the_limit", too_many_bytes(16385, 16384), "Png error."},
        {"strip_beyond_the_limit", too_many_bytes((1u << 28) + 1, 1), "Png error."},
        {"tall_strip_beyond_the_limit", too_many_bytes(1, (1u << 28) + 1), "Png error."},
        {"most_pixels_in_31_bits", too_many_bytes(0x7FFFFFFF, 0x7FFFFFFF), "Png error."},
        {"more_pixels_than_the_bytes_inflate_to", huge_rgba, "Png error."},
        {"no_data", test::png_signature + ihdr(1, 1, 8, 0) + chunk("IEND", ""), "Png error."},
        // A text chunk declaring 2 GB, of which a few bytes are there.
        {"huge_declared_chunk", test::png_signature + ihdr(1, 1, 8, 0) + raw({0x7A, 0, 0, 0x11}) + "zTXtZ\0\0x",
         "Png error."},
    };
    // Starts at 1 because a prefix of length 0 is the empty input, which is no error.
    for (std::size_t n = 1; n < 8; ++n)
        cases.push_back({"signature_prefix_" + std::to_string(n), test::png_signature.substr(0, n), "Png error."});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(png_failure([&] { decode_png(c.file); }), c.expected);
        // Reading the properties has to notice the same damage, so it cannot stop at the header:
        // "cut_before_end" lacks nothing but the final chunk.
        EXPECT_EQ(png_failure([&] { decode_png_properties(c.file); }), c.expected);
    }
}

// The warnings logged while the call runs.
std::vector<std::string> png_warnings(const std::function<void()>& call)
{
    // The capture has to exist before the call runs. The level and the prefix then pick the
    // codec's warnings out of whatever else is logged.
    test::log_capture log;
    call();
    return log.with(static_cast<int>(log_level::warning), "Png warning: ");
}

TEST(PngDecode, OversizedTextChunkIsDroppedNotBuffered)
{
    // The run of one letter packs into a small chunk, so it is the inflated text that goes past
    // the limit here, not the length stored in the file.
    const std::string file = png_file(ihdr(1, 1, 8, 0), unfiltered({raw({1})}),
                                      test::ztxt_chunk("big", std::string(png_max_chunk_bytes + 1024, 'x')) +
                                          test::text_chunk("small", "kept"));
    EXPECT_EQ(decode_png(file).elements(), make_pixels(1, 1, {0x00010101}).elements());
    image_properties properties;
    EXPECT_FALSE(png_warnings([&] { properties = decode_png_properties(file); }).empty())
        << "the dropped text is logged";
    EXPECT_EQ(properties.text.count("big"), 0u);
    // Dropping one text must not end the reading of the chunks behind it.
    EXPECT_EQ(properties.text.at("small"), "kept");
}

TEST(PngDecode, ChunksBeyondTheChunkLimitAreLeftOutAndThePixelsDecode)
{
    // 3 MB of text before the data and of a private chunk after it.
    const std::string big(3 << 20, 'y');
    const std::string file =
        png_file(ihdr(2, 1, 8, 0), unfiltered({raw({5, 6})}),
                 test::text_chunk("huge", big) + test::text_chunk("small", "kept"), chunk("prIv", big));
    // 3145733 is 3 << 20 plus the four letters of "huge" and the zero byte after them; the private
    // chunk has no key and is exactly 3 << 20. Comparing the whole list also proves that "small"
    // causes no warning.
    EXPECT_EQ(png_warnings([&] {
                  EXPECT_EQ(decode_png(file), make_pixels(2, 1, {0x00050505, 0x00060606}));
              }),
              (std::vector<std::string>{
                  "Png warning: tEXt chunk of 3145733 bytes left out, more than the 1048576-byte limit",
                  "Png warning: prIv chunk of 3145728 bytes left out, more than the 1048576-byte limit"}));
    const image_properties properties = decode_png_properties(file);
    EXPECT_EQ(properties.width, 2);
    using entry = std::pair<std::string, std::string>;
    EXPECT_THAT(std::vector<entry>(properties.text.begin(), properties.text.end()),
                ::testing::ElementsAre(entry("small", "kept")));
}

TEST(PngDecode, TextBeyondTheMemoryBudgetIsDroppedAndThePixelsDecode)
{
    // Six chunks just under the chunk limit before the data: more than the
    // budget holds, and nothing left of it for the rows of a wide image.
    const std::string value(png_max_chunk_bytes - 64, 'x');
    std::string many;
    // The keys k0 to k5 differ, so the size of the text map counts the chunks that were kept.
    for (int i = 0; i < 6; ++i)
        many += test::text_chunk("k" + std::to_string(i), value);
    const std::string file = png_file(ihdr(200000, 1, 8, 0), unfiltered({std::string(200000, '\x09')}), many);
    image_properties properties;
    EXPECT_FALSE(png_warnings([&] { properties = decode_png_properties(file); }).empty());
    // The exact number kept is left open: at least one text, not all six, and their values
    // together within the budget.
    EXPECT_GT(properties.text.size(), 0u);
    EXPECT_LT(properties.text.size(), 6u);
    EXPECT_LE(properties.text.size() * value.size(), png_memory_budget);
    pixels expected(200000, 1);
    expected.fill(0x00090909);
    // The same file has to give its pixels, so the text read first must not use up the memory that
    // the 200000-byte row needs.
    EXPECT_EQ(decode_png(file), expected);
}

TEST(PngProperties, TextChunksBecomeUtf8)
{
    // The bytes of tEXt and zTXt are Latin-1, so 0xE9 has to come back as C3 A9, while iTXt is
    // UTF-8 already and passes unchanged. "Twice" occurs before and after the data, and the later
    // value wins.
    const std::string file = png_file(ihdr(3, 2, 8, 0), unfiltered({raw({1, 2, 3}), raw({4, 5, 6})}),
                                      test::text_chunk("Latin", "caf\xE9") + test::text_chunk("Twice", "first") +
                                          test::ztxt_chunk("Packed", "gr\xFC\xDF"),
                                      test::itxt_chunk("Title", "\xE2\x98\x83 snow") +
                                          test::text_chunk("Twice", "second") + test::text_chunk("Empty", ""));
    const image_properties properties = decode_png_properties(file);
    EXPECT_EQ(properties.width, 3);
    EXPECT_EQ(properties.height, 2);
    using entry = std::pair<std::string, std::string>;
    EXPECT_THAT(std::vector<entry>(properties.text.begin(), properties.text.end()),
                ::testing::ElementsAre(entry("Empty", ""), entry("Latin", "caf\xC3\xA9"),
                                       entry("Packed", "gr\xC3\xBC\xC3\x9F"), entry("Title", "\xE2\x98\x83 snow"),
                                       entry("Twice", "second")));
    EXPECT_TRUE(properties.modification_time.is_not_a_date_time());
}

TEST(PngProperties, ModificationTime)
{
    const auto file_with_time = [](int year, int month, int day) {
        return png_file(ihdr(1, 1, 8, 0), unfiltered({raw({0})}), test::time_chunk(year, month, day, 12, 34, 56));
    };
    using namespace boost::posix_time;
    using boost::gregorian::date;
    EXPECT_EQ(decode_png_properties(file_with_time(2017, 9, 29)).modification_time,
              ptime(date(2017, 9, 29), hours(12) + minutes(34) + seconds(56)));
    // After the data too.
    const std::string late =
        png_file(ihdr(1, 1, 8, 0), unfiltered({raw({0})}), {}, test::time_chunk(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(decode_png_properties(late).modification_time,
              ptime(date(2001, 2, 3), hours(4) + minutes(5) + seconds(6)));

    // A date that does not exist raises only the date's own error, once libpng is done.
    EXPECT_THROW(decode_png_properties(file_with_time(1300, 1, 1)), boost::gregorian::bad_year);
    // With both the year and the day wrong, as in the line after this one, the year's error is the
    // one raised.
    EXPECT_THROW(decode_png_properties(file_with_time(2017, 2, 30)), boost::gregorian::bad_day_of_month);
    EXPECT_THROW(decode_png_properties(file_with_time(1300, 2, 30)), boost::gregorian::bad_year);
    // The pixels of such a file are fine.
    EXPECT_EQ(decode_png(file_with_time(2017, 2, 30)).size(), 1u);
    // Fields libpng itself refuses (month 13, day 0) leave the time unknown.
    EXPECT_TRUE(decode_png_properties(file_with_time(2017, 13, 1)).modification_time.is_not_a_date_time());
    EXPECT_TRUE(decode_png_properties(file_with_time(2017, 1, 0)).modification_time.is_not_a_date_time());
}

TEST(PngEncode, PixelsBecomeStraightAlpha)
{
    struct encode_case {
        unsigned int pixel;
        std::array<unsigned char, 4> rgba;
    };
    // Straight colour is the stored one × 255 / alpha, rounded down. In the first pixel alpha is
    // 128, so 100 gives 199, 50 gives 99 and 25 gives 49.
    const encode_case cases[] = {
        {0x7F643219, {199, 99, 49, 128}},    // transparency 127
        {0xFF123456, {0x12, 0x34, 0x56, 0}}, // fully transparent keeps its colour bytes
        {0x80C80000, {255, 0, 0, 127}},      // 200 × 255 / 127 is clamped
        {0x00102030, {0x10, 0x20, 0x30, 255}},
    };
    pixels image(4, 1);
    for (int i = 0; i < 4; ++i)
        image(i, 0) = cases[i].pixel;
    const std::string file = encode_png_default(image);
    png_uint_32 width = 0, height = 0;
    // Read back by libpng and not by decode_png, whose own multiplication would hide a wrong
    // division in the encoder.
    const auto rgba = reference_rgba(file, width, height);
    ASSERT_EQ(width, 4u);
    ASSERT_EQ(height, 1u);
    for (int i = 0; i < 4; ++i)
        EXPECT_THAT(std::vector<unsigned char>(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4),
                    ::testing::ElementsAreArray(cases[i].rgba))
            << "pixel " << i;
}

TEST(PngEncode, ReadsTheImageFromItsOwnBase)
{
    pixels based(5, -3, 8, -1);
    unsigned int v = 0x00010203;
    // Every step adds to the previous value, so neighbouring pixels differ and reading from a
    // wrong base would change the output.
    for (auto& p : based.elements())
        p = v += 0x00111111;
    pixels at_origin = based;
    at_origin.rebase(0, 0);
    // A fixed time keeps the two files comparable byte for byte, since a stamp of the current time
    // could change between the calls. The zero width and height have no effect on the result: the
    // full image comes back.
    const image_properties fixed{0, 0, {}, boost::posix_time::ptime(boost::gregorian::date(2020, 1, 1))};
    EXPECT_EQ(encode_png(based, fixed), encode_png(at_origin, fixed));
    EXPECT_EQ(decode_png(encode_png(based, fixed)), at_origin);
}

TEST(PngEncode, EmptyAndHalfEmptyImages)
{
    // No pixels on either side gives an empty string, but an image with one side of zero is an
    // error, as PNG does not allow a zero dimension.
    EXPECT_EQ(encode_png_default(pixels()), "");
    EXPECT_EQ(png_failure([] { encode_png_default(pixels(3, 0)); }), "Png error.");
    EXPECT_EQ(png_failure([] { encode_png_default(pixels(0, 3)); }), "Png error.");
}

TEST(PngEncode, RoundTrips)
{
    // Opaque pixels come back exactly.
    pixels opaque(61, 7);
    std::uint32_t state = 12345;
    // A fixed seed repeats the same colours in each run. The shift by 8 clears the top byte, which
    // makes every pixel opaque.
    for (auto& p : opaque.elements()) {
        state = state * 1664525 + 1013904223;
        p = state >> 8;
    }
    EXPECT_EQ(decode_png(encode_png_default(opaque)), opaque);

    // Every premultiplied colour: alpha exact, each channel exact or one lower.
    pixels every(256, 256);
    // A premultiplied channel cannot exceed its alpha, hence the min. For a = 10 and c = 200 the
    // pixel is 0xF50A0501.
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned c = 0; c < 256; ++c)
            every(int(c), int(a)) = (255 - a) << 24 | std::min(c, a) << 16 | (std::min(c, a) / 2) << 8 | (a ? 1 : 0);
    const pixels back = decode_png(encode_png_default(every));
    ASSERT_EQ(back.width(), 256);
    int inexact = 0;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned c = 0; c < 256; ++c) {
            const unsigned in = every(int(c), int(a)), out = back(int(c), int(a));
            // Without alpha all channels were stored as 0, so one fully transparent black is the
            // expected result.
            if (a == 0) {
                ASSERT_EQ(out, 0xFF000000u);
                continue;
            }
            ASSERT_EQ(out >> 24, in >> 24);
            // Dividing and multiplying again both round down. A channel of 100 at alpha 128 is
            // written as 199 and read as 199 × 128 / 255 = 99, one lower. The first rounding loses
            // less than 1, so the error cannot grow beyond that.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int d = int((in >> shift) & 0xFF) - int((out >> shift) & 0xFF);
                ASSERT_TRUE(d == 0 || d == 1) << std::hex << in << " -> " << out;
                inexact += d;
            }
        }
    // The total goes into the test report for information; no limit is set on it.
    RecordProperty("inexact_channels", inexact);
}

TEST(PngEncode, WritesTextAsUncompressedItxtAndTheTime)
{
    image_properties properties;
    // Put in before "Author" on purpose of order: the chunks are expected sorted by key, not in
    // the order of insertion.
    properties.text["Title"] = "Hello";
    properties.text["Author"] = "\xC3\x89lodie";
    properties.modification_time =
        boost::posix_time::ptime(boost::gregorian::date(2017, 9, 29), boost::posix_time::time_duration(12, 34, 56));
    const std::string file = encode_png(make_pixels(1, 1, {0x00FF0000}), properties);

    std::vector<std::string> types;
    std::vector<std::string> itxt;
    std::string time;
    // Walks the chunks in file order, so the first and last types collected are the first and last
    // chunks of the file.
    for (const auto& [type, data] : test::chunks_of(file)) {
        types.push_back(type);
        if (type == "iTXt")
            itxt.push_back(data);
        if (type == "tIME")
            time = data;
    }
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    // keyword, 0, compression flag 0, method 0, empty language, 0, empty translation, 0, text; in key order.
    EXPECT_THAT(itxt, ::testing::ElementsAre(std::string("Author\0\0\0\0\0\xC3\x89lodie", 18),
                                             std::string("Title\0\0\0\0\0Hello", 15)));
    // The year is stored high byte first: 2017 is 7 × 256 + 225.
    EXPECT_EQ(time, raw({2017 >> 8, 2017 & 0xFF, 9, 29, 12, 34, 56}));

    const image_properties back = decode_png_properties(file);
    EXPECT_EQ(back.text, properties.text);
    EXPECT_EQ(back.modification_time, properties.modification_time);
}

TEST(PngEncode, DefaultTimeIsNowInUtc)
{
    using namespace boost::posix_time;
    // The file stores whole seconds, so the bounds have to come from a clock of whole seconds too.
    // A finer one could give a start later than the stamp written within the same second.
    const ptime before = second_clock::universal_time();
    const std::string file = encode_png_default(make_pixels(1, 1, {0}));
    const ptime after = second_clock::universal_time();
    const ptime stamped = decode_png_properties(file).modification_time;
    EXPECT_LE(before, stamped);
    EXPECT_LE(stamped, after);
}

TEST(PngEncode, TextLibpngWouldChangeIsTheCodecsError)
{
    image_properties properties;
    properties.text[""] = "no key";
    EXPECT_EQ(png_failure([&] { encode_png(make_pixels(1, 1, {0}), properties); }), "Png error.");
    properties.text.clear();
    // Keys libpng would shorten or rewrite are refused rather than written changed.
    for (const std::string& key : {std::string(80, 'k'), std::string(" lead"), std::string("trail "),
                                   std::string("two  spaces"), std::string("tab\there"), std::string("\xA0nbsp")}) {
        // Cleared for each key, so that one refused key cannot hide another that would be
        // accepted. The first is 80 letters, one more than PNG allows.
        properties.text.clear();
        properties.text[key] = "value";
        EXPECT_EQ(png_failure([&] { encode_png(make_pixels(1, 1, {0}), properties); }), "Png error.") << key;
    }
    properties.text.clear();
    // The explicit length keeps the zero byte in the string. In a PNG text it could not be told
    // from an end of the text.
    properties.text["Zero"] = std::string("cut\0here", 8);
    EXPECT_EQ(png_failure([&] { encode_png(make_pixels(1, 1, {0}), properties); }), "Png error.");
    // The longest key, and Latin-1 letters, are fine.
    properties.text.clear();
    properties.text[std::string(79, 'k')] = "a";
    // A single space inside a key is allowed, and the key's Latin-1 bytes come back as they were,
    // without the conversion to UTF-8 that values get.
    properties.text["Gr\xFC\xDF e"] = "b";
    EXPECT_EQ(decode_png_properties(encode_png(make_pixels(1, 1, {0}), properties)).text, properties.text);
}

} // namespace
} // namespace corvane
