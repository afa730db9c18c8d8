// Packed archives reached through file-system nodes: a file that is an archive
// acts as a folder, also when it is itself a member of another archive.

#include "archive_helpers.hpp"

#include "core/error.hpp"
#include "util/fs/node.hpp"
#include "util/fs/path.hpp"

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::build_archive;
using ::testing::ElementsAre;

// Writes a packed archive, with a second archive among its members, and a plain text file into the
// current folder before each test. The tests then look up paths that run on past those files, and
// check what the nodes found there read, list and report.
class NodeArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string inner =
            build_archive(1, [](mkres::archive_writer& w) { w.add("deep.txt", "inside the inner archive", true); });
        boost::filesystem::create_directories("res");
        test::write_file("res/x.duskwing", build_archive(1, [&](mkres::archive_writer& w) {
                             w.add("areas/a.txt", "area a", true);
                             w.add("areas/b.txt", test::compressible(5000), true);
                             // Passes false, so the inner archive is stored as raw bytes, unlike
                             // the two text members.
                             w.add("inner.res", inner, false);
                         }));
        test::write_file("readme.txt", "A plain text file, not an archive.\n");
    }
};

TEST_F(NodeArchiveTest, MemberOfAnArchiveFile)
{
    const auto member = fs::node::get("PWD/res/x.duskwing/areas/a.txt");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->read(), "area a");
    EXPECT_TRUE(member->exists());
    EXPECT_EQ(member->inner_path(), "areas/a.txt");

    const auto file = fs::node::get("PWD/res/x.duskwing");
    ASSERT_TRUE(file->own_archive());
    EXPECT_EQ(member->container(), file->own_archive());
    // The archive file's own node gives its path below PWD, while a member's path starts inside
    // the archive.
    EXPECT_EQ(file->inner_path(), "res/x.duskwing");

    const fs::path folder("PWD/res/x.duskwing/areas");
    // Names come back relative to the folder, so inner.res, which lies outside areas/, is not
    // among them.
    EXPECT_THAT(folder.list(), ElementsAre("a.txt", "b.txt"));
    EXPECT_EQ((folder / "b.txt").read(), test::compressible(5000));
    // A missing member still yields a node: its absence shows in exists(), and read() throws.
    EXPECT_FALSE(fs::node::get("PWD/res/x.duskwing/areas/none.txt")->exists());
    EXPECT_THROW(fs::node::get("PWD/res/x.duskwing/areas/none.txt")->read(), file_not_found);
}

TEST_F(NodeArchiveTest, ArchiveInsideAnArchive)
{
    const auto deep = fs::node::get("PWD/res/x.duskwing/inner.res/deep.txt");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->read(), "inside the inner archive");
    // The path counts from the innermost archive, so inner.res/ is not part of it.
    EXPECT_EQ(deep->inner_path(), "deep.txt");
}

TEST_F(NodeArchiveTest, PlainFileIsProbedOnceAndLogged)
{
    // Capture has to start before the first lookup, or the probe's lines could be missed.
    test::log_capture log;
    const auto child = fs::node::get("PWD/readme.txt/x");
    EXPECT_FALSE(child->exists());
    EXPECT_FALSE(fs::node::get("PWD/readme.txt/y")->exists());
    // Exactly two lines for two lookups shows that the second did not log again. The hex is the
    // file's start, "A plain text fil": 41 is 'A', 20 the space.
    EXPECT_THAT(log.texts(), ElementsAre("Not a valid achive.", "First 16 bytes: 4120706c61696e20746578742066696c"));
}

} // namespace
} // namespace corvane
