#pragma once
// The base of everything that lives in a level: the heroine, monsters, corpses,
// missiles, particles, effects, doors, overland tokens, air bubbles, dropped
// items and cutscene actors. An entity is a script object (counted, scriptable,
// savable) with a position and previous position in 1/8 pixel (a 32-pixel tile
// is 256 units), the level flag it keeps set while it exists (-1 none) and an
// alive flag; the game drops entities whose alive flag is false.
//
// Geometry: pixel position = floor(position / 8); the collision box is
// (pixel x - x_offset(), pixel y - y_offset(), width(), height()) with its four
// corners cut off at 45 degrees corner_cutoff() pixels deep. Directions are 0 up
// and then clockwise to 7 up-left; the opposite of d is d ^ 4.
//
// A kind that goes into savegames registers with QUORVIN_REGISTER_CLASS and reads
// itself in two steps: default construction, then read_fields, which calls its
// base's read_fields first. Main thread only.

#include "engine/script/class_registry.hpp"
#include "engine/script/object.hpp"
#include "engine/script/value.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane::quorvin {

class Sound;
class deserializer;
class serializer;
struct draw_context;
namespace game {
class spatial_index;
}

// Unit steps of the eight directions.
struct direction_step {
    int dx;
    int dy;
};
inline constexpr std::array<direction_step, 8> direction = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

// A wide value clamped to the int32 range.
constexpr std::int32_t saturate(std::int64_t v) noexcept
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

// Which entities a query of the spatial list looks at: all of them; those that
// may block a mover that is not solid (not never_solid); those that may take
// damage (not never_damaged); or those that may do either.
enum class entity_filter : std::uint8_t { all, solid, damaged, solid_or_damaged };

// Pixels to 1/8 pixel, saturated at the int32 range.
std::int32_t to_fine(std::int64_t pixels) noexcept;
// 1/8 pixel to pixels, rounding towards minus infinity.
constexpr std::int32_t to_pixels(std::int32_t fine) noexcept { return fine >> 3; }

class entity : public object {
public:
    // At pixel (px, py); sets level flag flag_id of the current level when it is >= 0.
    entity(int px, int py, int flag_id);
    ~entity() override;

    // Savegame: the object part, then x, y and flag_id. Reading leaves the level
    // flags alone; the previous position becomes the position and alive is true.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);

    // Script attributes "x", "y", "flag_id", "flag" and methods "x", "y", "left",
    // "right", "top", "bottom", "flag_id", "flag", "alignment", "class_name",
    // "speak", "die", "deactivate"; other names reach the object's handlers.
    // "die" and "deactivate" on the player (game::player) are a scripting_error:
    // a script cannot take the heroine out of the world.
    value call_method(const qstring& name, const std::vector<value>& arguments) override;
    void set_attribute(const qstring& name, const value& v) override;

    // The kinds' operations, with the base behaviour in the comments.
    // Draws with the sprite's top-left at (x, y) in 1/256 pixel.
    virtual void draw(const draw_context& dc, int x, int y) = 0;
    // Screen-space drawing after the level (boss bars); nothing.
    virtual void draw_overlay(const draw_context& dc);
    // One tick of behaviour; nothing.
    virtual void update();
    virtual bool can_be_damaged(int type);          // false
    virtual bool is_solid();                        // false: blocks movement when true
    virtual bool is_underwater_only(int tile_row);  // false: dry tiles are solid when true
    virtual bool is_ceiling_crawler();              // false: crawler tiles are solid from below when true
    virtual void take_damage(int amount, int type); // nothing
    virtual int interact();                         // 0
    // A closing speech bubble's answer (choice -1 when dismissed); nothing.
    virtual void notify(int value, int choice);
    virtual int z_order();                  // 16: draw and list order, lower first
    virtual int width();                    // 32 pixels
    virtual int height();                   // 32 pixels
    virtual int corner_cutoff();            // 0 pixels
    virtual int x_offset();                 // width() / 2
    virtual int y_offset();                 // height() / 2
    virtual int speech_offset_x();          // 0
    virtual int speech_offset_y();          // 0
    virtual int sprite_width();             // width()
    virtual int sprite_height();            // height()
    virtual int sprite_x_offset();          // x_offset()
    virtual int sprite_y_offset();          // y_offset()
    virtual bool can_leave();               // true: false makes a level's outer edges solid
    virtual bool custom_move();             // false: true grants every move in full
    virtual bool in_spatial_index();        // true: kept in the spatial list after a load
    virtual std::shared_ptr<Sound> music(); // empty: the music this entity wants played
    // Clears the level flag and marks the entity dead.
    virtual void deactivate();
    virtual bool always_active(); // false: updated even outside the active area
    virtual int alignment();      // 0: the side; damage skips the same non-zero side

    // Promises to the spatial index, which files an entity by them so that a
    // query passes over what cannot matter to it. The defaults promise nothing.
    // false: true promises that width, height and the offsets never change, so
    // that the spatial index may file the entity by its position alone.
    virtual bool fixed_box();
    // -1: the farthest (pixels) that the box ever reaches from the position on
    // any side, whatever width, height and the offsets become; the spatial
    // index files an entity whose box changes within that by its position.
    virtual std::int64_t box_reach();
    // false: true promises that is_solid never answers true, so that a mover
    // that is not solid never looks at the entity.
    virtual bool never_solid();
    // false: true promises that can_be_damaged never answers true and that
    // take_damage never does anything, so that what deals damage never looks
    // at the entity.
    virtual bool never_damaged();

    // Position, in 1/8 pixel
    std::int32_t x() const noexcept { return x_; }
    std::int32_t y() const noexcept { return y_; }
    std::int32_t prev_x() const noexcept { return prev_x_; }
    std::int32_t prev_y() const noexcept { return prev_y_; }
    std::int32_t px() const noexcept { return to_pixels(x_); }
    std::int32_t py() const noexcept { return to_pixels(y_); }
    // Pixel positions (saturated at the int32 range of 1/8 pixel); the previous position stays.
    void set_x(int px) noexcept
    {
        x_ = to_fine(px);
        position_changed();
    }
    void set_y(int py) noexcept
    {
        y_ = to_fine(py);
        position_changed();
    }
    void set_fine_x(std::int32_t v) noexcept
    {
        x_ = v;
        position_changed();
    }
    void set_fine_y(std::int32_t v) noexcept
    {
        y_ = v;
        position_changed();
    }
    void set_previous_position(std::int32_t x, std::int32_t y) noexcept
    {
        prev_x_ = x;
        prev_y_ = y;
    }
    // Previous position := position (the game, at the start of every tick).
    void preupdate() noexcept;

    // Box edges in pixels (right and bottom exclusive).
    int left() { return px() - x_offset(); }
    int top() { return py() - y_offset(); }
    int right() { return left() + width(); }
    int bottom() { return top() + height(); }
    // Box edges in 1/8 pixel.
    std::int32_t box_left() { return x_ - 8 * x_offset(); }
    std::int32_t box_top() { return y_ - 8 * y_offset(); }
    std::int32_t box_right() { return box_left() + 8 * width(); }
    std::int32_t box_bottom() { return box_top() + 8 * height(); }
    // box left + box top + 8 * corner_cutoff(): x + y along the top-left cut edge.
    std::int32_t top_left_cut() { return box_left() + box_top() + 8 * corner_cutoff(); }
    // Tile column and row of the pixel position (pixel / 32 truncated towards zero).
    int tile_x() const noexcept { return px() / 32; }
    int tile_y() const noexcept { return py() / 32; }
    // Water flag of the cell at (tile_x, tile_y) of the current level's map.
    bool in_water();
    // Hazard flag of the cell at column tile_x, row (bottom() - 1) / 32.
    bool on_hazard_tile();

    // Life
    bool alive() const noexcept { return alive_; }
    // alive := false; the level flag stays.
    void die() noexcept { alive_ = false; }

    // Level flag
    std::int32_t flag_id() const noexcept { return flag_id_; }
    // flag_id := n; sets the level flag when n >= 0.
    void set_flag_id(int n);
    // Sets or clears the level flag (nothing without one).
    void set_flag(bool on);
    // The level flag's state; false without one.
    bool flag() const;

    // Plays the sound at the entity's pixel position (game::play_sound_at).
    void play_sound(const std::shared_ptr<Sound>& sound, int volume);

    // Drawing between ticks
    // Draws at the interpolated position less the sprite offset; an exception from
    // draw is logged ("Exception in TYPE::draw_subpixel...", once per TYPE, the
    // repeats counted, core/told_once.hpp) and swallowed.
    void draw_subpixel(const draw_context& dc);
    // The interpolated position in 1/256 pixel without the sprite offset.
    int draw_x(const draw_context& dc) const;
    int draw_y(const draw_context& dc) const;
    // Two red outlines of the cut-corner box (debugging).
    void draw_debug_box(int sprite_left, int sprite_top);

    // Movement and contact (distances in 1/8 pixel, directions 0..7)
    // Moves as far as clear_distance allows; a negative distance moves the
    // opposite way. The distance moved (never negative).
    int move(int dir, int distance);
    // How far the entity could move before tiles, the level's edges or solid
    // entities stop it; 0..distance. Direction 8 and above log "Invalid dir: %s".
    int clear_distance(int dir, int distance);
    // An obstacle directly against that side of the outline.
    bool touching(int dir);
    // An obstacle directly against a strip of that length next to one end of the
    // side; length 0 answers true.
    bool touching_strip(int dir, int length);
    // No ground under the flat bottom edge (and, with check_moves, a move down
    // or diagonally down is possible).
    bool can_fall(bool check_moves);
    // Walking along the ground (directions 2 and 6); the distance covered.
    int walk_without_falling(int dir, int distance);
    int walk_along_slope(int dir, int distance);
    // The cut-corner outlines overlap (touching does not count).
    bool intersects(entity& other);
    // The entities of the spatial list whose outlines overlap this one, in list
    // order; the filter leaves out those that promise never to matter to it.
    std::vector<object_ref<entity>> objects_overlapping(entity_filter filter = entity_filter::all);

protected:
    // For reading (read_fields fills it).
    entity() = default;

private:
    friend class game::spatial_index;

    // Every change of x_ or y_ ends here: an entity filed in the spatial index
    // by its position moves to its new place there.
    void position_changed() noexcept
    {
        if (spatial_slot_ >= 0)
            update_spatial_slot();
    }
    void update_spatial_slot() noexcept;

    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t prev_x_ = 0;
    std::int32_t prev_y_ = 0;
    std::int32_t flag_id_ = -1;
    // The entity's record in the spatial index; -1 none (may be stale: the index checks).
    std::int32_t spatial_slot_ = -1;
    bool alive_ = true;
};

using entity_ref = object_ref<entity>;

// Reads an object reference that must be an entity or none; any other object
// fails the read ("deserialized object has incorrect type").
entity_ref read_entity_ref(deserializer& in);

// The "speak" method of every entity: removes every speech bubble, then with at
// least two arguments (text, colour [, listener, value [, choice ...]]) adds a
// bubble of the speaker. A bubble that is refused removes nothing.
void speak(entity& speaker, const std::vector<value>& arguments);

} // namespace corvane::quorvin
