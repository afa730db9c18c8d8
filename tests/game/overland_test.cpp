// The overland map: the token walking, sailing and flying over small maps of
// map codes, boarding boats, mounting and leaving dragons, using transfer
// points; the flags it leaves for the level's scripts; its pictures; the
// built-ins and the spawn hook that make the four kinds; their savegame
// records with the version rules.

#include "engine/entities/overland.hpp"

#include "game_archive.hpp"
#include "game_script_support.hpp"
#include "game_test_support.hpp"
#include "world_test_support.hpp"

#include "engine/game/game_builtins.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/input/actions.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/function.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/bitmap.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corvane::quorvin::test {
namespace {

using held = std::set<input_action>;

// A cell's centre in pixels.
constexpr int centre(int cell) { return cell * 32 + 16; }

// Fixture for the map tests. map() puts a small level in place, token() adds a traveller read from
// a savegame record, and run() feeds it input and ticks it directly. Only that token is ticked, so
// boats, dragons and transfer points act here through what the token does on meeting them.
class overland_test : public world_test {
protected:
    overland_test()
    {
        // Input is set through free functions and outlives a fixture object, so it is cleared
        // before and after a test. Otherwise an action still held at the end of one test would
        // move the token of the next.
        reset_input_state();
        // Maxima far above the small values the tests set, so a refill shows: life 3 or 5 has to
        // become 80, and mana 1 has to become 30.
        game::state().max_life = 80;
        game::state().max_mana = 30;
    }
    ~overland_test() override { reset_input_state(); }

    // A level of map codes: "." land (0), "~" water (13), "^" flying only (14), "#" blocked (15).
    void map(const std::vector<std::string>& rows)
    {
        // Cells go in row by row, and the width comes from the first row alone. The list must not
        // be empty and its rows must be equally long, or the cells no longer number width times
        // height and later rows shift sideways.
        tile_map_contents contents;
        contents.width = int(rows[0].size());
        contents.height = int(rows.size());
        for (const std::string& r : rows)
            for (const char c : r) {
                tile_map_cell cell;
                // A character other than the three special ones counts as land, so a mistyped map
                // code quietly becomes walkable ground.
                cell.map_code = c == '~' ? 13 : c == '^' ? 14 : c == '#' ? 15 : 0;
                contents.cells.push_back(cell);
            }
        auto level = std::make_shared<Level>();
        level->primary_map = std::make_shared<TileMap>("overland", contents, nullptr);
        // Marks the level as an overland one. The assignment replaces the whole set of flags, so
        // no other level flag is on in these tests.
        level->flags = Level::overland_flag;
        game::set_current_level(level);
    }

    // A token in any travel mode, read from a savegame record as the game would.
    entity_ref token(int column, int row, int dir, int travel, int travel_ticks = 0)
    {
        // Going through the record gives access to travel modes that make_overland_player does not
        // offer here, such as a boat or a half finished dismount, and to a chosen count of travel
        // ticks.
        std::string bytes;
        {
            // The serializer has a scope of its own, so it is gone before its string is read back.
            serializer out(bytes, "savegame");
            // An object starts with its number in the stream. A number not met before is followed
            // by the kind's name and its fields; one met before refers back to the object already
            // read.
            out.write_size(1);
            out.write_string("overland_player");
            // Field order matters: position in eighths of a pixel, flag id (-1 for none),
            // direction, travel mode, travel ticks. Column 1 has its centre at pixel 48 and is
            // written as 384.
            for (const int v : {8 * centre(column), 8 * centre(row), -1, dir, travel, travel_ticks})
                out.write_int(v);
        }
        deserializer in(bytes, "savegame");
        entity_ref made = in.read_object_as<entity>();
        // Each call adds another token to the world; earlier ones stay until a reset.
        game::add_object(made);
        return made;
    }

    static void pump(const held& actions)
    {
        // One round of input. All bound actions are set, the ones not held to false, so an action
        // from the previous tick is released simply by leaving it out of the set. An empty set
        // releases everything.
        begin_input_pump();
        for (int a = 0; a < bound_action_count; ++a)
            set_action_source(input_action(a), 1, actions.count(input_action(a)) != 0);
        end_input_pump();
    }

    // Ticks of the token with the actions held.
    static void run(const entity_ref& t, const held& actions, int ticks)
    {
        // Input has to be in place before preupdate and update, because the token acts on it
        // within the same tick. It is pumped anew for each tick, as a held key would be.
        for (int i = 0; i < ticks; ++i) {
            pump(actions);
            t->preupdate();
            t->update();
        }
    }

    // Works for tokens alone: the state pointer is dereferenced without a check.
    static int travel_of(const entity_ref& t) { return token_state(*t)->travel; }

    // The living entities of a kind.
    static std::vector<entity_ref> living(overland_kind kind)
    {
        // Searches the world's list, so a boat that was boarded or a dragon that was mounted no
        // longer counts, even if a test still holds a handle to it.
        std::vector<entity_ref> found;
        for (const entity_ref& e : game::all_objects())
            if (overland_kind_of(*e) == kind)
                found.push_back(e);
        return found;
    }
};

// Indexed by the side from which the traveller enters the cell: 0 north, 1 east, 2 south, 3 west.
// The entry numbers equal the indices, so a wrong pick shows in both the name and the entry.
// Moving right enters from the west and must give index 3.
const std::vector<level_ref> four_sides = {{"vale/north", 0}, {"vale/east", 1}, {"vale/south", 2}, {"vale/west", 3}};

// Table of single moves. Each row builds a fresh world, holds the same actions for a number of
// ticks, then checks the cell reached, the travel mode and the level change that was requested.
TEST_F(overland_test, WhereTheTokenGoes)
{
    using enum input_action;
    struct thing {
        overland_kind kind;
        int column, row;
        bool flying = false;
        // Boats carry these targets too, but the loop below passes them on for transfer points
        // alone.
        std::vector<level_ref> targets = four_sides;
    };
    struct row {
        const char* what;
        std::vector<std::string> map;
        int travel, column, row;
        std::vector<thing> things;
        held actions;
        int ticks;
        int end_column, end_row, end_travel;
        // Left empty where no level change may be requested. It is compared in those rows as well,
        // so a point that fires wrongly is caught.
        level_ref change;
    };
    const int walking = travel_walking, boat = travel_boat, flying = travel_flying;
    const auto tp = overland_kind::transfer_point;
    const auto boat_kind = overland_kind::boat;
    // Tick counts follow the speed. A cell is 32 pixels: walking covers 4 a tick and needs 8
    // ticks, boat and dragon cover 8 and need 4. Walkers and dragons may enter a transfer cell of
    // the other sort without being sent anywhere, but a boat is held back by a walking point even
    // when that cell is water.
    const row rows[] = {
        {"walking stops at water", {"....", ".~..", "...."}, walking, 0, 1, {}, {right}, 8, 0, 1, walking, {}},
        {"a boat waiting there lets a walker on",
         {"....", ".~..", "...."},
         walking,
         0,
         1,
         {{boat_kind, 1, 1}},
         {right},
         8,
         1,
         1,
         boat,
         {}},
        {"a boat crosses water twice as fast", {"....", ".~~.", "...."}, boat, 1, 1, {}, {right}, 4, 2, 1, boat, {}},
        {"a boat lands and the walk is slow again",
         {"....", ".~~.", "...."},
         boat,
         2,
         1,
         {},
         {right},
         8,
         3,
         1,
         walking,
         {}},
        {"a dragon never enters row 0", {"....", "....", "...."}, flying, 1, 1, {}, {up}, 4, 1, 1, flying, {}},
        {"a dragon flies over water", {"....", ".~~.", "...."}, flying, 0, 1, {}, {right}, 4, 1, 1, flying, {}},
        {"a dragon crosses flying-only ground",
         {"....", ".^..", "...."},
         flying,
         0,
         1,
         {},
         {right},
         4,
         1,
         1,
         flying,
         {}},
        {"a walker does not", {"....", ".^..", "...."}, walking, 0, 1, {}, {right}, 8, 0, 1, walking, {}},
        {"blocked ground stops a dragon", {"....", ".#..", "...."}, flying, 0, 1, {}, {right}, 4, 0, 1, flying, {}},
        {"blocked ground stops a walker", {"....", ".#..", "...."}, walking, 0, 1, {}, {right}, 8, 0, 1, walking, {}},
        {"the map's edge stops it", {"....", "....", "...."}, walking, 3, 1, {}, {right}, 8, 3, 1, walking, {}},
        {"vertical input wins", {"....", "....", "...."}, walking, 1, 1, {}, {right, down}, 8, 1, 2, walking, {}},
        {"up and left", {"....", "....", "...."}, walking, 1, 1, {}, {left, up}, 8, 1, 0, walking, {}},
        {"a walker entering from the left",
         {"....", "....", "...."},
         walking,
         1,
         1,
         {{tp, 2, 1}},
         {right},
         8,
         2,
         1,
         walking,
         {"vale/west", 3}},
        {"a walker entering from below",
         {"....", "....", "...."},
         walking,
         2,
         2,
         {{tp, 2, 1}},
         {up},
         8,
         2,
         1,
         walking,
         {"vale/south", 2}},
        {"a walker entering from above",
         {"....", "....", "...."},
         walking,
         2,
         0,
         {{tp, 2, 1}},
         {down},
         8,
         2,
         1,
         walking,
         {"vale/north", 0}},
        {"a walker entering from the right",
         {"....", "....", "...."},
         walking,
         3,
         1,
         {{tp, 2, 1}},
         {left},
         8,
         2,
         1,
         walking,
         {"vale/east", 1}},
        {"a walker ignores a flying point",
         {"....", "....", "...."},
         walking,
         1,
         1,
         {{tp, 2, 1, true}},
         {right},
         8,
         2,
         1,
         walking,
         {}},
        {"a dragon ignores a walking point",
         {"....", "....", "...."},
         flying,
         1,
         1,
         {{tp, 2, 1}},
         {right},
         4,
         2,
         1,
         flying,
         {}},
        {"a dragon uses a flying point",
         {"....", "....", "...."},
         flying,
         1,
         1,
         {{tp, 2, 1, true}},
         {right},
         4,
         2,
         1,
         flying,
         {"vale/west", 3}},
        {"a boat refuses a walking point",
         {"....", ".~~.", "...."},
         boat,
         1,
         1,
         {{tp, 2, 1}},
         {right},
         4,
         1,
         1,
         boat,
         {}},
        {"a boat passes a flying point",
         {"....", ".~~.", "...."},
         boat,
         1,
         1,
         {{tp, 2, 1, true}},
         {right},
         4,
         2,
         1,
         boat,
         {}},
        {"fewer than four targets lead nowhere",
         {"....", "....", "...."},
         walking,
         1,
         1,
         {{tp, 2, 1, false, {{"vale/north", 0}, {"vale/east", 1}, {"vale/south", 2}}}},
         {right},
         8,
         2,
         1,
         walking,
         {}},
        {"no input, no move", {"....", "....", "...."}, walking, 1, 1, {}, {}, 8, 1, 1, walking, {}},
        {"a dragon passing over a boat leaves it be",
         {"....", ".~~.", "...."},
         flying,
         0,
         1,
         {{boat_kind, 1, 1}},
         {right},
         4,
         1,
         1,
         flying,
         {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the objects and the pending level change of the previous row. It must come before
        // map(), which sets the current level anew.
        game::reset();
        map(r.map);
        // Things are placed before the token moves, and on cell centres, because boarding and
        // transfers are expected when the token arrives at that centre.
        for (const thing& t : r.things)
            game::add_object(t.kind == tp
                                 ? make_transfer_point(centre(t.column), centre(t.row), -1, t.targets, t.flying)
                                 : make_boat(centre(t.column), centre(t.row)));
        // The token starts out facing down (4), whatever way it is about to go, so the move cannot
        // rest on a direction that already fits.
        const entity_ref t = token(r.column, r.row, 4, r.travel);
        run(t, r.actions, r.ticks);
        // Positions are compared in eighths of a pixel, which shows even a partial step: column 2
        // means pixel 80, so x must be exactly 640.
        EXPECT_EQ(t->x(), 8 * centre(r.end_column));
        EXPECT_EQ(t->y(), 8 * centre(r.end_row));
        EXPECT_EQ(travel_of(t), r.end_travel);
        EXPECT_EQ(game::state().pending_level_name, r.change.level_name);
        EXPECT_EQ(game::state().pending_entry, r.change.entry);
    }
}

// Follows one crossing from land to water to land, checking when the boat entity disappears and
// comes back, which flags are written, and that a save is asked for on landing but not on
// boarding.
TEST_F(overland_test, BoardingAndLandingABoat)
{
    // Row 1 has land at both ends with two cells of water between them. Columns 0 to 3 thus give a
    // walk onto the boat, a sail and a landing, all to the right.
    map({"....", ".~~.", "...."});
    game::state().life = 3;
    game::state().mana = 1;
    game::add_object(make_boat(centre(1), centre(1)));
    const entity_ref t = token(0, 1, 2, travel_walking);
    // Seven steps of 4 pixels lead from pixel 16 to 44, which is 4 short of the boat's centre at
    // 48. Boarding waits for the full cell, so the token still counts as walking and the boat is
    // still there.
    run(t, {input_action::right}, 7);
    EXPECT_EQ(travel_of(t), travel_walking) << "not there yet";
    EXPECT_EQ(living(overland_kind::boat).size(), 1u);
    run(t, {input_action::right}, 1);
    // Boarding refills life and mana; the arrival is written down.
    EXPECT_EQ(travel_of(t), travel_boat);
    // The boat entity is taken out of the world on boarding. From here on the token itself stands
    // for the boat.
    EXPECT_TRUE(living(overland_kind::boat).empty());
    EXPECT_EQ(game::state().life, 80);
    EXPECT_EQ(game::state().mana, 30);
    // These flags hold cell numbers, not pixels: 1 for the column whose centre is at pixel 48. The
    // boat and dragon flags further down hold pixels, so the two sorts must not be mixed.
    EXPECT_EQ(game::game_flag("overland_player_x"), 1);
    EXPECT_EQ(game::game_flag("overland_player_y"), 1);
    EXPECT_EQ(game::game_flag("overland_player_dir"), 2);
    EXPECT_FALSE(game::state().auto_save_requested);

    // Four ticks at 8 pixels take the boat from pixel 48 to 80, the last water cell before land.
    run(t, {input_action::right}, 4);
    EXPECT_EQ(t->px(), centre(2));
    // Stepping onto land leaves the boat where the token stood and saves.
    run(t, {input_action::right}, 1);
    // The mode changes on the first tick towards land, not on arrival at the next cell.
    EXPECT_EQ(travel_of(t), travel_walking);
    // Written in pixels: 80 and 48, the centre of the water cell that the token is leaving.
    EXPECT_EQ(game::game_flag("boat_x"), centre(2));
    EXPECT_EQ(game::game_flag("boat_y"), centre(1));
    const std::vector<entity_ref> left = living(overland_kind::boat);
    // The assertion stops the test here if there is no boat, since the next lines index the list.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->px(), centre(2));
    EXPECT_EQ(left[0]->py(), centre(1));
    EXPECT_TRUE(game::state().auto_save_requested);
    // The landing tick already moves at walking pace, from pixel 80 to 84. With the boat's 8
    // pixels it would be 88.
    EXPECT_EQ(t->px(), centre(2) + 4) << "a walking step";
}

// Goes through the whole dragon cycle: fire starts mounting, 32 ticks later the flight begins,
// fire over land starts dismounting, and 32 ticks after that the token walks again and the dragon
// is back in the world.
TEST_F(overland_test, MountingAndLeavingADragon)
{
    using enum input_action;
    map({"....", ".~..", "...."});
    game::add_object(make_dragon(centre(2), centre(1)));
    // The token stands on the dragon's own cell, as mounting needs; the end of the test tries it
    // from the cell below.
    const entity_ref t = token(2, 1, 6, travel_walking);
    game::state().life = 5;
    run(t, {fire}, 1);
    EXPECT_EQ(travel_of(t), travel_mounting);
    // The dragon leaves the world as mounting starts, not when the flight begins, so nothing is
    // left there to be mounted a second time.
    EXPECT_TRUE(living(overland_kind::dragon).empty());
    EXPECT_EQ(game::state().life, 80);
    // The tick that started mounting left the counter at 0, so 31 more bring it to 31, one short
    // of the change. Left is held all the while and the position still must not move.
    run(t, {fire, left}, 31);
    EXPECT_EQ(travel_of(t), travel_mounting) << "input waits while mounting";
    EXPECT_EQ(token_state(*t)->travel_ticks, 31);
    EXPECT_EQ(t->px(), centre(2));
    // The 32nd tick ends mounting and puts the counter back to 0.
    run(t, {}, 1);
    EXPECT_EQ(travel_of(t), travel_flying);
    EXPECT_EQ(token_state(*t)->travel_ticks, 0);

    // Over water fire does nothing; the flight goes on at 8 pixels a tick.
    run(t, {left}, 4);
    // From pixel 80 at 8 pixels a tick, four ticks end at 48, exactly over the water cell. An
    // assertion rather than an expectation, because the fire presses below mean nothing elsewhere.
    ASSERT_EQ(t->px(), centre(1));
    run(t, {fire}, 3);
    EXPECT_EQ(travel_of(t), travel_flying);
    // Over land it lands, in 32 ticks, and leaves the dragon there.
    run(t, {left}, 4);
    ASSERT_EQ(t->px(), centre(0));
    run(t, {fire}, 1);
    EXPECT_EQ(travel_of(t), travel_dismounting);
    run(t, {}, 31);
    // Unlike mounting, where the entity goes at once, dismounting gives the dragon back at its
    // very end. After 31 ticks there is still none, and no save has been asked for.
    EXPECT_TRUE(living(overland_kind::dragon).empty());
    EXPECT_FALSE(game::state().auto_save_requested);
    // This one tick does four things together: the mode becomes walking, the dragon reappears, its
    // flags are written and a save is requested.
    run(t, {}, 1);
    EXPECT_EQ(travel_of(t), travel_walking);
    const std::vector<entity_ref> dragons = living(overland_kind::dragon);
    ASSERT_EQ(dragons.size(), 1u);
    EXPECT_EQ(dragons[0]->px(), centre(0));
    EXPECT_EQ(dragons[0]->py(), centre(1));
    // In pixels, like the boat's flags: 16 and 48 for column 0, row 1.
    EXPECT_EQ(game::game_flag("dragon_x"), centre(0));
    EXPECT_EQ(game::game_flag("dragon_y"), centre(1));
    EXPECT_TRUE(game::state().auto_save_requested);
    // Fire beside, not on, a dragon mounts nothing.
    run(t, {down}, 8);
    ASSERT_EQ(t->py(), centre(2));
    run(t, {fire}, 1);
    EXPECT_EQ(travel_of(t), travel_walking);
}

// Making a token clears six of the seven effect flags set here and leaves the speed flag at 100.
// Life and mana are not kept in the token: script calls on it read and write the game's state.
TEST_F(overland_test, TheTokenEndsPotionEffectsAndSpeaksForLifeAndMana)
{
    for (const char* flag : {"player_radiance", "player_resistance", "player_morph", "player_stealth", "player_power",
                             "player_shadow", "player_speed"})
        game::game_flag(flag) = 100;
    // The last argument picks the mode: true makes a token that is already flying, without the
    // mounting phase.
    const entity_ref t = make_overland_player(centre(3), centre(4), 2, true);
    for (const char* flag :
         {"player_radiance", "player_resistance", "player_morph", "player_stealth", "player_power", "player_shadow"})
        EXPECT_EQ(game::game_flag(flag), 0) << flag;
    EXPECT_EQ(game::game_flag("player_speed"), 100);
    EXPECT_EQ(travel_of(t), travel_flying);
    EXPECT_EQ(token_state(*t)->dir, 2);
    EXPECT_TRUE(t->always_active());

    game::state().life = 12;
    // Both directions are covered: the method reads life from the state, and setting the attribute
    // writes mana through to it.
    EXPECT_EQ(t->call_method(qstring("hp"), {}).to_int(), 12);
    t->set_attribute(qstring("mp"), value(9));
    EXPECT_EQ(game::state().mana, 9);
    // Scripts get the position in pixels: 112 here, while the entity keeps 896 eighths.
    EXPECT_EQ(t->call_method(qstring("x"), {}).to_int(), centre(3));
}

// Checks the choice of tile alone, without drawing. Right, down and up have their tiles in pairs
// starting at 0, 2 and 4, and a walker between two cells uses the second of a pair.
TEST_F(overland_test, TheTokensPictures)
{
    struct row {
        int dir, travel;
        bool centred;
        std::string tileset;
        int tile, flags;
    };
    // Left has no tiles of its own; it takes those for right with flag 0x40, which mirrors them.
    // The odd directions 1 and 7 use the pair for down. A boat takes the second tile even when
    // centred, as up gives 5, and the dragon has one tile for all. Mounting and dismounting still
    // show the walker.
    const row rows[] = {
        {0, travel_walking, true, "overland_tavia", 4, 0},    {0, travel_walking, false, "overland_tavia", 5, 0},
        {2, travel_walking, true, "overland_tavia", 0, 0},    {4, travel_walking, false, "overland_tavia", 3, 0},
        {6, travel_walking, true, "overland_tavia", 0, 0x40}, {6, travel_walking, false, "overland_tavia", 1, 0x40},
        {1, travel_walking, true, "overland_tavia", 2, 0},    {7, travel_walking, true, "overland_tavia", 2, 0},
        {0, travel_boat, true, "overland_boat", 5, 0},        {6, travel_boat, false, "overland_boat", 1, 0x40},
        {4, travel_flying, true, "overland_dragon", 0, 0},    {6, travel_flying, true, "overland_dragon", 0, 0x40},
        {2, travel_mounting, true, "overland_tavia", 0, 0},   {4, travel_dismounting, false, "overland_tavia", 3, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("dir " + std::to_string(r.dir) + " travel " + std::to_string(r.travel));
        const overland_sprite s = overland_token_sprite(r.dir, r.travel, r.centred);
        EXPECT_EQ(s.tileset, r.tileset);
        EXPECT_EQ(s.tile, r.tile);
        EXPECT_EQ(s.flags, r.flags);
    }
}

// The pictures drawn, from fixture tilesets: "overland_tavia" tile k marks its
// pixel column k (so a mirrored tile shows in the last column), the boat's and
// the dragon's tiles are filled with colour(k).
TEST_F(overland_test, DrawnFromTheOverlandTilesets)
{
    corvane::test::game_archive archive;
    archive.put("tilesets/overland_tavia.quorvin_tileset", corvane::test::tileset_bytes(6, 32, 32, true));
    archive.put("tilesets/overland_boat.quorvin_tileset", corvane::test::tileset_bytes(6, 32, 32, false));
    archive.put("tilesets/overland_dragon.quorvin_tileset", corvane::test::tileset_bytes(1, 32, 32, false));
    mirrorpane::bitmap canvas(640, 480);
    // Drawing goes to the current render contexts, so they must point at this canvas before the
    // first picture is drawn.
    point_render_contexts_at(canvas);
    map({"......", "......", "......"});
    const std::uint32_t ground = 0x00123456;
    // Paints the whole canvas over first, so a pixel left by the previous picture cannot satisfy
    // the next check. It draws one entity directly rather than the world, where earlier tokens
    // still stand.
    const auto drawn = [&](const entity_ref& e) {
        fill_rect(0, 0, 640, 480, ground);
        e->draw_subpixel(draw_context{});
    };
    const auto at = [&](int x, int y) { return canvas.pixel({x, y}); };
    using corvane::test::colour;

    // Facing right on a cell centre: tile 0 as it is, its top-left corner at (32, 32).
    drawn(token(1, 1, 2, travel_walking));
    // The token's centre is pixel 48 and its picture 32 wide, so it covers 32 to 63. Tile 0 marks
    // column 0, which lands at 32 as it is and at 63 when mirrored.
    EXPECT_EQ(at(32, 40), colour(0));
    EXPECT_EQ(at(63, 40), ground);
    // Facing left: the same tile mirrored.
    drawn(token(1, 1, 6, travel_walking));
    EXPECT_EQ(at(32, 40), ground);
    EXPECT_EQ(at(63, 40), colour(0));
    // Facing up between two cells: tile 5.
    const entity_ref walking = token(1, 1, 0, travel_walking);
    // Takes 32 eighths off, 4 pixels up, so the token is no longer on a cell centre and the second
    // tile for up is due. Row 40 still lies inside the shifted picture, and column 5 of the tile
    // falls at 32 + 5 = 37.
    walking->set_fine_y(walking->y() - 32);
    walking->preupdate();
    drawn(walking);
    EXPECT_EQ(at(37, 40), colour(5));
    // On a boat facing down: the boat's tile 3; flying: the dragon's tile 0.
    drawn(token(1, 1, 4, travel_boat));
    EXPECT_EQ(at(40, 40), colour(3));
    drawn(token(1, 1, 4, travel_flying));
    EXPECT_EQ(at(40, 40), colour(0));
    // A waiting boat is tile 4 of its tileset; a waiting dragon a green square.
    drawn(make_boat(centre(2), centre(1)));
    // The two corners of the cell, (64, 32) and (95, 63), show that the picture fills it exactly.
    EXPECT_EQ(at(64, 32), colour(4));
    EXPECT_EQ(at(95, 63), colour(4));
    drawn(make_dragon(centre(2), centre(1)));
    EXPECT_EQ(at(64, 32), 0x0000ff00u);
    EXPECT_EQ(at(95, 63), 0x0000ff00u);
    // The first pixel to the right of the square, which must be untouched.
    EXPECT_EQ(at(96, 63), ground);
    // A transfer point shows nothing.
    drawn(make_transfer_point(centre(2), centre(1), -1, four_sides, false));
    EXPECT_EQ(at(80, 48), ground);
}

// Runs the line as a "game.txt" script.
value eval(const std::string& expression) { return run_game_script("return " + expression + "\n"); }

// Calls the script built-ins and checks the entities they return, then checks that the same
// entities are in the world.
TEST_F(overland_test, TheBuiltinsMakeTheKinds)
{
    game::state().current_level_name = "vale/map";
    // Arguments are the pixel position, the flag id and then four pairs of level name and entry,
    // in the order north, east, south, west.
    const value walking = eval("create_transfer_point(48, 80, 5, \"a/north\", 0, \"a/east\", 1, \"a/south\", 2, "
                               "\"a/west\", 3)");
    const auto* point = dynamic_cast<entity*>(walking.object_ptr());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->px(), 48);
    EXPECT_EQ(point->py(), 80);
    EXPECT_EQ(point->flag_id(), 5);
    // Making a point that has a flag id also raises that level flag.
    EXPECT_TRUE(game::level_flag(5));
    const auto state = transfer_point_of(*point);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->flying);
    EXPECT_EQ(state->targets[1], (level_ref{"a/east", 1}));
    EXPECT_EQ(state->targets[3], (level_ref{"a/west", 3}));

    const auto flying = transfer_point_of(*dynamic_cast<entity*>(
        eval("create_flying_transfer_point(16, 16, -1, \"b/n\", 4, \"b/e\", 5, \"b/s\", 6, \"b/w\", 7)").object_ptr()));
    ASSERT_TRUE(flying);
    EXPECT_TRUE(flying->flying);
    EXPECT_EQ(flying->targets[0], (level_ref{"b/n", 4}));
    // Fewer than four pairs, or a pair cut short: no targets.
    for (const char* call : {"create_transfer_point(0, 0, -1, \"c/n\", 1)",
                             "create_transfer_point(0, 0, -1, \"c/n\", 1, \"c/e\", 2, \"c/s\", 3, \"c/w\")"}) {
        // The second call has three whole pairs and a name without its entry. Even the whole pairs
        // are dropped: index 0 and index 2 are as empty as in the first call.
        const auto none = transfer_point_of(*dynamic_cast<entity*>(eval(call).object_ptr()));
        ASSERT_TRUE(none) << call;
        EXPECT_EQ(none->targets[0], level_ref{}) << call;
        EXPECT_EQ(none->targets[2], level_ref{}) << call;
    }

    // The raw pointer stays valid after the returned value is gone because the world holds the
    // boat as well; the list at the end of the test shows it.
    auto* boat = dynamic_cast<entity*>(eval("create_boat(112, 144)").object_ptr());
    ASSERT_NE(boat, nullptr);
    EXPECT_EQ(overland_kind_of(*boat), overland_kind::boat);
    EXPECT_EQ(boat->px(), 112);
    EXPECT_EQ(boat->flag_id(), -1);
    EXPECT_EQ(boat->z_order(), 0);
    auto* dragon = dynamic_cast<entity*>(eval("create_dragon(176, 208)").object_ptr());
    ASSERT_NE(dragon, nullptr);
    EXPECT_EQ(overland_kind_of(*dragon), overland_kind::dragon);
    EXPECT_EQ(dragon->py(), 208);
    EXPECT_EQ(dragon->z_order(), 1);
    // All of them in the world, the boat (z 0) and the dragon (z 1) first.
    const std::vector<entity_ref> all = game::all_objects();
    // Two points with targets, two without, a boat and a dragon. The boat was made fifth and still
    // comes first, so the list follows the z order and not the order of making.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].get(), boat);
    EXPECT_EQ(all[1].get(), dragon);
}

// A savegame reads back no level name that leaves the game's data: the game
// makes no transfer point that holds one, so never writes one.
// Refused before anything is made: the level flag it names stays as it was.
TEST_F(overland_test, ATransferPointToANameOutsideTheDataIsNotMade)
{
    for (const char* builtin : {"create_transfer_point", "create_flying_transfer_point"})
        for (const char* name : {"../secret/x", "/etc/x", "a/../../b", "a\\\\b"}) {
            SCOPED_TRACE(std::string(builtin) + " " + name);
            game::set_level_flag(8, true);
            // No flag, a flag that is clear and a flag that is already set. Refusal must neither
            // raise the second nor clear the third.
            for (const int flag : {-1, 7, 8}) {
                // The bad name is the second of four, with good ones around it, so one bad target
                // is enough to refuse the whole point.
                const std::string call = std::string(builtin) + "(0, 0, " + std::to_string(flag) + ", \"a/n\", 0, \"" +
                                         name + "\", 1, \"a/s\", 2, \"a/w\", 3)";
                try {
                    eval(call);
                    ADD_FAILURE() << "made";
                } catch (const std::runtime_error& e) {
                    // rfind with position 0 can match only at the start, so this tests for a
                    // prefix and leaves the rest of the message open.
                    EXPECT_EQ(std::string(e.what()).rfind("Illegal level name: '", 0), 0u) << e.what();
                }
            }
            EXPECT_TRUE(game::all_objects().empty());
            EXPECT_FALSE(game::level_flag(7)) << "a flag left set";
            EXPECT_TRUE(game::level_flag(8)) << "a flag set before stays set";
        }
}

TEST_F(overland_test, TheSpawnHookPutsTheTokenOnTheMap)
{
    game::on_overland_spawn(centre(4), centre(2), 6, 0);
    // The last argument selects the mode: 0 makes a walking token, 1 a flying one. The hook does
    // not remove an earlier token, so both are in the world afterwards.
    game::on_overland_spawn(centre(1), centre(1), 2, 1);
    const std::vector<entity_ref> tokens = living(overland_kind::token);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0]->px(), centre(4));
    EXPECT_EQ(tokens[0]->py(), centre(2));
    EXPECT_EQ(token_state(*tokens[0])->dir, 6);
    EXPECT_EQ(travel_of(tokens[0]), travel_walking);
    EXPECT_EQ(travel_of(tokens[1]), travel_flying);
    EXPECT_EQ(game::player(), tokens[1]) << "the token made last is the player";
}

// First a round trip of all four kinds, then hand-written records of older streams, then records
// whose values have to be refused.
TEST_F(overland_test, SavegameRecords)
{
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        // A token in the middle of dismounting, with 12 ticks counted, so that neither the mode
        // nor the counter can pass by coming back as a default.
        out.write_object(token(3, 4, 6, travel_dismounting, 12).get());
        out.write_object(make_transfer_point(48, 80, 7, four_sides, true).get());
        out.write_object(make_boat(10, 20).get());
        out.write_object(make_dragon(30, 40).get());
    }
    deserializer in(bytes, "savegame");
    const entity_ref t = in.read_object_as<entity>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->px(), centre(3));
    EXPECT_EQ(token_state(*t)->dir, 6);
    EXPECT_EQ(token_state(*t)->travel, travel_dismounting);
    EXPECT_EQ(token_state(*t)->travel_ticks, 12);
    const entity_ref point = in.read_object_as<entity>();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->flag_id(), 7);
    EXPECT_EQ(transfer_point_of(*point)->targets,
              (std::array<level_ref, 4>{four_sides[0], four_sides[1], four_sides[2], four_sides[3]}));
    EXPECT_TRUE(transfer_point_of(*point)->flying);
    const entity_ref boat = in.read_object_as<entity>();
    EXPECT_EQ(overland_kind_of(*boat), overland_kind::boat);
    EXPECT_EQ(boat->py(), 20);
    const entity_ref dragon = in.read_object_as<entity>();
    EXPECT_EQ(overland_kind_of(*dragon), overland_kind::dragon);
    EXPECT_EQ(dragon->px(), 30);
    // Nothing is left over, so the readers take exactly as many fields as the writers put down.
    EXPECT_EQ(in.bytes_left(), 0u);

    // Older streams: travel from version 9 on, travel_ticks from 15, flying from 16.
    struct row {
        int version;
        bool travel, ticks, flying;
    };
    // The versions stand on both sides of each change: 8 and 9 for travel, 14 and 15 for the
    // ticks, 15 and 16 for flying. The flags say which fields the record then holds.
    for (const row& r : {row{8, false, false, false}, row{9, true, false, false}, row{14, true, false, false},
                         row{15, true, true, false}, row{16, true, true, true}}) {
        SCOPED_TRACE(r.version);
        std::string old;
        {
            serializer out(old, "savegame");
            out.write_size(1);
            out.write_string("overland_player");
            for (const int v : {8 * centre(1), 8 * centre(2), -1, 4})
                out.write_int(v);
            if (r.travel)
                out.write_int(travel_boat);
            if (r.ticks)
                out.write_int(5);
            // The second object in the stream, hence number 2. It follows the token directly, so a
            // token reader that took a field too many or too few would spoil this record as well.
            out.write_size(2);
            out.write_string("transfer_point");
            for (const int v : {0, 0, -1})
                out.write_int(v);
            for (const level_ref& target : four_sides) {
                out.write_string(target.level_name);
                out.write_int(target.entry);
            }
            if (r.flying)
                out.write_bool(true);
        }
        // The serializer writes its own version into the header; this byte makes the reader take
        // the stream for an older one. The index depends on the header's layout and has to follow
        // if that changes.
        old[15] = static_cast<char>(r.version);
        deserializer old_in(old, "savegame");
        const entity_ref old_token = old_in.read_object_as<entity>();
        const entity_ref old_point = old_in.read_object_as<entity>();
        EXPECT_EQ(old_in.bytes_left(), 0u);
        ASSERT_TRUE(old_token && old_point);
        EXPECT_EQ(token_state(*old_token)->dir, 4);
        // A field missing from an old record takes its default: walking, 0 ticks, and a point that
        // is not for flying.
        EXPECT_EQ(token_state(*old_token)->travel, r.travel ? travel_boat : travel_walking);
        EXPECT_EQ(token_state(*old_token)->travel_ticks, r.ticks ? 5 : 0);
        EXPECT_EQ(transfer_point_of(*old_point)->flying, r.flying);
        EXPECT_EQ(transfer_point_of(*old_point)->targets[2], four_sides[2]);
    }

    // A direction outside 0..7, a way of travel that is none of the five, or
    // ticks of mounting that count below 0 (or so high that counting on would
    // overflow) fail the load.
    struct bad_row {
        int dir, travel, ticks;
        const char* error;
    };
    // One field is wrong in each row, so the message tells which check refused it. The values lie
    // just outside the range, as 8 and -1 for a direction or 5 for travel, or far beyond it. The
    // highest int is refused because one more tick would overflow it.
    for (const bad_row& r :
         {bad_row{8, 0, 0, "overland token direction out of range"},
          bad_row{-1, 0, 0, "overland token direction out of range"},
          bad_row{1000, 0, 0, "overland token direction out of range"},
          bad_row{0, 5, 0, "overland travel out of range"}, bad_row{0, -1, 0, "overland travel out of range"},
          bad_row{0, travel_mounting, -1, "overland travel ticks out of range"},
          bad_row{0, travel_mounting, 2147483647, "overland travel ticks out of range"}}) {
        std::string bad;
        {
            serializer out(bad, "savegame");
            out.write_size(1);
            out.write_string("overland_player");
            for (const int v : {0, 0, -1, r.dir, r.travel, r.ticks})
                out.write_int(v);
        }
        deserializer bad_in(bad, "savegame");
        // Caught by hand rather than with a throw macro, because the exact message is compared
        // too.
        try {
            bad_in.read_object();
            ADD_FAILURE() << r.error;
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
    // A transfer point's target that leaves the game's data, as the record's level may not.
    for (const char* name : {"../cave/r", "/etc/r", "cave\\r"}) {
        std::string bad;
        {
            serializer out(bad, "savegame");
            out.write_size(1);
            out.write_string("transfer_point");
            for (const int v : {0, 0, -1})
                out.write_int(v);
            for (int side = 0; side < 4; ++side) {
                // Only the third side gets the bad name, so the reader has to check further than
                // the first target.
                out.write_string(side == 2 ? name : "");
                out.write_int(0);
            }
            out.write_bool(false);
        }
        deserializer bad_in(bad, "savegame");
        try {
            bad_in.read_object();
            ADD_FAILURE() << name;
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), "illegal level name");
        }
    }
}

} // namespace
} // namespace corvane::quorvin::test
