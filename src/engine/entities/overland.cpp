#include "engine/entities/overland.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

entity_ref make_overland_player(int, int, int, bool) { not_yet("make_overland_player"); }
entity_ref make_transfer_point(int, int, int, const std::vector<level_ref>&, bool) { not_yet("make_transfer_point"); }
entity_ref make_boat(int, int) { not_yet("make_boat"); }
entity_ref make_dragon(int, int) { not_yet("make_dragon"); }

} // namespace corvane::quorvin
