// The spatial index against a plain walk of the spatial list: random entities,
// some promising a fixed box or a reach for a box that changes, some
// promising never to be solid or never to take damage, at random places in
// the list, moved by every setter and by movement, resized, made solid and
// not, killed, added twice and erased, with random rectangle queries under
// every filter after each step.
//
// Then the work the index does, counted in its tests: every kind the game
// makes in bulk is filed by its place; a mover that is not solid passes over
// what can never block it; what a script's query tests is charged to the
// script; a crowd of monsters at one place is refused to scripts; and a
// world at its cap, all at one place, ticks in work linear in its entities.

#include "game_script_support.hpp"
#include "monster_test_support.hpp"

#include "engine/entities/corpse.hpp"
#include "engine/entities/overland.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/spatial_index.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace corvane::quorvin::test {
namespace {

// Script lines that leave a list of 64 items in l, for loops of 64 × 64.
const char* const script_list_of_64 = "    t = [0, 0, 0, 0, 0, 0, 0, 0]\n"
                                      "    l = []\n"
                                      "    for a in t:\n"
                                      "        l.append(*t)\n";

// A mover with the promises the test gives it.
class boxed : public mover {
public:
    enum class promise { none, fixed, reach };

    boxed(int px, int py, int w, int h, promise kind, int reach = 0) : mover(px, py, w, h), kind_(kind), reach_(reach)
    {}
    bool fixed_box() override { return kind_ == promise::fixed; }
    std::int64_t box_reach() override { return kind_ == promise::reach ? reach_ : -1; }
    bool never_solid() override { return never_solid_; }
    bool never_damaged() override { return never_damaged_; }
    int z_order() override { return z; }

    promise kind() const { return kind_; }
    int reach() const { return reach_; }

    bool never_solid_ = false;
    bool never_damaged_ = false;
    int z = 16;

private:
    promise kind_;
    int reach_;
};

// Whether the entity's box, read now, overlaps the rectangle strictly.
bool overlaps_now(entity& e, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    const std::int64_t left = std::int64_t{e.x()} - 8 * std::int64_t{e.x_offset()};
    const std::int64_t right = left + 8 * std::int64_t{e.width()};
    const std::int64_t top = std::int64_t{e.y()} - 8 * std::int64_t{e.y_offset()};
    const std::int64_t bottom = top + 8 * std::int64_t{e.height()};
    return left < x1 && x0 < right && top < y1 && y0 < bottom;
}

// Whether a filter keeps the entity, by its promises.
bool kept(entity& e, entity_filter filter)
{
    switch (filter) {
    case entity_filter::solid: return !e.never_solid();
    case entity_filter::damaged: return !e.never_damaged();
    case entity_filter::solid_or_damaged: return !e.never_solid() || !e.never_damaged();
    default: return true;
    }
}

// What objects_in_rect must answer: the walk of the list.
std::vector<entity*> walk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          entity_filter filter = entity_filter::all)
{
    std::vector<entity*> found;
    for (const entity_ref& e : game::state().spatial)
        if (e->alive() && kept(*e, filter) && overlaps_now(*e, x0, y0, x1, y1))
            found.push_back(e.get());
    return found;
}

std::vector<entity*> pointers(const std::vector<entity_ref>& refs)
{
    std::vector<entity*> found;
    for (const entity_ref& r : refs)
        found.push_back(r.get());
    return found;
}

constexpr entity_filter filters[] = {entity_filter::all, entity_filter::solid, entity_filter::damaged,
                                     entity_filter::solid_or_damaged};

using spatial_index_test = movement_test;

TEST_F(spatial_index_test, QueriesEqualAWalkOfTheList)
{
    std::mt19937 rng(77);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, std::max(lo, hi))(rng); };
    enter_rows({"....", "...."});
    std::vector<object_ref<boxed>> made;
    // A box within the reach (pixels) on every side of the position.
    const auto box_within = [&](boxed& b, int reach) {
        b.x_off = pick(-reach, reach);
        b.w = pick(b.x_off - reach, b.x_off + reach);
        b.y_off = pick(-reach, reach);
        b.h = pick(b.y_off - reach, b.y_off + reach);
    };
    const auto add = [&] {
        const auto kind = static_cast<boxed::promise>(pick(0, 2));
        object_ref<boxed> b(new boxed(pick(-100, 600), pick(-100, 600), pick(0, 90), pick(0, 90), kind,
                                      pick(0, 3) == 0 ? pick(65, 200) : pick(0, 64)));
        b->x_off = pick(-10, 60);
        b->y_off = pick(-10, 60);
        if (kind == boxed::promise::reach)
            box_within(*b, b->reach());
        b->never_solid_ = pick(0, 1) == 1;
        b->never_damaged_ = pick(0, 1) == 1;
        b->solid = !b->never_solid_ && pick(0, 1) == 1;
        b->z = pick(0, 4) * 4;
        made.push_back(b);
        game::add_object(b);
    };
    for (int i = 0; i < 60; ++i)
        add();
    for (int step = 0; step < 3000; ++step) {
        boxed& e = *made[std::size_t(pick(0, int(made.size()) - 1))];
        switch (pick(0, 10)) {
        case 0: e.set_x(pick(-200, 700)); break;
        case 1: e.set_fine_y(pick(-1600, 5600)); break;
        case 2: e.move(pick(0, 7), pick(-300, 300)); break;
        case 3:
            // Boxes change only as far as their promise lets them.
            if (e.kind() == boxed::promise::none) {
                e.w = pick(0, 200);
                e.x_off = pick(-20, 120);
            } else if (e.kind() == boxed::promise::reach) {
                box_within(e, e.reach());
            }
            break;
        case 4:
            if (pick(0, 20) == 0)
                e.die();
            break;
        case 5:
            if (pick(0, 10) == 0)
                game::state().spatial.erase_dead();
            break;
        case 6:
            // Several at once land in the list beside each other.
            for (int n = pick(0, 3) == 0 ? pick(1, 6) : 0; n > 0; --n)
                add();
            break;
        case 7:
            if (pick(0, 30) == 0)
                game::state().spatial.insert(entity_ref(&e));
            break;
        case 8:
            if (!e.never_solid_)
                e.solid = !e.solid;
            break;
        default: break;
        }
        // Random rectangles, and one over everything, which meets every entity
        // in its place in the list.
        for (int q = 0; q < 4; ++q) {
            std::int64_t x0 = pick(-2000, 6000), y0 = pick(-2000, 6000);
            std::int64_t x1 = x0 + pick(-50, q == 2 ? 8000 : 1200), y1 = y0 + pick(-50, 1200);
            if (q == 3) {
                x0 = y0 = -100000;
                x1 = y1 = 100000;
            }
            const entity_filter filter = filters[std::size_t(pick(0, 3))];
            ASSERT_EQ(pointers(game::spatial().query(x0, y0, x1, y1, filter)), walk(x0, y0, x1, y1, filter))
                << "step " << step << " query " << x0 << "," << y0 << " " << x1 << "," << y1 << " filter "
                << int(filter);
            if (filter == entity_filter::all) {
                ASSERT_EQ(pointers(game::objects_in_rect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1),
                                                         std::int32_t(y1))),
                          walk(x0, y0, x1, y1));
            }
            // A visit meets the same entities, each with its box of the moment.
            std::vector<entity*> visited;
            game::spatial().visit(x0, y0, x1, y1, filter, [&](entity& v, const game::spatial_index::box& b) {
                visited.push_back(&v);
                EXPECT_EQ(b.left, std::int64_t{v.x()} - 8 * std::int64_t{v.x_offset()});
                EXPECT_EQ(b.right - b.left, 8 * std::int64_t{v.width()});
                EXPECT_EQ(b.top, std::int64_t{v.y()} - 8 * std::int64_t{v.y_offset()});
                EXPECT_EQ(b.bottom - b.top, 8 * std::int64_t{v.height()});
            });
            std::vector<entity*> expected = walk(x0, y0, x1, y1, filter);
            std::sort(visited.begin(), visited.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(visited, expected) << "step " << step;
        }
    }
}

TEST_F(spatial_index_test, EntitiesAddedOneAfterAnotherKeepTheirPlaceInTheList)
{
    // Each new entity goes in front of the one added before it: the room
    // between two places of the index runs out again and again, and the index
    // makes room anew; others go to either end of the list.
    const auto add = [](int z) {
        object_ref<boxed> b(new boxed(10, 10, 8, 8, boxed::promise::fixed));
        b->z = z;
        game::add_object(b);
    };
    const auto list = [] {
        std::vector<entity*> in_order;
        for (const entity_ref& e : game::state().spatial)
            in_order.push_back(e.get());
        return in_order;
    };
    add(0);
    add(1000);
    for (int i = 1; i <= 200; ++i) {
        add(1000 - i);
        if (i % 10 == 0)
            add(i % 20 == 0 ? -i : 1000 + i);
        ASSERT_EQ(pointers(game::objects_in_rect_px(0, 0, 100, 100)), list()) << "after " << i;
    }
}

TEST_F(spatial_index_test, AnEntityTakenOutOfTheListIsForgotten)
{
    object_ref<boxed> a(new boxed(10, 10, 8, 8, boxed::promise::fixed));
    object_ref<boxed> b(new boxed(20, 10, 8, 8, boxed::promise::fixed));
    game::add_object(a);
    game::add_object(b);
    EXPECT_EQ(game::objects_in_rect_px(0, 0, 100, 100).size(), 2u);
    game::clear_entities();
    // Moving the removed entities is harmless; a new list starts empty.
    a->set_x(50);
    EXPECT_TRUE(game::objects_in_rect_px(0, 0, 100, 100).empty());
    game::add_object(b);
    a->set_x(22);
    b->set_x(60);
    const auto found = game::objects_in_rect_px(55, 0, 100, 100);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].get(), b.get());
}

// The kinds' own promises, and the data their tests make them from.
class spatial_kinds_test : public monster_test {
protected:
    spatial_kinds_test()
    {
        game.put("tilesets/props.quorvin_tileset", tileset_file(1, 16, 16, [](int, int, int) { return true; }));
        game.put("particles.txt", lasting_particles() + "particle spark:\n    frames 1000\n    gravity 3\n");
        game.put("items.txt", "item STONE:\n    appearance props 0\n");
        game.put("missiles.txt", "missile BOLT:\n    width 4\n    height 4\nmissile TURNING:\n    width 24\n"
                                 "    height 8\n    rotate\n");
        game.put("monsters/plain.txt", "width 20\nheight 20\n");
        game.put("monsters/changing.txt", "width 20\nx_offset 10\nstate 1:\n    width 60\n    x_offset 30\n");
        game.put("monsters/turning_solid.txt", "width 20\nheight 20\nstate 1:\n    solid\n");
    }

    // The tests the index counts while f runs.
    template <typename F> static std::uint64_t tests_of(F&& f)
    {
        const std::uint64_t before = game::spatial().tests();
        f();
        return game::spatial().tests() - before;
    }
};

TEST_F(spatial_kinds_test, EveryKindMadeInBulkIsFiledByItsPlace)
{
    // 300 of a kind at one place; a query elsewhere looks at a few cells and
    // at none of them.
    const struct {
        const char* kind;
        std::function<entity_ref(int, int)> make;
    } kinds[] = {
        {"dropped item", [](int x, int y) { return entity_ref(new InventoryObject(x, y, -1, "STONE", 1, 0, 0)); }},
        {"corpse", [](int x, int y) { return entity_ref(new Corpse(x, y, 0, 0, appearance("props", 0, 0), -1)); }},
        {"monster", [](int x, int y) { return create_monster(x, y, "plain", value()); }},
        {"monster whose box changes with its state",
         [](int x, int y) { return create_monster(x, y, "changing", value()); }},
        {"missile", [](int x, int y) { return entity_ref(new Missile("BOLT", x, y, 0, 0, 0)); }},
        {"missile that turns its box", [](int x, int y) { return entity_ref(new Missile("TURNING", x, y, 0, 4, 0)); }},
        {"particle", [](int x, int y) { return make_particle("spark", x, y, 0, 0, {}); }},
        {"boat", [](int x, int y) { return make_boat(x, y); }},
        {"dragon", [](int x, int y) { return make_dragon(x, y); }},
        {"transfer point", [](int x, int y) { return make_transfer_point(x, y, -1, {}, false); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        game::reset();
        for (int i = 0; i < 300; ++i)
            game::add_object(k.make(1000, 1000));
        EXPECT_EQ(game::objects_in_rect_px(990, 990, 1010, 1010).size(), 300u);
        EXPECT_LE(tests_of([] { game::objects_in_rect_px(0, 0, 10, 10); }), 32u);
    }
}

TEST_F(spatial_kinds_test, AMoverThatIsNotSolidLooksOnlyAtWhatMayBlockIt)
{
    enter_rows({"................................", "################################"});
    // 1,000 dropped items on the floor at one place.
    for (int i = 0; i < 1000; ++i)
        game::add_object(entity_ref(new InventoryObject(400, 24, -1, "STONE", 1, 0, 0)));
    const object_ref<mover> walker = add_mover(300, 16);
    // A mover that is not solid walks through them without looking at them,
    EXPECT_EQ(walker->move(2, 8 * 200), 8 * 200);
    EXPECT_LE(tests_of([&] { walker->move(6, 8 * 200); }), 64u);
    // one that is solid is stopped by them, as by anything in its way.
    walker->solid = true;
    EXPECT_GE(tests_of([&] { EXPECT_EQ(walker->move(2, 8 * 200), 8 * (392 - 16 - 300)); }), 1000u);

    // A monster that is solid only in its state 1 lets a mover that is not
    // solid through in state 0, and stops it from the moment it changes.
    const entity_ref wall = spawn("width 20\nheight 20\nx_offset 10\ny_offset 10\nstate 1:\n    solid\n", 600, 22);
    const object_ref<mover> other = add_mover(550, 16);
    EXPECT_EQ(other->clear_distance(2, 8 * 100), 8 * 100);
    set(wall, "state", 1);
    EXPECT_EQ(other->clear_distance(2, 8 * 100), 8 * (590 - 16 - 550));
    set(wall, "state", 0);
    EXPECT_EQ(other->clear_distance(2, 8 * 100), 8 * 100);
}

// A world of 4,000 entities at one place, far from where the scripts look,
// with room for a few more.
class spatial_charge_test : public spatial_kinds_test {
protected:
    static constexpr int crowd = 4000;

    spatial_charge_test()
    {
        // A floor 4,096 cells long under a monster at its right end.
        enter_rows({std::string(4096, '.'), std::string(4096, '#')});
        for (int i = 0; i < crowd; ++i)
            add_mover(100, -5000);
    }

    // The steps a guarded run of the monster's update took.
    static std::int64_t steps_of_update(const entity_ref& m)
    {
        constexpr std::int64_t budget = std::int64_t{1} << 40;
        const step_limit counted(budget);
        m->update();
        return budget - steps_left();
    }
};

TEST_F(spatial_charge_test, WhatAScriptsQueryTestsIsChargedToTheScript)
{
    const std::int64_t all = crowd / game::spatial_index::tests_per_step;
    const struct {
        const char* what;
        const char* update;
        // The fewest steps: every entity, or every cell of the floor's row.
        std::int64_t steps;
    } cases[] = {
        {"get_objects_in over a strip that finds nothing", "get_objects_in(-100000, 4000, 100000, 4001)", all},
        {"at_ledge over the longest distance", "at_ledge(2147483647)", all},
        {"move_horiz over the longest distance", "move_horiz(-2147483647)", all},
        {"move_vert over the longest distance", "move_vert(-2147483647)", all},
        {"create_monster where the crowd stands", "create_monster(100, -5000, \"plain\")", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_ref m = spawn(std::string("on update:\n    ") + c.update + "\n", 4090 * 32, 16);
        EXPECT_GE(steps_of_update(m), c.steps);
        m->die();
        game::state().spatial.erase_dead();
        game::state().entities.erase_dead();
    }
}

TEST_F(spatial_charge_test, TheTilesAScanLooksAtAreChargedToo)
{
    game::clear_entities();
    const entity_ref m = spawn("on update:\n    at_ledge(2147483647)\n", 4090 * 32, 16);
    EXPECT_GE(steps_of_update(m), crowd / game::spatial_index::tests_per_step);
}

TEST_F(spatial_charge_test, ALoopOfQueriesIsStoppedByTheStepLimit)
{
    corvane::test::log_capture log{int(log_level::error)};
    const entity_ref m = spawn(std::string("on update:\n") + script_list_of_64 +
                                   "    for a in l:\n"
                                   "        for b in l:\n"
                                   "            at_ledge(2147483647)\n",
                               4090 * 32, 16);
    m->update();
    EXPECT_EQ(log.texts_from(int(log_level::error)),
              std::vector<std::string>{"Script stopped (monsters/m0.txt line 2, event 'update'): Step limit exceeded"});
}

TEST_F(spatial_kinds_test, AScriptMakesNoCrowdOfMonstersAtOnePlace)
{
    corvane::test::log_capture log{int(log_level::error)};
    // Made by a script: the eighth monster standing in the others' boxes is
    // the last; nothing changes for those made elsewhere, or for entities
    // that can neither block nor take damage.
    const value made = run_game_script_guarded("l = []\n"
                                               "for a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]:\n"
                                               "    l.append(create_monster(100 + a, 100, \"plain\"))\n"
                                               "l.append(create_monster(300, 100, \"plain\"))\n"
                                               "l.append(create_item(100, 100, -1, \"STONE\"))\n"
                                               "return l\n",
                                               "crowd");
    const auto* list = dynamic_cast<list_object*>(made.object_ptr());
    ASSERT_NE(list, nullptr);
    std::vector<bool> given;
    for (const value& v : list->items())
        given.push_back(v.object_ptr() != nullptr);
    EXPECT_EQ(given, (std::vector<bool>{true, true, true, true, true, true, true, true, false, false, true, true}));
    EXPECT_EQ(log.texts_from(int(log_level::error)),
              std::vector<std::string>{
                  "8 entities that may be solid or take damage stand at one place: scripts add no more there"});
    // The game's own code is not held to it.
    EXPECT_TRUE(game::add_object(create_monster(100, 100, "plain", value())));
}

TEST_F(spatial_kinds_test, AWorldAtItsCapAllAtOnePlaceTicksInWorkLinearInItsEntities)
{
    // A monster's update makes the kind in a loop at its own place until the
    // world refuses more; then one tick. Its tests stay within a few for each
    // entity, and for each monster a crowd may hold.
    enter_rows({std::string(64, '.'), std::string(64, '.'), std::string(64, '#')});
    // Everything is in the active area, and so updated.
    game::state().active_rect = game::tile_rect{0, 0, 64, 3};
    game.put("monsters/slime.txt", "width 24\nheight 24\ntouch_damage 4\ndamage_all\nalways_active\non update:\n"
                                   "    if apply_gravity():\n"
                                   "        if at_ledge() or walk_without_falling() == 0:\n"
                                   "            reverse_direction()\n");
    game.put("monsters/block.txt", "solid\nwidth 24\nheight 24\nalways_active\non update:\n"
                                   "    if apply_gravity():\n"
                                   "        if at_ledge() or walk_without_falling() == 0:\n"
                                   "            reverse_direction()\n");
    const struct {
        const char* kind;
        const char* call;
    } kinds[] = {
        {"create_item", "create_item(X, Y, -1, \"STONE\")"},
        {"drop_item", "drop_item(\"STONE\")"},
        {"create_corpse", "create_corpse(X, Y, -1, 0, 0, \"props\", 0)"},
        {"create_monster, and dropped items", "create_monster(X, Y, \"slime\")\n"
                                              "            create_item(X, Y, -1, \"STONE\")"},
        {"create_monster solid, and dropped items", "create_monster(X, Y, \"block\")\n"
                                                    "            create_item(X, Y, -1, \"STONE\")"},
        {"launch_missile", "launch_missile(\"BOLT\", 0, 0, 0, 0)"},
        {"emit_particle", "self.emit_particle(\"spark\", 0, 0, 0, 0)"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        game::clear_entities();
        reset_guarded_scripts();
        std::string call = k.call;
        for (std::size_t at = call.find('X'); at != std::string::npos; at = call.find('X'))
            call.replace(at, 1, "1000");
        for (std::size_t at = call.find('Y'); at != std::string::npos; at = call.find('Y'))
            call.replace(at, 1, "40");
        const entity_ref maker = spawn(std::string("always_active\nalignment 2\non update:\n") + script_list_of_64 +
                                           "    for a in l:\n"
                                           "        for b in l:\n"
                                           "            " +
                                           call + "\n",
                                       1000, 40);
        maker->update();
        maker->die();
        const double entities = double(game::state().entities.size());
        if (std::string(k.kind).find("create_monster") == std::string::npos) {
            EXPECT_EQ(game::state().entities.size(), max_entities_from_scripts);
        }
        const std::uint64_t tests = tests_of([] { game::update(); });
        EXPECT_LE(double(tests), 8.0 * double(max_crowd_from_scripts) * entities);
    }
}

} // namespace
} // namespace corvane::quorvin::test
