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

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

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

    // The game and every reader's cache as at program start.
    static void reset_readers()
    {
        reset_running_game();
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

// A text file of bad characters (here NUL bytes ending a line the reader
// takes) writes one error line, however many there
// are: the first error and the count of the rest. Past the bound of errors the
// file is refused whole: its reader raises an error naming it, and it is not
// read again (a good file put in its place is not seen).
TEST_F(DamagedText, AFilesTextErrorsAreOneLineAndPastTheirBoundTheFileIsRefused)
{
    const struct {
        const char* what;
        std::string file;
        // The text of a file with `bad` bad characters.
        std::function<std::string(int bad)> text;
        // A good file of the kind, seen if read.
        std::string good;
        std::function<void()> read;
        // The first error's line.
        std::string first;
        // Whether the refusal is raised to the reader's caller (else told).
        bool raises;
        // Whether a raised refusal is told too (a new game's script).
        bool told_too = false;
    } kinds[] = {
        {"a monster description", "monsters/bad.txt",
         [&](int bad) { return "width 8\nheight 8" + std::string(std::size_t(bad), '\0') + "\n"; }, "width 8\n",
         [] { get_monster_desc("bad"); },
         "Lexer error in file \"monsters/bad.txt\" at line 2, column 9: Unrecognized character: \\x00 (0x00)", true},
        {"an area", "areas/bad.txt",
         [&](int bad) { return "room room:\n    layer room primary" + std::string(std::size_t(bad), '\0') + "\n"; },
         "room room:\n    layer room primary\n", [] { get_level("bad/room"); },
         "Lexer error in file \"areas/bad.txt\" at line 2, column 23: Unrecognized character: \\x00 (0x00)", true},
        {"the items", "items.txt",
         [&](int bad) { return "item POTION:\n    value 4" + std::string(std::size_t(bad), '\0') + "\n"; },
         "item POTION:\n    value 4\n", [] { item_index("POTION"); },
         "Lexer error in file \"items.txt\" at line 2, column 12: Unrecognized character: \\x00 (0x00)", true},
        {"the game script", "game.txt",
         [&](int bad) { return "on new_game:\n    $x = 1" + std::string(std::size_t(bad), '\0') + "\n"; },
         "on new_game:\n    $x = 1\n", [] { game::load_game_script(); },
         "Lexer error in file \"game.txt\" at line 2, column 11: Unrecognized character: \\x00 (0x00)", true, true},
    };
    const int most = static_cast<int>(max_text_errors);
    for (const auto& k : kinds) {
        for (const int bad : {1, 2, most / 2, most, most + 1, 40 * most}) {
            SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(bad) + " bad characters");
            reset_readers();
            forget_all_told_places();
            game.put(k.file, k.text(bad));
            log.clear();
            const std::string& first = k.first;
            if (bad <= most) {
                EXPECT_NO_THROW(k.read());
                const std::string rest = bad == 1   ? ""
                                         : bad == 2 ? " ... and 1 more error"
                                                    : " ... and " + std::to_string(bad - 1) + " more errors";
                EXPECT_EQ(errors(), std::vector<std::string>{first + rest});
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
            // A refused file writes nothing itself; a film the engine plays is
            // told left out, and so is a new game's script (and raised).
            const std::vector<std::string> told = errors();
            ASSERT_EQ(told.size(), k.raises && !k.told_too ? 0u : 1u) << ::testing::PrintToString(told);
            if (!k.raises)
                refusal = told[0];
            EXPECT_THAT(refusal, HasSubstr("more than " + std::to_string(most) + " errors"));
            EXPECT_THAT(refusal, HasSubstr("'" + k.file + "'"));
            EXPECT_THAT(refusal, HasSubstr(first));
            // Refused once, not read again.
            game.put(k.file, k.good);
            raised = false;
            try {
                k.read();
            } catch (const std::exception&) {
                raised = true;
            }
            EXPECT_EQ(raised, k.raises);
            EXPECT_EQ(errors(), told);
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
            EXPECT_THAT(said, HasSubstr("text file too large (1048577 bytes, at most 1048576)"));
        }
    }
}

} // namespace
} // namespace corvane::quorvin::test
