// Ordinary large pictures, read as a room draws them, nothing told: painted
// backgrounds of 2048 x 1536 and 2048 x 2048, painted layers of 4096 x 2048
// and one as large as a tileset may be (4096 x 4096, 64 MiB with its
// header), packed raw as mkres packs a picture that xz only halves. The same
// picture at the bound stored by another packer as xz that cannot shrink it
// costs more than one file may to read: it is refused from the archive's
// index and its first bytes, never inflated whole, with its figures and what
// would read it, told once; the room plays without it.

#include "play_test_support.hpp"

#include "archive_writer.hpp"
#include "counting_archive.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/tileset.hpp"
#include "util/fs/member_storage.hpp"
#include "util/fs/res_archive.hpp"
#include "util/load_rates.hpp"
#include "xz_unshrunk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace corvane::quorvin::test {
namespace {

using ::testing::IsEmpty;

// A tileset of one painted picture of w x h pixels and a tile showing it: a
// sky's gradient under each pixel's own noise in every colour, opaque (xz
// keeps about three quarters of it). 16 bytes of header, the pixels, the tile
// count and a record of 9 bytes.
std::string painted_tileset(int w, int h)
{
    std::string file;
    file.reserve(std::size_t(w) * std::size_t(h) * 4 + 29);
    const auto u32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file += char(v >> (8 * i) & 0xFF);
    };
    u32(1);
    u32(std::uint32_t(w));
    u32(std::uint32_t(h));
    u32(1);
    std::uint32_t seed = 2024;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t sky = std::uint32_t(y) * 255 / std::uint32_t(h);
            const std::uint32_t noise = seed >> 8 & 0x3F3F3F;
            u32(((255 - sky) << 16 | sky << 8 | 0xA0) + noise);
        }
    u32(1);
    file += std::string("\0\0\x01\0\0\0\x01\0\0", 9);
    return file;
}

class LargeFiles : public play_test {
protected:
    // A room whose background layer is one cell of the tileset "bdt" (its
    // whole picture), in front of an open room.
    void SetUp() override
    {
        game.put("items.txt", "");
        game.put("tilesets/status_bars.quorvin_tileset", plain_tileset(std::vector<std::uint32_t>(16, 0x0000C000), 16));
        area("hall", "room r:\n    layer bg normal\n    layer plain primary\n");
        map("bg", room_map("bdt", 1, 1, [](int, int) { return room_cell{0}; }));
        map("plain", room_map("t", 20, 15, [](int c, int r) { return room_cell{-1, c == 2 && r == 2 ? 16 : 0}; }));
    }

    // An archive as mkres or another packer writes it, holding the tileset
    // "bdt": its bytes stored raw, or as `stored`, xz; mounted beside the
    // game's folder, its reads counted.
    std::shared_ptr<corvane::test::counting_archive> mount(const std::string& file, const std::string& stored = {})
    {
        std::ostringstream bytes;
        mkres::archive_writer writer(bytes, 1);
        if (stored.empty())
            writer.add("tilesets/bdt.quorvin_tileset", file, false);
        else
            writer.add_stored("tilesets/bdt.quorvin_tileset", stored, std::uint32_t(file.size()), true);
        writer.finish();
        const std::string name = "packed" + std::to_string(++mounted_) + ".res";
        {
            std::ofstream out(name, std::ios::binary);
            out << bytes.str();
        }
        auto counted = std::make_shared<corvane::test::counting_archive>(std::make_shared<fs::res_archive>(name));
        fs::resource_archive.clear();
        fs::resource_archive.add_dir_archive("game");
        fs::resource_archive.add_archive(counted);
        return counted;
    }

    // The room entered, then `frames` frames of a draw and an update.
    void play(int frames)
    {
        game::set_current_level(get_level("hall/r"));
        for (int i = 0; i < frames; ++i) {
            data_budget::new_frame();
            game::draw(draw_context{});
            data_budget::new_tick();
            game::update();
        }
    }

    int mounted_ = 0;
};

// Painted backgrounds of an ordinary room, stored raw as mkres stores a
// picture that xz only halves: each read at the room's first draw, whole,
// within what one file may cost, nothing told.
TEST_F(LargeFiles, PaintedBackgroundsPackedByMkresAreReadNothingTold)
{
    const std::pair<int, int> pictures[] = {{2048, 1536}, {2048, 2048}, {4096, 2048}, {4096, 4096}};
    for (const auto& [w, h] : pictures) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        reset_all();
        log.clear();
        const std::string file = painted_tileset(w, h);
        ASSERT_LE(file.size(), tileset_file_bytes.most);
        ASSERT_FALSE(fs::xz_worth_keeping(file.size(), file.size() / 2)) << "mkres stores it raw";
        const auto counted = mount(file);
        play(1);
        EXPECT_EQ(counted->reads("tilesets/bdt.quorvin_tileset"), 1);
        EXPECT_LE(data_budget::spent_last_frame(), most_file_load_cost);
        const std::shared_ptr<TileSet> bdt = get_tileset("bdt");
        EXPECT_FALSE(bdt->waiting());
        EXPECT_EQ(bdt->image_count(), 1);
        EXPECT_EQ(bdt->image(1).width(), w);
        EXPECT_THAT(log.texts_from(int(log_level::warning)), IsEmpty());
        clear_tile_caches();
    }
}

// The picture at the bound (4096 x 4096) stored as xz that cannot shrink it:
// its read, a copy, with its pixels costs more than one file may, refused
// from the index and its first 16 bytes, before the member is inflated, with
// the figures worked out here from the rates (its stored bytes read, the
// bytes they give copied, the walk of its chunks' headers, the pixels its
// head tells made, its one image and the one tile its bytes hold) and what would read it: stored raw, as mkres packs it. Told once;
// the room plays on without it, its frames charged next to nothing.
TEST_F(LargeFiles, APictureAtTheBoundStoredAsXzThatCannotShrinkItIsRefusedWithItsFigures)
{
    const std::string file = painted_tileset(4096, 4096);
    const std::string stored = corvane::test::xz_unshrunk(file);
    ASSERT_EQ(stored.size() > file.size(), true);
    ASSERT_LE(stored.size(), fs::most_xz_stored_bytes(file.size()));
    const auto counted = mount(file, stored);
    play(5);
    EXPECT_EQ(counted->reads("tilesets/bdt.quorvin_tileset"), 0);
    EXPECT_EQ(counted->head_reads("tilesets/bdt.quorvin_tileset"), 1);
    EXPECT_LT(data_budget::spent_last_frame(), load_cost{10'000'000});

    const std::uint64_t size = file.size();
    const load_cost making = 2 * load_rates::tile_image;
    const load_cost pixels = load_cost{4096} * 4096 * load_rates::pixel;
    // Its stream holds its bytes in chunks of 64 KiB stored as they are: read
    // and copied, the bytes past them (the stream's headers) charged as
    // stored bytes of no coded chunk, the inflater's set-up; and the walk of
    // its headers at the most it may cost, a header for each 4 KiB it
    // stores, each MiB it gives and 16, a read of 4 KiB for each 16 KiB it
    // stores and 4.
    const std::optional<fs::member_facts> facts = fs::resource_archive.facts("tilesets/bdt.quorvin_tileset");
    EXPECT_FALSE(facts->walk_pending);
    EXPECT_EQ(facts->copied, size);
    const load_cost walk = (16 + stored.size() / 4096 + size / (1 << 20)) * load_rates::xz_walk_header +
                           (4 + stored.size() / 16384) * load_rates::xz_walk_read;
    const load_cost as_xz = stored.size() * load_rates::raw_per_byte + load_rates::xz_setup +
                            size * load_rates::inflate_per_byte +
                            (stored.size() - size) * load_rates::inflate_per_stored_byte + walk;
    const load_cost raw = size * load_rates::raw_per_byte;
    // Told once, and then that the map's tile shows nothing.
    const std::vector<std::string> told = log.texts_from(int(log_level::warning));
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    EXPECT_THAT(told[1], ::testing::HasSubstr("names tile 0 of tileset 'bdt', which has 0 tiles"));
    EXPECT_EQ(told[0], "Invalid tileset 'bdt': costs more than one file may to read (" +
                           std::to_string(as_xz + pixels + making) + " ns of work stored as xz, at most 1000000000; " +
                           std::to_string(raw + pixels + making) + " stored raw, as mkres packs it)");

    EXPECT_EQ(game::current_level(), get_level("hall/r"));
    EXPECT_EQ(get_tileset("bdt")->image_count(), 0);
    play(3);
    EXPECT_EQ(counted->head_reads("tilesets/bdt.quorvin_tileset"), 1);
    EXPECT_EQ(log.texts_from(int(log_level::warning)), told);
}

} // namespace
} // namespace corvane::quorvin::test
