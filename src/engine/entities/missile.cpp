/*
 * Makes, flies, saves and draws projectiles whose damage, flags, box and sprite come from a shared
 * table read from missiles.txt on first use. The constructor or read_fields gives a missile its
 * table and an index into it, and other methods reach the kind through kind_data. In a tick,
 * update changes the velocity, moves along x and then y, and damages what it overlaps.
 */
#include "engine/entities/missile.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/entities/kind_file.hpp"
#include "engine/entities/missile_kinds.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

std::shared_ptr<missile_kind_table>& stored_table()
{
    static std::shared_ptr<missile_kind_table> table;
    return table;
}

// The kinds; "missiles.txt" is read on first use.
const std::shared_ptr<missile_kind_table>& missile_table()
{
    auto& table = stored_table();
    // The pointer is set only once the read has returned, so after an exception it stays empty and
    // the next call tries again.
    if (!table)
        table = std::make_shared<missile_kind_table>(read_missile_kinds(read_kind_file("missiles.txt")));
    return table;
}

[[noreturn]] void illegal_name(const std::string& name)
{
    throw std::runtime_error("Illegal missile name: '" + cut_text(name) + "'");
}

std::int32_t kind_index(const missile_kind_table& table, const std::string& name)
{
    const auto found = table.index.find(name);
    if (found == table.index.end())
        illegal_name(name);
    return found->second;
}

// The kinds the engine asked for that the table lacks, each told once.
told_places& missing_missile_kinds()
{
    static told_places places(told_data_failures, told_data_files());
    return places;
}

std::int64_t axis_length(std::int32_t v) { return v < 0 ? -std::int64_t{v} : v; }

} // namespace

// table_ is declared before kind_ and so is initialised first, as kind_index needs it. A dx of 3
// is stored as 12 quarter pixels; update doubles that to 24 eighths, again 3 pixels.
Missile::Missile(const std::string& kind_name, int px, int py, int dx, int dy, int alignment)
    : entity(px, py, -1),
      table_(missile_table()),
      dx_(saturate(4 * std::int64_t{dx})),
      dy_(saturate(4 * std::int64_t{dy})),
      kind_(kind_index(*table_, kind_name)),
      alignment_(alignment)
{}

bool missile_kind_known(const std::string& name)
{
    try {
        if (missile_table()->index.count(name) != 0)
            return true;
    } catch (const data_waits& e) {
        // The table is read at a later launch.
        static told_places waits(told_data_failures);
        left_out_this_time(waits, name, "Missile kind '" + cut_text(name) + "'", e);
        return false;
    }
    if (missing_missile_kinds().first(name))
        log(log_level::error, "Missile kind '%s' is not in missiles.txt: not launched", cut_text(name));
    return false;
}

entity_ref make_known_missile(const std::string& kind_name, int px, int py, int dx, int dy, int alignment)
{
    if (!missile_kind_known(kind_name))
        return {};
    return entity_ref(new Missile(kind_name, px, py, dx, dy, alignment));
}

bool Missile::launch(const std::string& kind_name, int px, int py, int dx, int dy, int offset_x, int offset_y,
                     int alignment)
{
    if (!missile_kind_known(kind_name))
        return false;
    object_ref<Missile> m(new Missile(kind_name, px, py, dx, dy, alignment));
    const std::int64_t along_x = 8 * std::int64_t{offset_x};
    const std::int64_t along_y = 8 * std::int64_t{offset_y};
    constexpr std::int64_t most = std::numeric_limits<int>::max();
    // A move beyond the int range could never be made in full.
    if (std::abs(along_x) > most || std::abs(along_y) > most)
        return false;
    // A negative offset moves left or up while move returns an unsigned distance, hence std::abs.
    // The path runs sideways first, then vertically, so an obstacle at the corner refuses the
    // launch even when the end point is free.
    if (m->move(2, static_cast<int>(along_x)) != std::abs(along_x))
        return false;
    if (m->move(4, static_cast<int>(along_y)) != std::abs(along_y))
        return false;
    game::add_object(m);
    return true;
}

// Needs table_, which is empty between default construction and read_fields. The index is not
// checked here because it was taken from this same table.
missile_kind& Missile::kind_data() const { return table_->kinds[std::size_t(kind_)]; }

// Savegame

void Missile::serialize(serializer& out) const
{
    entity::serialize(out);
    out.write_int(dx_);
    out.write_int(dy_);
    // Saved by name, so that reordering missiles.txt does not change the kind of a saved missile.
    out.write_text(kind_data().name);
    out.write_int(alignment_);
}

std::int64_t Missile::kept_bytes() const { return table_ ? static_cast<std::int64_t>(kind_data().name.size()) : 0; }

void Missile::read_fields(deserializer& in)
{
    entity::read_fields(in);
    dx_ = in.read_int();
    dy_ = in.read_int();
    table_ = missile_table();
    if (in.version > 13) {
        kind_ = kind_index(*table_, in.read_text());
    } else {
        // Old streams hold the index; one outside the table fails like an unknown name.
        const std::int32_t index = in.read_int();
        if (index < 0 || static_cast<std::size_t>(index) >= table_->kinds.size())
            illegal_name(std::to_string(index));
        kind_ = index;
    }
    // Streams up to version 10 hold no alignment; 0 means no side, so update spares nobody for
    // being on the same one.
    alignment_ = in.version > 10 ? in.read_int() : 0;
}

// Flight

void Missile::update()
{
    missile_kind& k = kind_data();
    const bool floating = (k.flags & missile_kind::floats) != 0 && in_water();
    // Gravity stops adding at 40, which is 10 pixels per tick; a missile launched downwards faster
    // keeps its speed.
    if ((k.flags & missile_kind::gravity) != 0 && !floating && dy_ <= 39)
        ++dy_;
    // Buoyancy acts on odd frames only and stops at -8, a rise of 2 pixels per tick.
    if (floating && (game::current_frame() & 1) != 0 && dy_ >= -7)
        --dy_;
    // Only a move of 0 ends the flight: a missile stopped short lives on until a later move gets
    // nowhere. Zero velocity is skipped because its move would also cover 0.
    if (dx_ != 0 && move(2, saturate(2 * std::int64_t{dx_})) == 0)
        die();
    else if (dy_ != 0 && move(4, saturate(2 * std::int64_t{dy_})) == 0)
        die();
    bool hit = false;
    for (const entity_ref& e : objects_overlapping(entity_filter::damaged)) {
        // The filter leaves out only those that promise never to take damage, so the others must
        // still be asked. Every eligible target is hit before the missile dies, even in a tick in
        // which it was blocked.
        if (!e->can_be_damaged(k.damage_type))
            continue;
        if (alignment_ != 0 && e->alignment() == alignment_)
            continue;
        e->take_damage(k.damage, k.damage_type);
        hit = true;
    }
    if (hit)
        die();
}

int Missile::draw_flags() { return missile_draw_flags(kind_data().flags, dx_, dy_); }

void Missile::draw(const draw_context& dc, int x, int y)
{
    dc.draw_appearance(kind_data().sprite, x, y, game::current_frame(), draw_flags(), 255);
}

// Geometry: a rotating kind flying mostly vertically swaps its box.

namespace {
bool turned(const missile_kind& k, std::int32_t dx, std::int32_t dy)
{
    // An exact diagonal keeps the unturned box. With dx 4 and dy -12, 4 < 12 turns a 16 by 6 box
    // into 6 by 16.
    return (k.flags & missile_kind::rotate) != 0 && axis_length(dx) < axis_length(dy);
}
} // namespace

bool Missile::is_underwater_only(int) { return (kind_data().flags & missile_kind::underwater) != 0; }
int Missile::width() { return turned(kind_data(), dx_, dy_) ? kind_data().box_height() : kind_data().box_width(); }
int Missile::height() { return turned(kind_data(), dx_, dy_) ? kind_data().box_width() : kind_data().box_height(); }
int Missile::x_offset() { return turned(kind_data(), dx_, dy_) ? kind_data().y_offset() : kind_data().x_offset(); }
int Missile::y_offset() { return turned(kind_data(), dx_, dy_) ? kind_data().x_offset() : kind_data().y_offset(); }
bool Missile::fixed_box() { return (kind_data().flags & missile_kind::rotate) == 0; }

// Takes the largest distance from the position to a side. Turning only swaps the axes, so one
// value covers both boxes: 20 by 8 with offsets 10 and 4 gives 10 either way.
std::int64_t Missile::box_reach()
{
    missile_kind& k = kind_data();
    const std::int64_t w = k.box_width();
    const std::int64_t h = k.box_height();
    return std::max({std::int64_t{k.x_offset()}, w - k.x_offset(), std::int64_t{k.y_offset()}, h - k.y_offset()});
}

// The next use reads the file again; missiles made before keep their table.
void reset_missile_table()
{
    stored_table().reset();
    // Without this, a kind still absent from the file when it is read again would not be logged
    // again.
    missing_missile_kinds().forget();
}

} // namespace corvane::quorvin

QUORVIN_REGISTER_CLASS(corvane::quorvin::Missile, "missile");
