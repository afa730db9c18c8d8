#include "engine/entities/effects.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

entity_ref make_door(int, int, int, int, bool, const std::string&, int, const std::string&) { not_yet("make_door"); }
bool launch_fire_attack(int, int, int) { not_yet("launch_fire_attack"); }
void launch_beam(int, int, int, int) { not_yet("launch_beam"); }
void spray_frost(int, int, int, int, bool, int) { not_yet("spray_frost"); }
void launch_lightning(int, int, int, int, int) { not_yet("launch_lightning"); }
void launch_cloud(int, int, int) { not_yet("launch_cloud"); }

} // namespace corvane::quorvin
