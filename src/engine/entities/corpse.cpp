#include "engine/entities/corpse.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

Corpse::Corpse(int px, int py, int dx, int dy, appearance sprite, int flag_id)
    : entity(px, py, flag_id), sprite_(std::move(sprite)), dx_(dx), dy_(dy)
{
    not_yet("Corpse::Corpse");
}
void Corpse::serialize(serializer&) const { not_yet("Corpse::serialize"); }
void Corpse::read_fields(deserializer&) { not_yet("Corpse::read_fields"); }
void Corpse::draw(const draw_context&, int, int) { not_yet("Corpse::draw"); }
void Corpse::update() { not_yet("Corpse::update"); }
int Corpse::width() { not_yet("Corpse::width"); }
int Corpse::height() { not_yet("Corpse::height"); }

} // namespace corvane::quorvin
