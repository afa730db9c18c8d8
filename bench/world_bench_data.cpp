// What the game's data files cost once read: each kind of file at its bound,
// one past it, and 65 damaged files of the kind named in turn (one more than
// a memory of 64 names holds). The files and the game that plays them are
// made by tools/bound-check --make, the makers of the check by rule, into a
// folder that stands before the sample game's data: a new game's room whose
// monster "probe" names the case's files as it plays. Each case plays ticks
// (the audio's tick, game::update, game::draw into a 640 x 480 target), every
// one timed, and gives the median and the worst tick, the growth of the peak
// resident memory over the case and the log's bytes. At exit a table of
// every case that ran, held to the bars: the worst tick at most 250 ms, the
// peak at most 600 MB, the 65 in turn at most 5 ms a tick (median).
//   world_bench --benchmark_filter='^data/'
//   world_bench --benchmark_filter='^data/tileset/'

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
#include "mirrorpane/bitmap.hpp"
#include "runtime/log_file.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_data {

using namespace corvane::quorvin;
using clock_type = std::chrono::steady_clock;

constexpr double worst_tick_bar_ms = 250;
constexpr double peak_bar_mb = 600;
constexpr double in_turn_median_bar_ms = 5;

// Films wait for the player's frames in the main loop, which these cases do
// not run: tools/bound-check plays them through the playtest driver.
const char* const kinds[] = {"sound", "song", "tileset", "tile_map", "minimap", "monster", "area", "items"};
const char* const case_names[] = {"at_bound", "past_bound", "65_in_turn"};

bool has_case(const std::string& kind, const std::string& name)
{
    if (name == "65_in_turn")
        return kind != "items";
    return kind != "area";
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when none.
double status_kb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1);
    return 0;
}

// Sets the peak resident memory back to what is resident now.
void reset_peak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct figures {
    std::vector<double> ticks; // milliseconds, update and draw
    double peak_growth_mb = 0;
    double log_kb = 0;
    std::string note;
};

struct table_row {
    std::string name;
    bool in_turn = false;
    figures f;
};

class session {
public:
    session()
        : folder_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("bench-data-%%%%%%%%")),
          target_(640, 480)
    {
        boost::filesystem::create_directories(folder_ / "user");
        corvane::set_console_level(corvane::log_level::none);
        point_render_contexts_at(target_);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw std::runtime_error(std::string("no SDL audio: ") + SDL_GetError());
        effects_enabled() = true;
        music_enabled() = true;
        audio_device().open();
        if (!audio_device().is_open())
            throw std::runtime_error("no audio device");
    }

    ~session()
    {
        print_table();
        corvane::fs::resource_archive.clear();
        reset_audio_state();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        reset_user_data_dir();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder_, ignored);
    }

    session(const session&) = delete;
    session& operator=(const session&) = delete;

    figures run(const std::string& kind, const std::string& name);
    void record(table_row row) { rows_.push_back(std::move(row)); }

private:
    // The folder of the case's files, made by tools/bound-check --make; none
    // when the project's own writer refuses such a file.
    boost::filesystem::path make(const std::string& kind, const std::string& name);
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

boost::filesystem::path session::make(const std::string& kind, const std::string& name)
{
    const boost::filesystem::path files = folder_ / (kind + "-" + name);
    boost::filesystem::remove_all(files);
    // Damaged files of zeros: the text readers tell what they find in them.
    const std::string command = std::string("'") + CORVANE_SOURCE_DIR + "/tools/bound-check' --build '" +
                                CORVANE_BINARY_DIR + "' --no-build --kinds " + kind + " --cases " + name +
                                " --damaged-bytes " + std::to_string(corvane::bench::sized(65536, 4096)) + " --make '" +
                                files.string() + "'";
    const int status = std::system(command.c_str());
    // 3: the project's own writer refuses such a file (mktileset makes no
    // tileset of more images than frames can name).
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return {};
    if (status != 0)
        throw std::runtime_error("bound-check --make failed (" + std::to_string(WEXITSTATUS(status)) + "): " + command);
    return files;
}

figures session::run(const std::string& kind, const std::string& name)
{
    figures f;
    const boost::filesystem::path files = make(kind, name);
    if (files.empty()) {
        f.note = "not made: the writer refuses it";
        return f;
    }
    const boost::filesystem::path log_path = folder_ / "log.txt";
    {
        const corvane::log_file log(log_path, corvane::log_level::debug);
        corvane::fs::resource_archive.clear();
        // Added first, so that the case's files are read before the sample game's.
        corvane::fs::resource_archive.add_dir_archive(files.string());
        if (!corvane::fs::resource_archive.add_res_archive(CORVANE_RES00))
            throw std::runtime_error("no sample game at " + std::string(CORVANE_RES00));
        set_user_data_dir(folder_ / "user");
        const double resident_before = status_kb("VmRSS");
        reset_peak();
        reset_monster_descriptions();
        reset_item_data();
        game::reset();
        const auto update = [] {
            update_audio();
            game::update();
        };
        const int ticks = corvane::bench::sized(300, 8);
        try {
            // The table of items is read at start: past its bounds the game
            // does not start, as the program refuses to.
            item_count();
            game::enter_level("probe/room", 0);
            for (int i = 0; i < ticks && !game::state().game_over; ++i) {
                const auto start = clock_type::now();
                update();
                game::draw(draw_context::of_game(0));
                f.ticks.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
            }
        } catch (const corvane::quit_request&) {
            f.note = "the game ended at tick " + std::to_string(f.ticks.size());
        } catch (const corvane::data_error& e) {
            f.note = std::string("refused at start: ") + e.what();
        }
        f.peak_growth_mb = std::max(0.0, status_kb("VmHWM") - resident_before) / 1024;
        game::reset();
        // The case's table of items (or its refusal, remembered) goes with
        // its files: the cases after it read the sample's.
        reset_item_data();
    }
    f.log_kb = double(boost::filesystem::file_size(log_path)) / 1024;
    boost::system::error_code ignored;
    boost::filesystem::remove(log_path, ignored);
    boost::filesystem::remove_all(files, ignored);
    return f;
}

void session::print_table() const
{
    if (rows_.empty())
        return;
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "\n%-28s %10s %10s %10s %10s  %s\n", "data: case", "tick med", "tick max",
                  "peak MB+", "log KB", "bars");
    out << line;
    int missed = 0;
    for (const table_row& row : rows_) {
        std::string bars;
        if (worst(row.f.ticks) > worst_tick_bar_ms)
            bars += " worst";
        if (row.f.peak_growth_mb > peak_bar_mb)
            bars += " peak";
        if (row.in_turn && median(row.f.ticks) > in_turn_median_bar_ms)
            bars += " median";
        missed += !bars.empty() && !row.f.ticks.empty();
        std::snprintf(line, sizeof line, "%-28s %10.2f %10.1f %10.1f %10.1f  %s%s\n", row.name.c_str(),
                      median(row.f.ticks), worst(row.f.ticks), row.f.peak_growth_mb, row.f.log_kb,
                      row.f.ticks.empty() ? "-"
                      : bars.empty()      ? "within"
                                          : ("past:" + bars).c_str(),
                      row.f.note.empty() ? "" : ("; " + row.f.note).c_str());
        out << line;
    }
    std::snprintf(line, sizeof line,
                  "bars: worst tick %.0f ms, peak %.0f MB, 65 in turn %.0f ms a tick (median); %d of %zu cases past "
                  "them\n",
                  worst_tick_bar_ms, peak_bar_mb, in_turn_median_bar_ms, missed, rows_.size());
    out << line;
    std::cout << out.str() << std::flush;
}

void run_case(benchmark::State& state, const std::string& kind, const std::string& name)
{
    session& s = the_session();
    figures f;
    for (auto _ : state) {
        const auto start = clock_type::now();
        f = s.run(kind, name);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    state.counters["tick_median_ms"] = median(f.ticks);
    state.counters["tick_worst_ms"] = worst(f.ticks);
    state.counters["peak_growth_MB"] = f.peak_growth_mb;
    state.counters["log_KB"] = f.log_kb;
    if (!f.note.empty())
        state.SetLabel(f.note);
    s.record({"data/" + kind + "/" + name, name == "65_in_turn", f});
}

const bool registered = [] {
    for (const char* kind : kinds)
        for (const char* name : case_names)
            if (has_case(kind, name))
                benchmark::RegisterBenchmark((std::string("data/") + kind + "/" + name).c_str(),
                                             [kind, name](benchmark::State& state) { run_case(state, kind, name); })
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace world_bench_data
