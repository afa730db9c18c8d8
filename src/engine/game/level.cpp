#include "engine/game/level.hpp"

#include "core/log.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

void Level::activate(int) { not_yet("Level::activate"); }
void Level::deactivate() {}
void Level::reveal_cell(int, int) { not_yet("Level::reveal_cell"); }
int Level::run_step_event(int, int) { not_yet("Level::run_step_event"); }
void Level::play_door_sound(int, int) { not_yet("Level::play_door_sound"); }
void Level::draw(const draw_context&) { not_yet("Level::draw"); }
void Level::draw_layer(const level_layer&, const draw_context&) { not_yet("Level::draw_layer"); }

std::shared_ptr<Level> get_level(const std::string&) { not_yet("get_level"); }
level_ref parse_level_ref(const std::string&, token_stream&) { not_yet("parse_level_ref"); }
void log_parse_error(const std::string& message) { log(log_level::error, message); }
void reset_level_caches() {}

} // namespace corvane::quorvin
