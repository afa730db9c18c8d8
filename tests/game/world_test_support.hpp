#pragma once
// Entities and fixtures for the tests of the game state and the entity base: an
// entity that records what the game does to it, and a fixture that puts the
// game state back as at program start around each test.

#include "engine/entities/entity.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace corvane::quorvin::test {

// An entity of a given z-order and box that records its updates and draws and
// runs an optional action when updated.
class recording_entity : public entity {
public:
    recording_entity(int px, int py, int flag_id = -1, int z = 16, std::string tag = {})
        : entity(px, py, flag_id), z_(z), tag_(std::move(tag))
    {}

    void draw(const draw_context&, int x, int y) override
    {
        drawn_x = x;
        drawn_y = y;
        ++draws;
        if (throw_in_draw)
            throw std::runtime_error("broken picture");
    }
    void update() override
    {
        if (updates_log)
            updates_log->push_back(tag_);
        if (on_update)
            on_update(*this);
    }
    int z_order() override { return z_; }
    int width() override { return w; }
    int height() override { return h; }
    int x_offset() override { return x_off; }
    int y_offset() override { return y_off; }
    bool always_active() override { return always; }

    const std::string& tag() const { return tag_; }

    int w = 32;
    int h = 32;
    int x_off = 16;
    int y_off = 16;
    int drawn_x = 0;
    int drawn_y = 0;
    int draws = 0;
    bool throw_in_draw = false;
    bool always = false;
    std::vector<std::string>* updates_log = nullptr;
    std::function<void(recording_entity&)> on_update;

private:
    int z_;
    std::string tag_;
};

// The game state as at program start before and after each test.
class world_test : public ::testing::Test {
protected:
    world_test() { game::reset(); }
    ~world_test() override { game::reset(); }
};

// The tags of a list's entities, in order.
inline std::vector<std::string> tags_of(const game::entity_list& list)
{
    std::vector<std::string> tags;
    for (const entity_ref& e : list)
        tags.push_back(static_cast<recording_entity&>(*e).tag());
    return tags;
}

// Runs the launch and gives the one entity it added to the game (none: empty).
inline entity_ref added_by(const std::function<void()>& launch)
{
    const std::vector<entity_ref> before = game::all_objects();
    launch();
    for (const entity_ref& e : game::all_objects())
        if (std::find(before.begin(), before.end(), e) == before.end())
            return e;
    return {};
}

} // namespace corvane::quorvin::test
