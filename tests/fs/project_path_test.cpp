/*
 * Checks how project_path builds the search path of a project: its two loose folders first, then
 * two folders for each line of dependencies.txt, and its archive last. That order decides which
 * copy of a file is read. The list is itself looked up in the project's own folders, so tests
 * plant it there before the call and then compare the resulting text, nodes or log lines.
 */
#include "fs_test_support.hpp"

#include "util/fs/project_path.hpp"

#include <gtest/gtest.h>

namespace corvane::fs {
namespace {

using test::log_capture;
using testing::fake_packs;
using testing::write_file;

class ProjectPath : public testing::fs_test {};

TEST_F(ProjectPath, WithoutDependencies)
{
    log_capture rec;
    const path p = project_path("tessarinvale");
    EXPECT_EQ(p.str(), "BASE/data/tessarinvale|BASE/intermediate/data/tessarinvale|BASE/res/tessarinvale.duskwing");
    ASSERT_EQ(rec.lines().size(), 2u);
    EXPECT_EQ(rec.count("Initializing project path: tessarinvale", 1), 1);
    EXPECT_EQ(rec.count("No dependencies.txt.", 2), 1);
}

TEST_F(ProjectPath, DependenciesAddTheirFoldersBeforeTheArchive)
{
    // Found in the second folder; CR LF line ends, an empty line, no trimming.
    write_file(dir() / "intermediate/data/p/dependencies.txt", "core\r\n\r\nextra\r\nsp ace");
    log_capture rec;
    const path p = project_path("p");
    EXPECT_EQ(p.str(), "BASE/data/p|BASE/intermediate/data/p|BASE/data/core|BASE/intermediate/data/core|"
                       "BASE/data/extra|BASE/intermediate/data/extra|BASE/data/sp ace|BASE/intermediate/data/sp ace|"
                       "BASE/res/p.duskwing");
    // The empty line adds nothing, so three names give 2 + 3 * 2 + 1 = 9 nodes.
    EXPECT_EQ(rec.count("Adding to project path: ", 1), 3);
    EXPECT_EQ(rec.count("Adding to project path: sp ace", 1), 1);
    EXPECT_EQ(rec.count("No dependencies.txt."), 0);
}

TEST_F(ProjectPath, ALineWithABarAddsMoreEntries)
{
    write_file(dir() / "data/p/dependencies.txt", "a|ROOT/x\n");
    // The line is pasted whole behind each folder prefix and split only afterwards, so ROOT/x
    // appears twice, without a prefix.
    EXPECT_EQ(project_path("p").str(),
              "BASE/data/p|BASE/intermediate/data/p|BASE/data/a|ROOT/x|BASE/intermediate/data/a|ROOT/x|"
              "BASE/res/p.duskwing");
}

TEST_F(ProjectPath, LooseFilesOverridePackedOnes)
{
    fake_packs packs;
    write_file(dir() / "res/p.duskwing", "PACK\ngame.txt=packed\nitems.txt=packed items\n");
    write_file(dir() / "data/p/game.txt", "loose");
    const path p = project_path("p");
    EXPECT_EQ((p / "game.txt").read(), "loose");
    EXPECT_EQ((p / "items.txt").read(), "packed items");
}

TEST_F(ProjectPath, OnlyAMissingFileIsPassedOver)
{
    // A folder where dependencies.txt should be counts as missing.
    boost::filesystem::create_directories(dir() / "data/q/dependencies.txt");
    // Two folders and the archive, as for a project without dependencies.
    EXPECT_EQ(project_path("q").nodes().size(), 3u);

    // A damaged one does not.
    fake_packs packs;
    // Here data/p is itself a pack, so the lookup goes inside it and meets the damaged entry.
    write_file(dir() / "data/p", "PACK\ndependencies.txt=<damaged>\n");
    EXPECT_THROW(project_path("p"), data_error);
}

} // namespace
} // namespace corvane::fs
