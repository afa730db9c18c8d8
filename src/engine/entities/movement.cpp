#include "engine/entities/entity.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

int entity::move(int, int) { not_yet("entity::move"); }
int entity::clear_distance(int, int) { not_yet("entity::clear_distance"); }
bool entity::touching(int) { not_yet("entity::touching"); }
bool entity::touching_strip(int, int) { not_yet("entity::touching_strip"); }
bool entity::can_fall(bool) { not_yet("entity::can_fall"); }
int entity::walk_without_falling(int, int) { not_yet("entity::walk_without_falling"); }
int entity::walk_along_slope(int, int) { not_yet("entity::walk_along_slope"); }
bool entity::intersects(entity&) { not_yet("entity::intersects"); }
std::vector<entity_ref> entity::objects_overlapping() { not_yet("entity::objects_overlapping"); }

} // namespace corvane::quorvin
