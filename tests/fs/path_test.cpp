/*
 * Checks path from its text form up to file access. Text is split at bars into an ordered list of
 * nodes, operators map that list to a new one, and reading, writing, removing and listing then
 * walk the nodes, each in its own way. BASE stands for the fixture's dir(), so tests can plant or
 * inspect files natively on one side and use a path on the other. Writes through a path are
 * queued: call flush_all before looking at the disk.
 */
#include "fs_test_support.hpp"

#include "util/fs/file_stream.hpp"
#include "util/fs/path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::fs {
namespace {

namespace bfs = boost::filesystem;
using test::log_capture;
using ::testing::ElementsAre;
using testing::fake_packs;
using testing::read_file;
using testing::write_file;

class Path : public testing::fs_test {};

TEST_F(Path, ParsingAndTextForm)
{
    struct parse_case {
        std::string text;
        std::string str;
        std::size_t nodes;
    };
    // Empty pieces vanish and a node equal to its left neighbour is dropped, but a repeat further
    // on stays: x|x gives one node, x|y|x keeps three.
    const parse_case cases[] = {
        {"", "", 0},
        {"BASE/x||BASE/y|", "BASE/x|BASE/y", 2},
        {"|BASE/x", "BASE/x", 1},
        {"BASE/x|BASE/x", "BASE/x", 1},
        {"BASE/x|BASE/y|BASE/x", "BASE/x|BASE/y|BASE/x", 3},
        {" BASE/x", " BASE/x", 1},                 // no trimming: a node without root
        {"nothing|BASE/x|ROOT", "BASE/x|ROOT", 2}, // a piece naming no root is skipped
        {"BASE/data/%s|BASE/res/p.duskwing", "BASE/data/%s|BASE/res/p.duskwing", 2},
    };
    for (const parse_case& c : cases) {
        const path p(c.text);
        EXPECT_EQ(p.str(), c.str) << c.text;
        EXPECT_EQ(p.nodes().size(), c.nodes) << c.text;
        EXPECT_EQ(p.empty(), c.nodes == 0) << c.text;
    }
    // A parsed node compares equal to the one node::get returns for the same text.
    EXPECT_EQ(path("BASE/x|BASE/y").nodes()[0], node::get("BASE/x"));
}

TEST_F(Path, ExtensionIsTakenFromTheFirstName)
{
    // Only the last name of the first node counts, and there only what follows its last dot:
    // x.tar.gz gives gz, the dot in the folder v1.2 is ignored, and a leading or trailing dot
    // gives nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"BASE/a/x.tar.gz", "gz"},
        {"BASE/.hidden", ""},
        {"BASE/name.", ""},
        {"BASE/v1.2/file", ""},
        {"BASE/a.txt|BASE/b.png", "txt"},
        {"", ""},
    };
    for (const auto& [text, ext] : cases)
        EXPECT_EQ(path(text).extension(), ext) << text;
}

TEST_F(Path, ChildrenSuffixesParentsAndAppend)
{
    const path p("BASE/data/p|BASE/res/p.duskwing");
    EXPECT_EQ((p / "game.txt").str(), "BASE/data/p/game.txt|BASE/res/p.duskwing/game.txt");
    EXPECT_EQ((p / "a/b.txt").str(), "BASE/data/p/a/b.txt|BASE/res/p.duskwing/a/b.txt");
    EXPECT_EQ((p + ".bak").str(), "BASE/data/p.bak|BASE/res/p.duskwing.bak");
    // The parent is taken node by node. The second step turns BASE/data and BASE/res both into
    // BASE, and as neighbours they merge into one.
    EXPECT_EQ(p.parent().str(), "BASE/data|BASE/res");
    EXPECT_EQ(p.parent().parent().str(), "BASE");
    // A bare root has no parent, so its node disappears instead of standing for itself.
    EXPECT_TRUE(path("ROOT").parent().empty());
    EXPECT_TRUE(path("PWD|BASE").parent().empty());

    path q("BASE/a");
    q /= "b";
    q += "c";
    EXPECT_EQ(q.str(), "BASE/a/bc");
    // Appending follows the same neighbour rule: the first BASE/a/bc meets an equal last node and
    // is dropped, while the final one comes after BASE/z and is kept.
    q.append(path("BASE/a/bc|BASE/z")).append(path("BASE/a/bc"));
    EXPECT_EQ(q.str(), "BASE/a/bc|BASE/z|BASE/a/bc");
}

TEST_F(Path, ReadingTakesTheFirstNodeThatHasTheFile)
{
    fake_packs packs;
    // The fake pack is plain text, a PACK line followed by name=content entries; reading an entry
    // marked <damaged> raises data_error.
    write_file(dir() / "res/p.duskwing", "PACK\ngame.txt=packed\nother.txt=only packed\nbad.txt=<damaged>\n");
    write_file(dir() / "data/p/game.txt", "loose");
    write_file(dir() / "data/p/bad.txt", "loose but later damaged entry not reached");
    const path p = path("BASE/data/p|BASE/res/p.duskwing");
    EXPECT_EQ((p / "game.txt").read(), "loose");
    EXPECT_EQ((p / "other.txt").read(), "only packed");
    EXPECT_TRUE((p / "other.txt").exists());
    EXPECT_FALSE((p / "none.txt").exists());
    EXPECT_EQ((p / "bad.txt").read(), "loose but later damaged entry not reached");

    // Errors other than a missing file stop the search.
    EXPECT_THROW((path("BASE/res/p.duskwing|BASE/data/p") / "bad.txt").read(), data_error);

    // Caught by hand because the name carried by the error matters: a failed read reports the
    // whole path, with each node tried.
    try {
        (p / "none.txt").read();
        FAIL();
    } catch (const file_not_found& e) {
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "BASE/data/p/none.txt|BASE/res/p.duskwing/none.txt");
    }
    // read_text drops the UTF-8 byte order mark and turns CR LF into LF.
    write_file(dir() / "data/p/t.txt", "\xEF\xBB\xBFone\r\ntwo");
    EXPECT_EQ((p / "t.txt").read_text(), "one\ntwo");

    // Damaged text names the file it came from.
    write_file(dir() / "data/p/u.txt", std::string("\xFE\xFF\xD8\x00", 4));
    // FE FF marks big-endian UTF-16 and D8 00 is a high surrogate with no partner. The length 4 is
    // spelled out because the text ends in a zero byte. Unlike a missing file, the error names
    // just the node that supplied the bytes.
    try {
        (p / "u.txt").read_text();
        FAIL() << "no error for a lone surrogate";
    } catch (const data_error& e) {
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "BASE/data/p/u.txt");
    }
}

TEST_F(Path, WritingGoesToTheFirstNodeAndRemovingToEvery)
{
    const path p("BASE/first|BASE/second");
    write_file(dir() / "second/f.txt", "second");
    (p / "f.txt").write("written");
    // The read has to give the new text even though nothing has been flushed yet.
    EXPECT_EQ((p / "f.txt").read(), "written");
    flush_all();
    EXPECT_EQ(read_file(dir() / "first/f.txt"), "written");
    EXPECT_EQ(read_file(dir() / "second/f.txt"), "second");
    (p / "f.txt").remove();
    EXPECT_FALSE(bfs::exists(dir() / "first/f.txt"));
    EXPECT_FALSE(bfs::exists(dir() / "second/f.txt"));

    try {
        path().write("x");
        FAIL();
    } catch (const file_not_found& e) {
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "");
    }
    try {
        path(" BASE/x|BASE/y").write("x");
        FAIL();
    } catch (const file_not_found& e) {
        // Just the first node is named, since a write does not go on to BASE/y.
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), " BASE/x");
    }
}

TEST_F(Path, TheEmptyPath)
{
    const path p;
    EXPECT_EQ(p.str(), "");
    EXPECT_FALSE(p.exists());
    EXPECT_THROW(p.read(), file_not_found);
    EXPECT_TRUE(p.list().empty());
    EXPECT_EQ(p.extension(), "");
    log_capture rec;
    // With no node to try there is no file to warn about, so null comes back without a log line.
    EXPECT_EQ(p.open_streambuf(open_mode::read), nullptr);
    EXPECT_EQ(p.open_streambuf(open_mode::write), nullptr);
    EXPECT_TRUE(rec.lines().empty());
    // Must do nothing; an exception here would fail the test.
    p.remove();
}

TEST_F(Path, ListingUnitesSeveralNodes)
{
    for (const char* f : {"a/s/z.txt", "a/s/m.txt", "b/s/m.txt", "b/s/a.txt", "b/s/sub/q.txt"})
        write_file(dir() / f, "x");
    EXPECT_THAT(path("BASE/a/s").list(), ElementsAre("m.txt", "z.txt"));
    // Names are relative to each node, sorted, and include subfolders; m.txt is in both folders
    // but listed once.
    EXPECT_THAT(path("BASE/a/s|BASE/b/s").list(), ElementsAre("a.txt", "m.txt", "sub/q.txt", "z.txt"));
    EXPECT_THAT(path("BASE/b/s|BASE/missing").list(), ElementsAre("a.txt", "m.txt", "sub/q.txt"));
}

TEST_F(Path, OpenStreambufWarnsAboutMissingFiles)
{
    write_file(dir() / "second/f.txt", "from second");
    const path p = path("BASE/first|BASE/second") / "f.txt";
    log_capture rec;
    {
        std::unique_ptr<std::streambuf> buf(p.open_streambuf(open_mode::read));
        ASSERT_TRUE(buf);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(buf.get()), std::istreambuf_iterator<char>()),
                  "from second");
    }
    // One warning for the node passed over before the file was found; below, two missing nodes
    // give two.
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].first, 2);
    EXPECT_NE(rec.lines()[0].second.find("f.txt"), std::string::npos);

    rec.clear();
    EXPECT_EQ((path("BASE/first|BASE/third") / "f.txt").open_streambuf(open_mode::read), nullptr);
    EXPECT_EQ(rec.count("file not found", 2), 2);

    // Writing tries the first node only: a node outside every archive gives null.
    rec.clear();
    EXPECT_EQ(path("foo/bar|BASE/ok.txt").open_streambuf(open_mode::write), nullptr);
    EXPECT_EQ(rec.count("foo/bar", 2), 1);
    EXPECT_FALSE(bfs::exists(dir() / "ok.txt"));
}

TEST_F(Path, FileStreams)
{
    {
        // The block destroys the stream before the file is inspected, which puts the text on disk
        // without flush_all.
        ofile_stream out(path("BASE/user/logs") / "log.txt");
        ASSERT_TRUE(out.good());
        out << "first line\n";
    }
    EXPECT_EQ(read_file(dir() / "user/logs/log.txt"), "first line\n");
    {
        ifile_stream in(path("BASE/user/logs/log.txt"));
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "first line");
    }
    log_capture rec;
    ifile_stream missing(path("BASE/none.txt"));
    EXPECT_TRUE(missing.bad());
    EXPECT_EQ(rec.count("none.txt", 2), 1);
    // Braces are needed: with parentheses this would declare a function.
    ofile_stream nowhere{path()};
    EXPECT_TRUE(nowhere.bad());
    nowhere << "dropped";
}

TEST_F(Path, NativePathsBecomeRootNames)
{
    EXPECT_EQ(path_from_native("/home/u/Saved Games").str(), "ROOT/home/u/Saved Games");
    EXPECT_EQ(path_from_native("/home/u/data/").str(), "ROOT/home/u/data");
    EXPECT_EQ(path_from_native("/a\\b").str(), "ROOT/a\\b");
    EXPECT_EQ(path_from_native("/").str(), "ROOT");
    // The leading slash is cut because the expected text supplies its own after ROOT.
    const std::string start = bfs::initial_path().string().substr(1);
    EXPECT_EQ(path_from_native("rel/x").str(), "ROOT/" + start + "/rel/x");
    EXPECT_EQ(path_from_native("").str(), "ROOT/" + start);
    EXPECT_EQ(path_from_native_utf8("/tmp/\xC3\xA9t\xC3\xA9").str(), "ROOT/tmp/\xC3\xA9t\xC3\xA9");
    // C3 opens a two-byte UTF-8 sequence that never ends, so the conversion throws.
    EXPECT_ANY_THROW(path_from_native_utf8("/tmp/\xC3"));

    write_file(dir() / "native.txt", "through ROOT");
    EXPECT_EQ(path_from_native(dir() / "native.txt").read(), "through ROOT");
}

} // namespace
} // namespace corvane::fs
