#include "engine/entities/player.hpp"

#include "engine/game/game_state.hpp"
#include "util/static_strings.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

Player::Player(int px, int py, int dir) : creature(px, py, -1), facing(dir)
{
    set_radiance(game::game_flag("player_radiance"));
}

void Player::serialize(serializer&) const { not_yet("Player::serialize"); }
void Player::read_fields(deserializer&) { not_yet("Player::read_fields"); }
value Player::call_method(const qstring& name, const std::vector<value>& arguments)
{
    switch (name.id()) {
    case ss_hp: return game::state().life;
    case ss_mp: return game::state().mana;
    default: return creature::call_method(name, arguments);
    }
}
void Player::set_attribute(const qstring& name, const value& v)
{
    switch (name.id()) {
    case ss_hp: game::state().life = v.to_int(); return;
    case ss_mp: game::state().mana = v.to_int(); return;
    default: creature::set_attribute(name, v);
    }
}
void Player::draw(const draw_context&, int, int) {}
void Player::update() {}
bool Player::can_be_damaged(int) { return game::state().life != 0; }
void Player::take_damage(int, int) {}
int Player::width() { return 32; }
int Player::height() { return 48; }
int Player::y_offset() { return height() - 48; }
int Player::sprite_y_offset() { return 16; }
std::vector<sprite_part> Player::sprites() { return {}; }
bool Player::is_dead() { return game::state().life == 0; }
void Player::spawn_shadow() {}
void Player::magic_step() { not_yet("Player::magic_step"); }
void Player::try_start_cast() { not_yet("Player::try_start_cast"); }
void Player::start_cast() { not_yet("Player::start_cast"); }
int Player::hand_point(bool) { not_yet("Player::hand_point"); }
void Player::launch_from_hand(const std::string&, int) { not_yet("Player::launch_from_hand"); }
void Player::discharge(int) { not_yet("Player::discharge"); }
void Player::flame_beam_step() { not_yet("Player::flame_beam_step"); }
void Player::add_hand_glow(std::vector<sprite_part>&) { not_yet("Player::add_hand_glow"); }
void Player::add_flame_beam(std::vector<sprite_part>&) { not_yet("Player::add_flame_beam"); }
void Player::add_charge(int) { not_yet("Player::add_charge"); }
void Player::emit_charge_particles() { not_yet("Player::emit_charge_particles"); }

Bubble::Bubble(int px, int py, int flag_id) : entity(px, py, flag_id) {}
void Bubble::draw(const draw_context&, int, int) { not_yet("Bubble::draw"); }
void Bubble::update() { not_yet("Bubble::update"); }

} // namespace corvane::quorvin
