/*
 * Runs the monsters, whose behaviour lives in a description of numbered states rather than in
 * code. A monster keeps its own numbers and two script values, and looks up solidity, box,
 * resistances and event scripts in the record of its current state. Calls such as update, draw and
 * take_damage do their fixed work and run that state's script for the event. The script acts back
 * on the monster through attributes and methods by name, and through built-ins by number in its
 * execution context. A script may change the state, so the record must be looked up again after
 * one has run.
 */
#include "engine/entities/monster.hpp"

#include "audio/engine_sound.hpp"
#include "core/log.hpp"
#include "engine/entities/creature.hpp"
#include "engine/entities/effects.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/particle.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"
#include "util/static_strings.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

using i64 = std::int64_t;

// A distance in 1/8 pixel, kept within ±INT_MAX so that it can be negated.
std::int32_t clamp_distance(i64 v)
{
    constexpr i64 most = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp<i64>(v, -most, most));
}

// Rounds down where the plain division rounds towards zero: -3 by 2 gives q = -1 with a remainder,
// and the signs differ, so the result is -2.
i64 floor_div(i64 a, i64 b)
{
    const i64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The argument of a script method; too few raise std::out_of_range.
const value& argument(const std::vector<value>& arguments, std::size_t i)
{
    if (i >= arguments.size())
        throw std::out_of_range("vector::at out of range");
    return arguments[i];
}

// Charges a fill of w × h pixels: the pixels it may touch, at most the logical
// screen's in each copy that a wrapping level draws, and the map rows its
// water line may look at.
void charge_fill(i64 w, i64 h)
{
    if (w <= 0 || h <= 0)
        return;
    i64 copies = 1;
    i64 rows = 0;
    // A level that wraps both ways is charged for 2 × 2 = 4 copies; without a level one copy is
    // charged.
    if (const std::shared_ptr<Level> level = game::current_level())
        copies = i64{1 + level->wraps_h()} * (1 + level->wraps_v());
    // One row for each full 32 pixels of height, plus two: h = 100 charges 3 + 2 = 5 rows, but no
    // more than the map has.
    if (const TileMap* map = game::state().collision_map)
        rows = std::min<i64>(h / 32 + 2, map->height());
    charge_steps(builtin_work_steps + std::min<i64>(w, 640) * std::min<i64>(h, 480) * copies / fill_pixels_per_step +
                 rows);
}

// The mask keeps the shift below 32, where it is defined; types 32 apart, such as 1 and 33,
// therefore share a bit.
std::uint32_t type_bit(int type) { return std::uint32_t{1} << (static_cast<std::uint32_t>(type) & 31u); }

// Whether the player wears the ring; a game without the item has none.
bool reaper_ring_equipped()
{
    const int item = find_item("RING_REAPER");
    return item >= 0 && game::player_inventory()[item].equipped;
}

// A creature driven by its description. desc_ must be set and state_ must be a valid slot whenever
// S() is called. The slots themselves must be filled, since box_reach and never_solid follow the
// pointer in each of them.
class Monster : public creature {
public:
    Monster(int px, int py, int flag_id, std::shared_ptr<const MonsterDesc> desc)
        : creature(px, py, flag_id), desc_(std::move(desc))
    {}

    // Savegame

    void serialize(serializer& out) const override
    {
        // The order and the ranges must match what read_fields reads for the newest version; a
        // change here needs a new version branch there, or older saves no longer load.
        creature::serialize(out);
        out.write_text(desc_->name, monster_name_bytes);
        out.write_int(hp_);
        out.write_int(max_hp_);
        out.write_int(dir_);
        out.write_int(dy_);
        out.write_int_in(state_, monster_state);
        out.write_int(frame_);
        out.write_int(speed_);
        out.write_value(aux0_);
        out.write_value(aux1_);
        out.write_int_in(drown_counter_, monster_breath);
    }

    // The state indexes the description's states; the other numbers are any
    // that a script may set.
    void read_fields(deserializer& in)
    {
        creature::read_fields(in);
        desc_ = get_monster_desc(in.read_text(monster_name_bytes));
        hp_ = in.read_int();
        max_hp_ = in.read_int();
        dir_ = in.read_int();
        dy_ = in.read_int();
        state_ = in.read_int_in(monster_state);
        frame_ = in.read_int();
        // Saves before version 5 hold two plain integers in place of the aux values, and the
        // second one also serves as the speed.
        if (in.version > 4) {
            speed_ = in.read_int();
            aux0_ = in.read_value();
            aux1_ = in.read_value();
        } else {
            const std::int32_t a = in.read_int();
            const std::int32_t b = in.read_int();
            aux0_ = a;
            aux1_ = b;
            speed_ = b;
        }
        // Saves before version 7 have a number on either side of the breath counter; both are read
        // and dropped to keep the stream in step.
        if (in.version < 7) {
            in.read_int();
            drown_counter_ = in.read_int_in(monster_breath);
            in.read_int();
        } else {
            drown_counter_ = in.read_int_in(monster_breath);
        }
        // The aux values were loaded without passing through set_attribute, so the tracking done
        // there is repeated here.
        track_if_holding(aux0_.object_ptr());
        track_if_holding(aux1_.object_ptr());
    }

    // What the monster holds: its aux values, which a script may set to
    // anything (a list that holds the monster, another monster). The world
    // lets go of them as the monster leaves it and a failed read as it frees
    // a half-read graph (clear_references), the cycle collector as it frees a
    // group the monster is in (the base's release_references drops what the
    // visit shows): a script may keep the monster out of the world in one.
    void visit_references(reference_visitor visitor) override
    {
        for (value* v : {&aux0_, &aux1_})
            if (v->is_object())
                visitor(v->reference_slot());
    }
    void clear_references() { visit_references(&drop_reference); }
    bool can_hold_references() const noexcept override { return true; }

    // The description's name, which its record holds (the description is the data's).
    std::int64_t kept_bytes() const override { return desc_ ? static_cast<std::int64_t>(desc_->name.size()) : 0; }

    // Script

    value call_method(const qstring& name, const std::vector<value>& arguments) override;
    void set_attribute(const qstring& name, const value& v) override;

    // Entity operations

    void draw(const draw_context& dc, int x, int y) override
    {
        creature::draw(dc, x, y);
        // Runs after the sprite is drawn, so what the script draws lies on top. x and y, in 1/256
        // pixel, become value1 and value2, from which the drawing built-ins work.
        run_event(monster_event_draw, value(), x, y, dc);
    }

    void draw_overlay(const draw_context&) override
    {
        if ((S().flags_b & monster_flag_b::boss) == 0)
            return;
        // The row count is shared between bosses: the first one drawn takes row 0 and passes 16,
        // the next takes row 1 and passes 32.
        const std::int32_t row = game::state().boss_bar_row++;
        game::draw_status_bar(624, saturate(16 * (i64{row} + 1)), 2, true, max_hp_, hp_);
    }

    void update() override;
    bool can_be_damaged(int type) override { return hp_ > 0 && (S().immune & type_bit(type)) == 0; }
    bool is_solid() override { return (S().flags_a & monster_flag_a::solid) != 0; }
    bool is_ceiling_crawler() override { return (S().flags_a & monster_flag_a::ceiling_crawler) != 0; }
    void take_damage(int amount, int type) override;
    int interact() override { return run_event(monster_event_interact, value()) ? 1 : 0; }
    // The script gets choice as its argument and reads v through the event built-in, which returns
    // value1.
    void notify(int v, int choice) override { run_event(monster_event_notify, value(choice), v); }
    int z_order() override { return desc_->z; }
    int width() override { return S().width; }
    int height() override { return S().height; }
    int corner_cutoff() override { return S().corner_cutoff; }
    int x_offset() override { return S().x_offset; }
    int y_offset() override { return S().y_offset; }
    int speech_offset_x() override { return dir_ == 0 ? -S().speech_x : S().speech_x; }
    int speech_offset_y() override { return S().speech_y; }
    bool can_leave() override { return (S().flags_a & monster_flag_a::no_leave) == 0; }
    std::shared_ptr<Sound> music() override { return S().music; }
    bool always_active() override { return (S().flags_b & monster_flag_b::always_active) != 0; }
    int alignment() override { return S().alignment; }
    bool fixed_box() override { return desc_->uniform_box; }
    // Width, height and the offsets are those of a state of the description.
    std::int64_t box_reach() override
    {
        // The farthest that a side lies from the position, over the states, so it holds through a
        // state change. An x offset of 16 in a width of 40 reaches 16 one way and 24 the other, so
        // 24 counts.
        std::int64_t reach = 0;
        for (const auto& s : desc_->states)
            reach = std::max(
                {reach, i64{s->x_offset}, i64{s->width} - s->x_offset, i64{s->y_offset}, i64{s->height} - s->y_offset});
        return reach;
    }
    bool never_solid() override
    {
        // Looks at all the states and not just the current one, so the answer holds through a
        // state change.
        return std::none_of(desc_->states.begin(), desc_->states.end(),
                            [](const auto& s) { return (s->flags_a & monster_flag_a::solid) != 0; });
    }

    // Creature operations

    std::vector<sprite_part> sprites() override
    {
        std::vector<sprite_part> parts;
        const MonsterStateDesc& s = S();
        parts.reserve(s.parts.size());
        // The parts share the monster's single frame counter, so they advance together.
        for (const monster_sprite_part& p : s.parts)
            parts.push_back({p.look, p.x_offset, p.y_offset, frame_, true});
        return parts;
    }
    bool faces_right() override { return dir_ != 0; }
    void on_death() override;
    bool is_dead() override { return hp_ == 0; }
    int splatter() override { return S().green_splatter ? 1 : 0; }

    // Runs the current state's script of the event; false when it has none. A
    // failing script is logged and the monster goes on.
    bool run_event(int event, const value& arg, int value1 = 0, int value2 = 0, const draw_context& dc = {})
    {
        return run_state_event(S(), event, arg, value1, value2, dc);
    }

    // The gravity step; 1 standing, 0 otherwise.
    int apply_gravity();

    monster_view view() const
    {
        // The braces follow the order of the fields of monster_view, so the two must change
        // together.
        return {desc_->name, hp_, max_hp_, dir_, dy_, state_, frame_, speed_, drown_counter_, aux0_, aux1_};
    }

    std::int32_t hp() const noexcept { return hp_; }
    void set_max_hp(std::int32_t n) noexcept { max_hp_ = n; }

private:
    // For the deserializer: desc_ is empty until read_fields has set it, so S() must not be called
    // before then.
    Monster() = default;
    friend object_ref<object> deserialize_object<Monster>(deserializer&);
    friend class MonsterExecutionContext;

    // The index is not checked here. It stays valid because set_state masks it, read_fields reads
    // it within a range and take_damage sets the fixed slot 15.
    const MonsterStateDesc& S() const { return *desc_->states[static_cast<std::size_t>(state_)]; }

    bool run_state_event(const MonsterStateDesc& s, int event, const value& arg, int value1, int value2,
                         const draw_context& dc);
    // Leaves and enters the states between two records, running their scripts.
    void transition(const MonsterStateDesc& from, const MonsterStateDesc& to);
    void set_state(std::int32_t n);
    // 8 × d (d the first argument in pixels), else the fallback in 1/8 pixel.
    static std::int32_t distance(const std::vector<value>& arguments, i64 fallback)
    {
        // Multiplied in 64 bits and then clamped, so a huge argument cannot overflow; 3 pixels
        // give 24.
        return clamp_distance(arguments.empty() ? fallback : 8 * i64{arguments[0].to_int()});
    }
    // + when facing right, - when facing left.
    i64 signed_by_dir(i64 v) const { return dir_ != 0 ? v : -v; }

    std::shared_ptr<const MonsterDesc> desc_;
    // Starts at 1 because take_damage and is_dead read 0 as already dead.
    std::int32_t hp_ = 1;
    // Stays 0 until create_monster_with_id copies hp_ into it after the init script.
    std::int32_t max_hp_ = 0;
    // 0 faces left, any other number faces right.
    std::int32_t dir_ = 1;
    // In 1/4 pixel a step, positive downwards: the moves take 2 × dy_ in 1/8 pixel.
    std::int32_t dy_ = 0;
    std::int32_t state_ = 0;
    std::int32_t frame_ = 0;
    // In the same unit as dy_. Setting dx puts the sign into dir_ and the size here.
    std::int32_t speed_ = 0;
    value aux0_;
    value aux1_;
    // Ticks spent in water, held at breath_ticks and set back to 0 by the first acting tick out of
    // it.
    std::int32_t drown_counter_ = 0;
};

// The context monster scripts run in: the game's, with the monster built-ins
// and the values of the running event.
class MonsterExecutionContext : public GenericExecutionContext {
public:
    // value1 and value2 mean what the event makes of them: the drawn position for draw, the
    // notified number in value1 for notify, and 0 for the other events run here. The draw context
    // is copied, so the drawing built-ins work on this object's own copy.
    MonsterExecutionContext(Monster& monster, value arg, int value1, int value2, const draw_context& dc)
        : GenericExecutionContext(object_ref<object>(&monster), std::move(arg)),
          monster_(monster),
          value1_(value1),
          value2_(value2),
          dc_(dc)
    {}

    value call_builtin(std::int32_t id, const std::vector<value>& arguments) override;

private:
    // A missing argument reads as 0 (the compiler only logs a wrong count).
    static std::int32_t number(const std::vector<value>& arguments, std::size_t i)
    {
        return i < arguments.size() ? arguments[i].to_int() : 0;
    }

    Monster& monster_;
    std::int32_t value1_;
    std::int32_t value2_;
    draw_context dc_;
};

bool Monster::run_state_event(const MonsterStateDesc& s, int event, const value& arg, int value1, int value2,
                              const draw_context& dc)
{
    // Uses the record passed in rather than S(), since transition also runs scripts of parents and
    // of the state being entered.
    const compiled_function& script = s.events[static_cast<std::size_t>(event)];
    if (!script.body)
        return false;
    // The description holds the state; the context holds the monster.
    const std::shared_ptr<const MonsterDesc> keep = desc_;
    MonsterExecutionContext context(*this, arg, value1, value2, dc);
    // A fault of the script ends the event and is logged there, once per place,
    // naming the monster and the event's number (the stored text of the line).
    call_guarded(script, context, {}, monster_event_name(event), [&](const std::string& text) {
        log(log_level::error, "Exception in monster '%s' event '%s': %s", desc_->name, event, text);
    });
    return true;
}

// Climbs from both ends until the two records are the same one: the deeper side steps up first,
// then both together. Leave scripts run on the way up, innermost first, and enter scripts on the
// way back, outermost first; a shared parent runs neither. For siblings A and B under R it leaves
// A, finds R equal to R, and enters B. Any two states must therefore meet in a common ancestor,
// because parent is followed without a null test.
void Monster::transition(const MonsterStateDesc& from, const MonsterStateDesc& to)
{
    if (&from == &to)
        return;
    if (to.depth < from.depth) {
        run_state_event(from, monster_event_leave_state, value(), 0, 0, {});
        transition(*from.parent, to);
    } else if (from.depth < to.depth) {
        transition(from, *to.parent);
        run_state_event(to, monster_event_enter_state, value(), 0, 0, {});
    } else {
        run_state_event(from, monster_event_leave_state, value(), 0, 0, {});
        transition(*from.parent, *to.parent);
        run_state_event(to, monster_event_enter_state, value(), 0, 0, {});
    }
}

void Monster::set_state(std::int32_t n)
{
    // Setting the current state again runs no script and keeps the frame.
    if (n == state_)
        return;
    static_assert((monster_state_count & (monster_state_count - 1)) == 0, "states are taken modulo their count");
    // The mask acts as a modulo for negative numbers too: -1 gives the last slot.
    const std::int32_t slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) & (monster_state_count - 1));
    // The records stay alive with the description while their scripts run.
    const std::shared_ptr<const MonsterDesc> keep = desc_;
    transition(S(), *keep->states[static_cast<std::size_t>(slot)]);
    // Stored after the transition, so the leave and enter scripts still see the old state number,
    // and a state that one of them sets is replaced here.
    state_ = slot;
    frame_ = 0;
}

int Monster::apply_gravity()
{
    // Adds 1 a call up to 64, which is a fall of 2 × 64 / 8 = 16 pixels a call. A larger dy_ set
    // by a script is kept.
    if (dy_ <= 63)
        ++dy_;
    // Still rising: dy_ = -5 becomes -4 and moves up by 8 eighths, one pixel. A rise that is
    // blocked at once drops to 0, so that the fall begins at the next call.
    if (dy_ <= 0) {
        if (move(0, saturate(-2 * i64{dy_})) == 0)
            dy_ = 0;
        return 0;
    }
    // Already on the ground, so nothing moves; dy_ keeps the value it has grown to.
    if (!can_fall(false))
        return 1;
    const std::int32_t wanted = saturate(2 * i64{dy_});
    // What straight down leaves of the distance is tried along the two diagonals beside it, so
    // that a monster slides past an edge or down a slope. A fall still cut short after the three
    // tries counts as standing.
    std::int32_t moved = move(4, wanted);
    if (moved < wanted)
        moved += move(5, wanted - moved);
    if (moved < wanted)
        moved += move(3, wanted - moved);
    return moved < wanted ? 1 : 0;
}

// The order matters: a monster held by cold, or one in a standard death, returns early and gets no
// frame step, breath count, touch damage or script in that tick.
void Monster::update()
{
    creature::update();
    {
        const MonsterStateDesc& s = S();
        const int countdown = effect_countdown();
        const bool chilled = effect_type() == damage_type::cold && countdown != 0;
        const bool falls = (s.flags_a & monster_flag_a::no_fall) == 0;
        // True for a living monster, and also for one at 0 hp whose death is scripted, which goes
        // on ticking.
        if (hp_ != 0 || (s.flags_b & monster_flag_b::custom_death) != 0 || desc_->has_dying_state) {
            // no_chill ignores the cold altogether. no_freeze is held on odd countdowns alone: at
            // 6 the monster acts and at 5 it is held, so it runs at about half speed.
            if (chilled && (s.flags_a & monster_flag_a::no_chill) == 0 &&
                !((s.flags_a & monster_flag_a::no_freeze) != 0 && countdown % 2 == 0)) {
                if (falls)
                    apply_gravity();
                return;
            }
        } else {
            // A standard death is running: a frozen monster drops, and shatters once it lands.
            if (chilled && falls && apply_gravity() != 0)
                set_effect(effect_type(), 1);
            return;
        }
    }
    // Stops at the largest int instead of overflowing.
    frame_ = saturate(i64{frame_} + 1);

    if (in_water()) {
        // The breath runs out first; after that 2 points of drowning damage are dealt at periodic
        // ticks for as long as the monster stays in water.
        if (drown_counter_ < breath_ticks)
            ++drown_counter_;
        else if (game::periodic_tick())
            take_damage(2, damage_type::drowning);
    } else {
        drown_counter_ = 0;
    }

    // Looked up anew, because drowning damage may have run a script that changed the state.
    const MonsterStateDesc& s = S();
    if (s.touch_damage != 0 && game::periodic_tick()) {
        const std::int32_t amount = s.touch_damage;
        const std::int32_t type = s.touch_damage_type;
        if ((s.flags_a & monster_flag_a::damage_all) != 0) {
            // Entities of this side are spared. A state of alignment 0 spares -1 instead, so
            // others of alignment 0 are hit as well.
            const int side = s.alignment == 0 ? -1 : s.alignment;
            for (const entity_ref& e : objects_overlapping(entity_filter::damaged))
                if (e->alignment() != side)
                    e->take_damage(amount, type);
        } else if (const object_ref<Player> player = game::heroine(); player && intersects(*player)) {
            player->take_damage(amount, type);
        }
    }

    // Comes after the damage above and uses whichever state that left.
    run_event(monster_event_update, value());
}

void Monster::take_damage(int amount, int type)
{
    // Without this test a further hit on a dead monster would run its death again.
    if (hp_ == 0)
        return;
    i64 a = amount;
    // Radiance absorbs cold at 16 units a point. With r = 40, a hit of 2 costs 32 and leaves 8; a
    // hit of 5 loses 40 / 16 rounded up, which is 3, and 2 points go on. Negative radiance
    // strengthens the hit: -32 adds 2 points.
    if (type == damage_type::cold && radiance() != 0) {
        const i64 r = radiance();
        if (r >= 16 * a) {
            set_radiance(saturate(r - 16 * a));
            return;
        }
        a -= r > 0 ? (r + 15) / 16 : r / 16;
        // Rounding up can use up the whole hit: r = 33 is below the 48 that a hit of 3 needs, yet
        // 3 points are taken off.
        if (a == 0)
            return;
    }
    {
        const MonsterStateDesc& s = S();
        const std::uint32_t bit = type_bit(type);
        if ((s.immune & bit) != 0)
            return;
        // Doubling comes before halving, so a type in both sets ends where it began: 5, 10, 5.
        // Halving alone rounds up, so 5 becomes 3 and a hit of 1 stays 1.
        if ((s.vulnerable & bit) != 0)
            a *= 2;
        if ((s.resist & bit) != 0)
            a = floor_div(a + 1, 2);
        // Strictly less, so a hit equal to hp_ kills. The damage script gets 0 for a hit survived,
        // with hp_ already lowered, and 1 for a fatal one, with hp_ still at its old value.
        if (a < hp_) {
            if ((s.flags_b & monster_flag_b::no_blood) == 0)
                hurt(type, saturate(a));
            hp_ = saturate(hp_ - a);
            run_event(monster_event_damage, value(0));
            return;
        }
    }
    run_event(monster_event_damage, value(1));
    // Stored after the script, so healing in the script does not avert the death. If the script
    // has already ended the monster, the test below keeps the death steps from running on it.
    hp_ = 0;
    if (!alive())
        return;
    if (desc_->has_dying_state) {
        const std::shared_ptr<const MonsterDesc> keep = desc_;
        // Slot 15 is the dying state. Its enter script runs with hp_ already at 0, and the death
        // script that follows is looked up in the new state. This branch does not call die, so
        // update can go on running the state's scripts.
        transition(S(), *keep->states[15]);
        state_ = 15;
        frame_ = 0;
        on_death();
    } else if ((S().flags_b & monster_flag_b::custom_death) != 0) {
        on_death();
        die();
    } else {
        kill(type);
    }
}

void Monster::on_death()
{
    set_flag(false);
    run_event(monster_event_death, value());
    game::game_state& g = game::state();
    // A death gives the wearer 1 life and 1 mana, each up to its maximum: 9 of 10 life becomes 10,
    // and full mana stays. The test for life 0 keeps the ring from reviving a dead player.
    if (g.life != 0 && reaper_ring_equipped()) {
        if (g.life < g.max_life)
            ++g.life;
        if (g.mana < g.max_mana)
            ++g.mana;
    }
}

value Monster::call_method(const qstring& name, const std::vector<value>& arguments)
{
    // Attributes and methods share one switch on the name's id; a name not listed here goes on to
    // creature.
    switch (name.id()) {
    // Attributes
    case ss_state: return state_;
    case ss_dir: return dir_;
    case ss_hp: return hp_;
    // The speed with the direction as its sign: 5 facing left reads as -5.
    case ss_dx: return saturate(signed_by_dir(speed_));
    case ss_speed: return speed_;
    case ss_dy: return dy_;
    case ss_frame: return frame_;
    case ss_aux0: return aux0_;
    case ss_aux1: return aux1_;
    // Movement
    case ss_apply_gravity: return apply_gravity();
    case ss_ceiling_walk_without_falling: {
        const std::int32_t d = distance(arguments, signed_by_dir(2 * i64{speed_}));
        // The ceiling ahead: the strip beyond the top edge's leading end.
        return touching_strip(0, -d) ? move(2, d) : 0;
    }
    case ss_walk_without_falling: {
        const std::int32_t d = distance(arguments, signed_by_dir(2 * i64{speed_}));
        return entity::walk_without_falling(2, d);
    }
    case ss_reverse_direction: dir_ = dir_ == 0 ? 1 : 0; return dir_;
    case ss_move_horiz: {
        return move(2, distance(arguments, signed_by_dir(2 * i64{speed_})));
    }
    case ss_move_vert: {
        return move(4, distance(arguments, 2 * i64{dy_}));
    }
    case ss_at_ledge: {
        // A ledge needs three things: the monster stands now, nothing lies under the strip of
        // length d ahead, and the way there is clear for the whole distance. Without an argument d
        // is 1/8 pixel.
        const std::int32_t d = distance(arguments, signed_by_dir(1));
        // clear_distance is compared with a length, so the sign that d carries for facing left is
        // taken off.
        const i64 length = d < 0 ? -i64{d} : d;
        return !can_fall(false) && !touching_strip(4, d) && clear_distance(2, d) == length ? 1 : 0;
    }
    // Attacks and effects
    case ss_launch_missile: {
        const std::string kind = argument(arguments, 0).to_string();
        const i64 xo = argument(arguments, 1).to_int();
        const i64 yo = argument(arguments, 2).to_int();
        const i64 vx = argument(arguments, 3).to_int();
        const i64 vy = argument(arguments, 4).to_int();
        // Offsets and speeds are given as if facing right; the horizontal ones are mirrored when
        // the monster faces left, the vertical ones never. The missile takes the alignment of the
        // current state.
        game::add_object(entity_ref(new Missile(kind, saturate(px() + signed_by_dir(xo)), saturate(py() + yo),
                                                saturate(signed_by_dir(vx)), saturate(vy), S().alignment)));
        return 0;
    }
    case ss_melee_strike: {
        const i64 xo = argument(arguments, 0).to_int();
        const i64 yo = argument(arguments, 1).to_int();
        const i64 w = argument(arguments, 2).to_int();
        const i64 h = argument(arguments, 3).to_int();
        const object_ref<Player> player = game::heroine();
        if (!player)
            return 0;
        const i64 top = py() + yo;
        // Facing left mirrors the box about px(): at 100, with xo = 10 and w = 20, it covers 110
        // to 130 facing right and 70 to 90 facing left.
        const i64 left = dir_ != 0 ? px() + xo : px() - xo - w;
        // The comparisons are strict, so a player whose box merely shares an edge with the strike
        // is missed.
        if (!(player->left() < left + w && left < player->right() && player->top() < top + h && top < player->bottom()))
            return 0;
        player->take_damage(argument(arguments, 4).to_int(), damage_type::physical);
        return 1;
    }
    case ss_drop_item: {
        const std::string item = argument(arguments, 0).to_string();
        // -1 when no flag is given, the same id that create_monster passes.
        const std::int32_t flag = arguments.size() > 1 ? arguments[1].to_int() : -1;
        game::make_in_world(flag, [&] {
            // The item starts with the monster's own velocity, so it flies on the way the monster
            // was moving.
            return entity_ref(new InventoryObject(px(), py(), flag, item, 1, saturate(signed_by_dir(speed_)), dy_));
        });
        return 0;
    }
    case ss_launch_fire_attack: return launch_fire_attack(px(), bottom() - 1, dir_ != 0 ? 2 : 6) ? 1 : 0;
    case ss_launch_light_beam:
    case ss_launch_downward_light_beam:
    case ss_launch_upward_light_beam: {
        const i64 xo = argument(arguments, 0).to_int();
        const i64 yo = argument(arguments, 1).to_int();
        // Directions count clockwise in eighths of a turn from 0 for up: 2 is right, 4 down and 6
        // left.
        const int dir = name.id() == ss_launch_light_beam            ? (dir_ != 0 ? 2 : 6)
                        : name.id() == ss_launch_downward_light_beam ? 4
                                                                     : 0;
        launch_light_beam(saturate(px() + signed_by_dir(xo)), saturate(py() + yo), dir);
        return 0;
    }
    case ss_play_sound:
        play_sound(get_named_sound(argument(arguments, 0).to_string()),
                   arguments.size() > 1 ? arguments[1].to_int() : 255);
        return 0;
    case ss_play_displaced_sound: {
        const std::string sound = argument(arguments, 0).to_string();
        const i64 dx = argument(arguments, 1).to_int();
        const i64 dy = argument(arguments, 2).to_int();
        game::play_sound_at(get_named_sound(sound), saturate(px() + signed_by_dir(dx)), saturate(py() + dy),
                            arguments.size() > 3 ? arguments[3].to_int() : 255);
        return 0;
    }
    case ss_face: {
        // The cast gives null both for a value without an object and for an object that is no
        // entity, so both raise the error.
        auto* other = dynamic_cast<entity*>(argument(arguments, 0).object_ptr());
        if (other == nullptr)
            throw std::runtime_error("Can only face entities");
        // At equal x the monster turns left.
        dir_ = px() < other->px() ? 1 : 0;
        return 0;
    }
    case ss_class_name: return value(desc_->name);
    case ss_emit_particle: {
        const std::string kind = argument(arguments, 0).to_string();
        const i64 xo = argument(arguments, 1).to_int();
        const i64 yo = argument(arguments, 2).to_int();
        const i64 a = argument(arguments, 3).to_int();
        const i64 b = argument(arguments, 4).to_int();
        game::add_object(make_particle(kind, saturate(px() + signed_by_dir(xo)), saturate(py() + yo),
                                       saturate(signed_by_dir(a)), saturate(b), entity_ref(this)));
        return 0;
    }
    default: return creature::call_method(name, arguments);
    }
}

void Monster::set_attribute(const qstring& name, const value& v)
{
    switch (name.id()) {
    // Goes through set_state so that the leave and enter scripts run; hp, speed and frame below
    // are plain stores.
    case ss_state: set_state(v.to_int()); return;
    case ss_dir: dir_ = v.to_int(); return;
    // Setting 0 this way runs neither on_death nor kill, although is_dead answers true from then
    // on.
    case ss_hp: hp_ = v.to_int(); return;
    case ss_dx: {
        const std::int32_t n = v.to_int();
        // -3 gives dir_ 0 and speed_ 3, and 0 faces right. The negation is done in 64 bits because
        // the lowest int has no positive counterpart.
        dir_ = n < 0 ? 0 : 1;
        speed_ = saturate(n < 0 ? -i64{n} : n);
        return;
    }
    case ss_speed: speed_ = v.to_int(); return;
    case ss_dy: dy_ = v.to_int(); return;
    case ss_frame: frame_ = v.to_int(); return;
    case ss_aux0:
        aux0_ = v;
        track_if_holding(v.object_ptr());
        return;
    case ss_aux1:
        aux1_ = v;
        track_if_holding(v.object_ptr());
        return;
    default: creature::set_attribute(name, v);
    }
}

value MonsterExecutionContext::call_builtin(std::int32_t id, const std::vector<value>& arguments)
{
    // Ids outside the monster range belong to the base context.
    if (id < builtin_player_is_below || id >= monster_builtin_end)
        return GenericExecutionContext::call_builtin(id, arguments);
    Monster& m = monster_;
    switch (static_cast<monster_builtin_id>(id)) {
    case builtin_event: return value1_;
    case builtin_draw_bar: {
        const i64 x = number(arguments, 0);
        const i64 y = number(arguments, 1);
        const i64 w = number(arguments, 2);
        const i64 h = number(arguments, 3);
        // Charged before drawing, so a script that is out of steps is stopped before the work is
        // done.
        charge_fill(w, h);
        // The script gives pixels and the draw context takes 1/256 pixel: x = 3 adds 768 to the
        // monster's drawn position.
        dc_.fill_rect_with_water_tint(saturate(value1_ + 256 * x), saturate(value2_ + 256 * y), saturate(256 * w),
                                      saturate(256 * h), static_cast<std::uint32_t>(number(arguments, 4)));
        return 0;
    }
    case builtin_draw_thread: {
        // Unlike the bar, the thread's top is not counted from value2_; it hangs from there down
        // to the monster's drawn y. It is 512 / 256 = 2 pixels wide and centred: on a sprite 32
        // wide its left edge lies 16 - 1 = 15 pixels in.
        const i64 top = 256 * (i64{number(arguments, 0)} - m.sprite_y_offset());
        charge_fill(2, (i64{value2_} - top) / 256);
        dc_.fill_rect_with_water_tint(saturate(value1_ + 256 * (i64{m.sprite_width()} / 2) - 256), saturate(top), 512,
                                      saturate(value2_ - top), 0xFFFFFF);
        return 0;
    }
    case builtin_there_is_no_inferno: {
        // A step for each entity the walk may look at.
        charge_steps(static_cast<std::int64_t>(game::state().entities.size()));
        for (const entity_ref& e : game::state().entities)
            if (e->alive() && is_fire_attack(*e))
                return 0;
        return 1;
    }
    default: break;
    }
    // The rest ask about the player; without one they answer 0.
    charge_steps(builtin_work_steps);
    const object_ref<Player> player = game::heroine();
    if (!player)
        return 0;
    Player& p = *player;
    // At equal x the player counts as being on the left, in the tests below that use this.
    const bool player_right_of_monster = m.px() < p.px();
    switch (static_cast<monster_builtin_id>(id)) {
    // The boxes must overlap sideways and the monster's top must be the higher one; how far down
    // the player is does not matter.
    case builtin_player_is_below: return p.left() < m.right() && m.left() < p.right() && m.top() < p.top() ? 1 : 0;
    case builtin_face_player: m.dir_ = player_right_of_monster ? 1 : 0; return 0;
    case builtin_horiz_player_dist: return saturate(i64{p.px()} - m.px());
    case builtin_vert_player_dist: return saturate(i64{p.py()} - m.py());
    case builtin_facing_player: return player_right_of_monster == (m.dir_ != 0) ? 1 : 0;
    // A player on the right faces the monster when looking left, and one on the left when looking
    // right, hence the inequality.
    case builtin_player_facing_self: return player_right_of_monster != p.faces_right() ? 1 : 0;
    case builtin_player_ducking: return p.height() <= 32 ? 1 : 0;
    case builtin_intersects_player: return m.intersects(p) ? 1 : 0;
    default: return 0;
    }
}

} // namespace

// Makes the monster and runs its init script, but does not add it to the world itself.
entity_ref create_monster_with_id(int px, int py, int flag_id, const std::string& name, const value& init)
{
    std::shared_ptr<const MonsterDesc> desc = get_monster_desc(name);
    object_ref<Monster> monster(new Monster(px, py, flag_id, std::move(desc)));
    try {
        monster->run_event(monster_event_init, init);
    } catch (...) {
        // A limit stopped its init: the monster was not made, and lets go of
        // what its init gave it.
        game::let_go(*monster);
        throw;
    }
    // Whatever hp the init script left becomes the maximum; a description without one leaves 1.
    monster->set_max_hp(monster->hp());
    return monster;
}

entity_ref create_monster(int px, int py, const std::string& name, const value& init)
{
    return create_monster_with_id(px, py, -1, name, init);
}

std::optional<monster_view> view_monster(entity& e)
{
    // The class is local to this file, so other code gets at its numbers through this copy; an
    // entity of another class gives nullopt.
    if (auto* m = dynamic_cast<Monster*>(&e))
        return m->view();
    return std::nullopt;
}

} // namespace corvane::quorvin

// Monster sits in an unnamed namespace, so the registration has to stay in this file, where the
// name can be found.
QUORVIN_REGISTER_CLASS(corvane::quorvin::Monster, "monster");
