/*
 * Exercises an in-memory archive that does not accept writing: listing by folder, refusals that
 * are logged, stream buffers over a copy, and text reading that normalises or rejects its input.
 * Each test builds its own archive from pairs of name and content. Where messages matter, a
 * log_capture is set up before the calls whose lines it counts.
 */
#include "fs_test_support.hpp"

#include "util/fs/archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace corvane::fs {
namespace {

using test::log_capture;
using ::testing::ElementsAre;
using testing::memory_archive;

TEST(ArchiveDefaults, ListCutsTheFolderAndKeepsOrder)
{
    // "areasx/c.txt" begins with the same letters but not with "areas/", so it is not listed;
    // "areas/sub/b.txt" loses only "areas/" and keeps its subfolder.
    memory_archive a{{"areas/a.txt", "1"}, {"areas/sub/b.txt", "2"}, {"areasx/c.txt", "3"}, {"top.txt", "4"}};
    EXPECT_THAT(a.list("areas"), ElementsAre("a.txt", "sub/b.txt"));
    EXPECT_THAT(a.list("areas/sub"), ElementsAre("b.txt"));
    // The prefix always ends in "/": the top level of such an archive lists nothing.
    EXPECT_TRUE(a.list("").empty());
}

TEST(ArchiveDefaults, RefusalsAreLoggedAndChangeNothing)
{
    memory_archive a{{"x.txt", "old"}};
    log_capture rec;
    a.write("x.txt", "new");
    a.remove("x.txt");
    a.rename("x.txt", "y.txt");
    EXPECT_EQ(rec.count("Cannot write file 'x.txt': archive not configured for writing.", 3), 1);
    EXPECT_EQ(rec.count("Cannot remove file 'x.txt': archive not configured for writing.", 3), 1);
    EXPECT_EQ(rec.count("Cannot rename file 'x.txt' to 'y.txt': archive not configured for writing.", 3), 1);
    // The refused calls do not throw, so the contents are read back to show that nothing changed.
    EXPECT_EQ(a.read_string("x.txt"), "old");
    EXPECT_FALSE(a.exists("y.txt"));
    a.flush(); // nothing to do
}

TEST(ArchiveDefaults, OpenStreambufGivesAMemoryCopy)
{
    memory_archive a{{"x.txt", "content"}};
    log_capture rec;
    {
        // Asking for write mode is refused in the log, yet a usable buffer still comes back, which
        // the caller owns.
        std::unique_ptr<std::streambuf> buf(a.open_streambuf("x.txt", open_mode::write));
        ASSERT_TRUE(buf);
        EXPECT_EQ(rec.count("Cannot open file 'x.txt' for writing: archive not configured for writing.", 3), 1);
        std::istream in(buf.get());
        std::string word;
        in >> word;
        EXPECT_EQ(word, "content");
        buf->sputn("zzz", 3); // only the copy changes
    }
    // Read after the inner scope has destroyed the buffer, so a write-back on destruction would
    // show here too.
    EXPECT_EQ(a.read_string("x.txt"), "content");

    // Drops the lines about "x.txt", leaving the count below to the failing call.
    rec.clear();
    try {
        (void)a.open_streambuf("missing.txt", open_mode::write);
        FAIL() << "no error for a missing file";
    } catch (const file_not_found& e) {
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "missing.txt");
    }
    EXPECT_EQ(rec.count("Cannot open file 'missing.txt' for writing"), 1);
}

TEST(ArchiveDefaults, TextModeAndReadTextNormalise)
{
    // The literal is in two parts because an "a" straight after \xBF would be taken as another hex
    // digit. The mark is dropped, and both "\r\n" and the lone "\r" become "\n".
    memory_archive a{{"t.txt", "\xEF\xBB\xBF"
                               "a\r\nb\rc"}};
    std::unique_ptr<std::streambuf> buf(a.open_streambuf("t.txt", open_mode::read | open_mode::text));
    std::string got{std::istreambuf_iterator<char>(buf.get()), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, "a\nb\nc");
    EXPECT_EQ(a.read_text_string("t.txt"), "a\nb\nc");
    // The old content shows that read_text replaces the string and does not append to it.
    std::string out = "junk";
    a.read_text("t.txt", out);
    EXPECT_EQ(out, "a\nb\nc");
    EXPECT_THROW(a.read_text_string("nope"), file_not_found);
}

// The bytes are the mark FF FE, then 41 00 for "A", then 00 DC, which is 0xDC00 at byte 4, counted
// from the mark. The length 6 is given because the text holds null bytes.
TEST(ArchiveDefaults, DamagedTextNamesItsMember)
{
    // A UTF-16 mark, then a lone trail surrogate.
    memory_archive a{{"lang/version.txt", std::string("\xFF\xFE\x41\x00\x00\xDC", 6)}};
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"read_text_string", [&] { a.read_text_string("lang/version.txt"); }},
        {"read_text",
         [&] {
             std::string out;
             a.read_text("lang/version.txt", out);
         }},
        {"open_streambuf", [&] { a.open_streambuf("lang/version.txt", open_mode::read | open_mode::text); }},
    };
    for (const auto& [label, read] : reads) {
        try {
            read();
            ADD_FAILURE() << label << ": nothing thrown";
        } catch (const data_error& e) {
            const std::string* name = boost::get_error_info<file_name_info>(e);
            // Stops the test before a null pointer would be dereferenced on the next line.
            ASSERT_TRUE(name) << label;
            EXPECT_EQ(*name, "lang/version.txt") << label;
            EXPECT_STREQ(e.what(), "corvane::data_error: Invalid UTF-16 text: unpaired surrogate 0xDC00 at byte 4 "
                                   "(file 'lang/version.txt')")
                << label;
        }
    }
}

} // namespace
} // namespace corvane::fs
