#include "engine/entities/missile.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

Missile::Missile(const std::string&, int, int, int, int, int) { not_yet("Missile::Missile"); }
bool Missile::launch(const std::string&, int, int, int, int, int, int, int) { not_yet("Missile::launch"); }
void Missile::serialize(serializer&) const { not_yet("Missile::serialize"); }
void Missile::read_fields(deserializer&) { not_yet("Missile::read_fields"); }
void Missile::draw(const draw_context&, int, int) { not_yet("Missile::draw"); }
void Missile::update() { not_yet("Missile::update"); }
bool Missile::is_underwater_only(int) { not_yet("Missile::is_underwater_only"); }
int Missile::width() { not_yet("Missile::width"); }
int Missile::height() { not_yet("Missile::height"); }
int Missile::x_offset() { not_yet("Missile::x_offset"); }
int Missile::y_offset() { not_yet("Missile::y_offset"); }
void reset_missile_table() {}

} // namespace corvane::quorvin
