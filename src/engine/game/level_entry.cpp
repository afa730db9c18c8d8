#include "engine/game/level_entry.hpp"

#include <stdexcept>

namespace corvane::quorvin::game {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

tile_rect tile_rect_around_view(int, int) { not_yet("game::tile_rect_around_view"); }
void enter_level(const std::string&, int) { not_yet("game::enter_level"); }
void fix_view() { not_yet("game::fix_view"); }

} // namespace corvane::quorvin::game
