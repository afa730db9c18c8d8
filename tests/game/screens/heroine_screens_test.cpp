// The young heroine as the game draws her, from the sample game's sprite sets:
// every posture facing both ways, charging and casting each spell, the flame
// beam, through each display driver under a virtual X server, against the
// goldens tests/data/game/heroine_*_DRIVER.png. A golden is written only with
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R HeroineScreens
// and is looked at before it is committed.
//
// The sample game has no pictures yet for the lightning, fire and shadow
// spells nor the flame beam: plain shapes made here stand in for them.

#include "../../display/golden.hpp"

#include "engine/app/display_config.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/display.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <keep_mesa_loaded.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>

namespace corvane::quorvin {
namespace {

// A version-1 tileset of n tiles of w × h pixels, pixel (x, y) of tile k
// being pixel(k, x, y) (0xTTRRGGBB; 0xFF000000 clear).
std::string shape_tileset(int n, int w, int h, const std::function<std::uint32_t(int, int, int)>& pixel)
{
    std::string b;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>(v >> (8 * i)));
    };
    const auto u16 = [&](std::uint16_t v) {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
    };
    u32(1);
    u32(std::uint32_t(w));
    u32(std::uint32_t(h));
    u32(std::uint32_t(n));
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                u32(pixel(k, x, y));
    u32(std::uint32_t(n));
    for (int k = 0; k < n; ++k) {
        u16(std::uint16_t(k));
        u32(1);
        u16(std::uint16_t(k + 1));
        b.push_back(0);
    }
    return b;
}

constexpr std::uint32_t clear_pixel = 0xFF000000;

// A disc of radius r around the tile's middle, brighter inwards.
std::uint32_t disc(int x, int y, int size, double r, std::uint32_t outer, std::uint32_t inner)
{
    const double d = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0);
    if (d > r)
        return clear_pixel;
    return d < r / 2 ? inner : outer;
}

// The stand-ins: glows in the hand (tile 0 charging, 1 and 2 charged), the
// flame beam's heads (3 level, 4 upright) and segments.
void write_spell_stand_ins(const std::string& folder)
{
    const auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(folder + "/tilesets/" + name + ".quorvin_tileset", std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    };
    boost::filesystem::create_directories(folder + "/tilesets");
    put("electric_magic", shape_tileset(3, 32, 32, [](int k, int x, int y) {
            return disc(x, y, 32, k == 0 ? 6 : 10, 0x004060FF, 0x00E0F0FF);
        }));
    put("shadow_magic", shape_tileset(2, 32, 32, [](int k, int x, int y) {
            return disc(x, y, 32, k == 0 ? 6 : 10, 0x00401060, 0x00A060E0);
        }));
    // The heads: a flare at the hand's end of a 32-pixel tile (its right end
    // for the level head, its bottom for the upright one).
    put("fire_magic", shape_tileset(5, 32, 32, [](int k, int x, int y) {
            if (k == 3)
                return disc(x - 8, y, 32, 9, 0x00FF6010, 0x00FFE060);
            if (k == 4)
                return disc(x, y - 8, 32, 9, 0x00FF6010, 0x00FFE060);
            return disc(x, y, 32, k == 0 ? 6 : 10, 0x00FF6010, 0x00FFE060);
        }));
    put("fire_beam", shape_tileset(2, 16, 16, [](int k, int x, int y) {
            const int across = k == 0 ? y : x;
            if (across < 4 || across > 11)
                return clear_pixel;
            return across >= 6 && across <= 9 ? 0x00FFF0A0u : 0x00FF7020u;
        }));
}

class HeroineScreens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        write_spell_stand_ins("stand_ins");
        ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
        fs::resource_archive.add_dir_archive("stand_ins");
        config::reset();
        reset_input_state();
        game::reset();
        reset_item_data();
        reset_display_records();
        config::set(config::section("display"), "driver", GetParam());
        display_ = std::make_unique<mirrorpane::display>();
        mirrorpane::display_settings settings(640, 480);
        settings.driver = GetParam();
        apply_display_settings(settings);
        if (display_->settings().driver != GetParam())
            GTEST_SKIP() << "the display driver " << GetParam() << " does not open here";
        ::test::keep_mesa_loaded();
    }

    void TearDown() override
    {
        game::reset();
        reset_item_data();
        clear_tile_caches();
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        display_.reset();
        reset_display_records();
        reset_input_state();
        config::reset();
        fs::resource_archive.clear();
        SDL_Quit();
    }

    // The heroine standing with her feet at (x, y + 48), as the game draws her.
    void draw_at(Player& p, int x, int y)
    {
        p.set_x(x);
        p.set_y(y);
        p.preupdate();
        p.draw_subpixel(draw_context{});
    }

    std::unique_ptr<mirrorpane::display> display_;
};

TEST_P(HeroineScreens, EveryPostureBothWaysChargingAndCasting)
{
    game::create_player(0, 0, 2);
    Player& p = *game::player();
    game::state().frame = 0;
    screen_context.fill(0x00202838, mirrorpane::blend_mode::normal);
    const auto at = [](int column, int row) { return std::pair(32 + column * 58, 24 + row * 76); };

    // Rows 0 and 1: the eleven postures facing right, then left.
    for (int row = 0; row < 2; ++row)
        for (int posture = 0; posture <= 10; ++posture) {
            p.facing = row == 0 ? 2 : 6;
            p.posture = posture;
            p.posture_ticks = 4;
            const auto [x, y] = at(posture, row);
            draw_at(p, x, y);
        }

    // Row 2: the frost spell, right and left: charging, charged, cast early
    // and late; aiming up and down in a jump; crouched, charging.
    struct pose {
        int posture, facing, aim, phase, ticks, kind;
    };
    const pose spells[] = {
        {0, 2, 0, 1, 6, 0},
        {0, 6, 0, 1, 6, 0},
        {0, 2, 0, 2, 6, 0},
        {0, 6, 0, 2, 6, 0},
        {0, 2, 0, 3, 2, 0},
        {0, 6, 0, 3, 2, 0},
        {0, 2, 0, 3, 8, 0},
        {0, 6, 0, 3, 8, 0},
        {4, 2, 1, 3, 2, 0},
        {5, 6, 2, 3, 2, 0},
        {7, 2, 0, 1, 6, 0},
        // Row 3: the other glows (the cold blast charging: the sample's
        // "ice_magic" has no tile 2 for it charged); walking, landing and
        // rising while charged.
        {0, 2, 0, 1, 6, 1},
        {0, 2, 0, 2, 6, 1},
        {0, 6, 0, 1, 6, 2},
        {0, 6, 0, 2, 6, 2},
        {0, 2, 0, 1, 6, 6},
        {0, 2, 0, 2, 6, 6},
        {0, 6, 0, 1, 6, 3},
        {0, 6, 0, 2, 6, 4},
        {1, 2, 1, 2, 6, 5},
        {10, 6, 0, 2, 6, 0},
        {8, 2, 0, 2, 6, 6},
    };
    for (std::size_t i = 0; i < std::size(spells); ++i) {
        const pose& s = spells[i];
        p.posture = s.posture;
        p.facing = s.facing;
        p.aim = s.aim;
        p.cast_phase = s.phase;
        p.cast_ticks = s.ticks;
        p.spell_kind = s.kind;
        const auto [x, y] = at(int(i % 11), 2 + int(i / 11));
        draw_at(p, x, y);
    }

    // Rows 4 and 5: the flame beam level to the right and to the left, and
    // upwards, with a beam of 200 pixels.
    p.posture = Player::standing;
    p.cast_phase = Player::casting;
    p.spell_kind = Player::flame_beam;
    p.cast_ticks = 12;
    p.beam_length = 200;
    p.aim = 0;
    p.facing = 2;
    draw_at(p, 40, 328);
    p.facing = 6;
    draw_at(p, 600, 328);
    p.aim = 1;
    p.beam_length = 80;
    draw_at(p, 320, 400);
    EXPECT_TRUE(
        corvane::test::matches_golden(std::string("../game/heroine_postures_") + GetParam(), display_->screenshot()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, HeroineScreens, ::testing::Values("software", "opengl2"));

} // namespace
} // namespace corvane::quorvin
