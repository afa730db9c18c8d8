#include "engine/game/game_menus.hpp"
#include "engine/game/data_file.hpp"

#include "core/data_failures.hpp"
#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "core/text_errors.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/shell_hooks.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/function.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <boost/filesystem/operations.hpp>

#include <optional>

namespace corvane::quorvin {

namespace {

// The compiled "game.txt": its "new_game" event (empty body: none).
struct game_script {
    token_vector tokens;
    compiled_function new_game;
};

constexpr const char* game_script_file = "game.txt";

std::optional<game_script>& game_script_slot()
{
    static std::optional<game_script> script;
    return script;
}

// "game.txt" when the data holds it and it could not be decoded or was
// refused: remembered for the run, its error raised again without a read.
// Its callers tell it: a new game ends with it (new_game).
data_errors& game_script_failures()
{
    static data_errors failures([](const std::string& name) { return fs::resource_archive.exists(name); });
    return failures;
}

// Tells the error and moves past its line (with its block); false when nothing
// more can be read.
bool skip_definition(token_stream& in, const parse_error& e)
{
    log_parse_error(e);
    const token* before = in.position();
    if (in.is_kind(token_type::DEDENT)) {
        in.advance();
        return true;
    }
    try {
        in.skip_line();
    } catch (const parse_error& again) {
        log_parse_error(again);
        return false;
    }
    if (in.position() == before && !in.at_end())
        in.advance();
    return true;
}

void read_definition(token_stream& in, game_script& script)
{
    in.expect_keyword("on");
    const token& at = *in.position();
    const std::string event = in.read_word();
    if (event != "new_game")
        throw parse_error(at, "Illegal event name: '" + event + "'");
    in.expect_symbol(":");
    const token_stream block = in.read_block();
    script.new_game = compile_function(game::script_symbols(), block.position(), block.end_token(), {});
}

const game_script& the_game_script()
{
    std::optional<game_script>& slot = game_script_slot();
    if (!slot) {
        data_errors& failures = game_script_failures();
        if (const std::exception_ptr* failed = failures.find(game_script_file))
            std::rethrow_exception(*failed);
        game_script script;
        try {
            const std::string text = read_data_text(game_script_file);
            // The file's errors are told (the first each, the rest counted); past
            // their bound it is refused.
            const text_errors errors(game_script_file);
            tokenize(text, game_script_file, script.tokens);
            token_stream in(script.tokens);
            while (!in.at_end()) {
                try {
                    read_definition(in, script);
                } catch (const parse_error& e) {
                    if (!skip_definition(in, e))
                        break;
                }
            }
        } catch (const quit_request&) {
            throw;
        } catch (const data_waits&) {
            // No failure: read at the next ask.
            throw;
        } catch (const std::exception&) {
            // Told by the new game it ends (new_game), at each one.
            failures.remember(game_script_file, std::current_exception());
            throw;
        }
        slot = std::move(script);
    }
    return *slot;
}

// "game.txt" for a new game, read as its first room is: with the game held
// in front of the title while its read passes a frame's hang guard
// (ui/read_over_ticks.hpp), so that no wait ends the new game. A wait for the
// data's memory, which no frame ends, passes on as the file's other errors do.
const game_script& game_script_in_time()
{
    read_over_ticks([] { the_game_script(); });
    return the_game_script();
}

// "Chapter I" .. "Chapter VII".
const char* const chapter_labels[] = {"Chapter I", "Chapter II", "Chapter III", "Chapter IV",
                                      "Chapter V", "Chapter VI", "Chapter VII"};

void new_game()
{
    game::game_state& s = game::state();
    game::minimap().reset();
    s.game_name.clear();

    GetSaveNameInteraction name_window;
    if (run_window(name_window, GetSaveNameInteraction::width, GetSaveNameInteraction::height) != 1)
        return;
    const std::int32_t difficulty = run_pulldown_menu({"Easy", "Normal", "Hard"}, 1);
    if (difficulty < 0)
        return;
    menu chapters;
    const int reached = max_chapter_hook();
    for (int k = 1; k <= 7; ++k)
        chapters.add_text(chapter_labels[k - 1], k == 1 || k <= reached);
    const std::int32_t chapter = run_pulldown_menu(chapters);
    if (chapter < 0)
        return;
    // Read at the run's first new game: a new game whose data cannot give it
    // ends at once, as one that enters no level does (start_new_game): game
    // over, its reason logged, and the title stays.
    try {
        game_script_in_time();
    } catch (const quit_request&) {
        throw;
    } catch (const std::exception& e) {
        log(log_level::error, "%s: %s", game::new_game_without_script_message, data_fault_text(e));
        s.game_over = true;
        return;
    }
    game::start_new_game(difficulty, chapter);
}

} // namespace

void game::start_new_game(int difficulty, int chapter)
{
    const game_script& script = game_script_in_time();
    game::game_state& s = game::state();
    s.pending_level_name.clear();
    s.game_flags.clear();
    s.level_flags.clear();
    s.player_inventory.reset();
    s.frame = 0;
    s.game_over = false;
    game::game_flag("difficulty") = difficulty;
    game::game_flag("chapter") = chapter;

    if (script.new_game.body) {
        GenericExecutionContext context({}, value(0));
        call_guarded(script.new_game, context, {}, "new_game");
    }
    s.life = s.max_life;
    s.mana = s.max_mana;

    if (s.pending_level_name.empty()) {
        // No level asked for: the new game ends at once, and the title stays.
        log(log_level::error, "%s",
            script.new_game.body ? new_game_without_level_message : new_game_without_event_message);
        s.game_over = true;
        return;
    }
    const std::string level = std::move(s.pending_level_name);
    s.pending_level_name.clear();
    // The player waits for the game to begin: the first level is read whole
    // in front of the title (a level that cannot be had ends the game).
    game::enter_level(level, s.pending_entry);
    // The first save point: a game that could not be saved starts all the same, told so.
    if (game::take_snapshot() == game::save_result::failed && game::game_in_progress())
        game::show_save_failed();
    s.auto_save_requested = false;
    s.help_hint_countdown = 128;
}

// The name window ------------------------------------------------------------------------

GetSaveNameInteraction::GetSaveNameInteraction()
    : field_(
          32, game::state().game_name, [](std::uint32_t c) { return game::is_game_name_char(char32_t(c)); },
          [](const std::string& text) { return game::is_valid_game_name(text); }),
      font_(get_font("VeraSeBd.ttf", 16))
{}

void GetSaveNameInteraction::draw(std::int32_t x, std::int32_t y)
{
    font_->draw_text(x, y, "Please name your game:", 0xffffffffu);
    field_.draw(x, y + 18);
}

std::int32_t GetSaveNameInteraction::update()
{
    if (finished_ == 0)
        finished_ = field_.update();
    game::state().game_name = field_.text();
    if (finished_ <= 0)
        return finished_;
    boost::system::error_code ec;
    const auto entry = user_data_dir() / game::savegame_file_name(field_.text());
    // A file, a folder or anything else under that name.
    const auto type = boost::filesystem::symlink_status(entry, ec).type();
    if (type != boost::filesystem::file_not_found && type != boost::filesystem::status_error) {
        if (run_pulldown_menu({"Replace old game", "Cancel"}, 0) != 0) {
            finished_ = 0;
            return 0;
        }
    }
    return 1;
}

void GetSaveNameInteraction::on_input(std::uint32_t character, std::int32_t key)
{
    if (finished_ == 0)
        finished_ = field_.on_key(character, key);
}

namespace game {

void play_game_menu()
{
    state().auto_save_allowed = true;
    std::vector<std::string> labels{"New Game"};
    const std::vector<std::string> saved = list_savegames();
    labels.insert(labels.end(), saved.begin(), saved.end());
    const std::int32_t chosen = run_pulldown_menu(labels, 0);
    if (chosen < 0)
        return;
    if (chosen > 0) {
        try_read_savegame(saved[std::size_t(chosen - 1)]);
        return;
    }
    new_game();
}

void delete_saved_game_menu()
{
    const std::vector<std::string> saved = list_savegames();
    if (saved.empty())
        return;
    const std::int32_t chosen = run_pulldown_menu(saved, 0);
    if (chosen < 0)
        return;
    const std::string& name = saved[std::size_t(chosen)];
    if (run_pulldown_menu({"Delete '" + name + "'", "Cancel"}, 0) == 0)
        delete_savegame(name);
}

void load_game_script() { the_game_script(); }

void reset_game_script()
{
    game_script_slot().reset();
    game_script_failures().forget();
}

} // namespace game
} // namespace corvane::quorvin
