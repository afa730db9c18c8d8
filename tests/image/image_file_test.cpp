/*
 * Checks saving and loading of image files, where the file name's extension selects the format.
 * Saving goes by way of a temporary named after the target with ".new" added, and these tests look
 * for that name to make sure none is left behind, whether the save succeeds or fails. A failed
 * save must also leave whatever stood at the target as it was.
 */
#include "files.hpp"
#include "image_test_support.hpp"

#include "util/image/duskwing_bitmap.hpp"
#include "util/image/image_file.hpp"
#include "util/image/png.hpp"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;
using test::make_pixels;
using test::pixels;

std::string slurp(const bfs::path& file) { return corvane::test::read_file(file); }

void spill(const bfs::path& file, const std::string& bytes)
{
    // Binary mode keeps the bytes exactly as given. The stream closes when the function returns,
    // so the file is complete before the next step reads it.
    std::ofstream out(file.native(), std::ios::binary);
    out << bytes;
}

const pixels picture = make_pixels(3, 1, {0x00FF0000, 0x807F007F, 0xFF000000});

TEST(ImageFile, SavesAndLoadsByExtension)
{
    save_image_file("shot.png", picture);
    save_image_file("raw.bitmap", picture);
    EXPECT_EQ(decode_png(slurp("shot.png")), picture);
    EXPECT_EQ(slurp("raw.bitmap"), encode_duskwing_bitmap(picture));
    EXPECT_EQ(load_image_file("shot.png"), picture);
    EXPECT_EQ(load_image_file("raw.bitmap"), picture);
    EXPECT_FALSE(bfs::exists("shot.png.new"));
    EXPECT_FALSE(bfs::exists("raw.bitmap.new"));
}

TEST(ImageFile, ReplacesAnOldFileAndAStaleTemporary)
{
    // Both names are taken beforehand: the target must be replaced, and the leftover temporary
    // must not block the save.
    spill("shot.png", "old contents");
    spill("shot.png.new", "left by a crash");
    save_image_file("shot.png", picture);
    EXPECT_EQ(load_image_file("shot.png"), picture);
    EXPECT_FALSE(bfs::exists("shot.png.new"));
}

TEST(ImageFile, FailedWritesLeaveTheOldFile)
{
    // No writer for BMP: nothing is written over the old file.
    spill("old.bmp", "old bmp");
    EXPECT_THROW(save_image_file("old.bmp", picture), error);
    EXPECT_EQ(slurp("old.bmp"), "old bmp");
    EXPECT_FALSE(bfs::exists("old.bmp.new"));

    // A folder in the file's place cannot be replaced.
    bfs::create_directory("taken.png");
    // A file inside keeps the folder from being empty, so it can't simply give way to the new
    // file, and its contents show that it was not touched.
    spill("taken.png/inside", "kept");
    EXPECT_THROW(save_image_file("taken.png", picture), error);
    EXPECT_EQ(slurp("taken.png/inside"), "kept");
    EXPECT_FALSE(bfs::exists("taken.png.new"));

    // A missing folder.
    EXPECT_THROW(save_image_file("no/such/folder/x.png", picture), error);
    // Saving does not create missing parent folders, not even the first one.
    EXPECT_FALSE(bfs::exists("no"));
}

TEST(ImageFile, LoadingReportsMissingFilesAndBadData)
{
    EXPECT_THROW(load_image_file("missing.png"), file_not_found);
    spill("bad.png", "not a png at all");
    EXPECT_THROW(load_image_file("bad.png"), data_error);
    // An empty file loads as an empty picture, while one with bytes that are not a PNG throws
    // data_error.
    save_image_bytes("empty.png", "");
    EXPECT_TRUE(load_image_file("empty.png").empty());
}

} // namespace
} // namespace corvane
