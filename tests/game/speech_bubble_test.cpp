// Speech bubbles: the phases over ticks with the actions held or pressed, the
// answers and what the listener hears, a dead speaker, where a bubble is placed
// beside its speaker, the entity method "speak", and the savegame record with
// its checks. (The pictures are in screens/speech_bubbles_test.cpp.)

#include "engine/entities/speech_bubble.hpp"
#include "files.hpp"

#include "../ui/ui_test_support.hpp"
#include "game_archive.hpp"
#include "game_test_support.hpp"
#include "world_test_support.hpp"

#include "engine/entities/overland.hpp"
#include "engine/input/actions.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/font_cache.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corvane::quorvin::test {
namespace {

// An entity that remembers what closing bubbles told it.
class listening_entity : public recording_entity {
public:
    using recording_entity::recording_entity;
    void notify(int value, int choice) override { heard.emplace_back(value, choice); }
    std::vector<std::pair<int, int>> heard;
};

using held = std::set<input_action>;

class speech_bubble_test : public world_test {
protected:
    speech_bubble_test()
    {
        archive.put("fonts/VeraSeBd.ttf",
                    corvane::test::read_file("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf"));
        reset_input_state();
    }
    ~speech_bubble_test() override
    {
        reset_input_state();
        clear_font_cache();
    }

    // One event pump that leaves exactly these actions held.
    static void pump(const held& actions)
    {
        begin_input_pump();
        for (int a = 0; a < bound_action_count; ++a)
            set_action_source(input_action(a), 1, actions.count(input_action(a)) != 0);
        end_input_pump();
    }

    // A listed bubble of the speaker, heard by the listener with value 7.
    std::shared_ptr<speech_bubble> say(const std::string& text, bool auto_close, std::vector<std::string> choices = {},
                                       entity_ref speaker = {})
    {
        auto b = std::make_shared<speech_bubble>(speaker ? speaker : entity_ref(&speaker_), 0, 0, text, 0xffe8b0,
                                                 auto_close, entity_ref(&listener_), 7, std::move(choices));
        game::state().speech_bubbles.push_back(b);
        return b;
    }

    bool listed(const std::shared_ptr<speech_bubble>& b) const
    {
        const auto& all = game::state().speech_bubbles;
        return std::find(all.begin(), all.end(), b) != all.end();
    }

    // Runs ticks with the actions held and checks the state after each
    // numbered tick: phase, counter, still listed, answers heard so far.
    struct tick {
        int repeat;
        held actions;
        int phase;
        int counter;
        bool listed;
        std::vector<std::pair<int, int>> heard;
    };
    void run_ticks(const std::shared_ptr<speech_bubble>& b, const std::vector<tick>& ticks)
    {
        int n = 0;
        for (const tick& t : ticks) {
            for (int i = 0; i < t.repeat; ++i) {
                pump(t.actions);
                b->update();
                ++n;
            }
            SCOPED_TRACE("after tick " + std::to_string(n));
            EXPECT_EQ(b->phase(), t.phase);
            EXPECT_EQ(b->counter(), t.counter);
            EXPECT_EQ(listed(b), t.listed);
            EXPECT_EQ(listener_.heard, t.heard);
        }
    }

    corvane::test::game_archive archive;
    // Counted objects: held here, so that no bubble frees them.
    object_ref<listening_entity> speaker_held_{new listening_entity(100, 200)};
    object_ref<listening_entity> listener_held_{new listening_entity(0, 0)};
    listening_entity& speaker_ = *speaker_held_;
    listening_entity& listener_ = *listener_held_;
};

TEST_F(speech_bubble_test, TenCharactersCloseByThemselves)
{
    const auto b = say("0123456789", true);
    run_ticks(b, {
                     {9, {}, 0, 9, true, {}},
                     // All shown on tick 10: shown from then on.
                     {1, {}, 1, 0, true, {}},
                     // 2 × 10 + 128 ticks later it closes...
                     {147, {}, 1, 147, true, {}},
                     {1, {}, 2, 148, true, {}},
                     // ...and is gone the tick after, telling the listener.
                     {1, {}, 2, 148, false, {{7, 0}}},
                 });
}

TEST_F(speech_bubble_test, FireShowsAllAndTheBubbleWaitsForEveryKeyToBeLetGo)
{
    using enum input_action;
    const auto b = say("Hello there", false);
    run_ticks(b, {
                     {1, {}, 0, 1, true, {}},
                     {1, {fire}, 0, 11, true, {}},
                     // Still held, or another key: the text stays, not yet shown.
                     {2, {fire, left}, 0, 11, true, {}},
                     {1, {}, 1, 0, true, {}},
                     // Without auto-close it waits for a key.
                     {50, {}, 1, 0, true, {}},
                     {1, {jump}, 2, 0, true, {}},
                     // The closing key is held: nothing reaches the game.
                     {3, {jump}, 2, 0, true, {}},
                     {1, {}, 2, 0, false, {{7, 0}}},
                 });
}

TEST_F(speech_bubble_test, AnswersReachTheListener)
{
    using enum input_action;
    const std::vector<std::string> answers = {"Yes", "No", "Maybe"};
    struct row {
        const char* what;
        std::vector<held> keys;
        int choice;
    };
    const row rows[] = {
        {"cancelling the answers", {{jump}}, -1},
        {"choosing the third answer", {{down}, {}, {down}, {}, {fire}}, 2},
        {"choosing the first", {{fire}}, 0},
        {"up wraps round to the last", {{up}, {}, {fire}}, 2},
        {"the menu action with answers shown", {{menu}}, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        listener_.heard.clear();
        game::state().speech_bubbles.clear();
        const auto b = say("Well?", false, answers);
        // Shown at once, then let go.
        pump({fire});
        b->update();
        pump({});
        b->update();
        ASSERT_EQ(b->phase(), 1);
        for (const held& keys : r.keys) {
            pump(keys);
            b->update();
        }
        EXPECT_EQ(b->phase(), 2);
        pump({});
        b->update();
        EXPECT_FALSE(listed(b));
        EXPECT_EQ(listener_.heard, (std::vector<std::pair<int, int>>{{7, r.choice}}));
    }
    // The menu action while the text is still coming: dismissed as well.
    listener_.heard.clear();
    const auto early = say("Wait for it", false, answers);
    pump({});
    early->update();
    pump({input_action::menu});
    early->update();
    EXPECT_EQ(early->phase(), 2);
    EXPECT_TRUE(early->dismissed());
    pump({});
    early->update();
    EXPECT_EQ(listener_.heard, (std::vector<std::pair<int, int>>{{7, -1}}));
}

TEST_F(speech_bubble_test, ADeadSpeakersBubbleIsFrozen)
{
    const auto b = say("0123456789", true);
    for (int i = 0; i < 4; ++i) {
        pump({});
        b->update();
    }
    speaker_.die();
    for (const held& keys : {held{}, held{input_action::fire}, held{input_action::menu}, held{}}) {
        pump(keys);
        b->update();
    }
    EXPECT_EQ(b->phase(), 0);
    EXPECT_EQ(b->counter(), 4);
    EXPECT_TRUE(listed(b));
    EXPECT_TRUE(listener_.heard.empty());
}

TEST_F(speech_bubble_test, PlacedBesideTheSpeaker)
{
    struct row {
        const char* what;
        // Speaker's pixel position, or no speaker; the view; the bubble's offset.
        bool has_speaker;
        int x, y;
        int view_x, view_y;
        int offset_x;
        // Left edge from the anchor: 'L' anchor - width, 'R' anchor; 'C' centred.
        char side;
        // 'A' above (anchor - height - 16), 'B' below (anchor + 16).
        char level;
        int tail;
    };
    const row rows[] = {
        {"right half: hangs left", true, 320, 300, 0, 0, 0, 'L', 'A', 0},
        {"left half: hangs right", true, 319, 300, 0, 0, 0, 'R', 'A', 1},
        {"near the top: below, tail on top", true, 320, 10, 0, 0, 0, 'L', 'B', 2},
        {"near the top left", true, 40, 10, 0, 0, 0, 'R', 'B', 3},
        {"the view counts", true, 400, 300, 81, 0, 0, 'R', 'A', 1},
        {"the offset counts", true, 300, 300, 0, 0, 20, 'L', 'A', 0},
        {"a speaker off the top of the screen", true, 200, 100, 0, 200, 0, 'R', 'B', 3},
        {"no speaker: centred", false, 0, 0, 0, 0, 0, 'C', 'C', -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const entity_ref who(new recording_entity(r.x, r.y));
        speech_bubble b(r.has_speaker ? who : entity_ref(), r.offset_x, 0, "Over here!", 0xffffff, false, {}, 0, {});
        draw_context dc;
        dc.view_x = r.view_x * 256;
        dc.view_y = r.view_y * 256;
        const int ax = r.x - r.view_x + r.offset_x;
        const int ay = r.y - r.view_y;
        const speech_bubble::placement at = b.place(dc);
        ASSERT_GT(b.width(), 0);
        ASSERT_GT(b.height(), 0);
        EXPECT_EQ(at.left, r.side == 'L' ? ax - b.width() : r.side == 'R' ? ax : 320 - b.width() / 2);
        EXPECT_EQ(at.top, r.level == 'A' ? ay - b.height() - 16 : r.level == 'B' ? ay + 16 : 240 - b.height() / 2);
        EXPECT_EQ(at.tail, r.tail);
    }
    // Between ticks the bubble follows the speaker's drawn position.
    const entity_ref walker(new recording_entity(300, 300));
    walker->set_previous_position(walker->x() - 8 * 40, walker->y());
    speech_bubble b(walker, 0, 0, "Hey", 0xffffff, false, {}, 0, {});
    draw_context half_way;
    half_way.tick_fraction = 128;
    EXPECT_EQ(b.place(half_way).left, 280);
}

TEST_F(speech_bubble_test, AnswersWidenTheBubble)
{
    speech_bubble plain({}, 0, 0, "Hi", 0xffffff, false, {}, 0, {});
    speech_bubble asking({}, 0, 0, "Hi", 0xffffff, false, {}, 0, {"A much longer answer", "No"});
    EXPECT_GT(asking.width(), plain.width());
    EXPECT_EQ(asking.width(), asking.answers().width());
    EXPECT_EQ(asking.height(), plain.height() + asking.answers().height());
}

// A bubble of many answers or many lines costs a frame what fits on the
// screen: the pictures one frame draws (frame pieces and letters) are as many
// for 16,384 answers or lines as for 64, all of them far taller than the screen.
TEST_F(speech_bubble_test, ABubbleOfManyAnswersOrLinesDrawsWhatFitsOnTheScreen)
{
    archive.put("tilesets/speech.quorvin_tileset", corvane::test::tileset_bytes(4, 8, 8, false));
    const auto drawn_for = [&](bool answers, int n) {
        std::string text = "Hi";
        std::vector<std::string> choices;
        if (answers)
            choices.assign(std::size_t(n), "a");
        else
            for (int i = 0; i < n; ++i)
                text += "\na";
        speech_bubble b({}, 0, 0, text, 0xffffff, false, {}, 0, std::move(choices));
        // Fire shows the whole text; let go, the bubble is shown.
        pump({input_action::fire});
        b.update();
        pump({});
        b.update();
        EXPECT_EQ(b.phase(), 1);
        const corvane::test::unclipped_screen everywhere;
        b.draw(draw_context{});
        return everywhere.bitmap_tops();
    };
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "lines");
        const std::vector<int> few = drawn_for(answers, 64), many = drawn_for(answers, 16384);
        EXPECT_GE(few.size(), 2u * 24 + 20) << "the sides' pieces and a screenful of letters";
        EXPECT_LE(many.size(), few.size() + 8);
        // Off the screen, the corners and the pieces of the top and bottom edges.
        const auto off_screen = [](const std::vector<int>& tops) {
            return std::count_if(tops.begin(), tops.end(), [](int top) { return top < -64 || top > 480 + 64; });
        };
        EXPECT_LE(off_screen(many), off_screen(few));
    }
}

// A bubble whose speaker stands far off the screen (one of many a savegame
// may bring) walks none of its edges: its corners and its tail are all it
// draws, however wide or tall it is; one on the screen draws its edges.
TEST_F(speech_bubble_test, ABubbleOffTheScreenDrawsItsCornersOnly)
{
    archive.put("tilesets/speech.quorvin_tileset", corvane::test::tileset_bytes(4, 8, 8, false));
    const std::string wide(200, 'w');
    const auto drawn = [&](int x, int y, const std::string& text) {
        const entity_ref speaker(new recording_entity(x, y));
        speech_bubble b(speaker, 0, 0, text, 0xffffff, false, {}, 0, {});
        const corvane::test::unclipped_screen everywhere;
        b.draw(draw_context{});
        return everywhere.bitmap_tops().size();
    };
    for (const auto& [x, y] :
         {std::pair{320, 100000}, std::pair{320, -100000}, std::pair{100000, 240}, std::pair{-100000, 240}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_LE(drawn(x, y, wide + "\n" + wide), 6u) << "four corners, the tail's two pieces";
    }
    EXPECT_GE(drawn(320, 240, wide), 2u * 40) << "on the screen: the top and bottom edges";
}

// A bubble holds its words and answers to a script's one-string limit, each
// answer counted with the menu item it becomes: empty answers are bounded in
// number as words are in bytes.
TEST_F(speech_bubble_test, AnswersCountAsTheMenuItemsTheyBecome)
{
    const struct {
        const char* what;
        std::string text;
        std::size_t answers;
        bool made;
    } cases[] = {
        {"256 empty answers: a string's worth", "", 256, true},
        {"a word and 256 empty answers", "x", 256, false},
        {"131,072 empty answers", "", 131072, false},
        {"64 answers of 64 bytes", "Well?", 64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const script_memory_limit limit(script_memory_bytes);
        const std::int64_t before = script_memory_used();
        const std::vector<std::string> choices(c.answers, std::string(c.answers == 64 ? 64 : 0, 'a'));
        if (!c.made) {
            EXPECT_THROW(speech_bubble({}, 0, 0, c.text, 0, false, {}, 0, choices), scripting_error);
            EXPECT_EQ(script_memory_used(), before);
            continue;
        }
        {
            speech_bubble b({}, 0, 0, c.text, 0, false, {}, 0, choices);
            // More than the texts: each answer's item, larger than 128 bytes.
            EXPECT_GE(script_memory_used() - before,
                      std::int64_t(c.text.size() + c.answers * choices[0].size() + c.answers * 128));
        }
        EXPECT_EQ(script_memory_used(), before);
    }
}

TEST_F(speech_bubble_test, BytesThatAreNoUtf8AreReplacedAndDrawn)
{
    speech_bubble b({}, 0, 0, "Bad \xC3 and \xFF", 0xffffff, false, {}, 0, {"\xE2\x82", "ok"});
    EXPECT_EQ(b.text(), "Bad \xEF\xBF\xBD and \xEF\xBF\xBD");
    EXPECT_NO_THROW(b.draw(draw_context{}));
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_string("\x80x");
        out.write_object(nullptr);
        out.write_object(nullptr);
        for (const std::int32_t v : {0, 0, 0, 1, 0, 0})
            out.write_int(v);
        out.write_bool(false);
        out.write_bool(false);
        out.write_size(1);
        out.write_string("\xF0");
        out.write_int(0);
    }
    deserializer in(bytes, "savegame");
    speech_bubble read(in);
    EXPECT_EQ(read.text(), "\xEF\xBF\xBDx");
    EXPECT_NO_THROW(read.draw(draw_context{}));
}

TEST_F(speech_bubble_test, TheSpeakMethodReplacesEveryBubble)
{
    say("Old words", false);
    speaker_.call_method(qstring("speak"), {value("Which way?"), value(0x40ff40), value(entity_ref(&listener_)),
                                            value(3), value("Left"), value("Right")});
    ASSERT_EQ(game::state().speech_bubbles.size(), 1u);
    const auto asking = game::state().speech_bubbles[0];
    EXPECT_EQ(asking->text(), "Which way?");
    EXPECT_EQ(asking->speaker().get(), &speaker_);
    EXPECT_EQ(asking->listener().get(), &listener_);
    EXPECT_EQ(asking->answers().items.size(), 2u);
    // A number where the listener goes: no listener.
    speaker_.call_method(qstring("speak"), {value("Hm."), value(0xffffff), value(5), value(1)});
    ASSERT_EQ(game::state().speech_bubbles.size(), 1u);
    EXPECT_FALSE(game::state().speech_bubbles[0]->listener());
}

// The fields in the order the record keeps them, read back one by one.
TEST_F(speech_bubble_test, SavegameRecord)
{
    game::add_object(make_boat(64, 96));
    const entity_ref boat = game::all_objects()[0];
    auto b = std::make_shared<speech_bubble>(boat, 4, -6, "Aboard?", 0x123456, true, boat, 9,
                                             std::vector<std::string>{"Yes", "No"});
    pump({input_action::fire});
    b->update();
    pump({});
    b->update();
    pump({input_action::down});
    b->update();
    ASSERT_EQ(b->phase(), 1);
    ASSERT_EQ(b->answers().selected, 1);

    std::string bytes;
    {
        serializer out(bytes, "savegame");
        b->serialize(out);
    }
    {
        deserializer in(bytes, "savegame");
        EXPECT_EQ(in.read_string(), "Aboard?");
        const entity_ref speaker = read_entity_ref(in);
        EXPECT_EQ(read_entity_ref(in), speaker);
        EXPECT_EQ(overland_kind_of(*speaker), overland_kind::boat);
        for (const std::int32_t v : {9, 4, -6, 1, 1, 0x123456})
            EXPECT_EQ(in.read_int(), v);
        EXPECT_FALSE(in.read_bool());
        EXPECT_TRUE(in.read_bool());
        std::vector<std::string> choices;
        in.read_string_vector(choices);
        EXPECT_EQ(choices, (std::vector<std::string>{"Yes", "No"}));
        EXPECT_EQ(in.read_int(), 1);
        EXPECT_EQ(in.bytes_left(), 0u);
    }
    deserializer in(bytes, "savegame");
    speech_bubble copy(in);
    EXPECT_EQ(in.bytes_left(), 0u);
    EXPECT_EQ(copy.text(), "Aboard?");
    EXPECT_EQ(copy.phase(), 1);
    EXPECT_EQ(copy.counter(), 1);
    EXPECT_EQ(copy.answers().selected, 1);
    EXPECT_EQ(copy.width(), b->width());
    EXPECT_EQ(copy.height(), b->height());
    ASSERT_TRUE(copy.speaker());
    EXPECT_EQ(copy.speaker(), copy.listener());
    EXPECT_EQ(copy.speaker()->px(), 64);
}

TEST_F(speech_bubble_test, ABadRecordFailsTheLoad)
{
    // phase, the choices, the selected answer; or a speaker that is no entity.
    struct row {
        const char* what;
        std::int32_t phase;
        std::vector<std::string> choices;
        std::int32_t selected;
        bool list_as_speaker;
        const char* message;
    };
    const row rows[] = {
        {"phase 3", 3, {}, 0, false, "speech bubble phase out of range"},
        {"phase -1", -1, {}, 0, false, "speech bubble phase out of range"},
        {"answer past the menu", 1, {"a", "b"}, 2, false, "speech bubble answer out of range"},
        {"negative answer", 1, {"a", "b"}, -1, false, "speech bubble answer out of range"},
        {"an answer without answers", 1, {}, 1, false, "speech bubble answer out of range"},
        {"a list speaking", 1, {}, 0, true, "deserialized object has incorrect type"},
        {"the last answer", 2, {"a", "b"}, 1, false, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string bytes;
        {
            serializer out(bytes, "savegame");
            out.write_string("text");
            object_ref<object> list(new list_object());
            out.write_object(r.list_as_speaker ? list.get() : nullptr);
            out.write_object(nullptr);
            for (const std::int32_t v : {0, 0, 0, r.phase, 0, 0xffffff})
                out.write_int(v);
            out.write_bool(false);
            out.write_bool(false);
            out.write_size(r.choices.size());
            for (const std::string& c : r.choices)
                out.write_string(c);
            out.write_int(r.selected);
        }
        deserializer in(bytes, "savegame");
        if (!r.message) {
            EXPECT_EQ(speech_bubble(in).answers().selected, r.selected);
            continue;
        }
        try {
            speech_bubble b(in);
            ADD_FAILURE() << "read";
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

} // namespace
} // namespace corvane::quorvin::test
