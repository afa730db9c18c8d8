#include "engine/entities/particle.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

entity_ref make_particle(const std::string&, int, int, int, int, entity_ref) { not_yet("make_particle"); }
void reset_particle_types() {}

} // namespace corvane::quorvin
