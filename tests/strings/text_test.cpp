/*
 * Tests the text helpers: normalising input files to UTF-8 with LF line ends, converting between
 * UTF-8 and UTF-16, making paths, and preparing text for messages. The functions differ in how
 * they treat bad input, and the tests pin down which one does what: normalize_text passes invalid
 * UTF-8 through and logs it but throws on broken UTF-16, the conversions and to_path throw, and
 * the functions for shown text put U+FFFD in its place. Log tests first call
 * forget_all_told_places(), because a text already reported in the process is not reported again.
 */
#include "util/text.hpp"

#include "error_text.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <utf8.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct normalize_case {
    const char* name;
    std::string input;
    std::string output;
    bool logs_invalid;
};

// Builds strings from numeric bytes, so that zero bytes, frequent in UTF-16 input, are kept; a
// string made from a plain literal would end at the first one.
std::string bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

TEST(NormalizeText, ByteOrderMarksLineEndsAndInvalidUtf8)
{
    // A leading byte order mark selects the decoding and is removed once; a second one is ordinary
    // text. CR LF and a lone CR both become LF, so CR CR LF gives two. In UTF-16 an odd last byte
    // is dropped, and a surrogate pair becomes one character: 0xD83D 0xDE00 is U+1F600, four bytes
    // in UTF-8. Invalid UTF-8 is kept as it is and logged, and its line ends are still converted.
    const std::vector<normalize_case> cases{
        {"empty", "", "", false},
        {"plain", "abc\n", "abc\n", false},
        {"utf8 mark alone", bytes({0xEF, 0xBB, 0xBF}), "", false},
        {"utf8 mark, CR LF", bytes({0xEF, 0xBB, 0xBF, 'a', 0x0D, 0x0A}), "a\n", false},
        {"utf8 mark only once", bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}), bytes({0xEF, 0xBB, 0xBF}), false},
        {"half a utf8 mark", bytes({0xEF, 0xBB}), bytes({0xEF, 0xBB}), true},
        {"utf16le mark alone", bytes({0xFF, 0xFE}), "", false},
        {"utf16le odd byte dropped", bytes({0xFF, 0xFE, 0x41}), "", false},
        {"utf16le with CR LF", bytes({0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00}), "A\n", false},
        {"utf16be", bytes({0xFE, 0xFF, 0x00, 0x41}), "A", false},
        {"utf16be lone CR", bytes({0xFE, 0xFF, 0x00, 0x0D, 0x00, 0x42, 0x20}), "\nB", false},
        {"utf16le pair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), bytes({0xF0, 0x9F, 0x98, 0x80}), false},
        {"utf16le beyond ascii", bytes({0xFF, 0xFE, 0xE9, 0x00, 0xAC, 0x20}), "\xc3\xa9\xe2\x82\xac", false},
        {"mixed line ends", "a\r\nb\rc\n", "a\nb\nc\n", false},
        {"CR CR LF", "\r\r\n", "\n\n", false},
        {"CR at the end", "x\r", "x\n", false},
        {"LF CR", "\n\r", "\n\n", false},
        {"bad continuation", bytes({0xC3, 0x28}), bytes({0xC3, 0x28}), true},
        {"surrogate in utf8", bytes({0xED, 0xA0, 0x80}), bytes({0xED, 0xA0, 0x80}), true},
        {"overlong", bytes({0xC0, 0x80}), bytes({0xC0, 0x80}), true},
        {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), bytes({0xF4, 0x90, 0x80, 0x80}), true},
        {"invalid twice, CR still converted", bytes({0x80, '\r', 0xFF}), bytes({0x80, '\n', 0xFF}), true},
    };
    for (const normalize_case& c : cases) {
        // A text is told once in a process: each case starts as if alone.
        forget_all_told_places();
        test::log_capture log;
        EXPECT_EQ(normalize_text(c.input), c.output) << c.name;
        if (c.logs_invalid) {
            // An assertion that ends the test, because the next lines read the first log entry and
            // need it to exist.
            ASSERT_EQ(log.lines().size(), 1u) << c.name;
            EXPECT_EQ(log.lines()[0].first, 3) << c.name;
            EXPECT_NE(log.lines()[0].second.find("Invalid utf8: "), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.name;
        }
    }
}

TEST(NormalizeText, LogsTheTextBeforeLineEndsAreConverted)
{
    forget_all_told_places();
    test::log_capture log;
    EXPECT_EQ(normalize_text("a\r\n\xff"), "a\n\xff");
    ASSERT_EQ(log.lines().size(), 1u);
    // The log still shows the \r that the result has lost, as visible escapes, and the invalid
    // byte appears as U+FFFD, so that the log line itself is valid UTF-8.
    EXPECT_NE(log.lines()[0].second.find("Invalid utf8: a\\r\\n\xEF\xBF\xBD\n"), std::string::npos);
}

// A text file is read again each time it is asked for (a film at each play,
// which a script may ask for every tick): its invalid UTF-8 is told once, by
// the text's first 64 bytes, and every later reading is counted.
TEST(NormalizeText, AnInvalidTextReadAgainIsToldOnceByItsStart)
{
    forget_all_told_places();
    test::log_capture log;
    const test::left_out_lines left_out;
    // The invalid byte stands after 5010 valid ones, far beyond the quoted start, so the whole
    // text has to be checked even though the message shows little of it.
    const std::string film = "advance 5\n" + std::string(5000, 'x') + "\xff\n";
    for (int play = 0; play < 100; ++play)
        EXPECT_EQ(normalize_text(film), film);
    const std::vector<std::string> told = log.texts();
    ASSERT_EQ(told.size(), 1u);
    // The first line with its newline is 10 bytes, leaving 54 of the 64 for x. The limit applies
    // to the original bytes: the newline counts as one although it is printed as two characters.
    EXPECT_EQ(told[0], "Invalid utf8: advance 5\\n" + std::string(54, 'x') + "...");
    // Of the 100 readings, the first is logged and the other 99 are counted.
    EXPECT_EQ(left_out.counted(), 99u);
}

TEST(NormalizeText, UnpairedSurrogateInUtf16IsADataErrorWithItsPlace)
{
    // The reported place is a byte offset into the input with the byte order mark included. In the
    // last case the mark takes bytes 0 and 1 and the valid pair bytes 2 to 5, so the stray trail
    // is at byte 6. The surrogate is printed as a value, in the same form for either byte order.
    const struct {
        const char* name;
        std::string input;
        const char* description;
    } cases[] = {
        {"lone trail", bytes({0xFF, 0xFE, 0x00, 0xDC}), "Invalid UTF-16 text: unpaired surrogate 0xDC00 at byte 2"},
        {"lead before a letter", bytes({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0x00, 0x41}),
         "Invalid UTF-16 text: unpaired surrogate 0xD83D at byte 4"},
        {"lead at the end", bytes({0xFF, 0xFE, 0x41, 0x00, 0x3D, 0xD8}),
         "Invalid UTF-16 text: unpaired surrogate 0xD83D at byte 4"},
        {"trail after a pair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDE}),
         "Invalid UTF-16 text: unpaired surrogate 0xDE00 at byte 6"},
    };
    for (const auto& c : cases) {
        try {
            normalize_text(c.input);
            // Without this line a call that returned normally would let the case pass unnoticed.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const data_error& e) {
            EXPECT_EQ(test::description(e), c.description) << c.name;
        }
    }
}

// A text that is only shown mends what a text to be read refuses: each
// unpaired surrogate becomes U+FFFD (a pair stays a pair), counted; the rest
// is normalised as any text.
TEST(NormalizeText, AShownTextMendsEachUnpairedSurrogate)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // A lead surrogate pairs only with the unit directly after it. With two leads before a trail,
    // the first is therefore replaced and the second forms the pair, which counts as one mended
    // unit.
    const struct {
        const char* name;
        std::string input;
        std::string output;
        std::size_t mended;
    } cases[] = {
        {"lone trail", bytes({0xFF, 0xFE, 0x00, 0xDC}), replacement, 1},
        {"lead before a letter, CR LF", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41, 0x00, 0x0D, 0x00, 0x0A}),
         replacement + "A\n", 1},
        {"trail after a pair, lead at the end", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDE, 0x3D, 0xD8}),
         "\xF0\x9F\x98\x80" + replacement + replacement, 2},
        {"two leads before a trail", bytes({0xFF, 0xFE, 0x00, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}),
         replacement + "\xF0\x9F\x98\x80", 1},
        {"sound UTF-16", bytes({0xFF, 0xFE, 0x41, 0x00}), "A", 0},
        {"UTF-8", "a\r\n", "a\n", 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, which shows that the function sets the count, also to
        // 0, and does not add to it or leave it untouched.
        std::size_t mended = 99;
        EXPECT_EQ(normalize_shown_text(c.input, mended), c.output) << c.name;
        EXPECT_EQ(mended, c.mended) << c.name;
    }
    // Every unit a surrogate alone: mended in one pass, however many.
    std::string lone_trails = bytes({0xFF, 0xFE});
    for (int i = 0; i < 100000; ++i)
        lone_trails += bytes({0x00, 0xDC});
    std::size_t mended = 0;
    // Each lone unit turns into U+FFFD, which is three bytes long in UTF-8.
    EXPECT_EQ(normalize_shown_text(lone_trails, mended).size(), 3u * 100000);
    EXPECT_EQ(mended, 100000u);
}

TEST(Utf, Utf8ToUtf16)
{
    EXPECT_EQ(utf8_to_utf16(""), u"");
    EXPECT_EQ(utf8_to_utf16("A\xc3\xa9\xe2\x82\xac"), u"A\u00e9\u20ac");
    EXPECT_EQ(utf8_to_utf16(bytes({0xF0, 0x9F, 0x98, 0x80})), (std::u16string{0xD83D, 0xDE00}));
    // The exception type tells the faults apart. Input that ends inside a sequence gives
    // not_enough_room; a stray continuation byte, a missing one or an overlong form gives
    // invalid_utf8. The last two are well-formed sequences for values that are not allowed, U+D800
    // and U+110000, and give invalid_code_point.
    EXPECT_THROW(utf8_to_utf16(bytes({0xC3})), utf8::not_enough_room);
    EXPECT_THROW(utf8_to_utf16(bytes({0x80})), utf8::invalid_utf8);
    EXPECT_THROW(utf8_to_utf16(bytes({0xC3, 0x28})), utf8::invalid_utf8);
    EXPECT_THROW(utf8_to_utf16(bytes({0xC0, 0x80})), utf8::invalid_utf8);
    EXPECT_THROW(utf8_to_utf16(bytes({0xED, 0xA0, 0x80})), utf8::invalid_code_point);
    EXPECT_THROW(utf8_to_utf16(bytes({0xF4, 0x90, 0x80, 0x80})), utf8::invalid_code_point);
}

TEST(Utf, Utf16ToUtf8)
{
    EXPECT_EQ(utf16_to_utf8(u""), "");
    // U+0800 is the first code point that needs three bytes and U+FFFF the last, so both ends of
    // that range are covered.
    EXPECT_EQ(utf16_to_utf8(u"A\u00e9\u0800\uffff"), "A\xc3\xa9\xe0\xa0\x80\xef\xbf\xbf");
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0xDE00}), bytes({0xF0, 0x9F, 0x98, 0x80}));
    // The highest possible pair stands for U+10FFFF, the last code point of Unicode.
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xDBFF, 0xDFFF}), bytes({0xF4, 0x8F, 0xBF, 0xBF}));
    // Three ways to break a pair: a lead at the end of the text, a trail that comes first, and a
    // lead followed by an ordinary letter.
    EXPECT_THROW(utf16_to_utf8(std::u16string{0xD83D}), utf8::invalid_utf16);
    EXPECT_THROW(utf16_to_utf8(std::u16string{0xDE00, 0xD83D}), utf8::invalid_utf16);
    EXPECT_THROW(utf16_to_utf8(std::u16string{0xD83D, 0x0041}), utf8::invalid_utf16);
}

TEST(Path, ToPathKeepsUtf8BytesAndFromPathGivesThemBack)
{
    for (const std::string text : {"", "a/b.txt", "/home/u/\xc3\xa9t\xc3\xa9/save", "back\\slash", "cr\rin name"}) {
        const path_t path = to_path(text);
        EXPECT_EQ(path.native(), text);
        EXPECT_EQ(from_path(path), text); // converts only: the CR is kept
    }
    EXPECT_EQ(from_path(path_t()), "");
}

// Names the system gives (folders) are logged and shown as UTF-8 text.
TEST(Path, ReadableTextReplacesEachInvalidSequence)
{
    // One replacement stands for one broken sequence, not for one byte: the cut-off E2 82 and the
    // encoded surrogate ED A0 80 each become a single U+FFFD, while FF and FE, which can start no
    // sequence, get one each.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"/home/caf\xC3\xA9", "/home/caf\xC3\xA9"},
        {"/home/caf\xE9", "/home/caf\xEF\xBF\xBD"},
        {"\xFF\xFE/x", "\xEF\xBF\xBD\xEF\xBF\xBD/x"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},
        {bytes({0xED, 0xA0, 0x80}), "\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(readable_text(in), out) << in;
}

// Validity of every sequence, valid or not, at each place of a word and
// across a word's edge, in the middle of a text and at its end.
TEST(Path, IsValidUtf8SeesEverySequenceWhereverItStands)
{
    const struct {
        std::string sequence;
        bool valid;
    } cases[] = {
        {"\xC3\xA9", true},          {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},  {"\xE9", false},
        {"\xE2\x82", false},         {"\x80", false},
        {"\xC0\xAF", false},         {bytes({0xED, 0xA0, 0x80}), false},
        {"\xF4\x90\x80\x80", false},
    };
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(std::string(17, 'a')));
    // Starts 0 to 17 put each sequence at all places of an eight-byte word and across its edges.
    // The lengths after it make the sequence end the text, or be followed by less or more than one
    // such word.
    for (const auto& c : cases)
        for (std::size_t at = 0; at <= 17; ++at)
            for (const std::size_t after : {0u, 3u, 9u}) {
                const std::string text = std::string(at, 'a') + c.sequence + std::string(after, 'b');
                EXPECT_EQ(is_valid_utf8(text), c.valid) << at << " " << after << " " << text;
            }
}

// The size a text has once mended, found without mending a text that needs
// none: ASCII is passed over a word at a time, and a sequence or a bad byte
// anywhere, across a word's edge or in the last bytes, is still seen.
TEST(Path, ReadableSizeIsTheSizeOfTheMendedText)
{
    // Lengths on both sides of eight and sixteen, and sequences placed around those offsets, test
    // the change from whole words to single bytes. Mending can alter the size: seven letters, a
    // lone E9 and three more letters are 11 bytes, but 13 once E9 has become U+FFFD.
    std::vector<std::string> texts = {"", "a", std::string(7, 'a'), std::string(8, 'a'), std::string(17, 'a')};
    for (const std::string& odd : {std::string("\xE9"), std::string("\xC3\xA9"), std::string("\xE2\x82"),
                                   std::string("\xE2\x82\xAC"), bytes({0xED, 0xA0, 0x80})})
        for (const std::size_t at : {0u, 1u, 6u, 7u, 8u, 15u, 16u, 23u})
            texts.push_back(std::string(at, 'a') + odd + std::string(3, 'b'));
    for (const std::string& text : texts)
        EXPECT_EQ(readable_size(text), readable_text(text).size()) << text;
}

// What a message quotes of a long text.
TEST(CutText, KeepsTheStartOfALongTextWholeSequencesOnlyAndMarksTheCut)
{
    // max limits the bytes kept and does not include the three dots, so a cut text may be longer
    // than the bound. A cut inside a sequence moves back to its start: with "ab" and a three-byte
    // character, a bound of 4 keeps just "ab". Bytes that form no sequence are not treated this
    // way and are kept right up to the bound.
    const struct {
        const char* what;
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"empty", "", 4, ""},
        {"as long as the bound", "abcd", 4, "abcd"},
        {"one byte more", "abcde", 4, "abcd..."},
        {"nothing kept", "abc", 0, "..."},
        {"a two-byte sequence across the cut", "abc\xC3\xA9", 4, "abc..."},
        {"a two-byte sequence ending at the cut", "ab\xC3\xA9x", 4, "ab\xC3\xA9..."},
        {"a three-byte sequence across the cut, one byte in", "abc\xE2\x82\xAC", 4, "abc..."},
        {"a three-byte sequence across the cut, two bytes in", "ab\xE2\x82\xAC", 4, "ab..."},
        {"a four-byte sequence across the cut, three bytes in", "a\xF0\x9F\x98\x80", 4, "a..."},
        {"a four-byte sequence ending at the cut", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 4, "\xF0\x9F\x98\x80..."},
        {"stray continuation bytes are cut as bytes", "a\x80\x80\x80\x80\x80", 4, "a\x80\x80\x80..."},
        {"a lead byte without its sequence", "abc\xC3zz", 4, "abc\xC3..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut_text(c.in, c.max), c.out) << c.what;

    // Every bound over a text of sequences of one to four bytes: the start kept
    // is valid UTF-8, within the bound and at most three bytes short of it.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9"
                             "b";
    // The bound stays below the text's size, so each pass really cuts and the result ends in the
    // dots that the next lines strip off.
    for (std::size_t max = 0; max < text.size(); ++max) {
        const std::string cut = cut_text(text, max);
        // Must hold before 3 is subtracted from the unsigned size, which would otherwise wrap
        // round.
        ASSERT_GE(cut.size(), 3u);
        const std::string kept = cut.substr(0, cut.size() - 3);
        EXPECT_EQ(cut.substr(kept.size()), "...") << max;
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << max;
        EXPECT_LE(kept.size(), max);
        // A sequence has at most four bytes, so at most three are given up. With max 9 the cut
        // falls inside the four-byte character at bytes 6 to 9, and six bytes are kept.
        EXPECT_GE(kept.size() + 3, max);
        EXPECT_TRUE(utf8::is_valid(kept.begin(), kept.end())) << max;
    }
    // Called without a bound, cut_text uses quoted_text_bytes.
    EXPECT_EQ(cut_text(std::string(100, 'x')), std::string(quoted_text_bytes, 'x') + "...");
}

TEST(Path, ToPathRefusesInvalidUtf8)
{
    // The same exception types as for utf8_to_utf16: an impossible byte, a sequence cut off by the
    // end, and an encoded surrogate.
    EXPECT_THROW(to_path(bytes({'a', 0xFF})), utf8::invalid_utf8);
    EXPECT_THROW(to_path(bytes({0xC3})), utf8::not_enough_room);
    EXPECT_THROW(to_path(bytes({0xED, 0xA0, 0x80})), utf8::invalid_code_point);
}

TEST(Path, CreateParentsMakesTheFoldersAboveButNotThePath)
{
    namespace bfs = boost::filesystem;
    const path_t made = to_path_create_parents("d\xc3\xa9/e/f/file.txt");
    EXPECT_EQ(made, path_t("d\xc3\xa9/e/f/file.txt"));
    EXPECT_TRUE(bfs::is_directory("d\xc3\xa9/e/f"));
    EXPECT_FALSE(bfs::exists(made));
    EXPECT_NO_THROW(to_path_create_parents("d\xc3\xa9/e/other.txt")); // existing folders are fine
    // A bare file name has no folder above it, so there is nothing to create, and this must not
    // count as an error.
    const path_t bare = to_path_create_parents("bare.txt");
    EXPECT_EQ(bare, path_t("bare.txt"));
    EXPECT_FALSE(bfs::exists(bare));
}

TEST(Path, CreateParentsReportsFailureAndRefusesInvalidUtf8)
{
    namespace bfs = boost::filesystem;
    {
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // and closed before the next call meets it.
        bfs::ofstream("blocker") << "x";
    }
    // "blocker" is a regular file, so no folder can be created beneath it, and the failure reaches
    // the caller as an exception.
    EXPECT_THROW(to_path_create_parents("blocker/sub/file.txt"), bfs::filesystem_error);
    EXPECT_THROW(to_path_create_parents(bytes({'n', 0xFF, '/', 'f'})), utf8::invalid_utf8);
    // The text is checked before the file system is touched: no folder with the invalid name was
    // left behind.
    EXPECT_FALSE(bfs::exists(bytes({'n', 0xFF})));
}

} // namespace
} // namespace corvane
