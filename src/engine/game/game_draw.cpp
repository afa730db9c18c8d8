#include "engine/game/game_draw.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

draw_context draw_context::of_game(std::int32_t) { not_yet("draw_context::of_game"); }
void draw_context::draw_appearance(appearance&, int, int, int, int, int) const
{
    not_yet("draw_context::draw_appearance");
}
void draw_context::draw_tile_with_water_tint(appearance&, int, int, int, int, int, int, int, int, int) const
{
    not_yet("draw_context::draw_tile_with_water_tint");
}
void draw_context::fill_rect_with_water_tint(int, int, int, int, std::uint32_t) const
{
    not_yet("draw_context::fill_rect_with_water_tint");
}

namespace game {

void draw(const draw_context&) { not_yet("game::draw"); }
void draw_objects(const draw_context&) { not_yet("game::draw_objects"); }
void draw_speech_bubbles(const draw_context&) { not_yet("game::draw_speech_bubbles"); }
int water_line(int, int, int) { not_yet("game::water_line"); }
void draw_appearance_wrapped(appearance&, int, int, int, int, int, int, int, int, int)
{
    not_yet("game::draw_appearance_wrapped");
}
void fill_rect_wrapped(int, int, int, int, std::uint32_t) { not_yet("game::fill_rect_wrapped"); }
void draw_status_bar(int, int, int, bool, int, int) { not_yet("game::draw_status_bar"); }

} // namespace game
} // namespace corvane::quorvin
