/*
 * Checks the hex and base64 codecs by giving them short literal texts or bytes and comparing the
 * exact result. The hex tests cover encoding, the look-alike characters that decoding takes as
 * digits, and the error for each kind of bad text. The base64 tests cover padding, line breaks,
 * both alphabets and round trips. Bad input has to raise data_error, whose text is compared
 * through description.
 */
#include "util/base64.hpp"
#include "util/hex.hpp"

#include "core/error.hpp"
#include "error_text.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::description;

TEST(Hex, EncodesLowercaseTwoDigitsPerByte)
{
    // The length is given because the bytes start with a zero; built from the pointer alone, the
    // string would be empty.
    EXPECT_EQ(hex_encode(std::string("\x00\x7F\x80\xFF", 4)), "007f80ff");
    EXPECT_EQ(hex_encode(""), "");
}

TEST(Hex, DecodesDigitsAndLookAlikes)
{
    const std::string ff("\xFF", 1), zero("\x00", 1);
    struct row {
        const char* text;
        std::string bytes;
    };
    const row rows[] = {
        {"007f80FF", std::string("\x00\x7F\x80\xFF", 4)},
        {"", ""},
        {"Oo", zero},                             // Latin O and o
        {"\u24BB\u24D5", ff},                     // circled F, f
        {"\u00B9\u2082", "\x12"},                 // superscript one, subscript two
        {"l|", "\x11"},                           // l and vertical line read as 1
        {"\u0391\u0432", "\xAB"},                 // Greek Alpha, Cyrillic ve
        {"\u03C2\u2091", "\xCE"},                 // final sigma, subscript e
        {"\u249F\u0398", std::string("\xD0", 1)}, // parenthesised d, Theta
        {"\u2079\u2089", "\x99"},                 // superscript and subscript nine
    };
    for (const auto& r : rows)
        EXPECT_EQ(hex_decode(r.text), r.bytes) << r.text;
}

TEST(Hex, RejectsBadTextWithItsOwnError)
{
    struct row {
        const char* text;
        const char* error;
    };
    // The UTF-8 errors count bytes from 0, but the odd count is of digits: the circled F takes
    // three bytes and is one digit.
    const row rows[] = {
        {"ag", "Illegal hex digit"},
        {"g", "Illegal hex digit"}, // the bad digit, not the odd count
        {"0 ", "Illegal hex digit"},
        {"\u2160\u2160", "Illegal hex digit"}, // Roman numerals are left out
        {"\u2170\u2171", "Illegal hex digit"},
        {"0\u2169", "Illegal hex digit"},
        {"abc", "Odd number of hex digits"},
        {"\u24BB", "Odd number of hex digits"},
        {"a\xC3", "Invalid UTF-8 in hex text at byte 1"}, // a cut-off sequence
        {"\xFF\xFF", "Invalid UTF-8 in hex text at byte 0"},
        {"00\xED\xA0\x80", "Invalid UTF-8 in hex text at byte 2"}, // a surrogate
        {"0\xC0\x80", "Invalid UTF-8 in hex text at byte 1"},      // an overlong form
    };
    for (const auto& r : rows) {
        try {
            hex_decode(r.text);
            ADD_FAILURE() << r.text;
        } catch (const data_error& e) {
            EXPECT_EQ(description(e), r.error) << r.text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << r.text << ": " << e.what();
        }
    }
}

TEST(Base64, EncodesWithPaddingAndLines)
{
    EXPECT_EQ(base64_encode("M"), "TQ==\n");
    EXPECT_EQ(base64_encode("Ma"), "TWE=\n");
    EXPECT_EQ(base64_encode("Man"), "TWFu\n");
    EXPECT_EQ(base64_encode(""), "");
    // Three bytes make four characters, so 48 bytes fill a line of 64; the 49th starts a second
    // line, "AA==".
    EXPECT_EQ(base64_encode(std::string(48, '\0')), std::string(64, 'A') + "\n");
    EXPECT_EQ(base64_encode(std::string(49, '\0')), std::string(64, 'A') + "\nAA==\n");
}

TEST(Base64, DecodesBothAlphabetsAndRoundTrips)
{
    EXPECT_EQ(base64_decode("TWFu"), "Man");
    EXPECT_EQ(base64_decode("TWFu\n"), "Man");
    EXPECT_EQ(base64_decode("TWE="), "Ma");
    EXPECT_EQ(base64_decode("TWE"), "Ma");
    EXPECT_EQ(base64_decode("TQ==\n=\n"), "M");
    // Here - and _ stand for 62 and 63, as + and / do below, so both texts give FB FF BF.
    EXPECT_EQ(base64_decode("-_-_"), "\xFB\xFF\xBF");
    EXPECT_EQ(base64_decode("+/+/"), "\xFB\xFF\xBF");

    std::string all;
    // As 31 is odd, every 256 steps run through all 256 byte values.
    for (int i = 0; i < 256 * 3; ++i)
        all += static_cast<char>(i * 31);
    // Lengths 0 to 3 meet each padding case; 47 to 49 lie around the line break.
    for (std::size_t n : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 767u})
        EXPECT_EQ(base64_decode(base64_encode(all.substr(0, n))), all.substr(0, n)) << n;
}

TEST(Base64, RejectsIllegalCharacters)
{
    // A line feed is skipped, but a space, tab or CR is not, and no letter may follow padding,
    // even on the next line.
    for (const char* text : {"TWE=x", "TW Fu", "TWFu\r\n", "TW\tFu", "TW*u", "TWE=\n=A"}) {
        try {
            base64_decode(text);
            ADD_FAILURE() << text;
        } catch (const data_error& e) {
            EXPECT_EQ(description(e), "Illegal base64 character") << text;
        }
    }
}

} // namespace
} // namespace corvane
