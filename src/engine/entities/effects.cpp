/*
 * Runs the doors and spell effects of a level. Launch functions check the direction where they
 * take one, build the effect and hand it to the game; its update then ages it, moves or reshapes
 * it, hurts what its box overlaps and at last calls die, while a door merely counts down.
 * Distances passed to move and clear_distance are eighths of a pixel, whereas draw works in 1/256
 * pixel. Each class reads its record in the order it wrote it, entity part first, so the two
 * methods must change together.
 */
#include "engine/entities/effects.hpp"

#include "audio/engine_sound.hpp"
#include "core/data_failures.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "engine/entities/missile.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/function.hpp"
#include "engine/script/serializer.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

// Savegame records after the entity part (every number a signed integer):
//   door           picture (tileset name, tile), no_open (byte), first text,
//                  number, second text, open_ticks
//   fire_attack    height, growth, dir, age
//   beam           kind, dir, age, length
//   frost_particle vx, vy, life, damaging (byte), alignment (from version 11)
//   lightning      dir, power, alignment, origin, hit count, the hit entities
//                  (object references), age, stopped (byte)
//   cloud          age, size
// Directions, kinds, the sizes that shape a box and speeds are held to what
// the game makes (game_bounds.hpp), and ages and tick counts are never
// negative: a value outside its range fails the load, and the save of one
// fails. Ages count on with game::next_tick, within what a savegame holds.

namespace corvane::quorvin {

namespace {

// "Invalid dir: N", told once per place (the script line running, else the
// number): a script may ask for a move every tick.
void tell_invalid_dir(std::int64_t dir)
{
    static told_places told(told_data_failures);
    tell_once(told, told_place(std::to_string(dir)), log_level::error, "Invalid dir: %s", dir);
}

} // namespace

namespace {

using i64 = std::int64_t;

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

std::int32_t decrement(std::int32_t v) { return v > int_min ? v - 1 : v; }

// The effects call this in member initialisers, so the launching and the loading constructor both
// give them their pictures and their records hold none. The door, whose tile varies, saves its
// picture instead.
appearance reference(const char* tileset, int tile)
{
    appearance a;
    a.assign(tileset, tile);
    return a;
}

// Doors

class door : public entity {
public:
    // Passing flag_id on to entity turns that level flag on as a side effect when the id is not
    // negative. The door starts closed, with open_ticks_ at 0.
    door(int px, int py, int flag_id, int picture, bool no_open, std::string first_text, int number,
         std::string second_text)
        : entity(px, py, flag_id),
          picture_(reference("door", picture)),
          first_text_(std::move(first_text)),
          second_text_(std::move(second_text)),
          number_(number),
          no_open_(no_open)
    {}

    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        write_appearance(out, picture_);
        out.write_bool(no_open_);
        out.write_text(first_text_);
        out.write_int(number_);
        out.write_text(second_text_);
        out.write_ticks(open_ticks_, "door ticks out of range");
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        read_appearance(in, picture_);
        no_open_ = in.read_bool();
        first_text_ = in.read_text();
        number_ = in.read_int();
        second_text_ = in.read_text();
        open_ticks_ = in.read_ticks("door ticks out of range");
    }

    std::int64_t kept_bytes() const override
    {
        return picture_.kept_bytes() + static_cast<std::int64_t>(first_text_.size() + second_text_.size());
    }

    void update() override
    {
        if (open_ticks_ != 0)
            open_ticks_ = decrement(open_ticks_);
    }

    void draw(const draw_context& dc, int x, int y) override
    {
        // An open door is simply not drawn. With no_open_ set the picture shows whatever the
        // countdown holds, though update still runs it down to 0.
        if (!no_open_ && open_ticks_ != 0)
            return;
        dc.draw_appearance(picture_, x, y, game::current_frame(), 0, 255);
    }

    int interact() override { return 0; }
    int z_order() override { return 0; }
    int width() override { return 32; }
    int height() override { return 64; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

private:
    // Leaves the fields at their defaults for its friend deserialize_object; read_fields then
    // supplies the saved values. The other classes here follow the same pattern.
    door() = default;
    friend object_ref<object> deserialize_object<door>(deserializer&);

    appearance picture_;
    std::string first_text_;
    std::string second_text_;
    std::int32_t number_ = 0;
    std::int32_t open_ticks_ = 0;
    bool no_open_ = false;
};

// Fire attacks

class FireAttack : public entity {
public:
    FireAttack(int px, int py, int dir) : entity(px, py, -1), dir_(dir) {}

    // Makes the flame at the given spot and then moves it, so it ends up one tile ahead; update
    // calls this again with its own position, which is how fire spreads. The flame joins the world
    // before that move, so each later failure has to call die or a stray one would remain.
    static bool launch(int px, int py, int dir)
    {
        if (!effect_direction.holds(dir)) {
            tell_invalid_dir(dir);
            return false;
        }
        object_ref<FireAttack> fire(new FireAttack(px, py, dir));
        // A world that is full takes no more: the attack was not made.
        if (!game::add_object(fire))
            return false;
        // A limit that stops its first move leaves no attack behind either.
        bool placed = false;
        try {
            // 256 units are 32 pixels, so a move cut short by a wall returns less and fails. The
            // second test looks an eighth of a pixel down: 0 means the flame rests on something, 1
            // that it hangs over a gap.
            placed = fire->move(dir, 256) == 256 && fire->clear_distance(4, 1) == 0;
        } catch (...) {
            fire->die();
            throw;
        }
        if (!placed) {
            fire->die();
            return false;
        }
        fire->play_sound(get_sound("rumble"), 255);
        return true;
    }

    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_int_in(height_, fire_height);
        out.write_int_in(growth_, fire_growth);
        out.write_int_in(dir_, effect_direction);
        out.write_ticks(age_, "fire attack age out of range");
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        height_ = in.read_int_in(fire_height);
        growth_ = in.read_int_in(fire_growth);
        dir_ = in.read_int_in(effect_direction);
        age_ = in.read_ticks("fire attack age out of range");
    }

    std::int64_t kept_bytes() const override { return sprite_.kept_bytes(); }

    void update() override
    {
        // The old age picks out the single tick that takes age_ from 11 to 12, so each fire starts
        // at most one successor.
        const std::int32_t before = age_;
        age_ = game::next_tick(age_);
        // The fire creeps one tile further every 12 ticks.
        if (before == 11)
            launch(px(), py(), dir_);
        // The height changes by growth_, which itself shifts by one every second tick. From height
        // 1 and growth 1 the steps are +2, +3 and so on to +11, giving 3, 6, 10 and finally 66 at
        // age 20. From 65 up the growth falls instead: the flame peaks at 121, sinks, and dies
        // when the next step would take it below 1.
        if (age_ % 2 == 0) {
            // Too little room overhead flips the sign of the growth. A fire at height 15 with
            // growth 5 goes to -5, then steps by -4, -3, -2 and -1 down to height 5, and the next
            // pass ends it in the -1 branch below.
            if (growth_ >= 1 && clear_distance(0, 8 * growth_) < 8 * growth_)
                growth_ = -growth_;
            if (height_ < 65) {
                // Without this exit the growth would step on to 0 and then 1, and a fire turned
                // back by a ceiling would rise again.
                if (growth_ == -1) {
                    die();
                    return;
                }
                ++growth_;
            } else {
                --growth_;
            }
            // A fire that rose from 1 stays within the bounds on its own; one
            // a savegame brought at their edge is held to them.
            growth_ = fire_growth.clamp(growth_);
            // The new height is tested before it is stored, so a dying fire keeps its last height,
            // which still fits its record.
            if (i64{height_} + growth_ < 1) {
                die();
                return;
            }
            height_ = fire_height.clamp(i64{height_} + growth_);
        }
        if (game::periodic_tick())
            for (const entity_ref& e : objects_overlapping(entity_filter::damaged))
                e->take_damage(10, damage_type::fire);
    }

    void draw(const draw_context& dc, int x, int y) override
    {
        if (height_ < 0)
            return;
        dc.draw_tile_with_water_tint(sprite_, x, y, age_, 0, 0, 0, 32 * 256, saturate(256 * i64{height_}), 255);
    }

    int z_order() override { return 19; }
    int width() override { return 32; }
    int height() override { return height_; }
    int corner_cutoff() override { return 16; }
    // One less than the height leaves the box's bottom one pixel below the position, so the foot
    // stays put while the flame grows upwards.
    int y_offset() override { return height_ - 1; }
    bool in_spatial_index() override { return false; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

private:
    FireAttack() = default;
    friend object_ref<object> deserialize_object<FireAttack>(deserializer&);

    appearance sprite_ = reference("inferno", 0);
    std::int32_t dir_ = 2;
    std::int32_t height_ = 1;
    std::int32_t growth_ = 1;
    std::int32_t age_ = 0;
};

// Beams

class Beam : public entity {
public:
    // A kind other than 0 becomes 1, which keeps the index that draw computes within the four
    // pictures of sprites_.
    Beam(int px, int py, int kind, int dir) : entity(px, py, -1), kind_(kind == 0 ? 0 : 1), dir_(dir) {}

    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_int_in(kind_, beam_kind);
        out.write_int_in(dir_, effect_direction);
        out.write_int_in(age_, beam_age);
        out.write_int_in(length_, beam_length);
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        kind_ = in.read_int_in(beam_kind);
        dir_ = in.read_int_in(effect_direction);
        age_ = in.read_int_in(beam_age);
        length_ = in.read_int_in(beam_length);
    }

    std::int64_t kept_bytes() const override
    {
        std::int64_t bytes = 0;
        for (const appearance& sprite : sprites_)
            bytes += sprite.kept_bytes();
        return bytes;
    }

    // The position stays where the beam was launched; only length_ grows, and the box offsets keep
    // the near end in place. Light lasts beam_life_ticks, fire half as long.
    void update() override
    {
        // A beam that dies keeps its last age: a value may still refer to it.
        const std::int32_t aged = game::next_tick(age_);
        if (aged >= (kind_ == 0 ? beam_life_ticks : beam_life_ticks / 2)) {
            die();
            return;
        }
        age_ = aged;
        // The free end advances by the pixels the way ahead is clear, at most
        // beam_growth; a beam a savegame brought at its longest grows no more.
        const std::int32_t grow = clear_distance(dir_, 8 * beam_growth) / 8;
        length_ = beam_length.clamp(i64{length_} + grow);
        // Harm and sparks wait until the beam is older than 16 ticks for light or 8 for fire, and
        // then come only on periodic ticks.
        if (!game::periodic_tick() || age_ <= (kind_ == 0 ? 16 : 8))
            return;
        // A light beam pointing down that gained no whole pixel has met something, so a spark
        // jumps up from its free end with a random sideways speed. The condition also covers
        // getting no missile back.
        if (kind_ == 0 && dir_ == 4 && grow == 0)
            if (entity_ref spark = make_known_missile("LIGHT_SPARK", px(), saturate(i64{py()} + length_),
                                                      static_cast<int>(game::random(13)) - 6, -6, 0))
                game::add_object(spark);
        for (const entity_ref& e : objects_overlapping(entity_filter::damaged)) {
            if (kind_ == 0)
                e->take_damage(10, damage_type::light);
            else
                e->take_damage(8, damage_type::fire);
        }
    }

    void draw(const draw_context& dc, int x, int y) override
    {
        appearance& sprite = sprites_[static_cast<std::size_t>(2 * kind_ + (vertical() ? 1 : 0))];
        const int along = vertical() ? y : x;
        const int across = vertical() ? x : y;
        // Segments every 16 pixels while a whole one more fits before the
        // last 15 pixels, then one that ends at the free end unless the
        // segments already do; only those that can show are drawn.
        const i64 segments = std::max<i64>(0, (i64{length_} - 16) / 16);
        dc.draw_appearance_row(sprite, vertical(), along, 16 * 256, segments, across, age_, 0, 255);
        if (16 * segments != length_)
            dc.draw_appearance_row(sprite, vertical(), along + 256 * (i64{length_} - 16), 0, 1, across, age_, 0, 255);
    }

    int z_order() override { return 21; }
    int width() override { return vertical() ? 16 : length_; }
    int height() override { return vertical() ? length_ : 16; }
    // The offset is the distance from the box's left edge to the position: 0 lets the beam run
    // right, length_ lets it run left. y_offset does the same for down and up, and the fixed 8
    // centres the 16 pixel thickness.
    int x_offset() override { return vertical() ? 8 : (dir_ == 2 ? 0 : length_); }
    int y_offset() override { return vertical() ? (dir_ == 4 ? 0 : length_) : 8; }
    bool in_spatial_index() override { return false; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

private:
    Beam() = default;
    friend object_ref<object> deserialize_object<Beam>(deserializer&);

    bool vertical() const noexcept { return dir_ == 0 || dir_ == 4; }

    // Per kind (light, fire) tile 0 horizontal and tile 1 vertical.
    std::array<appearance, 4> sprites_ = {reference("light_beam", 0), reference("light_beam", 1),
                                          reference("fire_beam", 0), reference("fire_beam", 1)};
    std::int32_t kind_ = 0;
    std::int32_t dir_ = 2;
    std::int32_t age_ = 0;
    std::int32_t length_ = beam_start_length;
};

// Frost shards

class frost_particle : public entity {
public:
    // Speeds are in 1/32 of the units move takes, so 256 is one pixel per tick.
    frost_particle(int px, int py, int vx, int vy, int life, bool damaging, int alignment)
        : entity(px, py, -1), vx_(vx), vy_(vy), life_(life), alignment_(alignment), damaging_(damaging)
    {}

    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_int_in(vx_, frost_speed);
        out.write_int_in(vy_, frost_speed);
        out.write_int_in(life_, frost_life);
        out.write_bool(damaging_);
        out.write_int(alignment_);
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        vx_ = in.read_int_in(frost_speed);
        vy_ = in.read_int_in(frost_speed);
        life_ = in.read_int_in(frost_life);
        damaging_ = in.read_bool();
        // Older records have no alignment, so nothing may be read for it; 0 lets such a shard hit
        // either side.
        alignment_ = in.version >= 11 ? in.read_int() : 0;
    }

    std::int64_t kept_bytes() const override { return sprite_.kept_bytes(); }

    void update() override
    {
        if (life_ <= 1) {
            die();
            return;
        }
        --life_;
        // The x step comes from the speed before damping, in a single division: 256 * 31 / 1024
        // gives 7 units, just under a pixel, while the stored speed drops to 248.
        const i64 old_vx = vx_;
        vx_ = static_cast<std::int32_t>(i64{vx_} * 31 / 32);
        vy_ = static_cast<std::int32_t>(i64{vy_} * 31 / 32);
        // A speed below 32 either way is less than one unit of movement, so that axis is skipped;
        // a step of 0 would otherwise pass for a blocked move and end the shard. From 32 on, a
        // result of 0 does mean an obstacle.
        if ((vx_ >= 32 || vx_ <= -32) && move(2, static_cast<int>(old_vx * 31 / 1024)) == 0) {
            die();
            return;
        }
        if ((vy_ >= 32 || vy_ <= -32) && move(4, vy_ / 32) == 0) {
            die();
            return;
        }
        if (!damaging_)
            return;
        // The first entity that cold can hurt and that is not on the shard's side takes the damage
        // and ends the shard, so it hurts one at most. Alignment 0 spares nobody.
        for (const entity_ref& e : objects_overlapping(entity_filter::damaged)) {
            if (!e->can_be_damaged(damage_type::cold))
                continue;
            if (alignment_ != 0 && e->alignment() == alignment_)
                continue;
            e->take_damage(2, damage_type::cold);
            die();
            return;
        }
    }

    void draw(const draw_context& dc, int x, int y) override
    {
        // Fades over the last ticks: 31 left gives 248 and 10 gives 80, while 32 or more is drawn
        // at the full 255.
        const i64 opacity = 8 * i64{life_};
        dc.draw_appearance(sprite_, x, y, 0, 0, opacity < 249 ? static_cast<int>(opacity) : 255);
    }

    int z_order() override { return 20; }
    int width() override { return 8; }
    int height() override { return 8; }
    bool in_spatial_index() override { return false; }
    int alignment() override { return alignment_; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

private:
    frost_particle() = default;
    friend object_ref<object> deserialize_object<frost_particle>(deserializer&);

    appearance sprite_ = reference("missile8x8", 3);
    std::int32_t vx_ = 0;
    std::int32_t vy_ = 0;
    std::int32_t life_ = 0;
    std::int32_t alignment_ = 0;
    bool damaging_ = false;
};

// Lightning

class lightning : public entity {
public:
    // origin_ keeps the launching coordinate on the axis of travel, x for directions 2 and 6, y
    // otherwise; trail measures the box's length from it.
    lightning(int px, int py, int dir, int power, int alignment)
        : entity(px, py, -1), dir_(dir), power_(power), alignment_(alignment), origin_(dir == 2 || dir == 6 ? px : py)
    {}

    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_int_in(dir_, effect_direction);
        out.write_int_in(power_, lightning_power);
        out.write_int(alignment_);
        out.write_int(origin_);
        out.write_count(hit_.size(), lightning_struck);
        for (const entity_ref& e : hit_)
            out.write_object(e.get());
        out.write_ticks(age_, "lightning age out of range");
        out.write_bool(stopped_);
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        dir_ = in.read_int_in(effect_direction);
        power_ = in.read_int_in(lightning_power);
        alignment_ = in.read_int();
        origin_ = in.read_int();
        const std::size_t count = in.read_count(lightning_struck);
        // remember drops nulls and repeats, so the list may end up shorter than the saved count,
        // yet the record is still read through.
        for (std::size_t i = 0; i < count; ++i) {
            entity_ref e = read_entity_ref(in);
            // The bolt never strikes itself; holding itself would keep it forever.
            if (e.get() != this)
                remember(std::move(e));
        }
        age_ = in.read_ticks("lightning age out of range");
        stopped_ = in.read_bool();
        for (const entity_ref& e : hit_)
            track_if_holding(e.get());
    }

    // What the bolt holds: the entities struck, which may hold the bolt in
    // turn (a monster's aux value). The world lets go of them as the bolt
    // leaves it and a failed read as it frees a half-read graph
    // (clear_references), the cycle collector as it frees a group the bolt is
    // in (release_references).
    void visit_references(reference_visitor visitor) override
    {
        // The visitor gets the slot itself rather than a copy, so it can empty the reference in
        // place, as clear_references does with drop_reference.
        for (entity_ref& e : hit_)
            if (e)
                visitor(e.reference_slot());
    }
    void release_references() override
    {
        entity::release_references();
        clear_references();
    }
    void clear_references()
    {
        // The slots are emptied before the vector is cleared, and recount comes last because
        // kept_bytes depends on how many entries hit_ has.
        visit_references(&drop_reference);
        hit_.clear();
        recount();
    }
    bool can_hold_references() const noexcept override { return true; }

    // The pictures' names and the entities struck.
    std::int64_t kept_bytes() const override
    {
        return head_.kept_bytes() + body_.kept_bytes() + tail_.kept_bytes() +
               static_cast<std::int64_t>(hit_.size() * sizeof(entity_ref));
    }

    void update() override
    {
        age_ = game::next_tick(age_);
        // 128 units are 16 pixels, the bolt's flight per tick. Once a move gains nothing, each
        // such tick takes one from power_, and the box, at most 16 pixels per power, shrinks
        // towards the head: from 64 pixels at power 4 to 48 at power 3.
        if (move(dir_, 128) == 0) {
            stopped_ = true;
            // A bolt that dies keeps its last power: a value may still refer to it.
            if (power_ <= lightning_power.lo) {
                die();
                return;
            }
            power_ = decrement(power_);
        }
        for (const entity_ref& e : objects_overlapping(entity_filter::damaged)) {
            if (alignment_ != 0 && e->alignment() == alignment_)
                continue;
            // A bolt that struck as many as a savegame holds strikes no more.
            if (!e->can_be_damaged(damage_type::electrical) || was_hit(*e) || hit_.size() >= lightning_struck.most)
                continue;
            // Recorded before it is hurt, so whatever take_damage sets off, even an exception,
            // finds the entity already on the list and it is not struck twice.
            remember(e);
            track_if_holding(e.get());
            e->take_damage(saturate(i64{power_} * 3 / 2), damage_type::electrical);
        }
    }

    void draw(const draw_context& dc, int x, int y) override
    {
        dc.fill_rect_with_water_tint(x, y, saturate(256 * i64{width()}), saturate(256 * i64{height()}), 0);
        const i64 p = power_;
        // One picture, or the body's row of pictures every 32 pixels from 16
        // on; only those that can show are drawn.
        const auto at = [&](appearance& a, i64 dx, i64 dy, int flags) {
            dc.draw_appearance_row(a, false, x + 256 * dx, 0, 1, saturate(y + 256 * dy), age_, flags, 255);
        };
        // The body fills the stretch between the two end pictures: power 8 spans 128 pixels and
        // gets 3 pictures, at 16, 48 and 80. Up to power 3 the ends stand alone.
        const i64 body_count = p > 3 ? p / 2 - 1 : 0;
        const auto body = [&](bool down, int flags) {
            dc.draw_appearance_row(body_, down, (down ? y : x) + 256 * 16, 256 * 32, body_count, down ? x : y, age_,
                                   flags, 255);
        };
        switch (dir_) {
        case 6:
            at(head_, -4, -2, 0);
            body(false, 0);
            at(tail_, -16 + 16 * p, 0, 0);
            break;
        case 2:
            at(head_, -16 + 16 * p, -2, 0x40);
            body(false, 0x40);
            at(tail_, -16, 0, 0x40);
            break;
        case 0:
            at(head_, -2, -4, 0x100);
            body(true, 0x100);
            at(tail_, 0, -16 + 16 * p, 0x100);
            break;
        case 4:
            at(head_, -2, -16 + 16 * p, 0x140);
            body(true, 0x140);
            at(tail_, 0, -16, 0x140);
            break;
        default: break;
        }
    }

    int width() override { return horizontal() ? trail() : 8; }
    int height() override { return vertical() ? trail() : 8; }
    // The position is the bolt's front, so the box lies behind it: to the left when flying right
    // (2), to the right when flying left (6). The 4 centres the 8 pixel thickness.
    int x_offset() override { return dir_ == 2 ? trail() : dir_ == 6 ? 0 : 4; }
    int y_offset() override { return dir_ == 4 ? trail() : dir_ == 0 ? 0 : 4; }
    bool in_spatial_index() override { return false; }
    int alignment() override { return alignment_; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

private:
    lightning() = default;
    friend object_ref<object> deserialize_object<lightning>(deserializer&);

    bool horizontal() const noexcept { return dir_ == 2 || dir_ == 6; }
    bool vertical() const noexcept { return dir_ == 0 || dir_ == 4; }

    // The box's length behind the head: the way travelled, at most 16 pixels per power.
    int trail() const
    {
        // Worked in 64 bits, as the gap between two coordinates may not fit in 32. A bolt launched
        // at 100, now at 150 with power 2, gets min(50, 32) = 32 pixels.
        const i64 along = horizontal() ? px() : py();
        const i64 travelled = along >= origin_ ? along - origin_ : origin_ - along;
        return static_cast<int>(std::clamp<i64>(std::min(travelled, 16 * i64{power_}), 0, int_max));
    }

    bool was_hit(const entity& e) const
    {
        return std::any_of(hit_.begin(), hit_.end(), [&](const entity_ref& h) { return h.get() == &e; });
    }
    void remember(entity_ref e)
    {
        if (e && !was_hit(*e) && hit_.size() < lightning_struck.most) {
            hit_.push_back(std::move(e));
            recount();
        }
    }

    appearance head_ = reference("lightning_head", 0);
    appearance body_ = reference("lightning_body", 0);
    appearance tail_ = reference("lightning_body", 1);
    std::int32_t dir_ = 2;
    std::int32_t power_ = 1;
    std::int32_t alignment_ = 0;
    std::int32_t origin_ = 0;
    // Every entity struck, each once, in the order they were struck.
    std::vector<entity_ref> hit_;
    std::int32_t age_ = 0;
    bool stopped_ = false;
};

// Poison clouds

class cloud : public entity {
public:
    cloud(int px, int py, int size) : entity(px, py, -1), size_(size) {}

    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_ticks(age_, "cloud age out of range");
        out.write_int_in(size_, cloud_size);
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        age_ = in.read_ticks("cloud age out of range");
        size_ = in.read_int_in(cloud_size);
    }

    void update() override
    {
        age_ = game::next_tick(age_);
        if (age_ >= (i64{size_} + 2) * 32) {
            die();
            return;
        }
        // Gas hurts every eighth tick, leaving out the first 32 ticks and the last ones. A cloud
        // of size 3 lives 160 ticks and hurts at ages 32, 40 and on to 128, 13 times in all.
        if (age_ < 32 || age_ > i64{size_} * 32 + 32 || age_ % 8 != 0)
            return;
        // Overlapping the box is not enough: the entity's own position must lie inside the cloud.
        // The right and bottom edges are excluded, so clouds side by side do not both claim a
        // point on the shared edge.
        const i64 left = i64{px()} - x_offset();
        const i64 right = left + width();
        const i64 top = i64{py()} - 32;
        const i64 bottom = i64{py()} + 32;
        for (const entity_ref& e : objects_overlapping(entity_filter::damaged))
            if (e->px() >= left && e->px() < right && e->py() >= top && e->py() < bottom)
                e->take_damage(2, damage_type::gas);
    }

    void draw(const draw_context& dc, int x, int y) override
    {
        dc.fill_rect_with_water_tint(x, y, saturate(256 * i64{width()}), 256 * 64, 0x0000ff80);
    }

    int z_order() override { return 32; }
    int width() override { return saturate((i64{size_} + 4) * 16); }
    int height() override { return 64; }
    bool in_spatial_index() override { return false; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

private:
    cloud() = default;
    friend object_ref<object> deserialize_object<cloud>(deserializer&);

    std::int32_t age_ = 0;
    std::int32_t size_ = 0;
};

} // namespace

// Only builds the door; unlike the launch functions, it leaves adding it to the game to the
// caller.
entity_ref make_door(int px, int py, int flag_id, int picture, bool no_open, const std::string& first_text, int number,
                     const std::string& second_text)
{
    return entity_ref(new door(px, py, flag_id, picture, no_open, first_text, number, second_text));
}

bool launch_fire_attack(int px, int py, int dir) { return FireAttack::launch(px, py, dir); }

void launch_beam(int px, int py, int kind, int dir)
{
    if (!effect_direction.holds(dir)) {
        tell_invalid_dir(dir);
        return;
    }
    // The result is not looked at: when the world takes no more, the beam is let go here and the
    // caller is not told.
    game::add_object(entity_ref(new Beam(px, py, kind, dir)));
}
void launch_fire_beam(int px, int py, int dir) { launch_beam(px, py, 1, dir); }
void launch_light_beam(int px, int py, int dir) { launch_beam(px, py, 0, dir); }

void spray_frost(int px, int py, int dir, int strength, bool damaging, int alignment)
{
    if (!effect_direction.holds(dir)) {
        tell_invalid_dir(dir);
        return;
    }
    const int s = std::clamp(strength, 1, most_frost_strength);
    // Strength sets speed and life together. At strength 2, c is 128 and the shard lives 16 ticks;
    // sent right, it starts at 4 * 128 = 512, two pixels per tick, with a random drift of up to
    // 128 either way.
    const i64 c = 64 * i64{s};
    const int life = 8 * s;
    const direction_step step = direction[static_cast<std::size_t>(dir)];
    const auto random_below = [](i64 n) { return i64{game::random(static_cast<std::int32_t>(n))}; };
    i64 vx = 0;
    i64 vy = 0;
    if (dir == 0 || dir == 4) {
        vx = random_below(2 * c) - c;
        vy = step.dy * 4 * c;
    } else if (dir == 2 || dir == 6) {
        vx = step.dx * 4 * c;
        vy = random_below(2 * c) - c;
    } else {
        // On a diagonal each axis gets its own random speed of at least c, so neither part
        // vanishes and the shards fan out around the diagonal.
        vx = step.dx * (random_below(c) + c);
        vy = step.dy * (random_below(c) + c);
    }
    game::add_object(
        entity_ref(new frost_particle(px, py, static_cast<int>(vx), static_cast<int>(vy), life, damaging, alignment)));
}

void launch_lightning(int px, int py, int dir, int power, int alignment)
{
    if (!effect_direction.holds(dir)) {
        tell_invalid_dir(dir);
        return;
    }
    // Clamped here because the constructor stores the power unchecked, and one out of range would
    // make saving the game fail.
    game::add_object(entity_ref(new lightning(px, py, dir, lightning_power.clamp(power), alignment)));
}

void launch_cloud(int px, int py, int size) { game::add_object(entity_ref(new cloud(px, py, cloud_size.clamp(size)))); }

// The class is private to this file, so other code cannot make this cast itself; the pointer form
// yields null for another kind instead of throwing.
bool is_fire_attack(entity& e) { return dynamic_cast<FireAttack*>(&e) != nullptr; }

} // namespace corvane::quorvin

// These strings are the record names listed at the top, so they belong to the savegame format: a
// class may be renamed, but a changed string would no longer match older records.
QUORVIN_REGISTER_CLASS(corvane::quorvin::door, "door");
QUORVIN_REGISTER_CLASS(corvane::quorvin::FireAttack, "fire_attack");
QUORVIN_REGISTER_CLASS(corvane::quorvin::Beam, "beam");
QUORVIN_REGISTER_CLASS(corvane::quorvin::frost_particle, "frost_particle");
QUORVIN_REGISTER_CLASS(corvane::quorvin::lightning, "lightning");
QUORVIN_REGISTER_CLASS(corvane::quorvin::cloud, "cloud");
