// What a script leaves behind it: what stays on the screen, what it sets
// going, what the engine keeps or writes for it, and its failures, each made
// with the largest arguments the limits allow. A case sets monsters of its
// own in the sample game's first room and plays: ticks (game::update), each
// followed by a frame (game::draw into a 640 x 480 target), every one timed.
// A case whose script waits for the player (a box, a menu, a shop, a film)
// runs the game in the main loop instead, under a clock of the bench's own,
// and times the frames drawn while the window waits, each with the ticks
// that come with it. Each case gives the median and the worst tick and frame,
// and the ratio of the worse median to the tick of the busy level of
// world_bench_tick.hpp (200 monsters), measured in the same run; every
// median should stay within the game's own tick, 20 ms. The log's growth is
// counted too (log_KB_per_tick). The cases frame/budget/ are a data file's:
// monsters whose appearance draws far more than a frame's entities may, so
// that their frames are frames at that budget. At exit a table of every case
// that ran is printed. A subset runs with --benchmark_filter:
//   world_bench --benchmark_filter='^leftover/'
//   world_bench --benchmark_filter='^leftover/failing_runs'

#include "audio/engine_sound.hpp"
#include "bench_size.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/entities/monster.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display.hpp"
#include "runtime/log_file.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "world_bench_tick.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_leftovers {

using namespace corvane::quorvin;
using clock_type = std::chrono::steady_clock;

// The room every case plays in: where a new game of the sample game begins.
constexpr const char* start_room = "cavern/hollow";
// The game's own tick: no median should take longer.
constexpr double tick_budget_ms = 20;

// Lines of init events that make what the cases show, kept in aux0.
#define BENCH_TEXT "\"The lantern sways over the still lake, and the cave wind sings. \""
// A list of 512 one-byte answers.
#define BENCH_ANSWERS_512                                                                                              \
    "a = [\"x\", \"x\", \"x\", \"x\", \"x\", \"x\", \"x\", \"x\"]\nfor i in [1, 2, 3, 4, 5, 6]:\n    a.append(*a)\n"
// A list of 100 numbers, for loops that the step limit ends.
#define BENCH_LOOP_100 "q = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\nk = []\nfor i in q:\n    k.append(*q)\n"
// 64 KiB of line breaks (one string's most).
#define BENCH_LINE_BREAKS                                                                                              \
    "b = \"\\n\"\nfor i in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]:\n    b = b + b\n"
// A list of 65,536 empty answers, which the first update doubles (one run
// does not make them all), leaving aux1 at 1.
#define BENCH_EMPTY_65536                                                                                              \
    "e = \"\"\nz = [e, e, e, e, e, e, e, e]\nfor i in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]:\n    "              \
    "z.append(*z)\n"
#define BENCH_DOUBLE "if aux1 == 0:\n    aux1 = 1\n    aux0.append(*aux0)\n"

// How a case is driven.
enum class drive {
    // Ticks, each followed by a frame.
    play,
    // The game in the main loop; the frames drawn while a window waits.
    waiting_window,
};

struct leftover_case {
    const char* name;
    // What it leaves behind, in a few words (the table's last column).
    const char* what;
    // The monster's events, lines to go under "on EVENT:"; "X" and "Y" stand
    // for the heroine's pixel position.
    const char* init;
    const char* update;
    const char* draw;
    // How many such monsters stand at the heroine's place.
    int monsters = 1;
    // The ticks played before the timed ones (what the scripts leave grows).
    int warm_up = 2;
    // The timed ticks (play) or frames (waiting_window).
    int timed = 20;
    drive how = drive::play;
    // The bytes of a damaged sound effect, "sounds/damaged.opus" (random
    // bytes, no Opus file), written for the case; none when 0.
    std::size_t damaged_sound_bytes = 0;
    // The monster's appearance, when it has one: parts of "huge" (huge_tileset).
    const char* appearance = "";
};

// A frame's entities at their budget of pixels: monsters of 64 parts (the
// most an appearance has) of one 640 x 480 tile, half of it clear, each part
// over the whole screen.
const std::string huge_parts = [] {
    std::string parts = "huge 0 -312 -192";
    for (int i = 1; i < 64; ++i)
        parts += " | huge 0 -312 -192";
    return parts;
}();
// The same parts translucent.
const std::string huge_translucent_parts = [] {
    std::string parts = "huge ! 0 -312 -192";
    for (int i = 1; i < 64; ++i)
        parts += " | huge ! 0 -312 -192";
    return parts;
}();

// "tilesets/huge.quorvin_tileset": the tile of huge_parts, in squares of 8
// pixels, clear and coloured in turn.
std::string huge_tileset()
{
    std::string s;
    const auto u32 = [&s](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>(v >> (8 * i)));
    };
    for (std::uint32_t v : {1u, 640u, 480u, 1u})
        u32(v);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            u32((x / 8 + y / 8) % 2 ? 0xFF000000u : std::uint32_t(0x00402010 + x * 0x100 + y));
    u32(1);
    s += std::string("\0\0\1\0\0\0\1\0\0", 9);
    return s;
}

// clang-format off
const leftover_case cases[] = {
    {"tileset_names/draw", "256 draw events name a new portrait each",
     "aux0 = " BENCH_TEXT, "", "story_box(0, \"x\", [aux0, rand(2147483647), game_frame()], 0)", 256},
    {"tileset_names/update", "256 updates name a new corpse tileset each",
     "aux0 = " BENCH_TEXT, "create_corpse(X, Y, -1, 0, 0, [aux0, rand(2147483647), game_frame()], 0)", "", 256},
    {"speak_512_answers/update", "5 monsters speak 512 answers as often as a run allows",
     BENCH_ANSWERS_512 BENCH_LOOP_100 "aux0 = a\naux1 = k",
     "for i in aux1:\n    for j in aux1:\n        @speak(\"x\", 0, self, 0, *aux0)", "", 5},
    {"speak_512_answers/draw", "5 draw events speak 512 answers as often as a run allows",
     BENCH_ANSWERS_512 BENCH_LOOP_100 "aux0 = a\naux1 = k",
     "", "for i in aux1:\n    for j in aux1:\n        @speak(\"x\", 0, self, 0, *aux0)", 5},
    {"bubble_131072_empty_answers", "one bubble of 131,072 empty answers, showing",
     BENCH_EMPTY_65536 "aux0 = z", BENCH_DOUBLE "elif aux1 == 1:\n    aux1 = 2\n    @speak(\"x\", 0, self, 0, *aux0)", ""},
    {"bubble_65536_line_breaks", "one bubble of 64 KiB of line breaks (one string), showing",
     BENCH_LINE_BREAKS "aux0 = b", "if not aux1:\n    aux1 = 1\n    @speak(aux0, 0)", ""},
    {"overlay_65536_line_breaks", "the overlay text of 64 KiB of line breaks, showing",
     BENCH_LINE_BREAKS "aux0 = b", "if not aux1:\n    aux1 = 1\n    set_overlay_text(aux0, 2147483647)", ""},
    {"story_box_menu_131072_answers", "a story box with 131,072 empty answers, waiting",
     BENCH_EMPTY_65536 "aux0 = z", BENCH_DOUBLE "else:\n    story_box_menu(0, \"x\", *aux0)", "", 1, 0, 20, drive::waiting_window},
    {"shop_32768_entries", "a shop of 32,768 entries, waiting",
     "c = [\"HEALING_POTION\", \"MANA_POTION\", \"GOLD_COIN\", \"ICE_MAGIC\"]\n"
     "for i in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]:\n    c.append(*c)\naux0 = c",
     "buy_menu(*aux0)", "", 1, 0, 20, drive::waiting_window},
    {"menu_title_65536_line_breaks", "a box of 64 KiB of line breaks over its answer, waiting",
     BENCH_LINE_BREAKS "aux0 = b", "story_box_menu(0, aux0, \"x\")", "", 1, 0, 20, drive::waiting_window},
    {"film", "the opening film, playing",
     "", "play_cutscene(\"intro\")", "", 1, 0, 20, drive::waiting_window},
    // 1,000 texts of 64 KiB and more, the scripts' memory nearly full, made
    // over the first ticks; then a save requested at every update.
    {"save_game_state/full_memory", "a save point at every tick, the scripts' memory full",
     "w = " BENCH_TEXT "\nfor i in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]:\n    w = w + w\n" BENCH_ANSWERS_512 "aux0 = [w, a]",
     "if not aux1:\n    aux1 = []\nif aux1.length() < 1000:\n    for i in aux0[1]:\n        if aux1.length() < 1021:\n"
     "            aux1.append(aux0[0] + \"\")\nelse:\n    save_game_state()", "", 1, 7, 3},
    {"pickups/1024_coins_per_update", "1,024 coins made at her feet every update",
     "s = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n"
     "r = []\nfor i in s:\n    r.append(*s)\naux0 = r",
     "for i in aux0:\n    create_item(X, Y, -1, \"GOLD_COIN\")", ""},
    {"sounds/as_many_as_a_run_allows", "a sound started as often as a run allows",
     BENCH_LOOP_100 "aux0 = k", "for i in aux0:\n    for j in aux0:\n        play_sound(\"chimehi\")", ""},
    // Every update of every monster plays it: its file is read and its failure
    // told once, in the ticks before the timed ones, and never again.
    {"sounds/damaged_16_MiB_256_monsters", "a damaged 16 MiB sound played by 256 monsters every update",
     "", "play_sound(\"damaged\")", "", 256, 2, 20, drive::play, std::size_t{16} << 20},
    {"failing_runs/3973_monsters", "3,973 monsters whose update and draw fail at their first line",
     "", "u = 1 / 0", "u = 1 / 0", 3973},
    // The same monsters when nothing fails: what the failures are set against.
    {"failing_runs/3973_monsters_not_failing", "the same monsters, not failing",
     "", "u = 1 / 1", "u = 1 / 1", 3973},
    // Far more than a frame's entities may draw: a frame at the budget.
    {"frame/budget/256_monsters_64_parts", "256 monsters of 64 parts of a 640 x 480 half-clear tile, showing",
     "", "", "", 256, 2, 20, drive::play, 0, huge_parts.c_str()},
    // The same translucent, glowing (every part drawn twice, the second a
    // larger picture) and greyed (player_phase): the dearest pixels.
    {"frame/budget/translucent_glowing_grey", "the same translucent, glowing and greyed, showing",
     "radiance = 1000000000\n$player_phase = 1", "", "", 256, 2, 20, drive::play, 0,
     huge_translucent_parts.c_str()},
};
// clang-format on

#undef BENCH_TEXT
#undef BENCH_ANSWERS_512
#undef BENCH_LOOP_100
#undef BENCH_LINE_BREAKS
#undef BENCH_EMPTY_65536
#undef BENCH_DOUBLE

std::string indented(const std::string& lines, int depth)
{
    std::string out;
    const std::string margin(std::size_t(4 * depth), ' ');
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        out += margin + line + '\n';
    return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string description(const leftover_case& c, int x, int y)
{
    std::string d = "always_active\nwidth 16\nheight 16\nx_offset 8\ny_offset 8\n";
    if (*c.appearance)
        d += std::string("appearance ") + c.appearance + "\n";
    for (const auto& [event, body] :
         {std::pair{"init", c.init}, std::pair{"update", c.update}, std::pair{"draw", c.draw}}) {
        if (!*body)
            continue;
        d += std::string("on ") + event + ":\n";
        d += indented(replaced(replaced(body, "X", std::to_string(x)), "Y", std::to_string(y)), 1);
    }
    return d;
}

struct timings {
    std::vector<double> ticks;  // seconds
    std::vector<double> frames; // seconds
    double log_bytes_per_tick = 0;
    // The entities in the world at the end.
    std::size_t entities = 0;
    std::string note;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The bench's clock for the main loop: a few milliseconds at each reading,
// so that ticks fall due between the frames whatever the frames cost.
struct fake_clock {
    std::uint32_t now = 100000;
    std::uint32_t operator()() { return now += 7; }
};

// Ends the main loop once the waiting window has drawn its frames.
struct frames_seen {};

// The busy level's tick: the median of 200 ticks after 100 untimed.
double busy_tick_seconds()
{
    static const double seconds = [] {
        world_bench::tick_world w;
        for (int i = 0; i < corvane::bench::sized(100, 5); ++i)
            w.tick();
        std::vector<double> ticks;
        for (int i = 0; i < corvane::bench::sized(200, 5); ++i) {
            const auto start = clock_type::now();
            w.tick();
            ticks.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
        }
        return median(ticks);
    }();
    return seconds;
}

struct table_row {
    std::string name;
    std::string what;
    timings t;
};

class session {
public:
    session()
        : folder_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("leftovers-%%%%%%%%")),
          target_(640, 480)
    {
        // Measured first: the busy level sets up files of its own.
        busy_tick_seconds();
        boost::filesystem::create_directories(folder_ / "monsters");
        boost::filesystem::create_directories(folder_ / "user");
        // The room's story is told in a box that waits for the player: told
        // by nobody here, so that only the cases' own scripts wait.
        std::ofstream((folder_ / "monsters/teller.txt").string()) << "width 1\nheight 1\non update:\n    die()\n";
        corvane::set_console_level(corvane::log_level::none);
        point_render_contexts_at(target_);
        // Sounds play as in the game, on SDL's silent driver unless one is
        // chosen: a case of sounds without a device would measure nothing.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw std::runtime_error(std::string("no SDL audio: ") + SDL_GetError());
        effects_enabled() = true;
        audio_device().open();
        if (!audio_device().is_open())
            throw std::runtime_error("no audio device");
    }

    ~session()
    {
        print_table();
        reset_audio_state();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        reset_runner();
        set_user_data_dir_default();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder_, ignored);
    }

    session(const session&) = delete;
    session& operator=(const session&) = delete;

    timings run(const leftover_case& c);
    void record(table_row row) { rows_.push_back(std::move(row)); }

private:
    static void set_user_data_dir_default() { reset_user_data_dir(); }
    void enter_world(const leftover_case& c);
    void print_table() const;

    boost::filesystem::path folder_;
    corvane::mirrorpane::bitmap target_;
    std::vector<table_row> rows_;
};

session& the_session()
{
    static session s;
    return s;
}

void session::enter_world(const leftover_case& c)
{
    corvane::fs::resource_archive.clear();
    // Added first, so that the bench's monster is read before the sample game's files.
    corvane::fs::resource_archive.add_dir_archive(folder_.string());
    if (!corvane::fs::resource_archive.add_res_archive(CORVANE_RES00))
        throw std::runtime_error("no sample game at " + std::string(CORVANE_RES00));
    set_user_data_dir(folder_ / "user");
    reset_monster_descriptions();
    reset_item_data();
    game::reset();
    game::enter_level(start_room, 0);
    const entity_ref player = game::player();
    if (!player)
        throw std::logic_error(std::string("no player in ") + start_room);
    game::game_state& g = game::state();
    g.game_name = "leftovers";
    g.max_life = g.life = 1000000000;
    g.max_mana = g.mana = 1000000000;
    if (c.damaged_sound_bytes != 0) {
        boost::filesystem::create_directories(folder_ / "sounds");
        std::mt19937 bytes(72);
        std::string damaged(corvane::bench::sized(c.damaged_sound_bytes, std::size_t{64} << 10), '\0');
        for (char& b : damaged)
            b = static_cast<char>(bytes());
        std::ofstream((folder_ / "sounds/damaged.opus").string(), std::ios::binary | std::ios::trunc) << damaged;
    }
    if (*c.appearance) {
        boost::filesystem::create_directories(folder_ / "tilesets");
        std::ofstream((folder_ / "tilesets/huge.quorvin_tileset").string(), std::ios::binary | std::ios::trunc)
            << huge_tileset();
    }
    std::ofstream((folder_ / "monsters/leftover.txt").string(), std::ios::trunc)
        << description(c, player->px(), player->py());
    for (int i = 0; i < c.monsters; ++i)
        game::add_object(create_monster(player->px(), player->py() - 40, "leftover", value()));
}

timings session::run(const leftover_case& c)
{
    timings t;
    const boost::filesystem::path log_path = folder_ / "log.txt";
    {
        const corvane::log_file log(log_path, corvane::log_level::debug);
        enter_world(c);
        if (c.how == drive::play) {
            // A frame of one tick as the runner makes it: a new frame for the
            // data's budget, the audio's tick, then the game's update.
            const auto update = [] {
                corvane::data_budget::new_frame();
                update_audio();
                game::update();
            };
            // The first tick puts the camera round the heroine.
            update();
            for (int i = 0; i < c.warm_up; ++i) {
                update();
                game::draw(draw_context::of_game(0));
            }
            const auto log_before = boost::filesystem::file_size(log_path);
            for (int i = 0; i < c.timed && !game::state().game_over; ++i) {
                auto start = clock_type::now();
                update();
                t.ticks.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
                start = clock_type::now();
                game::draw(draw_context::of_game(0));
                t.frames.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
            }
            t.log_bytes_per_tick = double(boost::filesystem::file_size(log_path) - log_before) /
                                   double(std::max<std::size_t>(t.ticks.size(), 1));
        } else {
            // The game in the main loop: its first update opens the window,
            // which then waits; each frame drawn over the game is timed with
            // the ticks that follow it, until enough were seen.
            fake_clock ticks;
            std::optional<clock_type::time_point> last;
            int frames_without_window = 0;
            const std::size_t timed = std::size_t(c.timed);
            set_runner_environment(
                {.ticks = [&ticks] { return ticks(); },
                 .window_state =
                     [] { return corvane::mirrorpane::window_shown | corvane::mirrorpane::window_input_focus; },
                 .frame_drawn =
                     [&] {
                         // Only the frames of the window over the game count;
                         // a case whose window never opens ends all the same.
                         if (interaction_stack().size() < 2) {
                             if (++frames_without_window > corvane::bench::sized(600, 20))
                                 throw frames_seen{};
                             return;
                         }
                         const auto now = clock_type::now();
                         if (last)
                             t.frames.push_back(std::chrono::duration<double>(now - *last).count());
                         last = now;
                         if (t.frames.size() >= timed)
                             throw frames_seen{};
                     },
                 .delay = [](std::uint32_t) {}});
            GameInteraction running;
            try {
                run_interaction(running);
                t.note = "the window closed by itself";
            } catch (const frames_seen&) {
                if (t.frames.empty())
                    t.note = "no window opened";
            }
            reset_runner();
        }
        t.entities = game::state().entities.size();
        game::reset();
    }
    // The first error lines, so that a case that measures something else
    // than it means (a script that does not compile, or fails) says so.
    std::ifstream written(log_path.string());
    int shown = 0;
    for (std::string line; std::getline(written, line) && shown < 3;)
        if (line.find(" err] ") != std::string::npos) {
            std::cerr << "leftovers: " << c.name << ": " << line.substr(0, 300) << '\n';
            ++shown;
        }
    written.close();
    boost::system::error_code ignored;
    boost::filesystem::remove(log_path, ignored);
    return t;
}

void session::print_table() const
{
    if (rows_.empty())
        return;
    const double busy_ms = 1000 * busy_tick_seconds();
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "\n%-42s %9s %9s %9s %9s %7s %9s  %s\n", "leftovers: case", "tick med", "tick max",
                  "frame med", "frame max", "ratio", "log KB/t", "what it leaves");
    out << line;
    int over = 0;
    for (const table_row& row : rows_) {
        const auto ms = [](const std::vector<double>& v, bool worst_one) {
            char text[32];
            if (v.empty())
                return std::string("-");
            std::snprintf(text, sizeof text, "%.2f", 1000 * (worst_one ? worst(v) : median(v)));
            return std::string(text);
        };
        const double worse_median = std::max(median(row.t.ticks), median(row.t.frames)) * 1000;
        over += worse_median > tick_budget_ms;
        std::snprintf(line, sizeof line, "%-42s %9s %9s %9s %9s %7.1f %9.1f  %s%s%s\n", row.name.c_str(),
                      ms(row.t.ticks, false).c_str(), ms(row.t.ticks, true).c_str(), ms(row.t.frames, false).c_str(),
                      ms(row.t.frames, true).c_str(), worse_median / busy_ms, row.t.log_bytes_per_tick / 1024,
                      row.what.c_str(), worse_median > tick_budget_ms ? "  (over 20 ms)" : "",
                      row.t.note.empty() ? "" : ("; " + row.t.note).c_str());
        out << line;
    }
    std::snprintf(line, sizeof line,
                  "the busy level's tick (200 monsters): %.2f ms, the median of 200; %d of %zu cases have a median "
                  "over %.0f ms\n",
                  busy_ms, over, rows_.size(), tick_budget_ms);
    out << line;
    std::cout << out.str() << std::flush;
}

void run_case(benchmark::State& state, const leftover_case& c)
{
    session& s = the_session();
    const double busy = busy_tick_seconds();
    timings t;
    for (auto _ : state) {
        const auto start = clock_type::now();
        t = s.run(c);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    state.counters["tick_median_ms"] = 1000 * median(t.ticks);
    state.counters["tick_worst_ms"] = 1000 * worst(t.ticks);
    state.counters["frame_median_ms"] = 1000 * median(t.frames);
    state.counters["frame_worst_ms"] = 1000 * worst(t.frames);
    state.counters["ratio"] = std::max(median(t.ticks), median(t.frames)) / busy;
    state.counters["log_KB_per_tick"] = t.log_bytes_per_tick / 1024;
    state.counters["entities"] = double(t.entities);
    state.counters["busy_tick_ms"] = 1000 * busy;
    if (!t.note.empty())
        state.SetLabel(t.note);
    s.record({c.name, c.what, t});
}

const bool registered = [] {
    for (const leftover_case& c : cases)
        benchmark::RegisterBenchmark((std::string("leftover/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { run_case(state, c); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace world_bench_leftovers
