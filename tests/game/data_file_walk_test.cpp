// The walk of an xz member's headers as the game's readers ask for it
// (data_file_facts): after the kind's bound on the file's size, which
// refuses a file past it before any of its bytes is read, whatever they
// hold; within it, admitted for the read's need at what the walk may cost
// and charged once, so that it waits as a read does where the tick has
// read what it may.

#include "archive_writer.hpp"
#include "core/error.hpp"
#include "engine/game/data_file.hpp"
#include "error_text.hpp"
#include "seek_counting_buf.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/res_archive.hpp"
#include "xz_layouts.hpp"
#include "xz_unshrunk.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace corvane::quorvin {
namespace {

class DataFileWalk : public ::testing::Test {
protected:
    void SetUp() override { data_budget::reset(); }
    void TearDown() override
    {
        fs::resource_archive.clear();
        data_budget::reset();
    }
};

// A text file one byte past its kind's bound (1 MiB), stored as blocks of 1
// KiB whose headers are as large as xz allows, and one of 64 KiB within it,
// stored as another packer stores what xz cannot shrink.
TEST_F(DataFileWalk, TheWalkComesAfterTheSizeBoundAdmittedAndChargedOnce)
{
    const std::string past(data_text_file_bytes.most + 1, 'x');
    const std::string within(64 << 10, 'y');
    const std::string within_xz = corvane::test::xz_unshrunk(within);
    std::ostringstream packed;
    mkres::archive_writer writer(packed, 1);
    writer.add_stored("big.txt", corvane::test::xz_tiny_blocks(past, 1024, 1024), std::uint32_t(past.size()), true);
    writer.add_stored("small.txt", within_xz, std::uint32_t(within.size()), true);
    writer.finish();
    int seeks = 0;
    auto archive =
        std::make_shared<fs::res_archive>(std::make_unique<corvane::test::seek_counting_buf>(packed.str(), seeks));
    ASSERT_TRUE(archive->is_open());
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(archive);
    seeks = 0;

    data_budget::new_frame();
    try {
        data_file_facts("big.txt", data_text_file_bytes, "big.txt");
        ADD_FAILURE() << "told";
    } catch (const data_error& e) {
        EXPECT_EQ(corvane::test::description(e), "big.txt: text file too large (1048577 bytes, at most 1048576)");
    }
    EXPECT_EQ(seeks, 0);
    EXPECT_EQ(data_budget::spent(), 0u);

    // Only shown, in a tick that has read what it may for what is shown:
    // the walk waits, nothing read.
    data_budget::charge(data_budget::tick_budget());
    EXPECT_THROW(data_file_facts("small.txt", data_text_file_bytes, "small.txt", read_need::shown), data_waits);
    EXPECT_EQ(seeks, 0);
    EXPECT_TRUE(fs::resource_archive.facts("small.txt")->walk_pending);

    // The next frame walks it, charged what it may cost at the most.
    data_budget::new_frame();
    const fs::member_facts facts = data_file_facts("small.txt", data_text_file_bytes, "small.txt", read_need::shown);
    EXPECT_FALSE(facts.walk_pending);
    EXPECT_EQ(facts.copied, within.size());
    EXPECT_GE(seeks, 1);
    const load_cost walk = fs::res_archive::walk_cost(within.size(), within_xz.size());
    EXPECT_EQ(facts.walk_cost, walk);
    EXPECT_EQ(data_budget::spent(), walk);
    // Asked again, nothing more is walked or charged.
    const int walked_seeks = seeks;
    data_file_facts("small.txt", data_text_file_bytes, "small.txt");
    EXPECT_EQ(seeks, walked_seeks);
    EXPECT_EQ(data_budget::spent(), walk);
}

// A text of the data that mkres packed as xz in a version-1 archive, one
// byte of its stream's header changed: the game's read of it tells its
// digest, as for any changed byte, not what the walk of its headers found;
// its walk made, it is charged as fully coded.
TEST_F(DataFileWalk, AMemberWhoseStreamHeaderChangedTellsItsDigest)
{
    std::string text;
    while (text.size() < 20000)
        text += "room r" + std::to_string(text.size() % 89) + ":\n    layer plain primary\n";
    std::ostringstream packed;
    mkres::archive_writer writer(packed, 1);
    writer.add("areas/cave.txt", text, true);
    writer.finish();
    std::string bytes = packed.str();
    bytes[fs::res_archive::header_size(1) + 2] ^= 0x01;
    int seeks = 0;
    auto archive = std::make_shared<fs::res_archive>(std::make_unique<corvane::test::seek_counting_buf>(bytes, seeks));
    ASSERT_TRUE(archive->is_open());
    ASSERT_TRUE(archive->entries().front().second.compressed);
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(archive);

    data_budget::new_frame();
    try {
        read_data_text("areas/cave.txt");
        ADD_FAILURE() << "read";
    } catch (const data_error& e) {
        EXPECT_EQ(corvane::test::description(e), "Invalid sha512 checksum on file areas/cave.txt");
    }
    const fs::member_facts facts = *fs::resource_archive.facts("areas/cave.txt");
    EXPECT_FALSE(facts.walk_pending);
    EXPECT_EQ(facts.read_cost(), member_read_cost(facts.size, facts.stored, true, 0, facts.stored));
}

} // namespace
} // namespace corvane::quorvin
