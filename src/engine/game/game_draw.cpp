#include "engine/game/game_draw.hpp"

#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "core/tell_once.hpp"
#include "engine/entities/entity.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/text_block.hpp"
#include "util/data_budget.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace corvane::quorvin {

namespace {

// A tile is 8192 units of 1/256 pixel.
constexpr std::int64_t tile_units = 32 * 256;

// Floor division by a positive divisor.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// What the entities of the frame being drawn may still draw, while
// draw_objects walks them.
struct entity_pixel_budget {
    bool open = false;
    std::int64_t left = 0;
    // A draw did not fit in what was left: nothing more of the frame's
    // entities is drawn.
    bool spent = false;
};

entity_pixel_budget& entity_pixels()
{
    static entity_pixel_budget budget;
    return budget;
}

// Opens the budget of the frame's entities for a walk of them, and puts back
// what was open before.
class entity_pixel_scope {
public:
    entity_pixel_scope() : saved_(std::exchange(entity_pixels(), {true, frame_entity_pixels, false})) {}
    ~entity_pixel_scope() { entity_pixels() = saved_; }
    entity_pixel_scope(const entity_pixel_scope&) = delete;
    entity_pixel_scope& operator=(const entity_pixel_scope&) = delete;

private:
    entity_pixel_budget saved_;
};

// The pixels of the logical screen that a w × h draw at the screen position
// (x, y), all in 1/256 pixel, may touch.
std::int64_t screen_pixels(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    const auto extent = [](std::int64_t at, std::int64_t size, std::int64_t screen) {
        const std::int64_t from = std::max<std::int64_t>(floor_div(at, 256), 0);
        const std::int64_t to = std::min<std::int64_t>(floor_div(at + size + 255, 256), screen);
        return std::max<std::int64_t>(to - from, 0);
    };
    return extent(x, w, logical_width) * extent(y, h, logical_height);
}

// Whether a draw may go ahead: always outside a walk of the entities; inside
// one, while its pixels fit in what is left, which they then take.
bool take_entity_pixels(int x, int y, int w, int h)
{
    entity_pixel_budget& budget = entity_pixels();
    if (!budget.open)
        return true;
    if (budget.spent)
        return false;
    const std::int64_t pixels = screen_pixels(x, y, w, h);
    if (pixels > budget.left) {
        budget.spent = true;
        return false;
    }
    budget.left -= pixels;
    return true;
}

// The world position on the screen, or where the level wraps, the positions
// one map size further left and up as well: a w × h draw, in each place
// while the frame's entities may draw its pixels.
template <typename F> void wrapped(int x, int y, int w, int h, F&& draw)
{
    const auto draw_within_budget = [&](int at_x, int at_y) {
        if (take_entity_pixels(at_x, at_y, w, h))
            draw(at_x, at_y);
    };
    draw_within_budget(x, y);
    const game::game_state& s = game::state();
    if (!s.current_level || !s.collision_map)
        return;
    const bool h_wraps = s.current_level->wraps_h();
    const bool v_wraps = s.current_level->wraps_v();
    const std::int64_t map_w = std::int64_t(s.collision_map->width_px()) * 256;
    const std::int64_t map_h = std::int64_t(s.collision_map->height_px()) * 256;
    if (h_wraps)
        draw_within_budget(saturate(x - map_w), y);
    if (v_wraps)
        draw_within_budget(x, saturate(y - map_h));
    if (h_wraps && v_wraps)
        draw_within_budget(saturate(x - map_w), saturate(y - map_h));
}

// The "status_bars" tiles, resolved on first use and kept for the run.
tileset_ref& status_bar_tiles()
{
    static tileset_ref tiles("status_bars");
    return tiles;
}

bool collar_equipped(const inventory& inv)
{
    for (int position = equip_spell; position <= equip_neck; ++position)
        if (inv.equipped_item(position) == "COLLAR_SPELL_SUPPRESSION")
            return true;
    return false;
}

void draw_status_display()
{
    // The bars and the spell's icon are the interface: read whatever the rest
    // of the data holds in use.
    const reads_for_the_view view;
    game::game_state& s = game::state();
    const int shift = game::game_flag("difficulty") == 0 ? 1 : 0;
    game::draw_status_bar(16, 16, 0, false, s.max_life >> shift, s.life >> shift);
    game::draw_status_bar(16, 32, 1, false, s.max_mana >> shift, s.mana >> shift);

    const inventory& inv = game::player_inventory();
    // No icon without a spell.
    const int spell = inv.equipped_index(equip_spell);
    if (spell >= 0)
        draw_item_icon(16, 48, spell, s.frame);
    if (collar_equipped(inv)) {
        // Looked up each time: a tile kept for the process would outlive the
        // tileset cache (cleared when the display driver changes).
        appearance suppressed("misc16x16", 5, 0);
        suppressed.draw(16, 48, 0, 0, 255);
    }
}

void draw_centred_text(const text_block& block, int top) { block.draw(block.width() / -2 + 320, top, 0xffffffffu); }

// Where `wrapped` puts a world position along one axis: at saturate(p - view)
// and, where the level wraps that way, a map's size less as well.
struct axis_places {
    std::int64_t view = 0;
    std::int64_t map_size = 0;
    bool wraps = false;
    // The logical screen's extent.
    std::int64_t screen = 0;

    // The screen position of world position p, in the first or the wrapped place.
    std::int64_t at(std::int64_t p, bool wrapped_place) const
    {
        const std::int32_t s = saturate(p - view);
        return wrapped_place ? saturate(s - map_size) : s;
    }
    // Whether a part `extent` long at screen position s can reach the screen,
    // with a pixel to spare each way (drawing floors positions and sizes).
    bool reaches(std::int64_t s, std::int64_t extent) const { return s > -(extent + 256) && s < screen + 256; }
};

axis_places axis_of(const draw_context& dc, bool vertical)
{
    const game::game_state& s = game::state();
    axis_places a;
    a.view = vertical ? dc.view_y : dc.view_x;
    a.screen = std::int64_t(vertical ? logical_height : logical_width) * 256;
    if (s.current_level && s.collision_map) {
        a.wraps = vertical ? s.current_level->wraps_v() : s.current_level->wraps_h();
        a.map_size = std::int64_t(vertical ? s.collision_map->height_px() : s.collision_map->width_px()) * 256;
    }
    return a;
}

// Where draw_appearance_row puts part k along its row: start + k × step,
// saturated to the int range.
std::int64_t row_position(std::int64_t start, std::int64_t step, std::int64_t k)
{
    return std::int64_t(std::clamp<__int128>(__int128{start} + __int128{k} * step, INT32_MIN, INT32_MAX));
}

// The size (1/256 pixel) that draw_appearance gives the tile with those flags.
std::pair<int, int> appearance_size(const Tile& tile, int flags)
{
    int w = tile.width();
    int h = tile.height();
    if ((flags & draw_colour_mode_mask) == glow_colour_mode) {
        w += 32;
        h += 32;
    }
    if (flags & draw_turn)
        std::swap(w, h);
    return {w * 256, h * 256};
}

} // namespace

// The draw context ------------------------------------------------------------------------

draw_context draw_context::of_game(std::int32_t tick_fraction)
{
    const game::game_state& s = game::state();
    const auto between = [tick_fraction](std::int32_t before, std::int32_t now) {
        return saturate(std::int64_t(before) * 256 + (std::int64_t(now) - before) * tick_fraction);
    };
    draw_context dc;
    dc.view_x = between(s.prev_view_x, s.view_x);
    dc.view_y = between(s.prev_view_y, s.view_y);
    dc.frame = s.frame;
    dc.tick_fraction = tick_fraction;
    return dc;
}

void draw_context::draw_appearance(appearance& a, int x, int y, int frame, int flags, int opacity) const
{
    const Tile* tile = a.tile(read_need::shown);
    if (!tile)
        return;
    const auto [w, h] = appearance_size(*tile, flags);
    draw_tile_with_water_tint(a, x, y, frame, flags, 0, 0, w, h, opacity);
}

void draw_context::draw_appearance_row(appearance& a, bool vertical, std::int64_t start, std::int64_t step,
                                       std::int64_t count, int across, int frame, int flags, int opacity) const
{
    const Tile* tile = a.tile(read_need::shown);
    if (!tile)
        return;
    const auto [w, h] = appearance_size(*tile, flags);
    const part_ranges showing = showing_parts(vertical, start, step, count, across, w, h);
    for (int r = 0; r < showing.count; ++r)
        for (std::int64_t k = showing.ranges[std::size_t(r)].first;
             k < showing.ranges[std::size_t(r)].second && !entity_pixels().spent; ++k) {
            const int along = int(row_position(start, step, k));
            draw_tile_with_water_tint(a, vertical ? across : along, vertical ? along : across, frame, flags, 0, 0, w, h,
                                      opacity);
        }
}

draw_context::part_ranges draw_context::showing_parts(bool vertical, std::int64_t start, std::int64_t step,
                                                      std::int64_t count, int across, int w, int h) const
{
    part_ranges showing;
    if (count <= 0 || w <= 0 || h <= 0)
        return showing;
    const axis_places along = axis_of(*this, vertical), other = axis_of(*this, !vertical);
    const std::int64_t length = vertical ? h : w, breadth = vertical ? w : h;
    bool crosses = false;
    for (const bool wrapped_place : {false, true})
        crosses =
            crosses || ((!wrapped_place || other.wraps) && other.reaches(other.at(across, wrapped_place), breadth));
    if (!crosses)
        return showing;
    // The first k from `from` on for which the test holds; once it holds, it
    // holds for every k after.
    const auto first_where = [count](std::int64_t from, const auto& test) {
        std::int64_t to = count;
        while (from < to) {
            const std::int64_t mid = from + (to - from) / 2;
            if (test(mid))
                to = mid;
            else
                from = mid + 1;
        }
        return from;
    };
    // Positions never fall as k grows, nor do their places on the screen:
    // the parts that show in one place are one range.
    for (const bool wrapped_place : {false, true}) {
        if (wrapped_place && !along.wraps)
            continue;
        const auto place = [&](std::int64_t k) { return along.at(row_position(start, step, k), wrapped_place); };
        const std::int64_t first = first_where(0, [&](std::int64_t k) { return place(k) > -(length + 256); });
        const std::int64_t last = first_where(first, [&](std::int64_t k) { return place(k) >= along.screen + 256; });
        if (first < last)
            showing.ranges[std::size_t(showing.count++)] = {first, last};
    }
    // The two places' ranges, in order; where they meet, one range (each part
    // is drawn once, and its draw puts it in every place).
    if (showing.count == 2) {
        auto& [a, b] = showing.ranges;
        if (b.first < a.first)
            std::swap(a, b);
        if (b.first <= a.second) {
            a.second = std::max(a.second, b.second);
            showing.count = 1;
        }
    }
    return showing;
}

bool draw_context::shows(int x, int y, int w, int h) const { return showing_parts(false, x, 0, 1, y, w, h).count != 0; }

void draw_context::draw_tile_with_water_tint(appearance& a, int x, int y, int frame, int flags, int sx, int sy, int w,
                                             int h, int opacity) const
{
    if (entity_pixels().spent || !shows(x, y, w, h))
        return;
    const int m = game::water_line(saturate(std::int64_t(x) + w / 2), y, saturate(std::int64_t(y) + h));
    const std::int64_t d = std::int64_t(m) - y;
    const int screen_x = saturate(std::int64_t(x) - view_x);
    const int screen_y = saturate(std::int64_t(y) - view_y);
    if (d <= 0) {
        game::draw_appearance_wrapped(a, screen_x, screen_y, frame, flags | draw_underwater, sx, sy, w, h, opacity);
    } else if (d < h) {
        game::draw_appearance_wrapped(a, screen_x, screen_y, frame, flags, sx, sy, w, int(d), opacity);
        game::draw_appearance_wrapped(a, screen_x, saturate(std::int64_t(m) - view_y), frame, flags | draw_underwater,
                                      sx, saturate(sy + d), w, int(h - d), opacity);
    } else {
        game::draw_appearance_wrapped(a, screen_x, screen_y, frame, flags, sx, sy, w, h, opacity);
    }
}

void draw_context::fill_rect_with_water_tint(int x, int y, int w, int h, std::uint32_t colour) const
{
    if (entity_pixels().spent || !shows(x, y, w, h))
        return;
    const int m = game::water_line(saturate(std::int64_t(x) + (w >> 1)), y, saturate(std::int64_t(y) + h));
    const std::uint32_t under = ((colour >> 1) & 0x7f7f7fu) + 0x4040u;
    const std::int64_t d = std::int64_t(m) - y;
    const int screen_x = saturate(std::int64_t(x) - view_x);
    const int screen_y = saturate(std::int64_t(y) - view_y);
    if (d <= 0) {
        game::fill_rect_wrapped(screen_x, screen_y, w, h, under);
    } else if (d < h) {
        game::fill_rect_wrapped(screen_x, screen_y, w, int(d), colour);
        game::fill_rect_wrapped(screen_x, saturate(std::int64_t(m) - view_y), w, int(h - d), under);
    } else {
        game::fill_rect_wrapped(screen_x, screen_y, w, h, colour);
    }
}

namespace game {

void draw(const draw_context& dc)
{
    game_state& s = state();
    s.boss_bar_row = 0;
    // The monsters' draw events of one frame share one budget, and wait for
    // no player.
    const step_pool scripts(script_tick_steps);
    const frame_drawing drawing;

    const int saved = exchange_global_draw_flags(game_flag("player_phase") != 0 ? draw_monochrome : 0);
    if (const std::shared_ptr<Level> level = s.current_level) {
        try {
            level->draw(dc);
        } catch (const quit_request&) {
            restore_global_draw_flags(saved);
            throw;
        } catch (...) {
            log(log_level::error, "Exception caught while drawing level...");
            restore_global_draw_flags(saved);
            throw;
        }
    }
    restore_global_draw_flags(saved);

    minimap().draw();
    draw_status_display();
    for_each_entity(s.entities, [&dc](entity& e) {
        if (e.alive())
            e.draw_overlay(dc);
    });

    // The game's own notice stands in the overlay text's place while it lasts.
    if (const text_block* overlay = shown_overlay())
        overlay->draw(overlay->width() / -2 + 320, overlay->height() / -2 + 240, 0xffffffffu);
    if (s.help_hint_countdown != 0)
        draw_centred_text(text_block("Press F1 for help", 600, get_font("VeraSeBd.ttf", 16)), 456);
}

void draw_objects(const draw_context& dc)
{
    // A draw event's script may end the game (the lists emptied) or make
    // entities: the walk holds the entity that draws and ends with the lists.
    const frame_drawing drawing;
    // The entities' pictures and their draw events' fills share one budget
    // of pixels; once a draw does not fit, the rest are not drawn.
    const entity_pixel_scope pixels;
    try {
        for_each_entity(state().entities, [&dc](entity& e) {
            if (e.alive() && !entity_pixels().spent)
                e.draw_subpixel(dc);
        });
    } catch (const quit_request&) {
        throw;
    } catch (...) {
        log(log_level::error, "Exception in game::draw_objects...");
        throw;
    }
    if (entity_pixels().spent) {
        static told_places told(1);
        tell_once(told, "", log_level::error,
                  "The entities of a frame reached the budget of %d pixels: the rest of them are not drawn",
                  frame_entity_pixels);
    }
}

void draw_speech_bubbles(const draw_context& dc)
{
    const std::vector<std::shared_ptr<speech_bubble>> bubbles = state().speech_bubbles;
    for (const std::shared_ptr<speech_bubble>& bubble : bubbles)
        bubble->draw(dc);
}

int water_line(int x, int top, int bottom)
{
    const game_state& s = state();
    const TileMap* map = s.collision_map;
    if (!map || (s.current_level && s.current_level->overland()))
        return bottom;
    const std::int64_t column = floor_div(x, tile_units);
    if (column < 0 || column >= map->width())
        return bottom;
    // Rows outside the map hold no water.
    const std::int64_t first = std::max<std::int64_t>(floor_div(top, tile_units), 0);
    const std::int64_t last =
        std::min<std::int64_t>(floor_div(std::int64_t(bottom) - 1, tile_units), map->height() - 1);
    for (std::int64_t r = first; r <= last; ++r)
        if (map->tile_flags(int(column), int(r)) & 1)
            return int(std::clamp<std::int64_t>(r * tile_units, top, bottom));
    return bottom;
}

void draw_appearance_wrapped(appearance& a, int x, int y, int frame, int flags, int sx, int sy, int w, int h,
                             int opacity)
{
    wrapped(x, y, w, h,
            [&](int at_x, int at_y) { a.draw_part_fixed(at_x, at_y, frame, flags, sx, sy, w, h, opacity); });
}

void fill_rect_wrapped(int x, int y, int w, int h, std::uint32_t colour)
{
    wrapped(x, y, w, h, [&](int at_x, int at_y) { fill_rect_fixed(at_x, at_y, w, h, colour); });
}

void draw_status_bar(int x, int y, int kind, bool right_aligned, int max, int value)
{
    // A bar below the screen (a boss's of a row past the last) draws
    // nothing: its pictures hang down from its top.
    if (y >= logical_height)
        return;
    tileset_ref& tiles = status_bar_tiles();
    // Parts wholly off the screen are left out.
    const auto shown = [](std::int64_t at) { return at > -16 && at < logical_width; };
    const auto whole = [&](int index, std::int64_t at) {
        if (!shown(at))
            return;
        if (Tile* t = tiles.tile(index))
            t->draw(int(at), y, 0, 0, 255);
    };
    const auto part = [&](int index, std::int64_t at, std::int64_t w) {
        if (!shown(at))
            return;
        if (Tile* t = tiles.tile(index))
            t->draw_part(int(at), y, 0, 0, 0, 0, int(w), 16, 255);
    };
    const std::int64_t left = right_aligned ? std::int64_t(x) - max - 17 : x;
    whole(3 * kind + 3, left);

    // The body, in 16-pixel segments; those right of the screen are not drawn.
    const std::int64_t body = std::int64_t(max) - 15;
    const std::int64_t visible = std::min<std::int64_t>(body, logical_width - (left + 16));
    for (std::int64_t i = std::max<std::int64_t>(0, ((-(left + 16)) / 16) * 16); i < visible; i += 16) {
        const std::int64_t sw = std::min<std::int64_t>(16, body - i);
        if (i < value)
            part(3 * kind + 4, left + 16 + i, std::min<std::int64_t>(sw, value - i));
        part(i == 0 ? 0 : 1, left + 16 + i, sw);
    }

    const std::int64_t right = left + max + 1;
    if (value >= std::int64_t(max) - 14)
        part(3 * kind + 5, right, std::min<std::int64_t>(15, std::int64_t(value) - max + 15));
    whole(2, right);
}

} // namespace game
} // namespace corvane::quorvin
