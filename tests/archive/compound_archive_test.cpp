#include "archive_helpers.hpp"

#include "child_process.hpp"
#include "core/error.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

namespace corvane {
namespace {

using fs::compound_archive;
using test::build_archive;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

void write_archive(const std::string& file, int version,
                   const std::vector<std::pair<std::string, std::string>>& members)
{
    boost::filesystem::create_directories(boost::filesystem::path(file).parent_path());
    test::write_file(file, build_archive(version, [&](mkres::archive_writer& w) {
                         for (const auto& [name, content] : members)
                             w.add(name, content, true);
                     }));
}

// The game's four archives with res01 missing.
class CompoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_archive("res/res01p", 1, {{"version.txt", "1.1-patch"}, {"sounds/hit.opus", "hit v2"}});
        write_archive("res/res00p", 0, {{"areas/cave.txt", "cave patched"}});
        write_archive("res/res00", 1,
                      {{"version.txt", "1.0"},
                       {"areas/cave.txt", "cave"},
                       {"areas/town.txt", "town"},
                       {"sounds/hit.opus", "hit"},
                       {"sounds/music/a.it", "tune"}});
    }

    void mount(compound_archive& archive)
    {
        for (const char* name : {"res/res01p", "res/res01", "res/res00p", "res/res00"})
            mounted.push_back(archive.add_res_archive(name));
    }

    std::vector<bool> mounted;
};

TEST_F(CompoundTest, EarlierMembersOverrideLaterOnes)
{
    compound_archive archive;
    test::log_capture log;
    mount(archive);
    EXPECT_THAT(mounted, ElementsAre(true, false, true, true));
    // A missing archive is an optional one left out: an info line, no error.
    EXPECT_THAT(log.texts(), ElementsAre("res_archive: No file 'res/res01', skipped"));
    EXPECT_EQ(log.lines().at(0).first, 1);

    EXPECT_EQ(archive.read_string("version.txt"), "1.1-patch");
    EXPECT_EQ(archive.read_string("areas/cave.txt"), "cave patched");
    EXPECT_EQ(archive.read_string("areas/town.txt"), "town");
    EXPECT_TRUE(archive.exists("sounds/music/a.it"));
    EXPECT_FALSE(archive.exists("sounds/music"));
    EXPECT_THROW(archive.read_string("missing.txt"), file_not_found);
}

TEST_F(CompoundTest, ListingsMergeSortedAndOnce)
{
    compound_archive archive;
    mount(archive);
    EXPECT_THAT(archive.list("sounds"), ElementsAre("hit.opus", "music/a.it"));
    EXPECT_THAT(archive.list_prefixed("areas/"), ElementsAre("areas/cave.txt", "areas/town.txt"));
    EXPECT_THAT(archive.list_prefixed(""),
                ElementsAre("areas/cave.txt", "areas/town.txt", "sounds/hit.opus", "sounds/music/a.it", "version.txt"));
    EXPECT_THAT(archive.list(""), IsEmpty());
}

TEST_F(CompoundTest, DamagedMemberIsNotMaskedByLaterOnes)
{
    std::string bytes = test::read_file("res/res01p");
    bytes[fs::res_archive::header_size(1)] ^= 1; // first member of res01p: "version.txt"
    test::write_file("res/res01p", bytes);
    compound_archive archive;
    mount(archive);
    EXPECT_THROW(archive.read_string("version.txt"), data_error);
    EXPECT_EQ(archive.read_string("sounds/hit.opus"), "hit v2");
}

// A reader refuses a file past its bound by its size before it reads it: the
// size is the one read would give, known from the index without reading (a
// member whose bytes are damaged, here a byte of its xz stream's header, has
// its declared size, and its read tells its digest), from the member that
// overrides, and from a folder's file; a missing name is not found.
TEST_F(CompoundTest, TheSizeOfAFileIsKnownWithoutReadingIt)
{
    write_archive("res/res01", 1, {{"big.bin", std::string(100000, 'x')}, {"version.txt", "1.1"}});
    std::string bytes = test::read_file("res/res01");
    // The first member ("big.bin", compressed): a byte of its stream's header.
    bytes[fs::res_archive::header_size(1) + 1] ^= 1;
    test::write_file("res/res01", bytes);
    test::write_file("folder/extra.txt", "12345");
    compound_archive archive;
    mount(archive);
    archive.add_dir_archive("folder");
    EXPECT_EQ(archive.size_of("version.txt"), 9u); // "1.1-patch"
    EXPECT_EQ(archive.size_of("areas/town.txt"), 4u);
    EXPECT_EQ(archive.size_of("big.bin"), 100000u);
    try {
        archive.read_string("big.bin");
        ADD_FAILURE() << "read";
    } catch (const data_error& e) {
        EXPECT_EQ(test::description(e), "Invalid sha512 checksum on file big.bin");
    }
    EXPECT_EQ(archive.size_of("extra.txt"), 5u);
    EXPECT_THROW(archive.size_of("missing.txt"), file_not_found);
}

TEST_F(CompoundTest, AFifoInPlaceOfAnArchiveIsAnErrorAndSkippedAtOnce)
{
    ASSERT_EQ(::mkfifo("res/res01", 0600), 0);
    // Opening a FIFO for reading waits for a writer that never comes: the child
    // that mounts is given up on long after a prompt refusal would have ended.
    const int status = test::run_in_child(
        [this] {
            compound_archive archive;
            test::log_capture log;
            mount(archive);
            test::require(mounted == std::vector<bool>{true, false, true, true}, "res01 alone is skipped");
            test::require(log.lines().size() == 1 && log.lines().front().first == 3, "one error line");
            test::require_eq(log.texts().front(), "res_archive: Unable to open file 'res/res01'", "the line");
            test::require_eq(archive.read_string("areas/cave.txt"), "cave patched", "the others are read");
        },
        std::chrono::seconds(60));
    EXPECT_EQ(status, 0) << "-1: still waiting after a minute";
}

TEST_F(CompoundTest, NotAnArchiveIsSkipped)
{
    test::write_file("res/readme", "This is a plain text file, not an archive.\n");
    compound_archive archive;
    test::log_capture log;
    EXPECT_FALSE(archive.add_res_archive("res/readme"));
    EXPECT_EQ(log.texts().at(0), "Not a valid achive.");
    EXPECT_THAT(archive.list_prefixed(""), IsEmpty());
}

TEST_F(CompoundTest, WritesGoToTheWriteTarget)
{
    {
        compound_archive archive;
        mount(archive);
        archive.add_dir_archive("saves");
        archive.add_dir_archive("other");
        archive.write("slot1.sav", "state");
        EXPECT_EQ(archive.read_string("slot1.sav"), "state");
        EXPECT_TRUE(archive.exists("slot1.sav"));
        test::log_capture log;
        archive.remove("slot1.sav");
        // The background writer may still log its debug line meanwhile; only the refusal counts.
        EXPECT_THAT(log.texts_from(1),
                    ElementsAre("Cannot remove file 'slot1.sav': archive not configured for writing."));
    }
    // Destroying the archive flushed its folder member.
    EXPECT_EQ(test::read_file("saves/slot1.sav"), "state");
    EXPECT_FALSE(boost::filesystem::exists("other/slot1.sav"));
}

TEST(Compound, WithoutMembers)
{
    compound_archive archive;
    test::log_capture log;
    EXPECT_THROW(archive.read_string("a"), file_not_found);
    EXPECT_FALSE(archive.exists("a"));
    EXPECT_THAT(archive.list_prefixed(""), IsEmpty());
    archive.write("a", "b");
    EXPECT_THAT(log.texts(), ElementsAre("Cannot write file 'a': archive not configured for writing."));
}

TEST(Compound, GlobalResourceArchive)
{
    write_archive("res/res00", 1, {{"version.txt", "1.0"}});
    EXPECT_TRUE(fs::resource_archive.add_res_archive("res/res00"));
    EXPECT_EQ(fs::resource_archive.read_text_string("version.txt"), "1.0");
    fs::resource_archive.clear();
    EXPECT_FALSE(fs::resource_archive.exists("version.txt"));
}

} // namespace
} // namespace corvane
