#include "engine/app/game_data.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "engine/game/data_file.hpp"
#include "engine/game/item_data.hpp"
#include "engine/input/config.hpp"
#include "engine/input/int_text.hpp"
#include "engine/ui/font_cache.hpp"
#include "runtime/user_folder.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>
#include <utf8.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

struct game_texts {
    std::string version;
    std::string title;
};

game_texts& texts()
{
    static game_texts t;
    return t;
}

} // namespace

const std::string& version_string()
{
    std::string& version = texts().version;
    if (version.empty()) {
        // Shown whole in the window's title and on the title screen at every
        // frame: one line, or the game does not start. Its file is bounded
        // before it is read, its characters once they are known (UTF-16 takes
        // two bytes or four for each).
        std::string bytes;
        read_data_file("version.txt", bytes, version_text_bytes, "version.txt");
        // Only shown (the window title, the title screen): bad bytes need not
        // keep the game from starting, whatever the encoding.
        std::size_t mended = 0;
        std::string text = normalize_shown_text(bytes, mended);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        bool readable = true;
        if (std::string shown = readable_text(text); shown != text) {
            readable = false;
            text = std::move(shown);
        }
        const std::size_t characters = utf8::unchecked::distance(text.begin(), text.end());
        if (!version_text_characters.holds(characters))
            BOOST_THROW_EXCEPTION(
                data_error("version.txt: " + past_bound_text(version_text_characters, characters, "characters")));
        if (mended != 0)
            log(log_level::warning, "version.txt is not valid UTF-16; its unpaired surrogates are shown as U+FFFD.");
        if (!readable)
            log(log_level::warning, "version.txt is not valid UTF-8; its invalid bytes are shown as U+FFFD.");
        version = std::move(text);
    }
    return version;
}

const std::string& window_title()
{
    std::string& title = texts().title;
    if (title.empty())
        title = std::string(product_display_name) + " v" + version_string();
    return title;
}

const char* const startup_files[4] = {"version.txt", "fonts/VeraSeBd.ttf", "fonts/default.fnt", "items.txt"};

void require_startup_files()
{
    // How each is used: what fails here would fail later, in the middle of play.
    const std::function<void()> reads[std::size(startup_files)] = {
        [] { version_string(); },
        [] {
            get_font("VeraSeBd.ttf", 16);
            get_font("VeraSeBd.ttf", 10);
        },
        [] {
            get_font("default", 16);
            get_font("default", 8);
        },
        [] { item_count(); },
    };
    for (std::size_t i = 0; i < std::size(startup_files); ++i) {
        try {
            // Read before the first tick, each as a tick's reading of its own
            // (util/data_budget.hpp): the player waits for the start.
            data_budget::new_tick();
            reads[i]();
        } catch (const quit_request&) {
            throw;
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("Unable to start: '") + startup_files[i] +
                                     "' cannot be read: " + data_fault_text(e));
        }
    }
}

int max_chapter()
{
    const auto chapter = parse_int32(config::get(config::section("general"), "max_chapter"));
    return chapter ? std::clamp(*chapter, 0, 8) : 0;
}

void reset_game_data() { texts() = game_texts(); }

} // namespace corvane::quorvin
