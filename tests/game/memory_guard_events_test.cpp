// The data's memory guard met in the middle of an event (a door's entry, a
// monster's update) with a guard the test sets small: what the game's state
// needs is read past it, so that the event is done once and whole (a gift
// given once, every monster made, the flag that keeps it from running again
// set), and entering again gives nothing again. Past the memory's hard bound
// the game ends instead, told why, the file holding what was taken before
// the event, so that the game loaded runs the event once, never half done
// and then done again.

#include "play_test_support.hpp"

#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/savegame.hpp"
#include "engine/ui/runner.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

namespace corvane::quorvin::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr int talkers = 8;

// What makes the talkers and gives the gift once: a door's entry into room
// "zz/r", or the update of a giver standing in room "zz/plain".
struct event_kind {
    const char* what;
    // The room she stands in before the event.
    const char* before;
    // Runs the event: a tick of the game.
    std::function<void()> run;
    // Whether it ran to its end: the flag that keeps it from running again.
    std::function<bool()> done;
};

class MemoryGuardEvents : public play_test {
protected:
    void SetUp() override
    {
        game.put("items.txt", "");
        map("room", room_map("t", 40, 30, [](int c, int r) { return room_cell{-1, c == 5 && r == 5 ? 16 : 0}; }));
        std::string made;
        for (int k = 0; k < talkers; ++k) {
            const std::string name = "sage" + std::to_string(k);
            game.put("monsters/" + name + ".txt", large_description(64'000, "    aux0 = aux0 + 1\n"));
            made += "create_monster(" + std::to_string(200 + 30 * k) + ", 160, \"" + name + "\")\n";
        }
        // The same lines, indented for the room's entry event and for the
        // giver's update.
        const auto indented = [&made](const std::string& by) {
            std::string out;
            for (std::size_t at = 0; at < made.size();) {
                const std::size_t end = made.find('\n', at) + 1;
                out += by + made.substr(at, end - at);
                at = end;
            }
            return out;
        };
        area("zz", "room r:\n    layer room primary\n    on entry:\n        if $given == 0:\n"
                   "            $gift = $gift + 100\n" +
                       indented("            ") +
                       "            $given = 1\nroom hall:\n    layer room primary\nroom plain:\n"
                       "    layer room primary\n");
        game.put("monsters/giver.txt", "width 16\nheight 16\non update:\n    if aux1 == 0:\n"
                                       "        $gift = $gift + 100\n" +
                                           indented("        ") + "        aux1 = 1\n");
    }

    // The running game as at program start, its saves in the test's folder.
    static void fresh()
    {
        reset_all();
        set_user_data_dir(boost::filesystem::current_path());
    }

    // What one talker's description keeps, read alone.
    std::size_t one_description()
    {
        reset_monster_descriptions();
        const std::size_t before = cached_base::total_bytes();
        EXPECT_TRUE(get_monster_desc("sage0"));
        const std::size_t one = cached_base::total_bytes() - before;
        reset_monster_descriptions();
        return one;
    }

    // The game "NAME" begun in the room of the kind, saved there.
    void begin(const event_kind& kind, const std::string& name)
    {
        game::state().game_name = name;
        game::enter_level(kind.before, 0);
        game::state().life = game::state().max_life = 10;
        if (std::string(kind.before) == "zz/plain")
            game::add_object(create_monster(500, 100, "giver", value()));
        ASSERT_EQ(game::auto_save(), game::save_result::saved);
        // What tests before left, not in use, goes.
        cached_base::set_budget(0);
        cached_base::reset_budget();
    }

    static std::vector<event_kind> kinds()
    {
        const auto tick = [] {
            data_budget::new_frame();
            game::update();
        };
        return {
            {"a door's entry", "zz/hall",
             [tick] {
                 game::request_level_change("zz/r", 0);
                 tick();
             },
             [] { return game::game_flag("given") == 1; }},
            {"a monster's update", "zz/plain", tick,
             [] {
                 for (const entity_ref& e : game::all_objects())
                     if (const auto m = view_monster(*e); m && m->name == "giver")
                         return m->aux1 == 1;
                 return false;
             }},
        };
    }
};

TEST_F(MemoryGuardEvents, AnEventPastTheMemoryGuardIsDoneOnceAndWhole)
{
    for (const event_kind& kind : kinds()) {
        SCOPED_TRACE(kind.what);
        fresh();
        log.clear();
        begin(kind, "Guard");
        const std::size_t one = one_description();
        ASSERT_GT(one, 0u);
        // Room for three talkers and a half beside what is in use; the hard
        // bound far past what all of them keep.
        data_budget::set_memory_guard(cached_base::bytes_in_use() + one * 7 / 2);
        data_budget::set_memory_hard_bound(data_budget::memory_guard() + one * 2 * talkers);
        cached_base::set_budget(one);

        kind.run();
        ASSERT_TRUE(game::game_in_progress());
        for (int k = 0; k < talkers; ++k)
            EXPECT_EQ(monsters_named("sage" + std::to_string(k)), 1) << "talker " << k;
        EXPECT_EQ(game::game_flag("gift"), 100);
        EXPECT_TRUE(kind.done());
        EXPECT_GT(cached_base::bytes_in_use(), data_budget::memory_guard()) << "the guard met in the event";
        EXPECT_LE(cached_base::total_bytes(), data_budget::memory_hard_bound());
        EXPECT_FALSE(data_budget::make_room(1)) << "what is only seen or heard waits";
        EXPECT_THAT(errors(), IsEmpty());

        // Once more: nothing given again, nothing made again.
        if (std::string(kind.before) == "zz/hall") {
            game::request_level_change("zz/hall", 0);
            data_budget::new_frame();
            game::update();
        }
        kind.run();
        EXPECT_EQ(game::game_flag("gift"), 100) << "the gift given again";
        EXPECT_EQ(monsters_named("sage0"), std::string(kind.before) == "zz/hall" ? 0 : 1);
        EXPECT_THAT(errors(), IsEmpty());
    }
}

// Past the hard bound the data cannot be had: the game ends in the middle of
// the event, told why (the talker whose description would pass the bound,
// after some were made and the gift given), and nothing is saved after. The
// file holds what was taken before the event (the save at the door, which
// carries the change; the save in the room): loaded with the data's memory
// as by default, the event runs once, whole, the gift given once.
TEST_F(MemoryGuardEvents, AnEventPastTheMemorysHardBoundEndsTheGameAndItsSaveRunsTheEventOnce)
{
    for (const event_kind& kind : kinds()) {
        SCOPED_TRACE(kind.what);
        fresh();
        log.clear();
        begin(kind, "Bound");
        const std::size_t one = one_description();
        data_budget::set_memory_guard(cached_base::bytes_in_use() + one);
        data_budget::set_memory_hard_bound(cached_base::bytes_in_use() + one * 7 / 2);
        {
            // No end while a frame is drawn.
            const frame_drawing drawing;
            game::end_past_the_datas_memory("Drawn");
            EXPECT_TRUE(game::game_in_progress());
        }

        kind.run();
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_EQ(game::game_flag("gift"), 100) << "the event was half done";
        EXPECT_THAT(errors(), Contains(AllOf(StartsWith("The memory of the game's data is spent: monsters/sage"),
                                             HasSubstr(" bytes more, past its hard bound of "),
                                             EndsWith(" in use: the game ends"))));
        EXPECT_THAT(errors(), Not(Contains(HasSubstr("Drawn"))));

        fresh();
        log.clear();
        game::read_savegame("Bound");
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::game_flag("gift"), 0) << "the half-done event saved";
        kind.run();
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::game_flag("gift"), 100);
        EXPECT_TRUE(kind.done());
        for (int k = 0; k < talkers; ++k)
            EXPECT_EQ(monsters_named("sage" + std::to_string(k)), 1) << "talker " << k;
        EXPECT_THAT(errors(), IsEmpty());
    }
}

} // namespace
} // namespace corvane::quorvin::test
