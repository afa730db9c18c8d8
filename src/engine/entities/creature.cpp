#include "engine/entities/creature.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

creature::creature(int px, int py, int flag_id) : entity(px, py, flag_id) {}

void creature::serialize(serializer&) const { not_yet("creature::serialize"); }
void creature::read_fields(deserializer&) { not_yet("creature::read_fields"); }
value creature::call_method(const qstring& name, const std::vector<value>& arguments)
{
    return entity::call_method(name, arguments);
}
void creature::set_attribute(const qstring& name, const value& v) { entity::set_attribute(name, v); }
void creature::draw(const draw_context&, int, int) {}
void creature::update() {}
std::vector<sprite_part> creature::sprites() { return {}; }
bool creature::faces_right() { return true; }
void creature::on_death() {}
bool creature::is_dead() { return false; }
int creature::splatter() { return 0; }
void creature::kill(int) { not_yet("creature::kill"); }
void creature::hurt(int, int) { not_yet("creature::hurt"); }
void creature::burst(const std::string&, const std::string&, int) { not_yet("creature::burst"); }
bool creature::pixel_opaque(int, int) { not_yet("creature::pixel_opaque"); }

} // namespace corvane::quorvin
