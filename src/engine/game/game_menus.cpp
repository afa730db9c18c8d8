#include "engine/game/game_menus.hpp"

namespace corvane::quorvin::game {

// No game can be started or deleted yet: the rows do nothing.
void play_game_menu() {}
void delete_saved_game_menu() {}
void reset_game_script() {}

} // namespace corvane::quorvin::game
