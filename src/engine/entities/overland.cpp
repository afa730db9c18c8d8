/*
 * Runs the overland map: a token travels from cell centre to cell centre, and meets boats, dragons
 * and transfer points. At a centre, update() reads the input and try_to_enter() judges the next
 * cell and takes the first step; later ticks only carry that step on until arrive() handles the
 * landing. A vehicle is either an entity on the map or the token's way of travel: boarding removes
 * the entity, leaving makes a new one. Game flags record where the token, boat and dragon were
 * left. The classes stay hidden here, so other code makes and examines them through the functions
 * at the end.
 */
#include "engine/entities/overland.hpp"

#include "engine/game/appearance.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/input/actions.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"
#include "util/static_strings.hpp"
#include "util/text.hpp"

#include <stdexcept>
#include <string>

namespace corvane::quorvin {

namespace {

// Map codes of the overland map.
constexpr int code_blocked = 15;
constexpr int code_flying_only = 14;
// Landing asks for a code below this one, so the order of the numbers matters: 12 allows a
// dismount, while 13, 14 and 15 refuse it.
constexpr int code_water = 13;

// Steps between cell centres, in 1/8 pixel per tick.
constexpr int walking_speed = 32;
// A speed must divide 256, or the token would jump over the next centre, which is tested for
// equality. A crossing takes 256 / 32 = 8 ticks on foot and 256 / 64 = 4 in a vehicle.
constexpr int vehicle_speed = 64;
// Saving and loading check travel_ against this range, so its ends must be the first and last
// modes.
static_assert(overland_travel_mode.lo == travel_walking && overland_travel_mode.hi == travel_dismounting);

void refill()
{
    game::game_state& s = game::state();
    s.life = s.max_life;
    s.mana = s.max_mana;
}

// A level's name that leaves the game's data names no level.
constexpr const char* unsafe_level_refusal = "illegal level name";

// The current level's playfield, or null.
const TileMap* overland_map()
{
    // The result is borrowed: this local reference ends on return, so the pointer is good only as
    // long as something else keeps the level.
    const std::shared_ptr<Level> level = game::current_level();
    return level ? level->primary_map.get() : nullptr;
}

bool inside(const TileMap& map, int column, int row)
{
    return column >= 0 && row >= 0 && column < map.width() && row < map.height();
}

// Between two centres dir_ must stay as it is, since step() follows it until the next centre.
// While mounting or dismounting the token stands still and takes no input.
class overland_player : public entity {
public:
    overland_player(int px, int py, int dir, bool on_dragon)
        : entity(px, py, -1), dir_(dir & 7), travel_(on_dragon ? travel_flying : travel_walking)
    {
        // Making a new token clears these flags. The default constructor leaves them alone.
        for (const char* flag : {"player_radiance", "player_resistance", "player_morph", "player_stealth",
                                 "player_power", "player_shadow"})
            game::game_flag(flag) = 0;
    }

    void serialize(serializer& out) const override
    {
        // read_fields() must take the fields in this same order. The look is not saved, as draw()
        // derives it again from the direction, the travel mode and the position.
        entity::serialize(out);
        out.write_int_in(dir_, overland_direction);
        out.write_int_in(travel_, overland_travel_mode);
        out.write_int_in(travel_ticks_, overland_travel_ticks);
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        // The direction indexes the table of steps; the way of travel picks a
        // state, whose ticks count up to mount_ticks and start again.
        dir_ = in.read_int_in(overland_direction);
        // A field missing from an older record must not be read, or everything after it would
        // shift. Versions 9 to 14 hold the mode but no ticks, so a mount under way starts its
        // count again.
        travel_ = in.version >= 9 ? in.read_int_in(overland_travel_mode) : travel_walking;
        travel_ticks_ = in.version >= 15 ? in.read_int_in(overland_travel_ticks) : 0;
    }

    // The picture's name, as the last drawing chose it.
    std::int64_t kept_bytes() const override { return look_.kept_bytes(); }

    // Life and mana belong to the game state, not to this entity, so they outlast the token; other
    // names go to the base class.
    value call_method(const qstring& name, const std::vector<value>& arguments) override
    {
        switch (name.id()) {
        case ss_hp: return game::state().life;
        case ss_mp: return game::state().mana;
        default: return entity::call_method(name, arguments);
        }
    }

    void set_attribute(const qstring& name, const value& v) override
    {
        switch (name.id()) {
        case ss_hp: game::set_life(v.to_int()); return;
        case ss_mp: game::state().mana = v.to_int(); return;
        default: entity::set_attribute(name, v);
        }
    }

    bool always_active() override { return true; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

    void draw(const draw_context& dc, int x, int y) override
    {
        const overland_sprite sprite = overland_token_sprite(dir_, travel_, on_cell_centre());
        // The look is rebuilt only when the picture changes, and then recounted because
        // kept_bytes() depends on it. Turning from right to left keeps tile 0 and changes just the
        // flags, which are passed at each drawing.
        if (look_.tileset_name() != sprite.tileset || look_.tile_index() != sprite.tile) {
            look_ = appearance(sprite.tileset, sprite.tile, 0);
            recount();
        }
        dc.draw_appearance(look_, x, y, game::current_frame(), sprite.flags, 255);
    }

    void update() override;

    overland_token_state state() const { return {dir_, travel_, travel_ticks_}; }

private:
    overland_player() = default;
    friend object_ref<object> deserialize_object<overland_player>(deserializer&);

    // A cell is 256 units wide with its centre at 128. In column 3 that is 3 * 256 + 128 = 896,
    // and 896 & 255 = 128.
    bool on_cell_centre() const { return (x() & 255) == 128 && (y() & 255) == 128; }
    int speed() const { return travel_ == travel_walking ? walking_speed : vehicle_speed; }
    // Unlike entity::move(), this looks for no obstacles: try_to_enter() has judged the cell
    // before the first step, and the rest of the crossing is not checked again.
    void step()
    {
        const direction_step d = direction[std::size_t(dir_)];
        set_fine_x(std::int32_t(std::int64_t{x()} + std::int64_t{d.dx} * speed()));
        set_fine_y(std::int32_t(std::int64_t{y()} + std::int64_t{d.dy} * speed()));
    }
    void arrive();
    // From a cell centre towards the cell in direction dir_.
    void try_to_enter(const TileMap& map, int column, int row);

    int dir_ = 0;
    int travel_ = travel_walking;
    // Counts the ticks of a mount or dismount; update() puts it back to 0 at the end, so the next
    // one starts afresh.
    int travel_ticks_ = 0;
    appearance look_;
};

// Passive and invisible: the token looks for it in try_to_enter() and asks for the level change
// itself.
class transfer_point : public entity {
public:
    // The targets' names were checked (make_transfer_point).
    transfer_point(int px, int py, int flag_id, const std::vector<level_ref>& targets, bool flying)
        : entity(px, py, flag_id), flying_(flying)
    {
        // With fewer than four targets none is taken and all sides keep their default; those past
        // the fourth are ignored.
        if (targets.size() >= 4)
            for (std::size_t side = 0; side < 4; ++side)
                targets_[side] = targets[side];
    }

    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        for (const level_ref& target : targets_) {
            if (!is_safe_resource_name(target.level_name))
                throw std::runtime_error(unsafe_level_refusal);
            out.write_text(target.level_name, level_name_bytes);
            out.write_int(target.entry);
        }
        out.write_bool(flying_);
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        for (level_ref& target : targets_) {
            // As the record's own level: a name that leaves the game's data
            // names no level, and the game makes no longer one.
            target.level_name = in.read_text(level_name_bytes);
            if (!is_safe_resource_name(target.level_name))
                in.fail(unsafe_level_refusal);
            target.entry = in.read_int();
        }
        // Records before version 16 have no such field; their points then serve a token that is
        // not flying.
        flying_ = in.version >= 16 ? in.read_bool() : false;
    }

    // The targets' level names.
    std::int64_t kept_bytes() const override
    {
        std::int64_t bytes = 0;
        for (const level_ref& target : targets_)
            bytes += static_cast<std::int64_t>(target.level_name.size());
        return bytes;
    }

    void draw(const draw_context&, int, int) override {}
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

    transfer_point_state state() const { return {targets_, flying_}; }
    bool flying() const { return flying_; }
    // The target for a token entering through that side (0 top, 1 right, 2 bottom, 3 left).
    const level_ref& target(int side) const { return targets_[std::size_t(side & 3)]; }

private:
    transfer_point() = default;
    friend object_ref<object> deserialize_object<transfer_point>(deserializer&);

    // Indexed by the side entered, in the order top, right, bottom, left, which is also the order
    // in the savegame.
    std::array<level_ref, 4> targets_;
    bool flying_ = false;
};

class boat : public entity {
public:
    boat(int px, int py) : entity(px, py, -1) {}
    void read_fields(deserializer& in) { entity::read_fields(in); }
    std::int64_t kept_bytes() const override { return look_.kept_bytes(); }
    int z_order() override { return 0; }
    bool always_active() override { return true; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }
    void draw(const draw_context& dc, int x, int y) override
    {
        dc.draw_appearance(look_, x, y, game::current_frame(), 0, 255);
    }

private:
    boat() = default;
    friend object_ref<object> deserialize_object<boat>(deserializer&);

    // Set here rather than saved, so a boat made by the default constructor has its picture too.
    appearance look_{"overland_boat", 4, 0};
};

class dragon : public entity {
public:
    dragon(int px, int py) : entity(px, py, -1) {}
    void read_fields(deserializer& in) { entity::read_fields(in); }
    int z_order() override { return 1; }
    bool always_active() override { return true; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }
    void draw(const draw_context& dc, int x, int y) override
    {
        dc.fill_rect_with_water_tint(x, y, 32 * 256, 32 * 256, 0x0000ff00u);
    }

private:
    dragon() = default;
    friend object_ref<object> deserialize_object<dragon>(deserializer&);
};

void overland_player::update()
{
    if (travel_ == travel_mounting || travel_ == travel_dismounting) {
        // The count rises before the test, so the change comes on call number mount_ticks itself:
        // were it 3, two calls would return here and the third would go on.
        if (++travel_ticks_ < mount_ticks)
            return;
        travel_ticks_ = 0;
        if (travel_ == travel_mounting) {
            travel_ = travel_flying;
            return;
        }
        // The dragon was removed when mounting began, so a new one is put where the token stands.
        // Flags and entity are in place before the save is requested, so that it can hold both.
        travel_ = travel_walking;
        game::game_flag("dragon_x") = px();
        game::game_flag("dragon_y") = py();
        game::add_object(make_dragon(px(), py()));
        game::request_auto_save();
        return;
    }

    // Input is not read during a crossing, so the token cannot turn or stop between cells. On
    // foot, try_to_enter() takes the first of the eight steps and this branch the other seven.
    if (!on_cell_centre()) {
        step();
        if (on_cell_centre())
            arrive();
        return;
    }

    const int horizontal = horizontal_input();
    const int vertical = vertical_input();
    if (horizontal > 0)
        dir_ = 2;
    else if (horizontal < 0)
        dir_ = 6;
    // Vertical input overrides horizontal, so no diagonal arises: right and down together give 4.
    // The token turns even when the cell ahead then refuses it.
    if (vertical > 0)
        dir_ = 4;
    else if (vertical < 0)
        dir_ = 0;
    const TileMap* map = overland_map();
    if ((horizontal != 0 || vertical != 0) && map) {
        const direction_step d = direction[std::size_t(dir_)];
        const int column = tile_x() + d.dx;
        const int row = tile_y() + d.dy;
        // Returning even after a refusal means that a held direction hides the fire button for
        // this tick. Fire is still heard when the neighbour lies off the map.
        if (inside(*map, column, row)) {
            try_to_enter(*map, column, row);
            return;
        }
    }

    if (!action_down(input_action::fire))
        return;
    if (travel_ == travel_walking) {
        // The loop runs over a list of references returned by the query, so die() does not disturb
        // it.
        for (const entity_ref& e : objects_overlapping())
            if (overland_kind_of(*e) == overland_kind::dragon) {
                e->die();
                travel_ = travel_mounting;
                refill();
            }
    } else if (travel_ == travel_flying) {
        // Without a map the code counts as 0, which permits landing.
        if ((map ? map->map_code(tile_x(), tile_y()) : 0) < code_water)
            travel_ = travel_dismounting;
    }
}

// Called in the tick that reaches a centre. Boarding comes first and the step event last, so the
// script finds the travel mode and the position flags up to date.
void overland_player::arrive()
{
    // A dragon passing over a boat, or a boat meeting another, leaves it be.
    if (travel_ == travel_walking)
        for (const entity_ref& e : objects_overlapping())
            if (overland_kind_of(*e) == overland_kind::boat) {
                e->die();
                travel_ = travel_boat;
                refill();
            }
    // These positions are in cells, whereas the boat and dragon flags hold pixels.
    game::game_flag("overland_player_x") = tile_x();
    game::game_flag("overland_player_y") = tile_y();
    game::game_flag("overland_player_dir") = dir_;
    if (travel_ == travel_flying)
        return;
    // Without a step event the level would only hand back the map code.
    const std::shared_ptr<Level> level = game::current_level();
    if (level && level->step_event.body)
        level->run_step_event(tile_x(), tile_y());
}

// Either takes the first step of a crossing or leaves the token at its centre; update() has
// already made sure that the cell is on the map.
void overland_player::try_to_enter(const TileMap& map, int column, int row)
{
    const std::int32_t x0 = column * 256;
    const std::int32_t y0 = row * 256;
    const std::vector<entity_ref> there = game::objects_in_rect(x0, y0, x0 + 256, y0 + 256);
    bool boat_there = false;
    for (const entity_ref& e : there)
        boat_there = boat_there || overland_kind_of(*e) == overland_kind::boat;
    for (const entity_ref& e : there) {
        const auto* point = dynamic_cast<const transfer_point*>(e.get());
        // A flying point serves only a flying token, and a ground point only one that is not
        // flying.
        if (!point || point->flying() != (travel_ == travel_flying))
            continue;
        // A ground point stops a boat outright, with neither a level change nor a step.
        if (travel_ == travel_boat)
            return;
        // Halving gives the side faced, and ^ 2 turns it into the opposite side, the one entered.
        // Moving right, 2 / 2 = 1 becomes 3, left; moving up, 0 becomes 2, bottom.
        const level_ref& target = point->target((dir_ / 2) ^ 2);
        // The request does not end the method: the map code below still decides whether the token
        // steps.
        game::request_level_change(target.level_name, target.entry);
    }

    const int code = map.map_code(column, row);
    const bool flying = travel_ == travel_flying;
    if (code == code_blocked)
        return;
    if (code == code_flying_only) {
        if (flying && row > 0)
            step();
        return;
    }
    // On foot, water can be entered only where a boat lies; arrive() then boards it.
    if (code == code_water && !boat_there && travel_ != travel_boat && !flying)
        return;
    if (flying) {
        // A flying token is kept out of row 0, though one on foot may enter it.
        if (row > 0)
            step();
        return;
    }
    // Going ashore leaves the boat on the cell being left, so its position is taken before step(),
    // which would already have moved the token 32 units, or 4 pixels. Changing the mode first
    // makes that step a walking one.
    if (travel_ == travel_boat && code != code_water) {
        travel_ = travel_walking;
        game::game_flag("boat_x") = px();
        game::game_flag("boat_y") = py();
        game::add_object(make_boat(px(), py()));
        game::request_auto_save();
    }
    step();
}

} // namespace

entity_ref make_overland_player(int px, int py, int dir, bool on_dragon)
{
    return entity_ref(new overland_player(px, py, dir, on_dragon));
}

entity_ref make_transfer_point(int px, int py, int flag_id, const std::vector<level_ref>& targets, bool flying)
{
    // A savegame holds no other name (see read_fields): the game never writes
    // one it would refuse to read back. Refused before the entity is made,
    // whose making sets its level flag.
    for (const level_ref& target : targets) {
        if (!is_safe_resource_name(target.level_name))
            throw std::runtime_error("Illegal level name: '" + cut_text(target.level_name) + "'");
        if (!is_kept_name_size(target.level_name))
            throw std::runtime_error("Level name longer than " + std::to_string(max_kept_name_bytes) + " bytes: '" +
                                     cut_text(target.level_name) + "'");
    }
    return entity_ref(new transfer_point(px, py, flag_id, targets, flying));
}

entity_ref make_boat(int px, int py) { return entity_ref(new boat(px, py)); }
entity_ref make_dragon(int px, int py) { return entity_ref(new dragon(px, py)); }

// Gives none for an entity of any other class, so callers may pass whatever a query returns.
overland_kind overland_kind_of(const entity& e)
{
    if (dynamic_cast<const overland_player*>(&e))
        return overland_kind::token;
    if (dynamic_cast<const transfer_point*>(&e))
        return overland_kind::transfer_point;
    if (dynamic_cast<const boat*>(&e))
        return overland_kind::boat;
    if (dynamic_cast<const dragon*>(&e))
        return overland_kind::dragon;
    return overland_kind::none;
}

std::optional<overland_token_state> token_state(const entity& e)
{
    if (const auto* token = dynamic_cast<const overland_player*>(&e))
        return token->state();
    return std::nullopt;
}

std::optional<transfer_point_state> transfer_point_of(const entity& e)
{
    if (const auto* point = dynamic_cast<const transfer_point*>(&e))
        return point->state();
    return std::nullopt;
}

overland_sprite overland_token_sprite(int dir, int travel, bool on_cell_centre)
{
    int tile = 2;
    int flags = 0;
    // Left shares the tile of right and differs by its flag. Down, like any odd direction, falls
    // to the default tile 2.
    switch (dir) {
    case 0: tile = 4; break;
    case 2: tile = 0; break;
    case 6:
        tile = 0;
        flags = 0x40;
        break;
    default: break;
    }
    // Flying shows tile 0 whatever the direction. Mounting and dismounting fall through to the
    // walking picture.
    if (travel == travel_flying)
        return {"overland_dragon", 0, flags};
    if (travel == travel_boat)
        return {"overland_boat", tile + 1, flags};
    // Between centres the next tile is shown, which makes the walk move: facing up, tile 4 at a
    // centre and 5 on the way.
    return {"overland_tavia", on_cell_centre ? tile : tile + 1, flags};
}

QUORVIN_REGISTER_CLASS(overland_player, "overland_player");
QUORVIN_REGISTER_CLASS(transfer_point, "transfer_point");
QUORVIN_REGISTER_CLASS(boat, "boat");
QUORVIN_REGISTER_CLASS(dragon, "dragon");

} // namespace corvane::quorvin
