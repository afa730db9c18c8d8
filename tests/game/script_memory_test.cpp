// What scripts keep alive is in the scripts' memory account at its size,
// whoever made it and however it is kept: a table of the ways a script keeps a
// thing (in a list in a monster's value, in the monster's value itself, as the
// listener of its speech bubble) against the kinds of thing (a corpse whose
// tileset name is 230 bytes long, a dead monster, a transfer point to four
// levels of 254-byte names, a dropped item, a boat, a string, a list), the
// entities taken out of the world before they are kept. For each: the account
// grows by what the things take on the heap (the sanitizer allocator's own
// count, where the build has one) and by nothing less than their objects'
// sizes with their names, and comes back whole when they are let go; a script
// that would keep one more than the memory left holds is refused, leaving the
// account as it was; and the world that keeps them saves and loads back with
// all of them. (Globals hold numbers only: no object is kept in one.)
//
// With the cycle collector running, as the game's start-up runs it: a cycle
// a script makes through entities it keeps out of the world (a list in a
// monster's value that holds the monster, two monsters that hold each other,
// a particle and its owner, bolts of lightning read back from a savegame) is
// freed by a collection once the script lets go of it, every byte of it; an
// entity in the world is never freed while it is there, whatever cycle it is in.

#include "savegame_test_support.hpp"

#include "files.hpp"

#include "core/auto_init.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/savegame.hpp"
#include "engine/script/class_registry.hpp"
#include "engine/script/cycle_collection.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/string_object.hpp"
#include "util/qstring.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

// The bytes the process holds from the allocator, in builds with a sanitizer
// (elsewhere it is missing).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace corvane::quorvin::test {
namespace {

// As long as a file name allows, with the tileset's extension.
const std::string corpse_tileset(230, 'c');
const std::string far_level = "a/" + std::string(252, 'b');

struct thing_kind {
    const char* what;
    // An expression that makes one; the line that takes it out of the world
    // (empty for a value that is in none).
    std::string make;
    std::string take_out;
    // The class it is kept as, and the bytes it keeps beside its size.
    const char* class_id;
    std::size_t kept;
    bool entity;
};

const thing_kind kinds[] = {
    {"a corpse", "create_corpse(40, 40, -1, 0, 0, \"" + corpse_tileset + "\", 0)", "t.deactivate()", "corpse",
     corpse_tileset.size(), true},
    {"a dead monster", "create_monster(60, 40, \"slime\")", "t.die()", "monster", std::string("slime").size(), true},
    {"a transfer point",
     "create_transfer_point(80, 40, -1, \"" + far_level + "\", 0, \"" + far_level + "\", 1, \"" + far_level +
         "\", 2, \"" + far_level + "\", 3)",
     "t.deactivate()", "transfer_point", 4 * far_level.size(), true},
    {"an item", "create_item(100, 40, -1, \"PEBBLE\")", "t.deactivate()", "inventory_object",
     std::string("items").size() + std::string("PEBBLE").size(), true},
    {"a boat", "create_boat(120, 40)", "t.deactivate()", "boat", std::string("overland_boat").size(), true},
    {"a string", "\"" + std::string(500, 's') + "\" + \"" + std::string(500, 't') + "\"", "", "string_object", 1000,
     false},
    {"a list", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", "", "list_object", 10 * sizeof(value), false},
};

struct keeping_way {
    const char* what;
    // Lines of the keeper's interaction that keep `count` things made by
    // MAKE and taken out by OUT; only entities can be a bubble's listener.
    std::string lines;
    int count;
    bool entities_only;
    // Lines that let them go, leaving what holds them as it was before.
    std::string release;
};

const keeping_way ways[] = {
    {"a list",
     "        aux0 = []\n"
     "        for a in [1, 2, 3, 4, 5, 6, 7, 8]:\n"
     "            t = MAKE\n"
     "            if t:\n"
     "                OUT\n"
     "                aux0.append(t)\n",
     8, false, "        aux0 = 0\n"},
    {"a monster's value",
     "        t = MAKE\n"
     "        if t:\n"
     "            OUT\n"
     "            aux1 = t\n",
     1, false, "        aux1 = 0\n"},
    {"a speech bubble's listener",
     "        t = MAKE\n"
     "        if t:\n"
     "            OUT\n"
     "            self.speak(\"Who?\", 0, t, 1)\n",
     1, true, "        self.speak(\"Who?\", 0)\n"},
};

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A keeper whose interaction keeps the things ($phase 1) or lets them go ($phase 2).
std::string keeper_description(const keeping_way& way, const thing_kind& kind)
{
    return "always_active\n"
           "on interact:\n"
           "    if $phase == 1:\n" +
           replaced(replaced(way.lines, "MAKE", kind.make), "OUT", kind.take_out.empty() ? "n = 0" : kind.take_out) +
           "    if $phase == 2:\n" + way.release;
}

std::int64_t heap_now()
{
    return __sanitizer_get_current_allocated_bytes ? std::int64_t(__sanitizer_get_current_allocated_bytes()) : 0;
}

class ScriptMemory : public savegame_test {
protected:
    ScriptMemory()
    {
        archive.put("monsters/slime.txt", "width 16\n");
        archive.put("tilesets/overland_boat.quorvin_tileset", corvane::test::tileset_bytes(8, 32, 32, false));
        archive.put("tilesets/" + corpse_tileset + ".quorvin_tileset", corvane::test::tileset_bytes(1, 32, 32, false));
    }
    ~ScriptMemory() override { reset_monster_descriptions(); }

    // A game whose world holds the heroine and the case's keeper, which has
    // kept its things and let them go once: every table and cache they use is
    // read, every list they pass through has grown.
    entity_ref keeper_game(const std::string& keeper)
    {
        item_index("PEBBLE");
        get_monster_desc("slime");
        get_tileset(corpse_tileset);
        game::reset();
        start_game("Keeper");
        const entity_ref k = create_monster(200, 200, keeper, value());
        EXPECT_TRUE(game::add_object(k));
        for (int twice = 0; twice < 2; ++twice) {
            interact(k, 1);
            interact(k, 2);
        }
        return k;
    }
    // The keeper's interaction in the phase, and the tick that follows it
    // (what left the world goes out of the lists).
    static void interact(const entity_ref& k, int phase)
    {
        game::game_flag("phase") = phase;
        k->interact();
        game::update();
    }
};

TEST_F(ScriptMemory, WhatAScriptKeepsIsChargedAtItsSizeAndGivenBackWhenLetGo)
{
    int n = 0;
    for (const keeping_way& way : ways) {
        for (const thing_kind& kind : kinds) {
            if (way.entities_only && !kind.entity)
                continue;
            SCOPED_TRACE(std::string(kind.what) + " kept in " + way.what);
            const std::string keeper = "keeper_" + std::to_string(++n);
            archive.put("monsters/" + keeper + ".txt", keeper_description(way, kind));
            entity_ref k = keeper_game(keeper);
            const std::int64_t account = script_memory_used();
            const std::int64_t heap = heap_now();

            corvane::test::log_capture log{int(log_level::error)};
            interact(k, 1);
            ASSERT_EQ(log.texts(), std::vector<std::string>{});
            // Nothing of it stays in the world.
            EXPECT_EQ(game::state().entities.size(), 2u);
            const std::int64_t charged = script_memory_used() - account;
            const std::int64_t taken = heap_now() - heap;
            // At least the objects with what they keep; and about what the heap holds.
            const std::int64_t least = way.count * std::int64_t(find_class_by_id(kind.class_id)->size + kind.kept);
            EXPECT_GE(charged, least);
            if (__sanitizer_get_current_allocated_bytes) {
                EXPECT_NEAR(double(charged), double(taken), 64 + 0.1 * double(taken));
            }

            // Let go of, every byte comes back.
            interact(k, 2);
            EXPECT_EQ(script_memory_used(), account);

            // Kept again, saved and loaded back: the world keeps as much.
            interact(k, 1);
            ASSERT_EQ(game::auto_save(), game::save_result::saved);
            // Written as version 20: its records nest no deeper than that reads.
            EXPECT_EQ(corvane::test::read_file(file_of("Keeper")).substr(16, 4), std::string("\0\0\0\x14", 4));
            k.reset();
            game::reset();
            ASSERT_NO_THROW(game::read_savegame("Keeper"));
            EXPECT_EQ(script_memory_used() - account, charged) << "the load keeps another amount";
            for (const entity_ref& e : game::state().entities)
                if (e.get() != game::player().get())
                    k = e;
            ASSERT_TRUE(k);
            interact(k, 2);
            EXPECT_EQ(script_memory_used(), account);
        }
    }
}

TEST_F(ScriptMemory, AThingThatDoesNotFitInWhatIsLeftIsRefused)
{
    int n = 0;
    for (const thing_kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::string keeper = "refused_" + std::to_string(++n);
        archive.put("monsters/" + keeper + ".txt", keeper_description(ways[1], kind));
        // What one takes, kept and let go.
        const entity_ref k = keeper_game(keeper);
        const std::int64_t account = script_memory_used();
        interact(k, 1);
        const std::int64_t one = script_memory_used() - account;
        interact(k, 2);
        ASSERT_EQ(script_memory_used(), account);

        // The account filled but for one byte less than that.
        value filler(new string_object(std::string(
            std::size_t(script_memory_bytes - account - one + 1 - std::int64_t(sizeof(string_object))), 'f')));
        ASSERT_EQ(script_memory_bytes - script_memory_used(), one - 1);
        corvane::test::log_capture log{int(log_level::error)};
        interact(k, 1);
        EXPECT_EQ(script_memory_used(), script_memory_bytes - one + 1) << "the account changed";
        const auto m = view_monster(*k);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->aux1.is_object()) << "it was kept";
        EXPECT_EQ(game::state().entities.size(), 2u);
        const std::vector<std::string> errors = log.texts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(kind.entity ? "The scripts' memory holds" : "Memory limit exceeded"),
                  std::string::npos)
            << errors[0];
        filler = value();
        game::reset();
        reset_guarded_scripts();
    }
}

// The world's own entities, which the engine makes outside scripts, are
// taken past the scripts' memory, within a share of their own beside it
// (world_memory_bytes): with the account past the scripts' memory, a script's
// entity is refused and the engine's is taken; past both, the engine's is
// refused too, with its line, and the heroine is still taken.
TEST_F(ScriptMemory, TheWorldsOwnEntitiesHaveAShareBesideTheScripts)
{
    archive.put("monsters/maker.txt", "always_active\non interact:\n    aux0 = create_boat(40, 40)\n");
    game::reset();
    start_game("World");
    const entity_ref maker = create_monster(200, 200, "maker", value());
    ASSERT_TRUE(game::add_object(maker));
    const auto fill_to = [](std::int64_t bytes) {
        const std::int64_t left = bytes - script_memory_used() - std::int64_t(sizeof(string_object));
        return value(new string_object(std::string(std::size_t(left), 'f')));
    };
    corvane::test::log_capture log{int(log_level::error)};

    value filler = fill_to(script_memory_bytes + 1);
    maker->interact();
    EXPECT_FALSE(view_monster(*maker)->aux0.is_object()) << "a script's entity was taken";
    EXPECT_TRUE(game::add_object(make_boat(60, 40))) << "the engine's entity was refused";

    filler = value();
    filler = fill_to(script_memory_bytes + world_memory_bytes + 1);
    EXPECT_FALSE(game::add_object(make_boat(80, 40))) << "the engine's entity was taken";
    const entity_ref heroine = game::player();
    game::clear_entities();
    EXPECT_TRUE(game::add_object(heroine)) << "the heroine was refused";
    const std::vector<std::string> errors = log.texts();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("The scripts' memory holds ")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(" bytes: scripts add no more entities")) << errors[0];
    EXPECT_TRUE(errors[1].ends_with(" bytes: no more entities are added")) << errors[1];
}

// Cycles through entities out of the world

// The process's cycle collector, as the game's start-up runs it, for a case.
class ScriptMemoryCycles : public ScriptMemory {
protected:
    ScriptMemoryCycles() { auto_init::init_all(); }
    ~ScriptMemoryCycles() override
    {
        // The world lets go of what its entities hold before the collector
        // ends, as the game's own end does: nothing is left over.
        game::reset();
        auto_init::shutdown_all();
    }
};

struct entity_cycle {
    const char* what;
    // Lines of the keeper's interaction, phase 1: entities made and taken out
    // of the world, kept in the keeper's aux values.
    std::string keep;
    // Phase 2, a tick later: the cycle through them, and the keeper lets go.
    std::string close;
};

const std::string kept_slime = "        aux0 = create_monster(60, 40, \"slime\")\n"
                               "        aux0.die()\n";
const std::string two_kept_slimes = kept_slime + "        aux1 = create_monster(80, 40, \"slime\")\n"
                                                 "        aux1.deactivate()\n";
const std::string let_go_of_both = "        aux0 = 0\n"
                                   "        aux1 = 0\n";

const entity_cycle entity_cycles[] = {
    {"a list in a monster's value that holds the monster", kept_slime,
     "        l = [1, \"a\"]\n"
     "        l.append(aux0)\n"
     "        aux0.aux0 = l\n" +
         let_go_of_both},
    {"a monster that holds itself", kept_slime, "        aux0.aux1 = aux0\n" + let_go_of_both},
    {"two monsters that hold each other", two_kept_slimes,
     "        aux0.aux0 = aux1\n"
     "        aux1.aux1 = aux0\n" +
         let_go_of_both},
    {"two monsters that hold each other through lists", two_kept_slimes,
     "        aux0.aux0 = [aux1, 2]\n"
     "        aux1.aux0 = [[aux0]]\n" +
         let_go_of_both},
    {"a list that holds a monster whose value holds a string and the list", kept_slime,
     "        l = [aux0]\n"
     "        aux0.aux0 = \"" +
         std::string(300, 'x') + "\" + \"y\"\n" + "        aux0.aux1 = l\n" + let_go_of_both},
};

TEST_F(ScriptMemoryCycles, ACycleThroughEntitiesOutOfTheWorldIsFreed)
{
    int n = 0;
    for (const entity_cycle& c : entity_cycles) {
        SCOPED_TRACE(c.what);
        const std::string keeper = "cycle_" + std::to_string(++n);
        archive.put("monsters/" + keeper + ".txt", "always_active\n"
                                                   "on interact:\n"
                                                   "    if $phase == 1:\n" +
                                                       c.keep + "    if $phase == 2:\n" + c.close);
        entity_ref k = keeper_game(keeper);
        collect_script_cycles();
        const std::int64_t account = script_memory_used();

        corvane::test::log_capture log{int(log_level::error)};
        interact(k, 1);
        interact(k, 2);
        ASSERT_EQ(log.texts(), std::vector<std::string>{});
        EXPECT_EQ(game::state().entities.size(), 2u);
        const auto keeper_view = view_monster(*k);
        ASSERT_TRUE(keeper_view);
        EXPECT_FALSE(keeper_view->aux0.is_object() || keeper_view->aux1.is_object());
        // Nothing reaches the cycle, and counting alone frees none of it.
        EXPECT_GE(script_memory_used() - account, std::int64_t(find_class_by_id("monster")->size))
            << "the cycle was freed without a collection";

        const std::int64_t heap = heap_now();
        EXPECT_TRUE(collect_script_cycles());
        EXPECT_EQ(script_memory_used(), account) << "the cycle's memory stays in the account";
        if (__sanitizer_get_current_allocated_bytes) {
            EXPECT_GE(heap - heap_now(), std::int64_t(find_class_by_id("monster")->size))
                << "the cycle's objects are still allocated";
        }
        // The keeper goes on as before.
        interact(k, 1);
        interact(k, 2);
        EXPECT_TRUE(collect_script_cycles());
        EXPECT_EQ(script_memory_used(), account);
        k.reset();
        game::reset();
    }
}

TEST_F(ScriptMemoryCycles, EntitiesInTheWorldSurviveACollectionWhateverCycleTheyAreIn)
{
    // The keeper and a post in the world, in a cycle with a list each holds.
    archive.put("monsters/post.txt", "always_active\nwidth 16\n");
    archive.put("monsters/ring.txt", "always_active\n"
                                     "on interact:\n"
                                     "    if $phase == 1:\n"
                                     "        t = create_monster(180, 200, \"post\")\n"
                                     "        l = [t, self, \"" +
                                         std::string(200, 'r') +
                                         "\" + \"s\"]\n"
                                         "        t.aux0 = l\n"
                                         "        aux0 = l\n"
                                         "        aux1 = t\n"
                                         "    if $phase == 2:\n"
                                         "        $n = aux0.length() + aux1.aux0.length()\n"
                                         "    if $phase == 3:\n"
                                         "        aux1.die()\n"
                                         "        aux0 = 0\n"
                                         "        aux1 = 0\n");
    get_monster_desc("post");
    game::reset();
    start_game("Keeper");
    entity_ref k = create_monster(200, 200, "ring", value());
    ASSERT_TRUE(game::add_object(k));
    const std::int64_t account = script_memory_used();
    corvane::test::log_capture log{int(log_level::error)};
    game::game_flag("phase") = 1;
    k->interact();
    ASSERT_EQ(log.texts(), std::vector<std::string>{});
    ASSERT_EQ(game::state().entities.size(), 3u);
    const std::int64_t held = script_memory_used();

    // Only the world holds the post, only the world and the test the keeper.
    for (int round = 0; round < 3; ++round) {
        collect_script_cycles();
        for (int tick = 0; tick < 5; ++tick)
            game::update();
    }
    EXPECT_EQ(script_memory_used(), held);
    ASSERT_EQ(game::state().entities.size(), 3u);
    entity_ref post;
    for (const entity_ref& e : game::state().entities)
        if (e.get() != k.get() && e.get() != game::player().get())
            post = e;
    ASSERT_TRUE(post);
    const auto post_view = view_monster(*post);
    ASSERT_TRUE(post_view);
    ASSERT_TRUE(post_view->aux0.is_object());
    EXPECT_EQ(post_view->aux0.object_ptr(), view_monster(*k)->aux0.object_ptr());
    post.reset();
    interact(k, 2);
    EXPECT_EQ(game::game_flag("n"), 6);
    EXPECT_EQ(log.texts(), std::vector<std::string>{});

    // Saved and loaded back, the world holds its cycle as it was.
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    k.reset();
    game::reset();
    ASSERT_NO_THROW(game::read_savegame("Keeper"));
    // (The load reads the game's data and scripts again, in the account too.)
    const std::int64_t loaded = script_memory_used();
    collect_script_cycles();
    EXPECT_EQ(script_memory_used(), loaded);
    for (const entity_ref& e : game::state().entities)
        if (const auto m = view_monster(*e); m && m->name == "ring")
            k = e;
    ASSERT_TRUE(k);
    interact(k, 2);
    EXPECT_EQ(game::game_flag("n"), 6);

    // Out of the world, the post lets go of the list, and the cycle is gone
    // by counting.
    interact(k, 3);
    EXPECT_EQ(game::state().entities.size(), 2u);
    EXPECT_EQ(loaded - script_memory_used(), held - account);
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
}

// Cycles the engine's own entities may be in out of the world: a particle
// and its owner, made and read back; bolts of lightning that struck each
// other, as a savegame may bring them.
TEST_F(ScriptMemoryCycles, ParticlesAndLightningOutOfTheWorldAreFreedInCycles)
{
    game::reset();
    start_game("Keeper");
    get_monster_desc("slime");
    // A particle whose owner holds it, as a monster's script may make one.
    const auto particle_and_owner = [] {
        const entity_ref owner = create_monster(60, 40, "slime", value());
        const entity_ref p = make_particle("steady", 60, 40, 0, 0, owner);
        owner->set_attribute(qstring("aux0"), value(p));
        return value(owner);
    };
    // Bolts that struck each other: read from a version 20 stream, whose records nest.
    std::string bolts;
    {
        serializer out(bolts, "savegame", 20);
        out.write_size(1);
        out.write_string("lightning");
        for (int v : {800, 400, -1, 2, 3, 0, 0})
            out.write_int(v);
        out.write_size(1);
        out.write_size(2);
        out.write_string("lightning");
        for (int v : {8, 8, -1, 6, 3, 0, 0})
            out.write_int(v);
        out.write_size(1);
        out.write_size(1); // the first bolt
        out.write_int(0);
        out.write_bool(false);
        out.write_int(0);
        out.write_bool(false);
    }
    const auto read_back = [](const std::string& bytes) {
        deserializer in(bytes, "savegame");
        return value(in.read_object());
    };
    std::string particle_bytes;
    {
        const value made = particle_and_owner();
        serializer out(particle_bytes, "savegame");
        out.write_object(made.object_ptr());
    }
    collect_script_cycles();

    const struct {
        const char* what;
        std::function<value()> make;
    } cases[] = {
        {"a particle and its owner", particle_and_owner},
        {"a particle and its owner read back", [&] { return read_back(particle_bytes); }},
        {"bolts that struck each other read back", [&] { return read_back(bolts); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t account = script_memory_used();
        for (int i = 0; i < 3; ++i) {
            const value made = c.make();
            ASSERT_TRUE(made.is_object());
            EXPECT_TRUE(made.object_ptr()->is_tracked());
        }
        EXPECT_GT(script_memory_used(), account) << "freed without a collection";
        EXPECT_TRUE(collect_script_cycles());
        EXPECT_EQ(script_memory_used(), account);
    }
}

} // namespace
} // namespace corvane::quorvin::test
