#pragma once
// Fixtures of the monster and effect tests: the game's archive with monster
// files written by the test, long-lived particles and the missile kinds the
// monsters and beams launch, and short ways to read and set a monster's
// script attributes.

#include "movement_test_support.hpp"

#include "game_archive.hpp"
#include "log_capture.hpp"

#include "engine/entities/monster.hpp"
#include "engine/game/item_data.hpp"
#include "util/qstring.hpp"

#include <string>
#include <vector>

namespace corvane::quorvin::test {

class monster_test : public movement_test {
protected:
    monster_test()
    {
        reset_monster_descriptions();
        reset_item_data();
        game.put("particles.txt", lasting_particles() + "particle spark:\n    frames 1000\n");
        game.put("missiles.txt", "missile BOLT:\n    width 4\n    height 4\nmissile LIGHT_SPARK:\n    width 4\n"
                                 "    height 4\n");
    }
    ~monster_test() override
    {
        reset_monster_descriptions();
        reset_item_data();
    }

    // A monster of a description with that text, created at pixel (px, py)
    // and added to the game.
    entity_ref spawn(const std::string& text, int px = 100, int py = 100, const value& init = {})
    {
        const std::string name = "m" + std::to_string(made_++);
        game.put("monsters/" + name + ".txt", text);
        entity_ref m = create_monster(px, py, name, init);
        game::add_object(m);
        return m;
    }

    static monster_view view(const entity_ref& m) { return *view_monster(*m); }
    static value get(const entity_ref& m, const char* name, const std::vector<value>& arguments = {})
    {
        return m->call_method(qstring(name), arguments);
    }
    static void set(const entity_ref& m, const char* name, const value& v) { m->set_attribute(qstring(name), v); }

    // The texts logged at info level by scripts' log().
    static std::vector<std::string> script_lines(const corvane::test::log_capture& sink) { return sink.with(1); }

    corvane::test::game_archive game;

private:
    int made_ = 0;
};

} // namespace corvane::quorvin::test
