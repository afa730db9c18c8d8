#include "engine/entities/particle.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/entities/kind_file.hpp"
#include "engine/entities/particle_kinds.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

std::shared_ptr<particle_kind_table>& kind_table()
{
    static std::shared_ptr<particle_kind_table> table;
    return table;
}

// The kinds the engine asked for that the table lacks, each told once.
told_places& missing_kinds()
{
    static told_places places(told_data_failures, told_data_files());
    return places;
}

// The kind of that name, or null; the table is read on first use.
std::shared_ptr<particle_kind> known_kind(const std::string& name)
{
    auto& table = kind_table();
    if (!table)
        table = std::make_shared<particle_kind_table>(read_particle_kinds(read_kind_file("particles.txt")));
    const auto found = table->find(name);
    return found == table->end() ? nullptr : found->second;
}

// The kind of that name; an unknown one is the caller's error.
std::shared_ptr<particle_kind> find_kind(const std::string& name)
{
    if (auto kind = known_kind(name))
        return kind;
    throw std::runtime_error("Illegal particle type: '" + cut_text(name) + "'");
}

class particle : public entity {
public:
    particle(std::shared_ptr<particle_kind> kind, int px, int py, int vx, int vy, entity_ref owner)
        : entity(px, py, -1), kind_(std::move(kind)), vx_(vx), vy_(vy), owner_(std::move(owner))
    {
        track_if_holding(owner_.get());
    }

    // Savegame: the entity part, the kind's name, vx, vy, age and the owner.
    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_text(kind_->name);
        out.write_int(vx_);
        out.write_int(vy_);
        out.write_int(age_);
        out.write_object(owner_.get());
    }

    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        kind_ = find_kind(in.read_text());
        vx_ = in.read_int();
        vy_ = in.read_int();
        age_ = in.read_ticks("particle age out of range");
        owner_ = read_entity_ref(in);
        track_if_holding(owner_.get());
    }

    // What the particle holds: its owner, which may hold the particle in turn
    // (a monster's aux value). The world lets go of it as the particle leaves
    // it and a failed read as it frees a half-read graph (clear_references),
    // the cycle collector as it frees a group the particle is in (the base's
    // release_references drops what the visit shows).
    void visit_references(reference_visitor visitor) override
    {
        if (owner_)
            visitor(owner_.reference_slot());
    }
    void clear_references() { visit_references(&drop_reference); }
    bool can_hold_references() const noexcept override { return true; }

    // The kind's name, which its record holds (the kind is the data's).
    std::int64_t kept_bytes() const override { return kind_ ? static_cast<std::int64_t>(kind_->name.size()) : 0; }

    void update() override
    {
        const particle_kind& k = *kind_;
        age_ = game::next_tick(age_);
        if (age_ >= k.frames) {
            die();
            return;
        }
        if (age_ % 4 == 0) {
            vx_ = saturate(std::int64_t{vx_} * (16 - std::int64_t{k.friction}) / 16);
            vy_ = saturate(std::int64_t{vy_} * (16 - std::int64_t{k.friction}) / 16);
        }
        vy_ = saturate(std::int64_t{vy_} + k.gravity);
        if (vx_ != 0 && move(2, vx_) == 0) {
            vx_ = saturate(-std::int64_t{k.bounce} * vx_ / 8);
            vy_ = saturate(std::int64_t{k.bounce} * vy_ / 8);
        }
        if (vy_ != 0 && move(4, vy_) == 0) {
            vx_ = saturate(std::int64_t{vx_} * k.bounce / 8);
            vy_ = saturate(-std::int64_t{k.bounce} * vy_ / 8);
        }
    }

    void draw(const draw_context& dc, int x, int y) override
    {
        dc.draw_appearance(kind_->sprite, x, y, age_, draw_flags(), 255);
    }

    // Faint, translucent or fading by age.
    int draw_flags() const
    {
        const particle_kind& k = *kind_;
        if (age_ >= k.fade_step1)
            return draw_faint;
        if (age_ >= k.fade_step2)
            return draw_translucent;
        if (age_ >= k.fade_start)
            return draw_faint | draw_translucent;
        return 0;
    }

    int z_order() override { return kind_ ? kind_->z : 20; }
    int width() override { return 1; }
    int height() override { return 1; }
    int sprite_width() override { return kind_->sprite_width(); }
    int sprite_height() override { return kind_->sprite_height(); }
    int sprite_x_offset() override { return sprite_width() / 2; }
    int sprite_y_offset() override { return sprite_height() / 2; }
    bool in_spatial_index() override { return false; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

    particle_view view() const { return {kind_->name, vx_, vy_, age_, owner_, draw_flags()}; }

private:
    particle() = default;
    friend object_ref<object> deserialize_object<particle>(deserializer&);

    std::shared_ptr<particle_kind> kind_;
    std::int32_t vx_ = 0;
    std::int32_t vy_ = 0;
    std::int32_t age_ = 0;
    entity_ref owner_;
};

} // namespace

entity_ref make_particle(const std::string& kind, int px, int py, int vx, int vy, entity_ref owner)
{
    return entity_ref(new particle(find_kind(kind), px, py, vx, vy, std::move(owner)));
}

entity_ref make_known_particle(const std::string& kind, int px, int py, int vx, int vy, entity_ref owner)
{
    std::shared_ptr<particle_kind> found;
    try {
        found = known_kind(kind);
    } catch (const data_waits& e) {
        // The table is read at a later ask.
        static told_places waits(told_data_failures);
        left_out_this_time(waits, kind, "Particle kind '" + cut_text(kind) + "'", e);
        return {};
    }
    if (!found) {
        if (missing_kinds().first(kind))
            log(log_level::error, "Particle kind '%s' is not in particles.txt: not made", cut_text(kind));
        return {};
    }
    return entity_ref(new particle(std::move(found), px, py, vx, vy, std::move(owner)));
}

void reset_particle_types()
{
    kind_table().reset();
    missing_kinds().forget();
}

std::optional<particle_view> view_particle(entity& e)
{
    if (const auto* p = dynamic_cast<const particle*>(&e))
        return p->view();
    return std::nullopt;
}

} // namespace corvane::quorvin

QUORVIN_REGISTER_CLASS(corvane::quorvin::particle, "particle");
