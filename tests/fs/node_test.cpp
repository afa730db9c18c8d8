/*
 * Tests nodes, which name files by a path that starts at ROOT, PWD or BASE, and how they find the
 * archive that serves them. A lookup by name gives a shared node that holds its parent; the first
 * use resolves it to a container archive and an inner path, probing parents that may be packed
 * archives on the way. Results of that are kept until reset() or until the node dies, which is why
 * several tests change files behind a live node.
 */
#include "fs_test_support.hpp"

#include "util/fs/dir_archive.hpp"
#include "util/fs/node.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::fs {
namespace {

namespace bfs = boost::filesystem;
using ::testing::ElementsAre;
using testing::fake_packs;
using testing::missing_name;
using testing::read_file;
using testing::write_file;

class Node : public testing::fs_test {};

TEST_F(Node, LookupsAreCachedByExactName)
{
    const auto a = node::get("BASE/a/b");
    ASSERT_TRUE(a);
    EXPECT_EQ(node::get("BASE/a/b"), a);
    EXPECT_EQ(a->name(), "b");
    EXPECT_EQ(a->full_name(), "BASE/a/b");
    ASSERT_TRUE(a->parent());
    EXPECT_EQ(a->parent(), node::get("BASE/a"));
    EXPECT_EQ(a->parent()->parent(), node::get("BASE"));

    // Names are not tidied up: the empty piece between two slashes is a level of its own, so
    // "BASE/a//b" is a child of "BASE/a/", whose name is empty.
    const auto doubled = node::get("BASE/a//b");
    EXPECT_NE(doubled, a);
    EXPECT_EQ(doubled->parent()->name(), "");
    EXPECT_EQ(node::get("BASE/a/")->name(), "");

    EXPECT_FALSE(node::get(""));
    // A single piece that is no root gives no node at all; with a slash, as in "foo/bar", there is
    // a node, but it has no parent and resolves to nothing.
    EXPECT_FALSE(node::get("foo"));
    for (const char* root : {"ROOT", "PWD", "BASE"}) {
        const auto r = node::get(root);
        ASSERT_TRUE(r) << root;
        EXPECT_EQ(r->name(), root);
        EXPECT_FALSE(r->parent());
        EXPECT_TRUE(r->own_archive());
        EXPECT_FALSE(r->container());
    }
}

TEST_F(Node, ADeadNodeIsMadeAfreshAndLongChainsAreFine)
{
    {
        const auto n = node::get("BASE/gone/x");
        EXPECT_FALSE(n->exists());
        EXPECT_TRUE(n->resolved());
    }
    // The cache does not keep nodes alive. The block above held the last reference, so this lookup
    // makes a new node that has resolved nothing yet.
    EXPECT_FALSE(node::get("BASE/gone/x")->resolved());

    std::string deep = "BASE";
    for (int i = 0; i < 3000; ++i)
        deep += "/d";
    auto leaf = node::get(deep);
    EXPECT_EQ(leaf->full_name(), deep);
    // Cuts the final "/d", two characters, to get the parent's name.
    EXPECT_EQ(leaf->parent()->full_name(), deep.substr(0, deep.size() - 2));
    leaf.reset(); // releases the whole chain without recursion
}

TEST_F(Node, NamesWithoutARootResolveToNothing)
{
    const auto n = node::get("foo/bar");
    ASSERT_TRUE(n);
    EXPECT_FALSE(n->parent());
    EXPECT_EQ(missing_name([&] { n->read(); }), "foo/bar");
    EXPECT_EQ(missing_name([&] { n->write("x"); }), "foo/bar");
    EXPECT_EQ(missing_name([&] { (void)n->open_streambuf(open_mode::read); }), "foo/bar");
    EXPECT_FALSE(n->exists());
    EXPECT_TRUE(n->list().empty());
    // Must simply return: reading and writing throw here, but removing what cannot exist is no
    // error.
    n->remove();
}

TEST_F(Node, FilesUnderBaseAndRootAreReachedThroughTheirFolders)
{
    write_file(dir() / "data/a.txt", "alpha");
    const auto base_file = node::get("BASE/data/a.txt");
    EXPECT_TRUE(base_file->exists());
    EXPECT_EQ(base_file->read(), "alpha");
    EXPECT_EQ(base_file->container(), node::get("BASE")->own_archive());
    EXPECT_EQ(base_file->inner_path(), "data/a.txt");

    // The absolute path brings its own slash, which separates it from "ROOT". The inner path then
    // lacks that slash, as the root archive expects.
    const auto absolute = node::get("ROOT" + (dir() / "data/a.txt").string());
    EXPECT_EQ(absolute->read(), "alpha");
    EXPECT_EQ(absolute->inner_path(), (dir() / "data/a.txt").string().substr(1));

    // "ROOT" itself cannot be listed.
    EXPECT_THROW(node::get("ROOT")->list(), file_not_found);
    // PWD's top level lists nothing, its folders list their files.
    EXPECT_TRUE(node::get("PWD")->list().empty());
    EXPECT_THAT(node::get("PWD/data")->list(), ElementsAre("a.txt"));
}

TEST_F(Node, WritesGoThroughTheBackgroundWriterUntilFlushAll)
{
    const auto n = node::get("BASE/saves/s.txt");
    n->write("saved");
    // Holds whether the data is still queued or already on disk, since the archive answers for
    // both.
    EXPECT_TRUE(n->exists());
    EXPECT_EQ(n->read(), "saved");
    flush_all();
    EXPECT_EQ(read_file(dir() / "saves/s.txt"), "saved");
    n->remove();
    EXPECT_FALSE(bfs::exists(dir() / "saves/s.txt"));
}

TEST_F(Node, PackedArchiveFilesActAsFolders)
{
    fake_packs packs;
    write_file(dir() / "res/x.pack", "PACK\nareas/a.txt=cave\nareas/b.txt=town\n");
    // The pack's own node is never asked for first: using the member has to probe the parent it
    // holds and open the archive there.
    const auto member = node::get("BASE/res/x.pack/areas/a.txt");
    EXPECT_EQ(member->read(), "cave");
    const auto pack = node::get("BASE/res/x.pack");
    ASSERT_TRUE(pack->own_archive());
    EXPECT_EQ(member->container(), pack->own_archive());
    // The inner path counts from the pack, the nearest ancestor that is an archive, not from BASE.
    EXPECT_EQ(member->inner_path(), "areas/a.txt");
    // The archive file itself is still a file of its folder.
    EXPECT_EQ(pack->container(), node::get("BASE")->own_archive());
    EXPECT_EQ(pack->inner_path(), "res/x.pack");
    EXPECT_EQ(pack->read(), read_file(dir() / "res/x.pack"));
    // The top level of a packed archive lists nothing; its folders list their files.
    EXPECT_TRUE(pack->list().empty());
    EXPECT_THAT(node::get("BASE/res/x.pack/areas")->list(), ElementsAre("a.txt", "b.txt"));
    EXPECT_FALSE(node::get("BASE/res/x.pack/areas/c.txt")->exists());
    // The error names the file within the pack, because it comes from the pack's archive and not
    // from the node.
    EXPECT_EQ(missing_name([] { node::get("BASE/res/x.pack/areas/c.txt")->read(); }), "areas/c.txt");

    // Files that are not archives and missing files are probed once, quietly.
    write_file(dir() / "readme.txt", "plain text");
    const auto under_text = node::get("BASE/readme.txt/x");
    EXPECT_FALSE(under_text->exists());
    EXPECT_TRUE(under_text->parent()->probed());
    EXPECT_FALSE(under_text->parent()->own_archive());
    // As readme.txt turned out to be no archive, the node falls back to BASE's archive, and the
    // file's name stays part of the inner path.
    EXPECT_EQ(under_text->inner_path(), "readme.txt/x");
}

TEST_F(Node, ProbeErrorsOtherThanMissingFilesPassAndAreRetried)
{
    fake_packs packs;
    write_file(dir() / "bad.pack", "BROKEN");
    const auto child = node::get("BASE/bad.pack/x");
    EXPECT_THROW(child->read(), data_error);
    // A failed probe is not remembered. Otherwise the repaired file below would never be opened.
    EXPECT_FALSE(child->parent()->probed());
    write_file(dir() / "bad.pack", "PACK\nx=repaired\n");
    EXPECT_EQ(child->read(), "repaired");
}

TEST_F(Node, ResetProbesAnew)
{
    fake_packs packs;
    write_file(dir() / "p.pack", "PACK\nm=1\n");
    const auto member = node::get("BASE/p.pack/m");
    const auto pack = node::get("BASE/p.pack");
    EXPECT_EQ(member->read(), "1");
    write_file(dir() / "p.pack", "PACK\nm=2\n");
    EXPECT_EQ(member->read(), "1"); // the index was loaded once
    // Both nodes are reset: the pack, which loaded the old index, and the member, which resolved
    // against it.
    pack->reset();
    member->reset();
    EXPECT_FALSE(pack->probed());
    EXPECT_EQ(member->read(), "2");

    const auto root = node::get("BASE");
    const auto root_archive = root->own_archive();
    root->reset(); // roots stay as they are
    EXPECT_TRUE(root->resolved());
    EXPECT_EQ(root->own_archive(), root_archive);
}

TEST_F(Node, BaseFolderRedirection)
{
    const auto base_of = [](const std::shared_ptr<archive>& a) { return std::dynamic_pointer_cast<dir_archive>(a); };
    bfs::create_directories(dir() / "prog");
    const std::string prog = (dir() / "prog").string();
    // There is no base_dir.txt in the folder yet, so the program's folder itself is the base.
    EXPECT_EQ(base_of(open_base_archive(prog))->root(), bfs::path(prog));

    struct redirect_case {
        std::string file_text;
        std::string root;
        bool root_mode;
    };
    // One line ending, "\n" or "\r\n", is cut from the text and a leading UTF-8 byte order mark is
    // skipped. Nothing more is trimmed: of two newlines the first stays in the folder's name. A
    // lone "/" turns on root mode.
    const redirect_case cases[] = {
        {"/srv/game\n", "/srv/game", false},
        {"/srv/game\r\n", "/srv/game", false},
        {"\xEF\xBB\xBF/srv/game", "/srv/game", false},
        {"/srv/game\n\n", "/srv/game\n", false},
        {"/\n", "", true},
        {"", "", false},
    };
    for (const redirect_case& c : cases) {
        write_file(dir() / "prog/base_dir.txt", c.file_text);
        // Opened anew for each case, as the redirection file is read when the archive is opened.
        const auto base = base_of(open_base_archive(prog));
        ASSERT_TRUE(base);
        EXPECT_EQ(base->root(), bfs::path(c.root)) << c.file_text;
        EXPECT_EQ(base->root_mode(), c.root_mode) << c.file_text;
    }
    // A folder name that is not UTF-8 names the folder of those bytes.
    write_file(dir() / "prog/base_dir.txt", "/srv/\xC3");
    // C3 begins a two-byte UTF-8 sequence that is cut off here; the byte must come through
    // unchanged.
    EXPECT_EQ(base_of(open_base_archive(prog))->root(), bfs::path("/srv/\xC3"));
    // A program folder so named is the program's folder.
    const std::string odd = (dir() / "caf\xE9").string();
    write_file(odd + "/res/file.txt", "inside");
    // The check on names applies below the archive's folder, not to the folder's own path, so a
    // valid inner name is found.
    EXPECT_EQ(open_base_archive(odd)->read_string("res/file.txt"), "inside");
}

} // namespace
} // namespace corvane::fs
