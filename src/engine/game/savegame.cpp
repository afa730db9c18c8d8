#include "engine/game/savegame.hpp"

#include <stdexcept>

namespace corvane::quorvin::game {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

std::string savegame_file_name(const std::string&) { not_yet("game::savegame_file_name"); }
std::string game_name_from_file(const std::string&) { not_yet("game::game_name_from_file"); }
bool is_valid_game_name(const std::string&) { not_yet("game::is_valid_game_name"); }
bool is_game_name_char(char32_t) { not_yet("game::is_game_name_char"); }
void serialize_state(serializer&) { not_yet("game::serialize_state"); }
void deserialize_state(deserializer&) { not_yet("game::deserialize_state"); }
bool write_savegame_file(const std::string&) { not_yet("game::write_savegame_file"); }
// Nothing is saved yet.
bool auto_save() { return false; }
void take_snapshot() {}
void restore_snapshot() { not_yet("game::restore_snapshot"); }
void read_savegame(const std::string&) { not_yet("game::read_savegame"); }
void load_game(const std::string&) { not_yet("game::load_game"); }
std::vector<std::string> list_savegames() { return {}; }
bool any_savegame_exists() { return false; }
void delete_savegame(const std::string&) { not_yet("game::delete_savegame"); }

} // namespace corvane::quorvin::game
