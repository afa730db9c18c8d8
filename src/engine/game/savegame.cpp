#include "engine/game/savegame.hpp"

#include <algorithm>
#include <stdexcept>

namespace corvane::quorvin::game {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

namespace {

bool ascii_letter_or_digit(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::string savegame_file_name(const std::string& game_name)
{
    std::string file;
    for (const char c : game_name) {
        switch (c) {
        case ' ': file += '_'; break;
        case '\'': file += "-0"; break;
        case '-': file += "--"; break;
        case '/': file += "-1"; break;
        default: file += c;
        }
    }
    return file + savegame_extension;
}

std::string game_name_from_file(const std::string&) { not_yet("game::game_name_from_file"); }

bool is_valid_game_name(const std::string& name)
{
    if (name.empty() || name.size() > 32 || !ascii_letter_or_digit(char32_t(name[0])))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) {
        return ascii_letter_or_digit(char32_t(c)) || c == ' ' || c == '\'' || c == '-' || c == '.';
    });
}

bool is_game_name_char(char32_t c) { return ascii_letter_or_digit(c) || c == ' ' || c == '-' || c == '\'' || c == '.'; }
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
