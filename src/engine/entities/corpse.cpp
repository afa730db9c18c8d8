#include "engine/entities/corpse.hpp"

#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include <algorithm>
#include <limits>

namespace corvane::quorvin {

namespace {

int doubled(std::int32_t speed)
{
    return static_cast<int>(std::clamp<std::int64_t>(2 * std::int64_t{speed}, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

Corpse::Corpse(int px, int py, int dx, int dy, appearance sprite, int flag_id)
    : entity(px, py, flag_id), sprite_(std::move(sprite)), dx_(dx), dy_(dy)
{}

// Savegame

void Corpse::serialize(serializer& out) const
{
    entity::serialize(out);
    out.write_int(dx_);
    out.write_int(dy_);
    write_appearance(out, sprite_);
}

void Corpse::read_fields(deserializer& in)
{
    entity::read_fields(in);
    dx_ = in.read_int();
    dy_ = in.read_int();
    // A name that could name no tileset is refused, as create_corpse refuses it.
    read_appearance(in, sprite_);
    width_ = height_ = -1;
}

// Drawing and geometry

void Corpse::draw(const draw_context& dc, int x, int y)
{
    dc.draw_appearance(sprite_, x, y, game::current_frame(), 0, 255);
}

void Corpse::find_size()
{
    // Read when asked, as the world's state is; while the read waits (told
    // once) the corpse has no size yet, and asks again at its next measure.
    const auto tileset = tileset_to_measure(sprite_.tileset_name());
    if (!tileset)
        return;
    width_ = tileset->tile_width();
    height_ = tileset->tile_height();
}

int Corpse::width()
{
    if (width_ < 0)
        find_size();
    return std::max(width_, 0);
}

int Corpse::height()
{
    if (height_ < 0)
        find_size();
    return std::max(height_, 0);
}

// Sliding, falling, floating and rolling off edges.

void Corpse::update()
{
    if (move(2, doubled(dx_)) == 0)
        dx_ = 0;
    else if (dx_ != 0 && touching(4))
        dx_ += dx_ > 0 ? -1 : 1;

    const bool water = in_water();
    if (water) {
        if ((game::current_frame() & 1) != 0) {
            if (dy_ >= -7)
                --dy_;
            if (dy_ == 0)
                return;
        } else if (dy_ == 0) {
            return;
        }
    } else {
        if (dy_ < 40)
            dy_ += 4;
        if (dy_ == 0)
            return;
    }

    const int fall = doubled(dy_);
    if (move(4, fall) != 0)
        return;
    if (dy_ <= 0 && !in_water()) {
        dy_ = 0;
        return;
    }
    if (move(5, fall) != 0)
        return;
    if (move(3, fall) == 0)
        dy_ = 0;
}

} // namespace corvane::quorvin

QUORVIN_REGISTER_CLASS(corvane::quorvin::Corpse, "corpse");
