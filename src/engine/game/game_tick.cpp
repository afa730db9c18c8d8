#include "engine/game/game_tick.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

void GameInteraction::draw(std::int32_t) { not_yet("GameInteraction::draw"); }
std::int32_t GameInteraction::update() { not_yet("GameInteraction::update"); }

namespace game {

void run_game() { not_yet("game::run_game"); }
void update() { not_yet("game::update"); }
void update_speech_bubbles() { not_yet("game::update_speech_bubbles"); }
std::string flag_label(const std::string&) { not_yet("game::flag_label"); }

} // namespace game
} // namespace corvane::quorvin
