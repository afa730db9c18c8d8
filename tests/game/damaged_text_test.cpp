// Text files of the game that cannot be decoded (UTF-16 with an unpaired
// surrogate): every reader answers one as it answers a missing file, and what
// it throws or logs names the file; entering a level of such an area ends the
// game in order instead of leaving the tick as an exception.

#include "minimap_test_support.hpp"
#include "play_test_support.hpp"

#include "core/error.hpp"
#include "core/text_errors.hpp"
#include "core/told_once.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_menus.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/minimap.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/display.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <algorithm>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A byte-order mark for big-endian UTF-16, then a trail surrogate alone.
const std::string undecodable("\xFE\xFF\xDC\x00", 4);
const char* const decoding_fault = "Invalid UTF-16 text: unpaired surrogate 0xDC00 at byte 2";

class DamagedText : public play_test {
protected:
    void SetUp() override
    {
        map("room", coded_map("t", 20, 15, {{5, 5, 16}}));
        area("cave", "room room:\n    layer room primary\n");
        game.put("items.txt", "");
    }
    void TearDown() override { reset_readers(); }

    // The game, every reader's cache and the budgets as at program start.
    static void reset_readers()
    {
        reset_running_game();
        data_budget::reset();
        set_user_data_dir(boost::filesystem::current_path());
        reset_monster_descriptions();
        reset_missile_table();
        reset_particle_types();
        reset_minimap_cache();
    }

    // What a reader gave: "throws the file's error" for an error that names
    // the file, "throws: WHAT" for another, "goes on" when nothing was thrown.
    // The error's text and the error lines go to `said`.
    std::string outcome(const std::function<void()>& read, const std::string& file, std::string& said)
    {
        log.clear();
        std::string result = "goes on";
        try {
            read();
        } catch (const std::exception& e) {
            said = std::string(e.what()) + "\n";
            const auto* own = dynamic_cast<const corvane::exception*>(&e);
            const std::string* named = own ? boost::get_error_info<file_name_info>(*own) : nullptr;
            result = named && *named == file ? "throws the file's error" : std::string("throws: ") + e.what();
        }
        for (const std::string& line : errors())
            said += line + "\n";
        return result;
    }
};

TEST_F(DamagedText, EachReaderAnswersItAsAMissingFileAndNamesIt)
{
    const struct {
        const char* what;
        std::string file;
        std::function<void()> read;
        // Files besides it that the reader needs.
        std::vector<std::pair<std::string, std::string>> beside;
    } cases[] = {
        {"an area, by the level cache", "areas/bad.txt", [] { get_level("bad/room"); }, {}},
        {"an area, by its room list", "areas/bad.txt", [] { area_room_names("bad"); }, {}},
        {"an area imported by another",
         "areas/bad.txt",
         [] { get_level("importer/room"); },
         {{"areas/importer.txt", "import bad\nroom room:\n    layer room primary\n"}}},
        {"the items", "items.txt", [] { item_index("PEBBLE"); }, {}},
        {"the items, asked again",
         "items.txt",
         [] {
             try {
                 item_index("PEBBLE");
             } catch (const std::exception&) {
             }
             item_count();
         },
         {}},
        {"the missile kinds", "missiles.txt", [] { Missile("BOLT", 10, 10, 1, 0, 0); }, {}},
        {"the particle kinds", "particles.txt", [] { make_particle("ember", 10, 10, 0, 0, {}); }, {}},
        {"a monster description", "monsters/bad.txt", [] { get_monster_desc("bad"); }, {}},
        {"a cutscene", "cutscenes/bad.txt", [] { play_cutscene("bad"); }, {}},
        {"a minimap's rooms",
         "minimaps/bad.txt",
         [] {
             minimap_state state;
             state.set_room("bad", 0);
             state.draw();
         },
         {{"minimaps/bad.bmp", bmp_file(20, two_rooms())}}},
        {"the game script", "game.txt", [] { game::start_new_game(1, 0); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read_with = [&](const std::string* bytes, std::string& said) {
            reset_readers();
            boost::filesystem::remove("game/" + c.file);
            for (const auto& [name, text] : c.beside)
                game.put(name, text);
            if (bytes)
                game.put(c.file, *bytes);
            return outcome(c.read, c.file, said);
        };
        std::string missing_said;
        std::string damaged_said;
        const std::string missing = read_with(nullptr, missing_said);
        const std::string damaged = read_with(&undecodable, damaged_said);
        EXPECT_EQ(damaged, missing) << "missing: " << missing_said << "damaged: " << damaged_said;
        EXPECT_THAT(damaged_said, HasSubstr("'" + c.file + "'"));
        EXPECT_THAT(damaged_said, HasSubstr(decoding_fault));
    }
}

// Plays the film as the engine plays its own (the intro, the title's
// "View"), on a canvas of its own, until it ends.
void play_film(const std::string& name)
{
    mirrorpane::bitmap canvas(640, 480);
    point_render_contexts_at(canvas);
    std::uint32_t clock = 0;
    set_runner_environment({.ticks = [&clock] { return clock += 6; },
                            .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; }});
    play_own_cutscene(name);
    reset_runner();
    screen_context = mirrorpane::render_context();
    game_context = mirrorpane::render_context();
}

// A kind of text file of the data, as the game reads it: its text with `bad`
// faults, each at a place of its own, and the line told for the i-th of them.
struct damaged_kind {
    const char* what;
    std::string file;
    std::function<std::string(int bad)> text;
    std::function<std::string(int i)> fault;
    // A good file of the kind, seen if read.
    std::string good;
    std::function<void()> read;
    // Whether the refusal is raised to the reader's caller (else told).
    bool raises;
};

// The description, the area, the items, the game script and a film, each
// faulty line a NUL byte at the end of a line the reader takes (a film: an
// unknown command of a name of its own).
std::vector<damaged_kind> damaged_kinds()
{
    const auto nuls = [](int bad) { return std::string(std::size_t(bad), '\0'); };
    const auto lexer_fault = [](const std::string& file, int line, int column) {
        return [=](int i) {
            return "Lexer error in file \"" + file + "\" at line " + std::to_string(line) + ", column " +
                   std::to_string(column + i) + ": Unrecognized character: \\x00 (0x00)";
        };
    };
    return {
        {"a monster description", "monsters/bad.txt", [=](int bad) { return "width 8\nheight 8" + nuls(bad) + "\n"; },
         lexer_fault("monsters/bad.txt", 2, 9), "width 8\n", [] { get_monster_desc("bad"); }, true},
        {"an area", "areas/bad.txt", [=](int bad) { return "room room:\n    layer room primary" + nuls(bad) + "\n"; },
         lexer_fault("areas/bad.txt", 2, 23), "room room:\n    layer room primary\n", [] { get_level("bad/room"); },
         true},
        {"the items", "items.txt", [=](int bad) { return "item POTION:\n    value 4" + nuls(bad) + "\n"; },
         lexer_fault("items.txt", 2, 12), "item POTION:\n    value 4\n", [] { item_index("POTION"); }, true},
        {"the game script", "game.txt", [=](int bad) { return "on new_game:\n    $x = 1" + nuls(bad) + "\n"; },
         lexer_fault("game.txt", 2, 11), "on new_game:\n    $x = 1\n", [] { game::load_game_script(); }, true},
        {"a film", "cutscenes/bad.txt",
         [](int bad) {
             std::string script = "set_text [Hi]\n";
             for (int i = 0; i < bad; ++i)
                 script += "dance" + std::to_string(i) + "\n";
             return script + "set_text [next]\n";
         },
         [](int i) { return "unknown cutscene command 'dance" + std::to_string(i) + "'"; }, "set_text [Hi]\n",
         [] { play_film("bad"); }, false},
    };
}

// A text file's first 16 faults are each told on a line of their own, as the
// reader meets them; the rest are counted into one line naming the file. Past
// the bound of faults the file is refused whole: its reader raises an error
// naming it (a film is told left out), and it is not read again (a good file
// put in its place is not seen).
TEST_F(DamagedText, AFilesFirstFaultsAreToldEachThenTheirCountAndPastTheirBoundTheFileIsRefused)
{
    const int most = static_cast<int>(max_text_errors);
    for (const damaged_kind& k : damaged_kinds()) {
        for (const int bad : {1, 16, 17, 500, most, most + 1}) {
            SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(bad) + " faults");
            reset_readers();
            game.put(k.file, k.text(bad));
            log.clear();
            std::vector<std::string> told;
            for (int i = 0; i < std::min(bad, 16); ++i)
                told.push_back(k.fault(i));
            if (bad <= most) {
                if (bad > 16)
                    told.push_back(k.file + ": " + std::to_string(bad - 16) +
                                   (bad == 17 ? " more error not shown" : " more errors not shown"));
                EXPECT_NO_THROW(k.read());
                EXPECT_EQ(errors(), told);
                continue;
            }
            std::string refusal;
            bool raised = false;
            try {
                k.read();
            } catch (const std::exception& e) {
                refusal = e.what();
                raised = true;
            }
            EXPECT_EQ(raised, k.raises);
            // The first faults, and no count: a film the engine plays is told
            // left out; a refusal raised is its caller's to tell (a new game
            // ends with it, game_menus.hpp).
            const std::vector<std::string> said = errors();
            ASSERT_EQ(said.size(), told.size() + (k.raises ? 0u : 1u)) << ::testing::PrintToString(said);
            EXPECT_TRUE(std::equal(told.begin(), told.end(), said.begin())) << ::testing::PrintToString(said);
            if (!k.raises)
                refusal = said.back();
            EXPECT_THAT(refusal, HasSubstr("more than " + std::to_string(most) + " errors"));
            EXPECT_THAT(refusal, HasSubstr("'" + k.file + "'"));
            EXPECT_THAT(refusal, HasSubstr(k.fault(0)));
            // Refused once, not read again.
            game.put(k.file, k.good);
            raised = false;
            try {
                k.read();
            } catch (const std::exception&) {
                raised = true;
            }
            EXPECT_EQ(raised, k.raises);
            EXPECT_EQ(errors(), said);
        }
    }
}

// A file whose reading told its faults tells nothing when it is read again,
// for the program's life: a description and an area the caches let go, the
// items and the game script read afresh, a film played again. Its faults
// still count toward the refusal.
TEST_F(DamagedText, AFileReadAgainTellsNothingAgain)
{
    // The caches let go of what is not in use.
    const auto let_go = [] {
        cached_base::set_budget(0);
        cached_base::reset_budget();
    };
    const std::map<std::string, std::function<void()>> read_again = {
        {"monsters/bad.txt", let_go},
        {"areas/bad.txt", let_go},
        {"items.txt", [] { reset_item_data(); }},
        {"game.txt", [] { game::reset_game_script(); }},
        {"cutscenes/bad.txt", [] {}},
    };
    for (const damaged_kind& k : damaged_kinds()) {
        for (const int bad : {3, 20}) {
            SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(bad) + " faults");
            reset_readers();
            game.put(k.file, k.text(bad));
            log.clear();
            EXPECT_NO_THROW(k.read());
            ASSERT_EQ(errors().size(), bad > 16 ? 17u : std::size_t(bad)) << ::testing::PrintToString(errors());
            for (int again = 0; again < 2; ++again) {
                log.clear();
                data_budget::new_frame();
                read_again.at(k.file)();
                EXPECT_NO_THROW(k.read());
                EXPECT_THAT(errors(), IsEmpty()) << "read again " << again;
            }
        }
    }
}

// The heroine walks through a door into a room of a damaged area: the tick
// logs why and ends the game as for a level that does not exist; the program
// goes on.
TEST_F(DamagedText, EnteringALevelOfADamagedAreaEndsTheGameNotTheProgram)
{
    const struct {
        const char* what;
        std::string level;
        std::string reason;
    } cases[] = {
        {"text that cannot be decoded", "bad/room",
         std::string("corvane::data_error: ") + decoding_fault + " (file 'areas/bad.txt')"},
        {"an area file that is missing", "gone/room", "corvane::file_not_found (file 'areas/gone.txt')"},
        {"a room the area lacks", "cave/none", "Room not found in area: 'none'"},
    };
    game.put("areas/bad.txt", undecodable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        game::enter_level("cave/room", 0);
        ASSERT_TRUE(game::game_in_progress());
        game::state().life = 10;
        game::request_level_change(c.level, 0);
        log.clear();
        GameInteraction running;
        std::int32_t result = 0;
        EXPECT_NO_THROW(result = running.update());
        EXPECT_EQ(result, 1) << "the game is over";
        EXPECT_THAT(errors(), ElementsAre("Unable to read level '" + c.level + "': " + c.reason,
                                          "No level '" + c.level + "' to enter: the game ends"));
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_FALSE(game::current_level());
        // Nothing was cached: a later request reads the file again.
        log.clear();
        game::enter_level(c.level, 0);
        EXPECT_THAT(errors(), ::testing::SizeIs(2));
    }
}

// A text file of the data is read up to its bound (blank lines fill it); a
// byte more is refused before it is read, the error naming the file and the
// figures, and the game goes on.
TEST_F(DamagedText, ATextFileIsReadUpToItsBoundAndRefusedPastIt)
{
    const struct {
        std::string file;
        std::string text;
        std::function<void()> read;
    } kinds[] = {
        {"monsters/big.txt", "width 8\n", [] { get_monster_desc("big"); }},
        {"areas/big.txt", "room room:\n    layer room primary\n", [] { get_level("big/room"); }},
        {"game.txt", "on new_game:\n    $x = 1\n", [] { game::load_game_script(); }},
    };
    for (const auto& k : kinds) {
        for (const bool past : {false, true}) {
            SCOPED_TRACE(k.file + (past ? ", a byte past its bound" : ", at its bound"));
            reset_readers();
            std::string text = k.text;
            text.resize(data_text_file_bytes.most + (past ? 1 : 0), '\n');
            game.put(k.file, text);
            std::string said;
            if (!past) {
                EXPECT_EQ(outcome(k.read, k.file, said), "goes on") << said;
                continue;
            }
            EXPECT_EQ(outcome(k.read, k.file, said), "throws the file's error") << said;
            EXPECT_THAT(said, HasSubstr(std::string(data_text_file_bytes.refusal) + " (" +
                                        std::to_string(data_text_file_bytes.most + 1) + " bytes, at most " +
                                        std::to_string(data_text_file_bytes.most) + ")"));
        }
    }
}

} // namespace
} // namespace corvane::quorvin::test
