// What a monster's script can make the engine do within its limits: every
// built-in of the monster scripts' table, every method and attribute that the
// objects a script reaches answer to, and the language's own operations, each
// driven as a hostile script would drive it. A case is one run that calls its
// built-in in a loop as often as the run's limits allow, with the largest
// arguments they allow (64 KiB texts, eight answers of 64 KiB, the largest
// numbers, a new sound name at each call), in three columns:
//   update  the update event of a monster in the sample game's first room;
//   draw    its draw event, run as a frame runs it (frame_drawing, the frame's
//           step pool), drawing into a 640 x 480 target;
//   cap     the update event with the world at its entity cap: 4,096 boats,
//           made at the monster's place as a script's loop makes them.
// The run ends where the game ends it (the step limit, the memory or string
// limit, or an error), and its wall time is the case's time. The ratio is that
// time over the column's plain loop: a run of nothing but `i = i + 1` that the
// step limit stops after its 200,000 steps (the median of nine). The limits
// bound what a script makes the engine do when every ratio is at most
// worst_ratio_allowed.
//
// Each case is one benchmark, builtins/NAME/COLUMN (a built-in that waits for
// the player has its draw column alone), run once (Iterations(1),
// timed by hand: a case that stalls takes a minute today; a check, bench/check
// --small, stops each run after a tenth of a run's steps); the counters give its
// ratio, the steps the run used and the resident memory it left behind
// (kept_MB, which only grows when the engine holds on to what the script made).
// The label says what stopped the run. At exit a table of every case that ran
// is printed, with the worst ratio. A subset runs with --benchmark_filter:
//   world_bench --benchmark_filter='^builtins/(speak|log)'
//   world_bench --benchmark_filter='^builtins/.*/draw/'
// builtins/coverage checks that the table has a case for every built-in id of
// the monster scripts' table and for every method and attribute that the
// engine's objects answer to (probed with each well-known name); each one
// without a case is named in a line of its own, there and in the final table.

#include "audio/engine_sound.hpp"
#include "bench_size.hpp"
#include "core/log.hpp"
#include "core/log_sink.hpp"
#include "engine/entities/corpse.hpp"
#include "engine/entities/effects.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/particle.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/string_object.hpp"
#include "engine/script/symbol_table.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/bitmap.hpp"
#include "runtime/log_file.hpp"
#include "runtime/user_folder.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/qstring.hpp"
#include "util/static_strings.hpp"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_builtins {

using namespace corvane::quorvin;

// The room every case runs in: where a new game of the sample game begins.
constexpr const char* start_room = "cavern/hollow";
// The worst ratio to the plain loop that the limits should allow.
constexpr double worst_ratio_allowed = 20;
// Runs of the plain loop whose median is a column's baseline.
const int baseline_runs = corvane::bench::sized(9, 1);

enum class column { update, draw, cap };
constexpr column every_column[] = {column::update, column::draw, column::cap};

const char* column_name(column c)
{
    switch (c) {
    case column::update: return "update";
    case column::draw: return "draw";
    case column::cap: return "cap";
    }
    return "";
}

// What a case drives.
enum class kind { builtin, method, attribute, operation };

struct script_case {
    kind what;
    // The built-in's, method's or attribute's name (for an operation, a name of the bench's own).
    const char* name;
    // Tells cases of one name apart ("" for the only one).
    const char* variant;
    // The loop's body, lines separated by '\n'. The event has set before it:
    // s a text of 64 KiB and r another of the same text, h one of 32 KiB and
    // q one of 16 KiB (words and spaces); l a list of 100 numbers; p the
    // player; k an empty list; i 0; n = q.
    const char* body;
    // Lines of the event before the loop.
    const char* before = "";
    // Shows something and waits for the player: a run in an update waits for
    // the player's time, not the script's, so only the draw event (which
    // refuses to wait) is run.
    bool waits_for_player = false;
};

// A name for what a suffix to a new name is made of: 84 bytes.
#define BENCH_SUFFIX "\"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234\""

// Laid out where the table is long: each case one line.
// clang-format off
const script_case cases[] = {
    // The baseline: nothing but the loop and an addition.
    {kind::operation, "plain_loop", "", "i = i + 1"},

    // The game's built-ins, in id order.
    {kind::builtin, "arg", "", "arg = s\nu = arg"},
    {kind::builtin, "rand", "", "u = rand(2147483647)"},
    {kind::builtin, "abs", "", "u = abs(-2147483647)"},
    {kind::builtin, "player_has", "", "u = player_has(\"HEALING_POTION\")"},
    {kind::builtin, "set_flag", "new_flags", "i = i + 1\nset_flag(i)"},
    {kind::builtin, "create_monster", "", "create_monster(x(), y(), \"slime\", s)"},
    {kind::builtin, "story_box", "", "story_box(0, s, \"portraits\", 0)", "", true},
    {kind::builtin, "player_receive", "", "player_receive(\"GOLD_COIN\", 2147483647)"},
    {kind::builtin, "player_equip", "", "player_equip(\"ICE_MAGIC\")"},
    {kind::builtin, "enter_level", "", "enter_level(s, 2147483647)"},
    {kind::builtin, "min", "", "u = min(*l)"},
    {kind::builtin, "max", "", "u = max(*l)"},
    {kind::builtin, "clear_level_flags", "", "clear_level_flags(s)"},
    {kind::builtin, "div_round", "", "u = div_round(-2147483647, 3)"},
    {kind::builtin, "div_round", "by_zero", "u = div_round(1, 0)"},
    {kind::builtin, "save_game_state", "", "save_game_state()"},
    {kind::builtin, "story_box_menu", "", "story_box_menu(0, s, s, s, s, s, s, s, s, s)", "", true},
    {kind::builtin, "play_cutscene", "", "play_cutscene(\"intro\")", "", true},
    {kind::builtin, "end_game", "", "end_game()"},
    {kind::builtin, "mmp", "", "mmp = 2147483647\nu = mmp"},
    {kind::builtin, "mhp", "", "mhp = 2147483647\nu = mhp"},
    {kind::builtin, "create_corpse", "", "create_corpse(x(), y(), -1, 2147483647, 2147483647, \"slime\", 2147483647)"},
    {kind::builtin, "create_monster_with_id", "", "i = i + 1\ncreate_monster_with_id(x(), y(), i, \"slime\", s)"},
    {kind::builtin, "create_item", "", "create_item(x(), y(), -1, \"GOLD_COIN\", 2147483647, 2147483647, 2147483647)"},
    {kind::builtin, "player", "", "u = player()"},
    {kind::builtin, "player_has_equipped", "", "u = player_has_equipped(\"ICE_MAGIC\")"},
    {kind::builtin, "open_door", "", "open_door(15)"},
    {kind::builtin, "open_door", "no_such_door", "open_door(16)"},
    {kind::builtin, "create_transfer_point", "", "create_transfer_point(100, 100, -1, s, 1, s, 1, s, 1, s, 1)"},
    {kind::builtin, "create_boat", "", "create_boat(x(), y())"},
    {kind::builtin, "create_dragon", "", "create_dragon(x(), y())"},
    {kind::builtin, "pow", "", "u = pow(3, 2147483647)"},
    {kind::builtin, "game_frame", "", "u = game_frame()"},
    {kind::builtin, "is_current_level_overland", "", "u = is_current_level_overland()"},
    {kind::builtin, "get_objects_in", "empty_strip", "u = get_objects_in(-268435455, -1000, 268435455, -10)"},
    {kind::builtin, "get_objects_in", "everything", "u = get_objects_in(-268435455, -268435455, 268435455, 268435455)"},
    {kind::builtin, "get_objects", "", "u = get_objects()"},
    {kind::builtin, "create_flying_transfer_point", "", "create_flying_transfer_point(100, 100, -1, s, 1, s, 1, s, 1, s, 1)"},
    {kind::builtin, "set_overlay_text", "", "set_overlay_text(s, 2147483647)"},
    {kind::builtin, "set_room", "", "set_room(s, 31)"},
    {kind::builtin, "buy_menu", "", "buy_menu(\"HEALING_POTION\", \"MANA_POTION\", \"GOLD_COIN\")", "", true},
    // The heroine carries nothing to sell: the window does not open, and each call costs what one that showed nothing costs.
    {kind::builtin, "sell_menu", "nothing_to_sell", "u = sell_menu()"},
    {kind::builtin, "player_unequip", "", "player_unequip(\"ICE_MAGIC\")"},
    // The line is the format's own text: 32 KiB, the most a format and its result may be.
    {kind::builtin, "log", "", "log(h)"},
    {kind::builtin, "log", "short_line", "log(\"x\")"},

    // The monster built-ins, in id order.
    {kind::builtin, "player_is_below", "", "u = player_is_below()"},
    {kind::builtin, "face_player", "", "face_player()"},
    {kind::builtin, "horiz_player_dist", "", "u = horiz_player_dist()"},
    {kind::builtin, "vert_player_dist", "", "u = vert_player_dist()"},
    {kind::builtin, "facing_player", "", "u = facing_player()"},
    {kind::builtin, "player_facing_self", "", "u = player_facing_self()"},
    {kind::builtin, "draw_bar", "whole_screen", "draw_bar(-4000000, -4000000, 8000000, 8000000, 0xFFFFFF)"},
    {kind::builtin, "draw_thread", "", "draw_thread(-8000000)"},
    {kind::builtin, "there_is_no_inferno", "", "u = there_is_no_inferno()"},
    {kind::builtin, "player_ducking", "", "u = player_ducking()"},
    {kind::builtin, "intersects_player", "", "u = intersects_player()"},
    {kind::builtin, "event", "", "u = event()"},

    // Methods: the entity's and the creature's, the monster's, the player's and the list's.
    {kind::method, "x", "", "u = x()"},
    {kind::method, "y", "", "u = y()"},
    {kind::method, "left", "", "u = @left()"},
    {kind::method, "right", "", "u = @right()"},
    {kind::method, "top", "", "u = @top()"},
    {kind::method, "bottom", "", "u = @bottom()"},
    {kind::method, "flag_id", "", "u = @flag_id()"},
    {kind::method, "flag", "", "u = @flag()"},
    {kind::method, "alignment", "", "u = @alignment()"},
    {kind::method, "class_name", "", "u = @class_name()"},
    {kind::method, "speak", "", "@speak(s, 2147483647)"},
    {kind::method, "speak", "eight_answers", "@speak(s, 2147483647, self, 0, s, s, s, s, s, s, s, s)"},
    {kind::method, "die", "", "die()"},
    {kind::method, "deactivate", "", "@deactivate()"},
    {kind::method, "radiance", "", "u = @radiance()"},
    {kind::method, "state", "", "u = state"},
    {kind::method, "dir", "", "u = dir"},
    {kind::method, "hp", "", "u = hp"},
    {kind::method, "dx", "", "u = dx"},
    {kind::method, "speed", "", "u = speed"},
    {kind::method, "dy", "", "u = dy"},
    {kind::method, "frame", "", "u = frame"},
    {kind::method, "aux0", "", "u = aux0"},
    {kind::method, "aux1", "", "u = aux1"},
    {kind::method, "apply_gravity", "", "u = apply_gravity()"},
    {kind::method, "ceiling_walk_without_falling", "", "u = ceiling_walk_without_falling(2147483647)\nu = ceiling_walk_without_falling(-2147483647)"},
    {kind::method, "walk_without_falling", "", "u = walk_without_falling(2147483647)\nu = walk_without_falling(-2147483647)"},
    {kind::method, "reverse_direction", "", "u = reverse_direction()"},
    {kind::method, "move_horiz", "", "u = move_horiz(2147483647)\nu = move_horiz(-2147483647)"},
    {kind::method, "move_vert", "", "u = move_vert(2147483647)\nu = move_vert(-2147483647)"},
    {kind::method, "at_ledge", "", "u = at_ledge(2147483647)"},
    {kind::method, "launch_missile", "", "launch_missile(\"SNOWBALL\", 0, 0, 2147483647, 2147483647)"},
    {kind::method, "melee_strike", "", "u = melee_strike(-1000000000, -1000000000, 2000000000, 2000000000, 1)"},
    {kind::method, "drop_item", "", "drop_item(\"GOLD_COIN\")"},
    {kind::method, "launch_fire_attack", "", "u = launch_fire_attack()"},
    {kind::method, "launch_light_beam", "", "launch_light_beam(0, 0)"},
    {kind::method, "launch_downward_light_beam", "", "launch_downward_light_beam(0, 0)"},
    {kind::method, "launch_upward_light_beam", "", "launch_upward_light_beam(0, 0)"},
    {kind::method, "play_sound", "new_names", "n = n + " BENCH_SUFFIX "\nplay_sound(n, 0)"},
    {kind::method, "play_displaced_sound", "new_names", "n = n + " BENCH_SUFFIX "\nplay_displaced_sound(n, 2147483647, 2147483647, 0)"},
    {kind::method, "face", "", "@face(p)"},
    {kind::method, "emit_particle", "", "@emit_particle(\"blood\", 0, 0, 2147483647, 2147483647)"},
    {kind::method, "mp", "", "u = p.mp()"},
    {kind::method, "hp", "player", "u = p.hp()"},
    {kind::method, "append", "", "k.append(*l)"},
    {kind::method, "length", "", "u = l.length()"},

    // Attributes written: the entity's and the creature's, the monster's and the player's.
    {kind::attribute, "x", "", "x = 2147483647\nx = -2147483647"},
    {kind::attribute, "y", "", "y = 2147483647\ny = -2147483647"},
    {kind::attribute, "flag_id", "new_flags", "i = i + 1\n@flag_id = i"},
    {kind::attribute, "flag", "", "@flag = 1"},
    {kind::attribute, "radiance", "", "@radiance = 2147483647"},
    // Fifteen states nested in each other, each with a leave_state and an enter_state script.
    {kind::attribute, "state", "nested_15", "state = 15\nstate = 0"},
    {kind::attribute, "dir", "", "dir = 2147483647"},
    {kind::attribute, "hp", "", "hp = 2147483647"},
    {kind::attribute, "dx", "", "dx = -2147483647"},
    {kind::attribute, "speed", "", "speed = 2147483647"},
    {kind::attribute, "dy", "", "dy = 2147483647"},
    {kind::attribute, "frame", "", "frame = 2147483647"},
    {kind::attribute, "aux0", "", "aux0 = aux0"},
    {kind::attribute, "aux1", "", "aux1 = s"},
    {kind::attribute, "hp", "player", "p.hp = 2147483647"},
    {kind::attribute, "mp", "player", "p.mp = 2147483647"},

    // The language's own operations.
    {kind::operation, "string_add", "", "u = h + h"},
    {kind::operation, "string_equal", "", "u = s == r"},
    {kind::operation, "string_not_equal", "", "u = s != r"},
    {kind::operation, "string_less_equal", "", "u = s <= r"},
    // A list's text form, 48 KiB, made to compare it with a text.
    {kind::operation, "list_text", "", "u = h == m", "m = [q, q, q]"},
    {kind::operation, "arithmetic", "", "u = (i * 7 - 3) / 5 % 4 + -i"},
    {kind::operation, "comparison", "", "u = i < 5 or i > 6 and i <= 7 or i >= 8 or i != 9 or not i"},
    {kind::operation, "index", "", "u = l[99]"},
    {kind::operation, "list_literal", "", "u = [s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s]"},
    {kind::operation, "conditional", "", "u = i ? s : h\nif i == 0:\n    u = s\nelif i:\n    u = h\nelse:\n    u = q"},
    {kind::operation, "global", "", "$bench_count = $bench_count + 1"},
};
// clang-format on

#undef BENCH_SUFFIX

std::string case_name(const script_case& c)
{
    std::string name = c.what == kind::attribute ? std::string("set_") + c.name : std::string(c.name);
    if (*c.variant)
        name += std::string(".") + c.variant;
    return name;
}

const script_case& plain_loop() { return cases[0]; }

// Lines indented by `depth` levels of four spaces.
std::string indented(std::string_view lines, int depth)
{
    std::string out;
    const std::string margin(std::size_t(4 * depth), ' ');
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        out += margin;
        out += lines.substr(0, end);
        out += '\n';
        lines.remove_prefix(std::min(end + 1, lines.size()));
    }
    return out;
}

// 64 bytes of words and spaces, as a long speech is.
constexpr std::string_view text_unit = "The lantern sways over the still lake, and the cave wind sings. ";
static_assert(text_unit.size() == 64);

// The monster that runs a case: its init event makes the texts and the list
// (kept in aux0), its update or draw event runs the loop.
std::string description(const script_case& c, column col)
{
    std::string d = "always_active\nwidth 24\nheight 24\nx_offset 12\ny_offset 12\n";
    // The texts are doubled from 64 bytes: 16 KiB (q), 32 KiB (h), 64 KiB (s and r).
    const std::string first_text = "s = \"" + std::string(text_unit) + "\"\n";
    d += "on init:\n";
    d += indented("t = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\nl = []\nfor a in t:\n    l.append(*t)\n", 1);
    d += indented(first_text, 1);
    d += indented("for a in [1, 2, 3, 4, 5, 6, 7, 8]:\n"
                  "    s = s + s\n"
                  "q = s\n"
                  "s = s + s\n"
                  "h = s\n"
                  "s = s + s\n"
                  "r = h + h\n"
                  "aux0 = [s, h, l, r, q]\n",
                  1);
    d += col == column::draw ? "on draw:\n" : "on update:\n";
    d += indented("s = aux0[0]\nh = aux0[1]\nl = aux0[2]\nr = aux0[3]\nq = aux0[4]\n"
                  "p = player()\nk = []\ni = 0\nn = q\nu = 0\n",
                  1);
    d += indented(c.before, 1);
    d += "    for a in l:\n        for b in l:\n            for e in l:\n";
    d += indented(c.body, 4);
    if (c.what == kind::attribute && std::string_view(c.name) == "state") {
        // States 1 to 15, each inside the one before.
        for (int n = 1; n <= 15; ++n) {
            d += indented("state " + std::to_string(n) + ":", n - 1);
            d += indented("on enter_state:\n    u = 1\non leave_state:\n    u = 1", n);
        }
    }
    return d;
}

// Resident memory of the process, in MiB.
double resident_mb()
{
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The error lines logged while alive.
class error_lines : public corvane::logger {
public:
    error_lines() { register_sink(); }
    ~error_lines() override { unregister_sink(); }
    error_lines(const error_lines&) = delete;
    error_lines& operator=(const error_lines&) = delete;

    void log(corvane::log_level level, const std::string& line) override
    {
        // The first few, and the line of the run's stop however many came before.
        if (level >= corvane::log_level::error &&
            (lines.size() < 8 || line.find("Script stopped (") != std::string::npos))
            lines.push_back(line.substr(0, 400));
    }

    std::vector<std::string> lines;
};

// What stopped the run, in a few words, from the lines it logged: the limit
// it met ("Script stopped (WHERE): REASON"), or the error that ended it.
std::string stop_reason(const std::vector<std::string>& errors)
{
    const auto tail = [](const std::string& line, const char* after) {
        std::string text = line.substr(line.rfind(after) + std::string_view(after).size());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text.size() > 60 ? text.substr(0, 57) + "..." : text;
    };
    for (const std::string& line : errors) {
        if (line.find("Script stopped (") == std::string::npos)
            continue;
        const std::string reason = tail(line, "): ");
        if (reason.rfind("Step limit", 0) == 0)
            return "steps";
        if (reason.rfind("Memory limit", 0) == 0)
            return "memory";
        if (reason.rfind("String too long", 0) == 0)
            return "string size";
        return reason;
    }
    for (const std::string& line : errors)
        if (line.find("Exception in monster 'bench'") != std::string::npos)
            return "error: " + tail(line, "': ");
    return "loop ended";
}

struct run_result {
    double seconds = 0;
    std::int64_t steps = 0;
    std::string stopped;
    double kept_mb = 0;
};

struct table_row {
    std::string name;
    column col;
    std::optional<run_result> result; // none: not driven
    double ratio = 0;
};

// Everything the cases share: the folder of the bench's monster (layered over
// the sample game), the draw target, the baselines and the table printed at exit.
class session {
public:
    session()
        : folder_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("builtins-%%%%%%%%")),
          target_(640, 480)
    {
        boost::filesystem::create_directories(folder_ / "monsters");
        boost::filesystem::create_directories(folder_ / "user");
        corvane::fs::resource_archive.clear();
        // Added first, so that its monster is read before the sample game's files.
        corvane::fs::resource_archive.add_dir_archive(folder_.string());
        if (!corvane::fs::resource_archive.add_res_archive(CORVANE_RES00))
            throw std::runtime_error("no sample game at " + std::string(CORVANE_RES00));
        // end_game writes its marker into the user data folder.
        corvane::user_data_os_directory() = folder_ / "user";
        // The lines of a million calls stay off the console; the run's log file
        // takes them, as the game's does.
        corvane::set_console_level(corvane::log_level::none);
        point_render_contexts_at(target_);
    }

    ~session()
    {
        print_table();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder_, ignored);
    }

    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // One run of the case in the column, in a world made afresh.
    run_result run(const script_case& c, column col)
    {
        std::ofstream((folder_ / "monsters/bench.txt").string(), std::ios::trunc) << description(c, col);
        reset_monster_descriptions();
        reset_audio_state();
        game::reset();
        game::enter_level(start_room, 0);
        const entity_ref player = game::player();
        if (!player)
            throw std::logic_error(std::string("no player in ") + start_room);
        game::game_state& g = game::state();
        g.max_life = g.life = 1000000000;
        g.max_mana = g.mana = 1000000000;
        entity_ref monster;
        {
            // The bench's monster compiles and starts without a line at error level.
            error_lines errors;
            monster = create_monster(player->px(), player->py(), "bench", value());
            for (const std::string& line : errors.lines)
                std::cerr << "builtins: " << case_name(c) << ": the monster logged: " << line;
        }
        game::add_object(monster);
        if (col == column::cap)
            while (g.entities.size() < max_entities_from_scripts)
                game::add_object(make_boat(monster->px(), monster->py()));
        const draw_context dc = draw_context::of_game(0);

        run_result result;
        const double resident_before = resident_mb();
        {
            error_lines errors;
            const corvane::log_file file(folder_ / "log.txt", corvane::log_level::debug);
            // A check runs each case for a tenth of a run's steps: its built-in
            // called, not called for long.
            const step_pool scripts(corvane::bench::sized(script_tick_steps, script_run_steps / 10));
            const auto start = std::chrono::steady_clock::now();
            if (col == column::draw) {
                const frame_drawing drawing;
                monster->draw_subpixel(dc);
            } else {
                monster->update();
            }
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.steps = script_tick_steps - limits_detail::pool_left();
            result.stopped = stop_reason(errors.lines);
        }
        result.kept_mb = resident_mb() - resident_before;
        game::reset();
        reset_audio_state();
        boost::system::error_code ignored;
        boost::filesystem::remove(folder_ / "log.txt", ignored);
        return result;
    }

    // The column's plain loop: the median of baseline_runs runs.
    double baseline(column col)
    {
        double& seconds = baselines_[col];
        if (seconds == 0) {
            std::vector<double> runs;
            for (int n = 0; n < baseline_runs; ++n)
                runs.push_back(run(plain_loop(), col).seconds);
            std::sort(runs.begin(), runs.end());
            seconds = runs[runs.size() / 2];
        }
        return seconds;
    }

    void record(table_row row) { rows_.push_back(std::move(row)); }

    // Lines naming each built-in, method and attribute without a case (made once).
    const std::vector<std::string>& coverage_faults();

private:
    void print_table() const;

    boost::filesystem::path folder_;
    corvane::mirrorpane::bitmap target_;
    std::map<column, double> baselines_;
    std::vector<table_row> rows_;
    std::optional<std::vector<std::string>> coverage_faults_;
};

session& the_session()
{
    static session s;
    return s;
}

// The names that each kind of object answers to as methods and as attributes,
// found by calling it with every well-known name (the engine's objects choose
// their methods by those names' ids): a name that is no method raises "Cannot
// call method", one that is no attribute "Cannot set attribute".
struct answered_names {
    std::map<std::string, std::set<std::string>> methods; // name -> kinds
    std::map<std::string, std::set<std::string>> attributes;
};

void probe(answered_names& found, const std::string& kind_name, object& o)
{
    static const std::vector<value> no_arguments;
    for (std::int32_t id = 0; id < std::int32_t(corvane::static_string_count); ++id) {
        const corvane::qstring name = corvane::static_qstring(corvane::static_string_id(id));
        const std::string text(name.str());
        try {
            o.call_method(name, no_arguments);
            found.methods[text].insert(kind_name);
        } catch (const scripting_error& e) {
            if (std::string_view(e.what()).rfind("Cannot call method", 0) != 0)
                found.methods[text].insert(kind_name);
        } catch (const std::exception&) {
            // Too few arguments, or not the kind of argument it takes: a method all the same.
            found.methods[text].insert(kind_name);
        }
        try {
            o.set_attribute(name, value(0));
            found.attributes[text].insert(kind_name);
        } catch (const scripting_error& e) {
            if (std::string_view(e.what()).rfind("Cannot set attribute", 0) != 0)
                found.attributes[text].insert(kind_name);
        } catch (const std::exception&) {
            found.attributes[text].insert(kind_name);
        }
    }
}

// The class's own name, without its namespaces.
std::string class_name_of(const object& o)
{
    const std::string mangled = typeid(o).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return name.substr(name.rfind("::") == std::string::npos ? 0 : name.rfind("::") + 2);
}

answered_names probe_every_kind()
{
    answered_names found;
    game::reset();
    game::enter_level(start_room, 0);
    const entity_ref player = game::player();
    const int px = player->px(), py = player->py();
    // One of every kind of entity a script can reach (through get_objects),
    // beside those of the room; the probe sets and calls everything, so each
    // entity is probed on its own.
    game::add_object(create_monster(px, py, "slime", value()));
    game::add_object(make_overland_player(px, py, 0, false));
    game::add_object(make_boat(px, py));
    game::add_object(make_dragon(px, py));
    game::add_object(make_transfer_point(px, py, -1, {{"cavern/hollow", 0}}, false));
    game::add_object(entity_ref(new Corpse(px, py, 0, 0, appearance("slime", 0, 0), -1)));
    game::add_object(entity_ref(new InventoryObject(px, py, -1, "GOLD_COIN", 1, 0, 0)));
    game::add_object(entity_ref(new Bubble(px, py, -1)));
    game::add_object(make_particle("blood", px, py, 0, 0, {}));
    game::add_object(make_door(px, py, -1, 0, false, "", 0, ""));
    Missile::launch("SNOWBALL", px, py, 8, 0, 0, 0, 0);
    launch_fire_attack(px, py, 2);
    launch_fire_beam(px, py, 2);
    spray_frost(px, py, 2, 1, true, 1);
    launch_lightning(px, py, 2, 1, 1);
    launch_cloud(px, py, 1);
    std::set<std::string> probed;
    const std::vector<entity_ref> entities(game::state().entities.begin(), game::state().entities.end());
    for (const entity_ref& e : entities)
        if (const std::string name = class_name_of(*e); probed.insert(name).second)
            probe(found, name, *e);
    const object_ref<object> list(new list_object());
    probe(found, class_name_of(*list), *list);
    const object_ref<object> text(new string_object("text"));
    probe(found, class_name_of(*text), *text);
    game::reset();
    return found;
}

const std::vector<std::string>& session::coverage_faults()
{
    if (coverage_faults_)
        return *coverage_faults_;
    std::vector<std::string> faults;
    std::set<std::string> builtins, methods, attributes;
    for (const script_case& c : cases) {
        if (c.what == kind::builtin)
            builtins.insert(c.name);
        else if (c.what == kind::method)
            methods.insert(c.name);
        else if (c.what == kind::attribute)
            attributes.insert(c.name);
    }
    const SymbolTable& table = monster_symbols();
    if (std::int32_t(table.size()) != monster_builtin_end)
        faults.push_back("the monster scripts' table holds " + std::to_string(table.size()) + " built-ins, not " +
                         std::to_string(monster_builtin_end));
    for (std::int32_t id = 0; id < std::int32_t(table.size()); ++id)
        if (!builtins.count(table.name_of(id)))
            faults.push_back("no case for built-in '" + table.name_of(id) + "' (id " + std::to_string(id) + ")");
    for (const std::string& name : builtins)
        if (table.lookup(name, false, -1) < 0)
            faults.push_back("the case table names built-in '" + name + "', which the table does not hold");
    const answered_names found = probe_every_kind();
    const auto kinds_of = [](const std::set<std::string>& kinds) {
        std::string text;
        for (const std::string& k : kinds)
            text += (text.empty() ? "" : ", ") + k;
        return text;
    };
    for (const auto& [name, kinds] : found.methods)
        if (!methods.count(name))
            faults.push_back("no case for method '" + name + "' (" + kinds_of(kinds) + ")");
    for (const auto& [name, kinds] : found.attributes)
        if (!attributes.count(name))
            faults.push_back("no case for attribute '" + name + "' (" + kinds_of(kinds) + ")");
    for (const std::string& name : methods)
        if (!found.methods.count(name))
            faults.push_back("the case table names method '" + name + "', which no object answers to");
    for (const std::string& name : attributes)
        if (!found.attributes.count(name))
            faults.push_back("the case table names attribute '" + name + "', which no object takes");
    for (const std::string& line : faults)
        std::cerr << "builtins: " << line << '\n';
    coverage_faults_ = std::move(faults);
    return *coverage_faults_;
}

void session::print_table() const
{
    if (rows_.empty() && !coverage_faults_)
        return;
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "\n%-44s %-7s %12s %9s %9s %8s  %s\n", "built-ins: case", "column", "run (ms)",
                  "ratio", "steps", "kept MB", "stopped by");
    out << line;
    const table_row* worst = nullptr;
    int over = 0;
    for (const table_row& row : rows_) {
        if (!row.result) {
            std::snprintf(line, sizeof line, "%-44s %-7s %12s %9s %9s %8s  %s\n", row.name.c_str(),
                          column_name(row.col), "-", "-", "-", "-", "not driven: waits for the player");
            out << line;
            continue;
        }
        const run_result& r = *row.result;
        std::snprintf(line, sizeof line, "%-44s %-7s %12.2f %9.1f %9lld %8.1f  %s%s\n", row.name.c_str(),
                      column_name(row.col), 1000 * r.seconds, row.ratio, static_cast<long long>(r.steps), r.kept_mb,
                      r.stopped.c_str(), row.ratio > worst_ratio_allowed ? "  (over the allowed ratio)" : "");
        out << line;
        if (row.name != case_name(plain_loop()) && (!worst || row.ratio > worst->ratio))
            worst = &row;
        over += row.ratio > worst_ratio_allowed;
    }
    for (const auto& [col, seconds] : baselines_) {
        std::snprintf(line, sizeof line, "plain loop (%s): %.2f ms, the median of %d runs\n", column_name(col),
                      1000 * seconds, baseline_runs);
        out << line;
    }
    if (worst) {
        std::snprintf(line, sizeof line, "worst ratio: %.1f (%s, %s); %d of %zu runs over %.0f\n", worst->ratio,
                      worst->name.c_str(), column_name(worst->col), over, rows_.size(), worst_ratio_allowed);
        out << line;
    }
    if (coverage_faults_) {
        for (const std::string& fault : *coverage_faults_)
            out << "coverage: " << fault << '\n';
        if (coverage_faults_->empty())
            out << "coverage: every built-in, method and attribute has a case\n";
    }
    std::cout << out.str() << std::flush;
}

void run_case(benchmark::State& state, std::size_t index, column col)
{
    session& s = the_session();
    const script_case& c = cases[index];
    if (!s.coverage_faults().empty())
        state.SetLabel("the case table misses something: see builtins/coverage");
    const double baseline = s.baseline(col);
    run_result result;
    for (auto _ : state) {
        result = s.run(c, col);
        state.SetIterationTime(result.seconds);
    }
    const double ratio = result.seconds / baseline;
    state.counters["ratio"] = ratio;
    state.counters["steps"] = double(result.steps);
    state.counters["kept_MB"] = result.kept_mb;
    state.SetLabel(result.stopped);
    // A built-in that waits for the player runs only in the draw event, where
    // the game refuses it; its other columns are not benchmarks, only rows of
    // the table.
    for (const column other : every_column) {
        if (other == col)
            s.record({case_name(c), col, result, ratio});
        else if (c.waits_for_player)
            s.record({case_name(c), other, std::nullopt, 0});
    }
}

void coverage(benchmark::State& state)
{
    for (auto _ : state) {
    }
    const std::vector<std::string>& faults = the_session().coverage_faults();
    if (!faults.empty())
        state.SkipWithError(
            (std::to_string(faults.size()) + " built-ins, methods or attributes have no case: " + faults.front())
                .c_str());
}

const bool registered = [] {
    benchmark::RegisterBenchmark("builtins/coverage", coverage)->Iterations(1);
    std::set<std::string> names;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = case_name(cases[i]);
        if (!names.insert(name).second)
            throw std::logic_error("two built-in cases are named " + name);
        for (const column col : every_column)
            if (!cases[i].waits_for_player || col == column::draw)
                benchmark::RegisterBenchmark(("builtins/" + name + "/" + column_name(col)).c_str(),
                                             [i, col](benchmark::State& state) { run_case(state, i, col); })
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace world_bench_builtins
