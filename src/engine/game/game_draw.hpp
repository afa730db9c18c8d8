#pragma once
// Drawing the running game between two ticks: the level with its entities and
// speech bubbles, then the heads-up display (minimap, life and mana bars, the
// current spell, boss bars, overlay text, help hint). World drawing goes through
// a draw_context, which carries the interpolated camera and knows about wrapping
// levels and the water line (below it sprites and fills are tinted). A sprite
// or fill that cannot reach the logical screen, in any place where a wrapping
// level repeats it, is left out before any work, and a row of sprites (a
// beam's segments, a bolt's body) is drawn through draw_appearance_row, which
// finds the parts that show without walking the others: outside input sets how
// long a row is, and a frame costs what reaches the screen. The entities of
// a frame share one budget of pixels (frame_entity_pixels), charged where
// each of their draws meets the screen: data files and scripts choose how
// many entities draw and how large. Drawing never changes the game. Main
// thread only.

#include <array>
#include <cstdint>
#include <utility>

namespace corvane::quorvin {

class appearance;

struct draw_context {
    // World position at the screen's top-left, in 1/256 pixel.
    std::int32_t view_x = 0;
    std::int32_t view_y = 0;
    // The game's frame counter, for animations.
    std::int32_t frame = 0;
    // The elapsed part of the tick, 0..256.
    std::int32_t tick_fraction = 0;

    // The context of the game state for a fraction: the view interpolated
    // between the previous and the current one.
    static draw_context of_game(std::int32_t tick_fraction);

    // Frame n of the sprite at a world position (1/256 pixel), tinted below the water line.
    void draw_appearance(appearance& a, int x, int y, int frame, int flags, int opacity) const;
    // The part (sx, sy, w, h) of the sprite, all in 1/256 pixel.
    void draw_tile_with_water_tint(appearance& a, int x, int y, int frame, int flags, int sx, int sy, int w, int h,
                                   int opacity) const;
    // A world rectangle (1/256 pixel) in a pixel colour, tinted below the water line.
    void fill_rect_with_water_tint(int x, int y, int w, int h, std::uint32_t colour) const;
    // draw_appearance of parts k = 0 ... count - 1 of a straight row, in that
    // order: part k at saturate(start + k × step) along x (along y when
    // vertical; step at least 0) and at `across` the other way (1/256 pixel).
    // Only the parts that can show are drawn, found without walking the others.
    void draw_appearance_row(appearance& a, bool vertical, std::int64_t start, std::int64_t step, std::int64_t count,
                             int across, int frame, int flags, int opacity) const;

    // What can show: ranges [first, last) of parts, in order and apart.
    struct part_ranges {
        std::array<std::pair<std::int64_t, std::int64_t>, 2> ranges{};
        int count = 0;
    };
    // Of a row of `count` parts of w × h as draw_appearance_row places them,
    // those that can reach the logical screen, in any place a wrapping level
    // repeats them (a pixel's margin each way: drawing floors positions).
    part_ranges showing_parts(bool vertical, std::int64_t start, std::int64_t step, std::int64_t count, int across,
                              int w, int h) const;
    // Whether a w × h part at the world position (x, y) can reach the screen.
    bool shows(int x, int y, int w, int h) const;
};

namespace game {

// The whole game picture. The draw events of its entities run inside it
// (frame_drawing, runner.hpp): a script there cannot wait for the player.
void draw(const draw_context& dc);
// Every alive entity in list order ("Exception in game::draw_objects..."),
// each held while it draws; a draw event that empties the lists (end_game)
// ends the walk. Their pictures and their draw events' fills take from the
// frame's budget of pixels; from the first draw that does not fit in what is
// left, nothing more of them is drawn, told once.
void draw_objects(const draw_context& dc);
void draw_speech_bubbles(const draw_context& dc);
// The world y (1/256 pixel) where water starts in the column of x within [top, bottom].
int water_line(int x, int top, int bottom);
// Screen-space sprite part and rectangle fill (1/256 pixel), repeated for wrapping levels.
void draw_appearance_wrapped(appearance& a, int x, int y, int frame, int flags, int sx, int sy, int w, int h,
                             int opacity);
void fill_rect_wrapped(int x, int y, int w, int h, std::uint32_t colour);
// One bar of "status_bars": kind 0 life, 1 mana, 2 a boss's health; one pixel per unit.
void draw_status_bar(int x, int y, int kind, bool right_aligned, int max, int value);

} // namespace game
} // namespace corvane::quorvin
