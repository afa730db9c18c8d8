// Monster descriptions: what each command of "monsters/NAME.txt" does to the
// states, how nested states copy their parent, the reader's messages and its
// recovery from faulty lines, the cache and the monster symbol table.

#include "description_text.hpp"
#include "world_test_support.hpp"

#include "game_archive.hpp"
#include "heap_bytes.hpp"
#include "log_capture.hpp"

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "core/told_once.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/symbol_table.hpp"
#include "engine/script/token_stream.hpp"
#include "engine/ui/runner.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

using desc_ptr = std::shared_ptr<const MonsterDesc>;

// The description of the text, read as the file's first reading (its faults
// are told once in the program's life).
desc_ptr read(const std::string& text)
{
    forget_all_told_places();
    return read_monster_desc("beast", text);
}

// The slots that hold the root state.
std::vector<int> root_slots(const MonsterDesc& d)
{
    std::vector<int> slots;
    for (int i = 0; i < 16; ++i)
        if (d.states[std::size_t(i)] == d.states[0] && d.states[0]->depth == 0)
            slots.push_back(i);
    return slots;
}

class monster_desc_test : public world_test {
protected:
    monster_desc_test()
    {
        reset_monster_descriptions();
        data_budget::reset();
    }
    ~monster_desc_test() override
    {
        reset_monster_descriptions();
        data_budget::reset();
    }
};

TEST_F(monster_desc_test, TopLevelOnlyFillsEverySlotWithTheRoot)
{
    const desc_ptr d = read("width 20\nheight 10\nsolid\non update:\n    x = 1\n");
    EXPECT_EQ(root_slots(*d).size(), 16u);
    EXPECT_FALSE(d->has_dying_state);
    const MonsterStateDesc& root = *d->states[0];
    EXPECT_EQ(root.depth, 0);
    EXPECT_EQ(root.parent, nullptr);
    EXPECT_EQ(root.width, 20);
    EXPECT_EQ(root.height, 10);
    EXPECT_EQ(root.flags_a, monster_flag_a::solid);
    EXPECT_TRUE(root.has(monster_event_update));
    EXPECT_FALSE(root.has(monster_event_init));
    EXPECT_TRUE(d->uniform_box);
    // The defaults of the table.
    const desc_ptr empty = read("");
    const MonsterStateDesc& s = *empty->states[7];
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.height, 32);
    EXPECT_EQ(s.x_offset, 16);
    EXPECT_EQ(s.y_offset, 16);
    EXPECT_EQ(s.alignment, 2);
    EXPECT_EQ(s.touch_damage, 0);
    EXPECT_EQ(s.touch_damage_type, 3);
    EXPECT_EQ(empty->z, 16);
}

TEST_F(monster_desc_test, NestedStatesCopyTheirParentWhenDeclared)
{
    const desc_ptr d = read(R"(width 20
on enter_state:
    x = 1
state 2:
    height 8
    on leave_state:
        x = 2
    state 3:
        solid
on update:
    x = 3
state 15:
    width 40
state 17:
    no_fall
)");
    const MonsterDesc& m = *d;
    // Declared before the top level gained its update: no update event.
    EXPECT_FALSE(m.states[2]->has(monster_event_update));
    EXPECT_TRUE(m.states[15]->has(monster_event_update));
    EXPECT_TRUE(m.states[1]->has(monster_event_update));
    EXPECT_TRUE(m.states[0]->has(monster_event_update));
    // enter_state and leave_state never pass to a nested state.
    EXPECT_TRUE(m.states[0]->has(monster_event_enter_state));
    EXPECT_TRUE(m.states[2]->has(monster_event_leave_state));
    for (const int slot : {1, 2, 3, 15}) {
        EXPECT_FALSE(m.states[std::size_t(slot)]->has(monster_event_enter_state)) << slot;
        EXPECT_EQ(m.states[std::size_t(slot)]->has(monster_event_leave_state), slot == 2) << slot;
    }
    // Copies with depth and parent; 17 is slot 1; the rest hold the root.
    EXPECT_EQ(m.states[2]->width, 20);
    EXPECT_EQ(m.states[2]->height, 8);
    EXPECT_EQ(m.states[3]->height, 8);
    EXPECT_EQ(m.states[3]->flags_a, monster_flag_a::solid);
    EXPECT_EQ(m.states[2]->flags_a, 0);
    EXPECT_EQ(m.states[3]->depth, 2);
    EXPECT_EQ(m.states[3]->parent.get(), m.states[2].get());
    EXPECT_EQ(m.states[2]->parent.get(), m.states[0].get());
    EXPECT_EQ(m.states[1]->flags_a, monster_flag_a::no_fall);
    EXPECT_EQ(m.states[15]->width, 40);
    EXPECT_TRUE(m.has_dying_state);
    EXPECT_FALSE(m.uniform_box);
    EXPECT_EQ(root_slots(m), (std::vector<int>{0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // A later definition of a slot replaces the earlier one.
    const desc_ptr twice = read("state 4:\n    width 1\nstate 4:\n    width 2\n");
    EXPECT_EQ(twice->states[4]->width, 2);
}

TEST_F(monster_desc_test, CommandsSetTheirFields)
{
    struct row {
        const char* text;
        std::function<void(const MonsterDesc&)> check;
    };
    const auto state = [](const MonsterDesc& d) -> const MonsterStateDesc& { return *d.states[0]; };
    const row rows[] = {
        // Sprite parts: 1 to 4 integers, marks before them.
        {"appearance beast 7 3\n",
         [&](const MonsterDesc& d) {
             ASSERT_EQ(state(d).parts.size(), 1u);
             EXPECT_EQ(state(d).parts[0].look.tileset_name(), "beast");
             EXPECT_EQ(state(d).parts[0].look.tile_index(), 3);
             EXPECT_EQ(state(d).parts[0].x_offset, 0);
             EXPECT_EQ(state(d).parts[0].y_offset, 0);
         }},
        {"appearance beast 3 4 5\n",
         [&](const MonsterDesc& d) {
             ASSERT_EQ(state(d).parts.size(), 1u);
             EXPECT_EQ(state(d).parts[0].look.tile_index(), 3);
             EXPECT_EQ(state(d).parts[0].x_offset, 4);
             EXPECT_EQ(state(d).parts[0].y_offset, 5);
         }},
        {"appearance beast 8 3 4 -5\n",
         [&](const MonsterDesc& d) {
             ASSERT_EQ(state(d).parts.size(), 1u);
             EXPECT_EQ(state(d).parts[0].look.tile_index(), 3);
             EXPECT_EQ(state(d).parts[0].x_offset, 4);
             EXPECT_EQ(state(d).parts[0].y_offset, -5);
         }},
        {"appearance beast ! - + - 2 | tail 0x10 1 -2 | cape + 9\n",
         [&](const MonsterDesc& d) {
             ASSERT_EQ(state(d).parts.size(), 3u);
             EXPECT_EQ(state(d).parts[0].look.draw_flags(), 0x400 | 0x080);
             EXPECT_EQ(state(d).parts[0].look.tile_index(), 2);
             EXPECT_EQ(state(d).parts[1].look.tileset_name(), "tail");
             EXPECT_EQ(state(d).parts[1].look.tile_index(), 16);
             EXPECT_EQ(state(d).parts[1].x_offset, 1);
             EXPECT_EQ(state(d).parts[1].y_offset, -2);
             EXPECT_EQ(state(d).parts[2].look.draw_flags(), 0x080);
         }},
        // A second appearance replaces the parts.
        {"appearance a 1 | b 2\nappearance c 3\n",
         [&](const MonsterDesc& d) {
             ASSERT_EQ(state(d).parts.size(), 1u);
             EXPECT_EQ(state(d).parts[0].look.tileset_name(), "c");
         }},
        // Corpse pictures: one integer mirrors the first.
        {"corpse dead 9\n",
         [&](const MonsterDesc& d) {
             EXPECT_EQ(d.corpse_pictures[0].tileset_name(), "dead");
             EXPECT_EQ(d.corpse_pictures[0].tile_index(), 9);
             EXPECT_EQ(d.corpse_pictures[0].draw_flags(), 0x040);
             EXPECT_EQ(d.corpse_pictures[1].tile_index(), 9);
             EXPECT_EQ(d.corpse_pictures[1].draw_flags(), 0);
         }},
        {"corpse dead 1 2 3 4\n",
         [&](const MonsterDesc& d) {
             EXPECT_EQ(d.corpse_pictures[0].tile_index(), 1);
             EXPECT_EQ(d.corpse_pictures[0].draw_flags(), 0);
             EXPECT_EQ(d.corpse_pictures[1].tile_index(), 2);
             EXPECT_EQ(state(d).corpse_x, 3);
             EXPECT_EQ(state(d).corpse_y, 4);
         }},
        {"corpse dead 5 6 7\n",
         [&](const MonsterDesc& d) {
             EXPECT_EQ(d.corpse_pictures[0].draw_flags(), 0x040);
             EXPECT_EQ(d.corpse_pictures[1].tile_index(), 5);
             EXPECT_EQ(state(d).corpse_x, 6);
             EXPECT_EQ(state(d).corpse_y, 7);
         }},
        // Damage masks: bit per type, "all" every bit.
        {"immune cold fire\n", [&](const MonsterDesc& d) { EXPECT_EQ(state(d).immune, 0x41u); }},
        {"resist all\n", [&](const MonsterDesc& d) { EXPECT_EQ(state(d).resist, 0xFFFFFFFFu); }},
        {"vulnerable gas\nvulnerable light\n", [&](const MonsterDesc& d) { EXPECT_EQ(state(d).vulnerable, 0x4u); }},
        {"immune\n", [&](const MonsterDesc& d) { EXPECT_EQ(state(d).immune, 0u); }},
        {"touch_damage 6 fire\n",
         [&](const MonsterDesc& d) {
             EXPECT_EQ(state(d).touch_damage, 6);
             EXPECT_EQ(state(d).touch_damage_type, 6);
         }},
        {"touch_damage 4\n", [&](const MonsterDesc& d) { EXPECT_EQ(state(d).touch_damage_type, 3); }},
        // Flags; boss and no_freeze bring a second flag, twice as once.
        {"boss\nboss\n",
         [&](const MonsterDesc& d) {
             EXPECT_EQ(state(d).flags_b, monster_flag_b::boss | monster_flag_b::always_active);
             EXPECT_EQ(state(d).flags_a, 0);
         }},
        {"no_freeze\nno_freeze\n",
         [&](const MonsterDesc& d) {
             EXPECT_EQ(state(d).flags_a, monster_flag_a::no_freeze | monster_flag_a::no_fall);
         }},
        {"solid\nceiling_crawler\nethereal\ndamage_all\nno_fall\nno_chill\nno_leave\n",
         [&](const MonsterDesc& d) { EXPECT_EQ(state(d).flags_a, 0xFF & ~monster_flag_a::no_freeze); }},
        {"no_blood\ncustom_death\nalways_active\n", [&](const MonsterDesc& d) { EXPECT_EQ(state(d).flags_b, 7); }},
        // Numbers.
        {"x_offset -3\ny_offset 4\ncorner_cutoff 5\nalignment 0\nspeech_offset 8 -16\nz 9\n",
         [&](const MonsterDesc& d) {
             EXPECT_EQ(state(d).x_offset, -3);
             EXPECT_EQ(state(d).y_offset, 4);
             EXPECT_EQ(state(d).corner_cutoff, 5);
             EXPECT_EQ(state(d).alignment, 0);
             EXPECT_EQ(state(d).speech_x, 8);
             EXPECT_EQ(state(d).speech_y, -16);
             EXPECT_EQ(d.z, 9);
         }},
        {"splatter green\n", [&](const MonsterDesc& d) { EXPECT_TRUE(state(d).green_splatter); }},
        {"splatter red\n", [&](const MonsterDesc& d) { EXPECT_FALSE(state(d).green_splatter); }},
        {"music cave_theme\n",
         [&](const MonsterDesc& d) {
             ASSERT_NE(state(d).music, nullptr);
             EXPECT_EQ(state(d).music->name(), "cave_theme");
             // The game's piece of that name, the one a level of that music plays.
             EXPECT_EQ(state(d).music, get_music("cave_theme"));
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        corvane::test::log_capture sink(3);
        r.check(*read(r.text));
        EXPECT_TRUE(sink.texts().empty()) << sink.texts()[0];
    }
}

TEST_F(monster_desc_test, FaultyLinesAreLoggedAndSkipped)
{
    struct row {
        const char* text;
        std::vector<std::string> messages;
        // The width and height that survive.
        int width, height;
    };
    const row rows[] = {
        {"width 20\nfly 3\nheight 7\n",
         {"Parse error on WORD ('fly') [File: 'monsters/beast.txt' Line: 2 Column: 1]: "
          "Invalid monster command"},
         20,
         7},
        // The block under a faulty line goes with it.
        {"wings:\n    width 5\nheight 7\n", {"Invalid monster command"}, 32, 7},
        {"width wide\nheight 7\n", {"Expected numeric literal"}, 32, 7},
        {"width 20 30\nheight 7\n", {"expected newline"}, 20, 7},
        {"width 4097\nheight -1\nwidth 4096\n",
         // Each error on a line of its own.
         {"Value 4097 out of range 0..4096", "Value -1 out of range 0..4096"},
         4096,
         32},
        // An unknown event name drops the block; reading goes on after it.
        {"on hatch:\n    width = 1\nwidth 9\n", {"Illegal event name: 'hatch'"}, 9, 32},
        // A compile error drops the block only.
        {"on update:\n    x = = 1\nwidth 9\n", {"Parse error"}, 9, 32},
        // An unknown damage type: the lookup's message, bit 31.
        {"immune plasma\nwidth 3\n", {"Illegal damage type: 'plasma'"}, 3, 32},
        // A state line without a block loses no line after it.
        {"state 3:\nwidth 6\n", {"expected indent"}, 6, 32},
        // An appearance of more parts than a frame draws of one monster.
        {"appearance t 1 | t 2 | t 3 | t 4 | t 5 | t 6 | t 7 | t 8 | t 9 | t 10 | t 11 | t 12 | t 13 | t 14 | "
         "t 15 | t 16 | t 17 | t 18 | t 19 | t 20 | t 21 | t 22 | t 23 | t 24 | t 25 | t 26 | t 27 | t 28 | t 29 | "
         "t 30 | t 31 | t 32 | t 33 | t 34 | t 35 | t 36 | t 37 | t 38 | t 39 | t 40 | t 41 | t 42 | t 43 | t 44 | "
         "t 45 | t 46 | t 47 | t 48 | t 49 | t 50 | t 51 | t 52 | t 53 | t 54 | t 55 | t 56 | t 57 | t 58 | t 59 | "
         "t 60 | t 61 | t 62 | t 63 | t 64 | t 65\nwidth 3\n",
         {"More than 64 sprite parts in an appearance"},
         3,
         32},
        // An indented first line: the line goes, and its dedent closes nothing.
        {"    width 5\nheight 7\n",
         {"Invalid monster command", "Unbalanced dedent in monster file 'monsters/beast.txt' at line 2 ignored"},
         32,
         7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        corvane::test::log_capture sink(3);
        const desc_ptr d = read(r.text);
        const std::vector<std::string> logged = sink.texts();
        ASSERT_EQ(logged.size(), r.messages.size()) << ::testing::PrintToString(logged);
        for (std::size_t i = 0; i < logged.size(); ++i)
            EXPECT_NE(logged[i].find(r.messages[i]), std::string::npos) << logged[i];
        EXPECT_EQ(d->states[0]->width, r.width);
        EXPECT_EQ(d->states[0]->height, r.height);
        EXPECT_EQ(root_slots(*d).size(), 16u);
    }
    // Sixty-four parts are read.
    std::string parts = "appearance t 0";
    for (int i = 1; i < 64; ++i)
        parts += " | t " + std::to_string(i);
    EXPECT_EQ(read(parts + "\n")->states[0]->parts.size(), 64u);
    const desc_ptr unknown = read("immune plasma cold\n");
    EXPECT_EQ(unknown->states[0]->immune, 0x80000001u);
    const desc_ptr touch = read("touch_damage 2 plasma\n");
    EXPECT_EQ(touch->states[0]->touch_damage_type, -1);
    // The event error's text is exact.
    corvane::test::log_capture sink(3);
    const desc_ptr events = read("on hatch:\n    x = 1\n");
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Illegal event name: 'hatch'"});
    for (int e = 0; e < monster_event_count; ++e)
        EXPECT_FALSE(events->states[0]->has(e));
}

TEST_F(monster_desc_test, DedentsCloseStatesButNeverTheRoot)
{
    corvane::test::log_capture sink(3);
    // Inside state 2 a wrongly indented line: its dedent closes state 2, the
    // rest of the file is top level, and the final dedent is the stray one.
    const desc_ptr d = read("state 2:\n    width 1\n        height 3\n    height 4\n");
    const std::vector<std::string> logged = sink.texts();
    // The stray dedent is the file's second error.
    ASSERT_EQ(logged.size(), 2u) << ::testing::PrintToString(logged);
    EXPECT_NE(logged[0].find("Invalid monster command"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[1], "Unbalanced dedent in monster file 'monsters/beast.txt' at line 5 ignored");
    EXPECT_EQ(d->states[2]->width, 1);
    EXPECT_EQ(d->states[2]->height, 32);
    EXPECT_EQ(d->states[0]->height, 4);
    EXPECT_EQ(d->states[0]->depth, 0);
}

TEST_F(monster_desc_test, CacheReadsEachNameOnce)
{
    corvane::test::game_archive game;
    game.put("monsters/slug.txt", "width 12\n");
    const desc_ptr first = get_monster_desc("slug");
    EXPECT_EQ(first->name, "slug");
    EXPECT_EQ(first->states[0]->width, 12);
    game.put("monsters/slug.txt", "width 13\n");
    EXPECT_EQ(get_monster_desc("slug"), first);
    reset_monster_descriptions();
    EXPECT_EQ(get_monster_desc("slug")->states[0]->width, 13);
    // Missing files and names that could leave the folder are not found.
    EXPECT_THROW(get_monster_desc("snail"), corvane::file_not_found);
    game.put("x.txt", "width 1\n");
    EXPECT_THROW(get_monster_desc("../x"), corvane::file_not_found);
    EXPECT_THROW(get_monster_desc("/x"), corvane::file_not_found);
}

// A description is counted in the data's caches at what it keeps, measured
// once compiled: its states' sprite parts hold their tilesets' names, which
// no count of its structures sees.
TEST_F(monster_desc_test, ACachedDescriptionIsCountedAtWhatItKeeps)
{
    corvane::test::game_archive game;
    std::string text;
    for (int state = 0; state < 16; ++state) {
        text += "state " + std::to_string(state) + ":\n    appearance ";
        for (int part = 0; part < 64; ++part)
            text += (part ? " | " : "") + std::string(100, char('a' + part % 26)) + " " + std::to_string(part);
        text += "\n";
    }
    game.put("monsters/crowd.txt", text);
    monster_symbols();
    const std::size_t counted_before = cached_base::total_bytes();
    const std::size_t heap_before = corvane::test::heap_bytes_in_use();
    const desc_ptr d = get_monster_desc("crowd");
    const std::size_t gained = corvane::test::heap_bytes_in_use() - heap_before;
    const std::size_t counted = cached_base::total_bytes() - counted_before;
    ASSERT_EQ(d->states[15]->parts.size(), 64u);
    EXPECT_GE(gained, 16u * 64u * 100u);
    EXPECT_GE(counted, gained * 9 / 10);
    EXPECT_GE(counted, monster_desc_bytes(*d));
}

// A talker's states are copies of the state they are declared in, sharing
// its dialogue tree: the description is counted at about what the heap holds
// for it, each compiled body once however many states share it, whether its
// states are flat, nested or take slots again (a state whose slot is taken
// again stays while one nested in it does), and not once a state. What the
// states add is what their own sizes and bodies keep.
TEST_F(monster_desc_test, ADescriptionWhoseStatesShareTheirBodiesIsCountedAtWhatTheHeapHolds)
{
    const struct {
        const char* how;
        int states;
        state_layout layout;
    } cases[] = {{"15 flat", 15, state_layout::flat},
                 {"15 nested", 15, state_layout::chain},
                 {"30 flat", 30, state_layout::flat},
                 {"30 in pairs", 30, state_layout::pairs}};
    monster_symbols();
    const std::size_t stateless = monster_desc_bytes(*read(dialogue_description(100'000, 0)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        reset_monster_descriptions();
        corvane::test::game_archive game;
        game.put("monsters/talker.txt", dialogue_description(100'000, c.states, c.layout));
        const std::size_t counted_before = cached_base::total_bytes();
        const std::size_t heap_before = corvane::test::heap_bytes_in_use();
        const desc_ptr d = get_monster_desc("talker");
        const std::size_t held = corvane::test::heap_bytes_in_use() - heap_before;
        const std::size_t counted = cached_base::total_bytes() - counted_before;
        for (const auto& state : d->states)
            ASSERT_TRUE(state->has(monster_event_notify));
        EXPECT_GE(held, 400'000u) << "a tree of script nodes keeps several times its text";
        EXPECT_GE(counted, held * 9 / 10);
        EXPECT_LE(counted, held * 2);
        const std::size_t structural = monster_desc_bytes(*d);
        EXPECT_GE(structural, held / 3);
        // Each state beside the dialogue tree: its own fields, a picture and
        // an update of a few nodes.
        EXPECT_GT(structural, stateless + std::size_t(c.states) * sizeof(MonsterStateDesc) / 2);
        EXPECT_LT(structural, stateless + std::size_t(c.states) * (sizeof(MonsterStateDesc) + 2'000));
    }
}

// A description is charged its text's bytes, or its tokens where they cost
// more (a text dense in tokens makes as many nodes), before it is compiled:
// the rest waits past what one tick may read as the read itself does,
// nothing remembered, and a later tick reads it.
TEST_F(monster_desc_test, ATextDenseInTokensIsChargedItsTokensBeforeItIsCompiled)
{
    corvane::test::game_archive game;
    std::string sparse = "on update:\n", dense = "on update:\n";
    for (int i = 0; i < 400; ++i) {
        sparse += "    log(\"" + std::string(100, 'n') + "\")\n";
        dense += "    a=a*a+a-a*a\n";
    }
    game.put("monsters/sparse.txt", sparse);
    game.put("monsters/dense.txt", dense);
    monster_symbols();
    data_budget::new_frame();
    get_monster_desc("sparse");
    EXPECT_EQ(data_budget::spent(), sparse.size() * (load_rates::raw_per_byte + load_rates::text_per_byte));
    data_budget::new_frame();
    get_monster_desc("dense");
    // "on update :" NEWLINE INDENT, 12 tokens a line, DEDENT EOF.
    const std::size_t tokens = 5 + 400 * 12 + 2;
    EXPECT_EQ(data_budget::spent(), dense.size() * load_rates::raw_per_byte + tokens * load_rates::text_per_token);

    reset_monster_descriptions();
    data_budget::new_frame();
    data_budget::charge(1);
    const load_cost read = dense.size() * (load_rates::raw_per_byte + load_rates::text_per_byte);
    data_budget::set_hang_guard(1 + read + tokens);
    {
        // In a draw, where no frame can hold the world, its tokens wait.
        const frame_drawing drawing;
        EXPECT_THROW(get_monster_desc("dense"), data_waits);
    }
    EXPECT_EQ(data_budget::spent(), 1 + read) << "the read, not its tokens";
    data_budget::reset();
    data_budget::new_frame();
    EXPECT_TRUE(get_monster_desc("dense")->states[0]->has(monster_event_update)) << "not remembered";

    // Elsewhere the world is held for a frame before its tokens, which that
    // frame is charged.
    reset_monster_descriptions();
    data_budget::new_frame();
    data_budget::charge(1);
    data_budget::set_hang_guard(1 + read + tokens);
    const std::uint64_t held = held_frames();
    EXPECT_TRUE(get_monster_desc("dense")->states[0]->has(monster_event_update));
    EXPECT_EQ(held_frames() - held, 1u);
    EXPECT_EQ(data_budget::spent(), tokens * load_rates::text_per_token - dense.size() * load_rates::text_per_byte);
}

TEST_F(monster_desc_test, SymbolTableContinuesTheGameTable)
{
    const SymbolTable& table = monster_symbols();
    EXPECT_TRUE(table.object_context());
    EXPECT_EQ(table.size(), 53u);
    const std::pair<const char*, int> builtins[] = {
        {"arg", 0},
        {"log", 40},
        {"player_is_below", 41},
        {"face_player", 42},
        {"horiz_player_dist", 43},
        {"vert_player_dist", 44},
        {"facing_player", 45},
        {"player_facing_self", 46},
        {"draw_bar", 47},
        {"draw_thread", 48},
        {"there_is_no_inferno", 49},
        {"player_ducking", 50},
        {"intersects_player", 51},
        {"event", 52},
    };
    for (const auto& [name, id] : builtins)
        EXPECT_EQ(table.lookup(name, false, -1), id) << name;
    EXPECT_THROW(table.lookup("event", true, 0), parse_error);
    for (const char* method : {"x", "hp", "aux1", "state", "apply_gravity", "at_ledge", "die", "play_displaced_sound"})
        EXPECT_TRUE(table.is_method(std::string(method))) << method;
    for (const char* other : {"face", "class_name", "emit_particle", "speak"})
        EXPECT_FALSE(table.is_method(std::string(other))) << other;
}

} // namespace
} // namespace corvane::quorvin::test
