// What the game's data files cost once read: each kind of file at its bound,
// one past it, 65 damaged files of the kind named in turn (one more than a
// memory of 64 names holds), many files at their bounds at once, in use
// together or named by a film, a door into a room at every bound, the
// ordinary files of a content maker, and the content two reviewers played
// (rooms of painted backgrounds and a dozen monsters, rooms entering each
// other, a crowded first room, tilesets of tiny images, many locals and
// names, films of painted levels, packed samples and pattern loops, long
// effects at once). The files and the game that plays them are made by
// tools/bound-check --make, the makers of the check by rule, into a folder
// that stands before the sample game's data (or, for a case an older packer
// stored, an archive in it): a new game's room whose monster "probe" names
// the case's files as it plays. Each case plays ticks as the runner does (a
// new tick of the data's budget, the audio's tick, game::update, game::draw
// into a 640 x 480 target), every one timed; a film that a tick plays runs
// its frames through the runner, with a clock of exactly 20 ms a frame as the
// playtest driver's, each frame a tick of its own. It gives the median and
// the worst tick, the growth of the peak resident memory over the case, the
// bytes the data's caches keep at its end and the log's bytes. At exit a
// table of every case that ran, held to bound-check's bars: the worst tick at
// most 500 ms for ordinary content, a second for every other case (the
// frame's hang guard, and the most one file may cost: a frame's first file is
// read whole), 250 ms for the sample's journey, the peak at most 1,400 MB
// (the data's memory guard of what is in use, 1 GiB, the caches' and the
// process's own), the 65 in turn at most 5 ms a tick (median), and the lines
// a case's scripts log when what it checks happened (its monsters there, its
// doors opened) found in its log. A case
// that runs longer than 3 minutes, or grows by more than 3 GB, is stopped and
// says so.
//
// data/journey plays the sample game's journey (tests/e2e/journey.txt)
// through the playtest driver, the game as a player runs it: its ticks, to be
// held unchanged. data/rates/ measures each rate of util/data_budget.hpp
// (and the charge of a text by its tokens, engine/script/lexer.hpp) against
// the time the work takes in this build: measured nanoseconds a unit against
// the model's, in a table of their own.
//   world_bench --benchmark_filter='^data/'
//   world_bench --benchmark_filter='^data/tileset/'
//   world_bench --benchmark_filter='^data/rates/'

#include "archive_writer.hpp"
#include "audio/engine_sound.hpp"
#include "audio/module.hpp"
#include "audio/module_header.hpp"
#include "audio/opus.hpp"
#include "audio/opus_cost.hpp"
#include "bench_size.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/data_file.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/script/lexer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "engine/ui/runner.hpp"
#include "files.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display.hpp"
#include "ogg_opus_files.hpp"
#include "runtime/log_file.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/res_archive.hpp"
#include "util/lzma.hpp"
#include "world_bench_forget.hpp"
#include "xz_layouts.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_data {

using namespace corvane::quorvin;
using clock_type = std::chrono::steady_clock;
namespace bfs = boost::filesystem;

// The bars (tools/bound-check --bars): the sample game's own ticks, ordinary
// content's (a room's entry is a hitch), the costliest shapes' and every
// other case's (the frame's hang guard, and the most one file may cost: a
// frame's first file is read whole); the peak of every case (the data's
// memory guard, the caches beside it and the process); the median of the 65
// in turn.
constexpr double sample_worst_tick_bar_ms = 250;
constexpr double ordinary_worst_tick_bar_ms = 500;
constexpr double shapes_worst_tick_bar_ms = double(corvane::default_frame_hang_guard) / 1e6;
constexpr double rest_worst_tick_bar_ms = double(corvane::most_file_load_cost) / 1e6;
constexpr double peak_bar_mb = 1400;
constexpr double in_turn_median_bar_ms = 5;
// A case past these is stopped, so that a run of the bench ends and leaves
// the machine's memory to others; its figures so far are reported. A check
// (bench/check --small) proves only that the cases run.
const double stop_after_seconds = corvane::bench::sized(180.0, 20.0);
constexpr double stop_past_growth_mb = 3072;

// The cases of each kind, as tools/bound-check makes them (--help-cases):
// version.txt is read only at the program's start and the stress test runs
// there, which these cases do not run (the check plays them).
struct kind_cases {
    const char* kind;
    std::vector<const char*> cases;
};
const kind_cases table[] = {
    {"sound", {"at_bound", "past_bound", "65_in_turn", "many_at_once", "many_in_a_film", "ordinary", "long_at_once"}},
    {"song",
     {"at_bound", "past_bound", "65_in_turn", "many_at_once", "ordinary", "packed_in_a_film", "loops_in_a_film",
      "packed_samples"}},
    {"tileset",
     {"at_bound", "past_bound", "65_in_turn", "many_at_once", "many_in_use", "ordinary", "tiny_50", "tiny_200",
      "small_25", "painted_layers"}},
    {"tile_map", {"at_bound", "past_bound", "65_in_turn"}},
    {"minimap", {"at_bound", "past_bound", "65_in_turn", "many_at_once"}},
    {"monster", {"at_bound", "past_bound", "65_in_turn", "many_at_once", "many_in_use", "many_locals"}},
    {"film", {"at_bound", "past_bound", "65_in_turn", "many_at_once", "level_shown", "many_levels"}},
    {"area", {"65_in_turn", "many_at_once", "door_at_bounds", "many_names"}},
    {"sprite", {"many_at_once"}},
    {"room", {"ordinary", "older_packer", "each_other", "crowded_first", "tiny_layers", "five_layers", "four_layers"}},
    {"items", {"at_bound", "past_bound"}},
};

// The worst tick a case is held to: ordinary content's bar (but a painted
// background an older packer stored xz, read alone), the costliest shapes',
// or the rest's.
double worst_tick_bar_ms(const std::string& kind, const std::string& name)
{
    if (name == "ordinary" || (kind == "film" && name == "level_shown"))
        return ordinary_worst_tick_bar_ms;
    static const std::set<std::pair<std::string, std::string>> shapes{
        {"monster", "many_locals"},   {"area", "many_names"},      {"tileset", "tiny_50"},
        {"tileset", "tiny_200"},      {"tileset", "small_25"},     {"room", "tiny_layers"},
        {"song", "packed_in_a_film"}, {"song", "loops_in_a_film"}, {"sound", "long_at_once"}};
    if (shapes.count({kind, name}))
        return shapes_worst_tick_bar_ms;
    return rest_worst_tick_bar_ms;
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS", "VmSize"); 0 when none.
double status_kb(const std::string& field, const std::string& file = "/proc/self/status")
{
    std::ifstream in(file);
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

double since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

std::string read_file(const bfs::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return corvane::test::read_all(in);
}

struct figures {
    std::vector<double> ticks;  // milliseconds, update and draw, or a film's frame
    double most_charged_ms = 0; // the most a tick's reading budget was charged
    double peak_growth_mb = 0;
    double cached_mb = 0;
    double log_kb = 0;
    // The lines the case's scripts log when what it checks happened that its log lacks.
    std::vector<std::string> missing_marks;
    std::string note;
};

struct table_row {
    std::string name;
    bool in_turn = false;
    double worst_bar_ms = rest_worst_tick_bar_ms;
    double peak_bar = peak_bar_mb;
    figures f;
};

// One rate of the model against the time its work takes here.
struct rate_row {
    std::string name;
    std::string unit;
    double measured_ns = 0; // a unit, the whole work's time over its units
    double model_ns = 0;    // a unit, the whole charge over the units
    std::string note;
};

// Thrown from a film's frame to stop a case past its limits.
struct case_stopped : quit_exception {};

// An address-space limit while a case runs, so that a case that would take
// the machine's memory fails its allocations instead (not under
// AddressSanitizer, whose shadow memory takes terabytes of address space).
class address_limit {
public:
    explicit address_limit(double extra_mb)
    {
#if !defined(__SANITIZE_ADDRESS__)
        if (getrlimit(RLIMIT_AS, &previous_) == 0) {
            rlimit limit = previous_;
            const double wanted = status_kb("VmSize") * 1024 + extra_mb * 1024 * 1024;
            limit.rlim_cur = std::min<rlim_t>(previous_.rlim_max, static_cast<rlim_t>(wanted));
            set_ = setrlimit(RLIMIT_AS, &limit) == 0;
        }
#else
        (void)extra_mb;
#endif
    }
    ~address_limit()
    {
        if (set_)
            setrlimit(RLIMIT_AS, &previous_);
    }
    address_limit(const address_limit&) = delete;
    address_limit& operator=(const address_limit&) = delete;

private:
    rlimit previous_{};
    bool set_ = false;
};

class session {
public:
    session() : folder_(bfs::temp_directory_path() / bfs::unique_path("bench-data-%%%%%%%%")), target_(640, 480)
    {
        bfs::create_directories(folder_ / "user");
        corvane::set_console_level(corvane::log_level::none);
        point_render_contexts_at(target_);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw std::runtime_error(std::string("no SDL audio: ") + SDL_GetError());
        open_audio();
    }

    ~session()
    {
        print_table();
        print_rates();
        corvane::fs::resource_archive.clear();
        reset_audio_state();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        reset_user_data_dir();
        stop_maker();
        boost::system::error_code ignored;
        bfs::remove_all(folder_, ignored);
    }

    session(const session&) = delete;
    session& operator=(const session&) = delete;

    figures run(const std::string& kind, const std::string& name);
    figures journey();
    // The folder of a case's files, made by tools/bound-check --make; none
    // when the project's own writer refuses such a file.
    bfs::path make(const std::string& kind, const std::string& name);
    const bfs::path& folder() const { return folder_; }
    // The bounds the driver prints, once a run, for every bound-check --make.
    const bfs::path& bounds();
    void record(table_row row) { rows_.push_back(std::move(row)); }
    void record(rate_row row) { rates_.push_back(std::move(row)); }

private:
    void open_audio()
    {
        effects_enabled() = true;
        music_enabled() = true;
        audio_device().open();
        if (!audio_device().is_open())
            throw std::runtime_error("no audio device");
    }
    // Everything the last case read let go, and its names forgotten.
    void forget_everything();
    // While a case runs, a film that a tick plays runs through the runner: a
    // clock of exactly 20 ms a frame, a window that always has the focus,
    // each frame a tick of the case's own. The other benchmarks keep the
    // runner's own.
    void take_the_runner();
    // Gives the runner its own back, on every way out of a case.
    struct done_with_the_runner {
        session& s;
        ~done_with_the_runner()
        {
            s.current_ = nullptr;
            reset_runner();
        }
    };
    // A frame of a film: a tick of the case, held to the case's limits.
    void frame_drawn();
    // Stops the case past its time or memory.
    bool past_limits(std::string& why) const;
    void print_table() const;
    void print_rates() const;
    // tools/bound-check --make-each, started at the first case made: one
    // process makes every case of a run (its start, and the tools' outputs
    // it keeps, shared), asked a case a line over a socket.
    void start_maker();
    void stop_maker();

    bfs::path folder_;
    pid_t maker_ = -1;
    int maker_socket_ = -1;
    bfs::path bounds_;
    corvane::mirrorpane::bitmap target_;
    std::vector<table_row> rows_;
    std::vector<rate_row> rates_;
    // The runner's clock, in frames.
    std::uint64_t frames_ = 0;
    // The case that runs: its ticks, when the last one ended, when it began,
    // the resident memory before it.
    figures* current_ = nullptr;
    clock_type::time_point mark_;
    clock_type::time_point started_;
    double resident_before_kb_ = 0;
};

session& the_session()
{
    static session s;
    return s;
}

const bfs::path& session::bounds()
{
    if (bounds_.empty()) {
        const bfs::path file = folder_ / "bounds.txt";
        const std::string command = std::string("'") + CORVANE_BINARY_DIR +
                                    "/tessarinvale-playtest' --print-bounds >'" + file.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("the playtest driver did not print its bounds: " + command);
        bounds_ = file;
    }
    return bounds_;
}

bfs::path session::make(const std::string& kind, const std::string& name)
{
    const bfs::path files = folder_ / (kind + "-" + name);
    bfs::remove_all(files);
    if (maker_ < 0)
        start_maker();
    const std::string request = kind + "\t" + name + "\t" + files.string() + "\n";
    std::string reply;
    if (::send(maker_socket_, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char c = 0;
        while (::recv(maker_socket_, &c, 1, 0) == 1 && c != '\n')
            reply += c;
    }
    if (reply.empty())
        throw std::runtime_error("bound-check --make-each ended before it made " + kind + " " + name);
    const int status = std::atoi(reply.c_str());
    // 3: the project's own writer refuses such a file (mktileset makes no
    // tileset of more images than frames can name).
    if (status == 3)
        return {};
    if (status != 0)
        throw std::runtime_error("bound-check --make-each failed (" + reply + ") for " + kind + " " + name);
    return files;
}

void session::start_maker()
{
    // Damaged files of zeros: the text readers tell what they find in them.
    // The files that take long to make (an hour of Opus, a tileset at its
    // bound) are made once a run, in the session's folder.
    const std::string command = std::string("exec '") + CORVANE_SOURCE_DIR + "/tools/bound-check' --build '" +
                                CORVANE_BINARY_DIR + "' --no-build --damaged-bytes " +
                                std::to_string(corvane::bench::sized(65536, 4096)) +
                                (corvane::bench::small_run() ? " --small" : "") + " --bounds '" + bounds().string() +
                                "' --cache '" + (folder_ / "made").string() + "' --make-each";
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("no socket for bound-check --make-each");
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its standard input and output the socket; dup2 leaves them open past the exec.
        ::dup2(ends[1], 0);
        ::dup2(ends[1], 1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        throw std::runtime_error("bound-check --make-each did not start: " + command);
    }
    maker_ = pid;
    maker_socket_ = ends[0];
}

void session::stop_maker()
{
    if (maker_ < 0)
        return;
    // The end of its input ends it.
    ::close(maker_socket_);
    int status = 0;
    ::waitpid(maker_, &status, 0);
    maker_ = -1;
    maker_socket_ = -1;
}

void session::forget_everything()
{
    world_bench::forget_the_games_data();
    forget_failed_cutscenes();
    // The sounds of one name in two cases are two files.
    reset_audio_state();
    open_audio();
    corvane::data_budget::reset();
}

void session::take_the_runner()
{
    runner_environment environment;
    environment.ticks = [this] { return static_cast<std::uint32_t>(frames_ * tick_milliseconds); };
    environment.window_state = [] {
        return corvane::mirrorpane::window_shown | corvane::mirrorpane::window_input_focus;
    };
    environment.frame_drawn = [this] { frame_drawn(); };
    environment.delay = [](std::uint32_t) {};
    set_runner_environment(std::move(environment));
}

bool session::past_limits(std::string& why) const
{
    if (since(started_) > stop_after_seconds * 1000) {
        why = "stopped after " + std::to_string(int(stop_after_seconds)) + " s";
        return true;
    }
    const double growth_mb = (status_kb("VmRSS") - resident_before_kb_) / 1024;
    if (growth_mb > stop_past_growth_mb) {
        why = "stopped past " + std::to_string(int(stop_past_growth_mb)) + " MB";
        return true;
    }
    return false;
}

void session::frame_drawn()
{
    ++frames_;
    if (current_ == nullptr)
        return;
    current_->ticks.push_back(since(mark_));
    mark_ = clock_type::now();
    std::string why;
    if (past_limits(why)) {
        current_->note = why + " (in a film)";
        throw case_stopped();
    }
}

figures session::run(const std::string& kind, const std::string& name)
{
    figures f;
    const bfs::path files = make(kind, name);
    if (files.empty()) {
        f.note = "not made: the writer refuses it";
        return f;
    }
    const bfs::path log_path = folder_ / "log.txt";
    {
        const corvane::log_file log(log_path, corvane::log_level::debug);
        corvane::fs::resource_archive.clear();
        // Added first, so that the case's files are read before the sample
        // game's: as the older packer stored them, where it did.
        const bfs::path older = files / "older_packer.res";
        if (bfs::exists(older)) {
            if (!corvane::fs::resource_archive.add_res_archive(older.string()))
                throw std::runtime_error("bound-check's archive did not open: " + older.string());
        } else {
            corvane::fs::resource_archive.add_dir_archive(files.string());
        }
        if (!corvane::fs::resource_archive.add_res_archive(CORVANE_RES00))
            throw std::runtime_error("no sample game at " + std::string(CORVANE_RES00));
        set_user_data_dir(folder_ / "user");
        forget_everything();
        resident_before_kb_ = status_kb("VmRSS");
        reset_peak();
        const int ticks = corvane::bench::sized(300, 8);
        {
            const address_limit limit(stop_past_growth_mb + 1024);
            take_the_runner();
            started_ = clock_type::now();
            current_ = &f;
            const done_with_the_runner done{*this};
            try {
                // The table of items is read at start: past its bounds the game
                // does not start, as the program refuses to.
                item_count();
                {
                    // A new game's first room, which the player waits for,
                    // with a heroine alive, as game.txt's new game makes
                    // her: the level changes a probe asks for are made.
                    game::state().life = game::state().max_life = 100;
                    game::enter_level("probe/room", 0);
                }
                for (int i = 0; i < ticks && !game::state().game_over; ++i) {
                    mark_ = clock_type::now();
                    ++frames_;
                    corvane::data_budget::new_frame();
                    update_audio();
                    game::update();
                    // The draw, its frame's last pass, has a tick of its own.
                    corvane::data_budget::new_tick();
                    game::draw(draw_context::of_game(0));
                    f.ticks.push_back(since(mark_));
                    std::string why;
                    if (past_limits(why)) {
                        f.note = why;
                        break;
                    }
                }
                if (game::state().game_over && f.note.empty())
                    f.note = "the game ended at tick " + std::to_string(f.ticks.size());
            } catch (const case_stopped&) {
            } catch (const corvane::quit_request&) {
                f.note = "the game ended at tick " + std::to_string(f.ticks.size());
            } catch (const corvane::data_error& e) {
                f.note = std::string("refused at start: ") + e.what();
            } catch (const std::bad_alloc&) {
                f.note = "out of memory past " + std::to_string(int(stop_past_growth_mb + 1024)) + " MB more";
            } catch (const corvane::data_waits& e) {
                // A read that waits is no tick's end: one that reached here
                // is the engine's fault, noted, and the case ends.
                f.note = std::string("a wait escaped the tick: ") + e.what();
            }
        }
        f.peak_growth_mb = std::max(0.0, status_kb("VmHWM") - resident_before_kb_) / 1024;
        f.cached_mb = double(corvane::cached_base::total_bytes()) / (1 << 20);
        // The case's table of items (or its refusal, remembered) and
        // everything else goes with its files: the cases after it read the
        // sample's.
        forget_everything();
    }
    f.log_kb = double(bfs::file_size(log_path)) / 1024;
    // The lines the case's scripts log when what it checks happened (a
    // check's few ticks reach none of the later ones).
    const bfs::path marks = files / "bound-check-marks.txt";
    if (bfs::exists(marks) && !corvane::bench::small_run()) {
        const std::string log = read_file(log_path);
        std::istringstream wanted(read_file(marks));
        for (std::string mark; std::getline(wanted, mark);)
            if (!mark.empty() && log.find(mark) == std::string::npos)
                f.missing_marks.push_back(mark);
    }
    boost::system::error_code ignored;
    bfs::remove(log_path, ignored);
    bfs::remove_all(files, ignored);
    return f;
}

// The playtest driver in a process of its own: the sample game's journey
// from the intro to its conclusion, each frame timed (--tick-times), its
// peak resident memory read as it runs.
figures session::journey()
{
    figures f;
    const bfs::path run = folder_ / "journey";
    bfs::remove_all(run);
    const bfs::path user = run / "data" / "Corvane" / "Tessarin Vale";
    for (const bfs::path& p : {run / "home", run / "start", user})
        bfs::create_directories(p);
    std::ofstream((user / "config").string())
        << "[audio]\neffects=on\nmusic=on\n\n[display]\ndriver=software\ntarget=window\nscale=1\n";
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/tessarinvale-playtest";
    const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/e2e/journey.txt";
    const std::string ticks_file = (run / "ticks.txt").string();
    std::vector<std::string> args{
        program, "--script", script, "--tick-times", ticks_file, "--shots", (run / "shots").string()};
    // A check plays the journey's start only.
    if (corvane::bench::small_run()) {
        args.push_back("--max-ticks");
        args.push_back("120");
    }
    // Until the child's exec, its memory is a copy of this process's, whose
    // high-water mark it carries: its peak is read once the exec closed the
    // pipe's writing end.
    int exec_done[2];
    if (pipe2(exec_done, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start the playtest driver");
    const pid_t child = fork();
    if (child < 0) {
        close(exec_done[0]);
        close(exec_done[1]);
        throw std::runtime_error("cannot start the playtest driver");
    }
    if (child == 0) {
        setenv("HOME", (run / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (run / "data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TZ", "UTC", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("CORVANE_BENCH_SMALL");
        const int console = open((run / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (console < 0 || dup2(console, 1) < 0 || dup2(console, 2) < 0 || chdir((run / "start").c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(exec_done[1]);
    char none = 0;
    while (read(exec_done[0], &none, 1) < 0 && errno == EINTR) {
    }
    close(exec_done[0]);
    const std::string status_file = "/proc/" + std::to_string(child) + "/status";
    double peak_kb = 0;
    int status = 0;
    const auto started = clock_type::now();
    for (;;) {
        peak_kb = std::max(peak_kb, status_kb("VmHWM", status_file));
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (since(started) > 10 * stop_after_seconds * 1000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            f.note = "stopped after " + std::to_string(int(10 * stop_after_seconds)) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream times(ticks_file);
    for (std::string line; std::getline(times, line);) {
        std::istringstream words(line);
        long tick = 0;
        double ms = 0;
        double charged = 0;
        if (words >> tick >> ms && tick > 0)
            f.ticks.push_back(ms);
        if (words >> charged)
            f.most_charged_ms = std::max(f.most_charged_ms, charged);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // 3: the tick limit of a check.
    if (f.note.empty() && code != 0 && !(code == 3 && corvane::bench::small_run()))
        f.note =
            WIFEXITED(status) ? "exit status " + std::to_string(code) : "signal " + std::to_string(WTERMSIG(status));
    // A process of its own: its whole peak.
    f.peak_growth_mb = peak_kb / 1024;
    for (const char* log : {"log.txt", "error_log.txt"}) {
        boost::system::error_code ec;
        const auto bytes = bfs::file_size(user / log, ec);
        if (!ec)
            f.log_kb += double(bytes) / 1024;
    }
    if (f.note.empty())
        f.note = std::to_string(f.ticks.size()) + " frames; the most a tick's reading was charged: " +
                 std::to_string(int(std::ceil(f.most_charged_ms))) + " ms; peak: the whole process";
    boost::system::error_code ignored;
    bfs::remove_all(run, ignored);
    return f;
}

void session::print_table() const
{
    if (rows_.empty())
        return;
    std::ostringstream out;
    char line[768];
    std::snprintf(line, sizeof line, "\n%-30s %10s %10s %10s %10s %10s  %s\n", "data: case", "tick med", "tick max",
                  "peak MB+", "cached MB", "log KB", "bars");
    out << line;
    int missed = 0;
    for (const table_row& row : rows_) {
        std::string bars;
        if (worst(row.f.ticks) > row.worst_bar_ms)
            bars += " worst";
        if (row.f.peak_growth_mb > row.peak_bar)
            bars += " peak";
        if (row.in_turn && median(row.f.ticks) > in_turn_median_bar_ms)
            bars += " median";
        for (const std::string& mark : row.f.missing_marks)
            bars += " mark '" + mark + "'";
        missed += !bars.empty() && !row.f.ticks.empty();
        std::snprintf(line, sizeof line, "%-30s %10.2f %10.1f %10.1f %10.1f %10.1f  %s%s\n", row.name.c_str(),
                      median(row.f.ticks), worst(row.f.ticks), row.f.peak_growth_mb, row.f.cached_mb, row.f.log_kb,
                      row.f.ticks.empty() ? "-"
                      : bars.empty()      ? "within"
                                          : ("past:" + bars).c_str(),
                      row.f.note.empty() ? "" : ("; " + row.f.note).c_str());
        out << line;
    }
    std::snprintf(
        line, sizeof line,
        "bars: worst tick %.0f ms, what one file may cost (but ordinary content %.0f, the costliest shapes "
        "%.0f, the sample's journey %.0f), peak %.0f MB, 65 in turn %.0f ms a tick (median), the cases' marks "
        "logged; %d of %zu cases past them\n",
        rest_worst_tick_bar_ms, ordinary_worst_tick_bar_ms, shapes_worst_tick_bar_ms, sample_worst_tick_bar_ms,
        peak_bar_mb, in_turn_median_bar_ms, missed, rows_.size());
    out << line;
    std::cout << out.str() << std::flush;
}

void session::print_rates() const
{
    if (rates_.empty())
        return;
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "\n%-34s %-14s %12s %12s %10s\n", "data/rates: work", "unit", "measured ns",
                  "model ns", "model/meas");
    out << line;
    int under = 0;
    for (const rate_row& r : rates_) {
        const double ratio = r.measured_ns > 0 ? r.model_ns / r.measured_ns : 0;
        under += ratio < 1;
        std::snprintf(line, sizeof line, "%-34s %-14s %12.2f %12.2f %10.2f  %s%s\n", r.name.c_str(), r.unit.c_str(),
                      r.measured_ns, r.model_ns, ratio, ratio < 1 ? "below the time it takes" : "conservative",
                      r.note.empty() ? "" : ("; " + r.note).c_str());
        out << line;
    }
    std::snprintf(line, sizeof line,
                  "model ns: the charge of util/data_budget.hpp over the same units; %d of %zu "
                  "rates below the time their work takes\n",
                  under, rates_.size());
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
    state.counters["cached_MB"] = f.cached_mb;
    state.counters["log_KB"] = f.log_kb;
    state.counters["marks_missing"] = double(f.missing_marks.size());
    if (!f.note.empty())
        state.SetLabel(f.note);
    s.record(
        table_row{"data/" + kind + "/" + name, name == "65_in_turn", worst_tick_bar_ms(kind, name), peak_bar_mb, f});
}

void run_journey(benchmark::State& state)
{
    session& s = the_session();
    figures f;
    for (auto _ : state) {
        const auto start = clock_type::now();
        f = s.journey();
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    state.counters["tick_median_ms"] = median(f.ticks);
    state.counters["tick_worst_ms"] = worst(f.ticks);
    state.counters["peak_MB"] = f.peak_growth_mb;
    state.counters["most_charged_ms"] = f.most_charged_ms;
    state.SetLabel(f.note);
    s.record(table_row{"data/journey", false, sample_worst_tick_bar_ms, peak_bar_mb, f});
}

// The rates -------------------------------------------------------------------------------------

// The fastest of a few runs of the work, in nanoseconds.
double fastest_ns(const std::function<void()>& work)
{
    double best = 0;
    for (int i = 0; i < corvane::bench::sized(3, 1); ++i) {
        const auto start = clock_type::now();
        work();
        const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        best = i == 0 ? ns : std::min(best, ns);
    }
    return best;
}

// The processor time of this thread, in nanoseconds.
double thread_cpu_ns()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The least processor time of a few runs of the work, in nanoseconds, each on
// memory that no run touched before: the heap's free pages are given back to
// the system before each, so that the work pays its first touches as a read
// of a large file pays them in the game, whose memory grows with what it
// keeps (the system's time for them is the thread's). Processor time, so that
// what else the machine runs meanwhile counts little. `prepare` runs untimed
// before each (letting go of what the last run made). Short work runs more
// often, up to a quarter of a second of runs in all, so that a run that a
// tick of the system's clock or another process's fault slows is not the
// fastest.
double cold_fastest_ns(const std::function<void()>& work, const std::function<void()>& prepare = {})
{
    double best = 0;
    double spent = 0;
    const int least = corvane::bench::sized(3, 1);
    for (int i = 0; i < least || (i < 8 * least && spent < 250e6); ++i) {
        if (prepare)
            prepare();
        malloc_trim(0);
        const double start = thread_cpu_ns();
        work();
        const double ns = thread_cpu_ns() - start;
        best = i == 0 ? ns : std::min(best, ns);
        spent += ns;
    }
    return best;
}

// Recorded sound as an instrument's sample holds it: 16-bit values of a tone
// under noise of `noise_bits` bits, which xz barely shrinks.
std::string recorded_sound(std::size_t bytes, int noise_bits)
{
    std::mt19937 random(7);
    std::string out(bytes & ~std::size_t{1}, '\0');
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        const int tone = int(8000 * std::sin(double(i) * 0.0123));
        const int noise = int(random() % (1u << noise_bits)) - (1 << (noise_bits - 1));
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(tone + noise, -32767, 32767)));
        out[i] = char(v & 0xff);
        out[i + 1] = char(v >> 8);
    }
    return out;
}

// A member read through a packed archive, as the game reads one: its digest,
// its copy and, for an xz member, its inflating.
rate_row member_rate(const std::string& name, const std::string& content, bool compressed, const bfs::path& folder)
{
    const bfs::path file = folder / (name + ".res");
    const std::string stored = compressed ? corvane::lzma_compress(content) : content;
    {
        std::ofstream os(file.string(), std::ios::binary);
        corvane::mkres::archive_writer writer(os, 1);
        writer.add_stored("member", stored, static_cast<std::uint32_t>(content.size()), compressed);
        writer.finish();
    }
    corvane::fs::res_archive archive(file.string());
    std::string out;
    const double ns = cold_fastest_ns([&] { archive.read("member", out); }, [&] { std::string().swap(out); });
    if (out.size() != content.size())
        throw std::runtime_error("the member did not read back whole");
    const double cost = double(corvane::member_read_cost(content.size(), stored.size(), compressed));
    rate_row r;
    r.name = name;
    if (compressed) {
        const bool per_stored = stored.size() * 2 > content.size();
        const double units = double(per_stored ? stored.size() : content.size());
        r.unit = per_stored ? "stored byte" : "byte given";
        r.measured_ns = ns / units;
        r.model_ns = cost / units;
        r.note = "xz keeps " + std::to_string(int(100.0 * double(stored.size()) / double(content.size()) + 0.5)) +
                 "% of " + std::to_string(content.size() >> 10) + " KiB";
    } else {
        r.unit = "byte";
        r.measured_ns = ns / double(content.size());
        r.model_ns = cost / double(content.size());
        r.note = std::to_string(content.size() >> 10) + " KiB stored raw";
    }
    bfs::remove(file);
    return r;
}

// A member another packer stored as xz at its default settings, read
// through a packed archive as the game reads one (its digest, its copy, its
// inflating), on memory never touched before, against its charge: what its
// stream's chunks tell once walked (fs::res_archive::walk; the walk, made
// once a member, is charged apart), a byte given at a time.
rate_row xz_member_rate(const std::string& name, const std::string& content, const bfs::path& folder)
{
    const bfs::path file = folder / "xz_member.res";
    const std::string stored = corvane::lzma_compress(content, corvane::lzma_default_preset);
    {
        std::ofstream os(file.string(), std::ios::binary);
        corvane::mkres::archive_writer writer(os, 1);
        writer.add_stored("member", stored, static_cast<std::uint32_t>(content.size()), true);
        writer.finish();
    }
    corvane::fs::res_archive archive(file.string());
    const std::optional<corvane::fs::member_facts> facts = archive.walked_facts("member");
    std::string out;
    const double ns = cold_fastest_ns([&] { archive.read("member", out); }, [&] { std::string().swap(out); });
    if (!facts || out.size() != content.size())
        throw std::runtime_error("the member did not read back whole");
    bfs::remove(file);
    const double given = double(content.size());
    const auto percent = [&](std::uint64_t part) { return std::to_string(int(100.0 * double(part) / given + 0.5)); };
    return rate_row{name, "byte given", ns / given, double(facts->read_cost()) / given,
                    "xz -6 keeps " + percent(stored.size()) + "% of " + std::to_string(content.size() >> 10) +
                        " KiB, " + percent(facts->copied) + "% stored"};
}

// The walk of an xz member's headers (fs::res_archive::walk), from its
// archive's file, against its charge: the most its bounds let it cost
// (fs::res_archive::walk_cost), charged once, a member at a time.
rate_row xz_walk_rate(const std::string& name, const std::string& stored, std::uint64_t size, const bfs::path& folder)
{
    const bfs::path file = folder / "xz_walk.res";
    {
        std::ofstream os(file.string(), std::ios::binary);
        corvane::mkres::archive_writer writer(os, 1);
        writer.add_stored("member", stored, static_cast<std::uint32_t>(size), true);
        writer.finish();
    }
    std::unique_ptr<corvane::fs::res_archive> archive;
    const double ns = cold_fastest_ns([&] { archive->walk("member"); },
                                      [&] { archive = std::make_unique<corvane::fs::res_archive>(file.string()); });
    const std::optional<corvane::fs::member_facts> facts = archive->facts("member");
    if (!facts || facts->walk_pending)
        throw std::runtime_error("the member was not walked");
    archive.reset();
    bfs::remove(file);
    return rate_row{name, "member", ns, double(corvane::fs::res_archive::walk_cost(size, stored.size())),
                    std::to_string(stored.size() >> 10) + " KiB stored"};
}

// An Opus file of sox's noise at `kbits` and frames of `frame_ms`.
std::string opus_file(const bfs::path& folder, const std::string& name, int seconds, int kbits, const char* frame_ms)
{
    const bfs::path file = folder / (name + ".opus");
    const std::string command = "sox -n -t raw -r 48000 -c 2 -b 16 -e signed - synth " + std::to_string(seconds) +
                                " pinknoise vol 0.5 | opusenc --quiet --hard-cbr --bitrate " + std::to_string(kbits) +
                                " --framesize " + frame_ms + " --raw --raw-rate 48000 --raw-chan 2 - '" +
                                file.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("sox | opusenc failed: " + command);
    return read_file(file);
}

rate_row opus_rate(const std::string& name, const std::string& bytes)
{
    std::uint64_t values = 0;
    std::vector<std::int16_t> buffer(1 << 16);
    const double ns = fastest_ns([&] {
        const corvane::audio::clip_ptr clip = corvane::audio::make_opus_clip(bytes);
        const std::unique_ptr<corvane::audio::source> source = clip->create_source();
        values = 0;
        for (std::size_t n; (n = source->read(buffer.data(), buffer.size())) > 0;)
            values += n;
    });
    if (values == 0)
        throw std::runtime_error("the Opus file decoded to nothing");
    rate_row r;
    r.name = name;
    r.unit = "value";
    r.measured_ns = ns / double(values);
    r.model_ns =
        double(values * corvane::load_rates::opus_per_value + bytes.size() * corvane::load_rates::opus_per_byte) /
        double(values);
    r.note = std::to_string(bytes.size() >> 10) + " KiB, " + std::to_string(values / 96000) + " s";
    return r;
}

// Opening an Opus file of many chained links, as an effect's is opened: the
// walk of its pages as it is made a clip, then opusfile's opening of it,
// each on memory no run touched before, against their charge
// (audio/opus_cost.hpp). Links of one 2.5 ms packet each, as small as a
// link is.
rate_row opus_opening_rate(const std::string& name, std::uint32_t links)
{
    const std::string bytes = corvane::test::chained_opus(links);
    corvane::audio::ogg_layout layout;
    const double ns = cold_fastest_ns([&] {
        const corvane::audio::clip_ptr clip = corvane::audio::make_opus_clip(bytes);
        layout = *corvane::audio::opus_clip_layout(*clip);
        clip->create_source();
    });
    if (layout.links != links)
        throw std::runtime_error("the walk did not count the links");
    const double charge =
        double(corvane::audio::opus_walk_cost(layout.bytes) + corvane::audio::opus_opening_cost(layout));
    return rate_row{name, "link", ns / double(links), charge / double(links),
                    std::to_string(bytes.size() >> 10) + " KiB"};
}

// Reading a tile map from its file in a folder (its raw read included), a
// byte of its file at a time.
rate_row tile_map_rate(const bfs::path& folder)
{
    bfs::path file;
    for (const bfs::directory_entry& e : bfs::directory_iterator(folder / "maps"))
        file = e.path();
    if (file.empty())
        throw std::runtime_error("bound-check made no tile map");
    const std::string name = file.stem().string();
    const double file_bytes = double(bfs::file_size(file));
    corvane::fs::resource_archive.clear();
    corvane::fs::resource_archive.add_dir_archive(folder.string());
    const double ns = fastest_ns([&] {
        clear_tile_caches();
        corvane::data_budget::reset();
        if (get_tile_map(name)->width() == 0)
            throw std::runtime_error("the tile map " + name + " did not load");
    });
    clear_tile_caches();
    corvane::fs::resource_archive.clear();
    return rate_row{"reading a tile map's cells", "byte", ns / file_bytes,
                    double(corvane::load_rates::raw_per_byte + corvane::load_rates::fields_per_byte),
                    std::to_string(std::uint64_t(file_bytes) >> 10) + " KiB, the cells' bound"};
}

// Making a tileset from its file in a folder (its raw read included), and
// apart the same with its first image's first draw (the display's copy made,
// as a sprite of it would), a pixel of its images at a time.
void tileset_rates(const bfs::path& folder, const std::string& name, const std::string& what,
                   std::vector<rate_row>& rows)
{
    const double file_bytes = double(bfs::file_size(folder / "tilesets" / (name + ".quorvin_tileset")));
    corvane::fs::resource_archive.clear();
    corvane::fs::resource_archive.add_dir_archive(folder.string());
    double pixels = 0;
    double made_ns = 0;
    const double drawn_ns = fastest_ns([&] {
        clear_tile_caches();
        corvane::data_budget::reset();
        const auto start = clock_type::now();
        const std::shared_ptr<TileSet> tileset = get_tileset(name);
        const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        made_ns = made_ns == 0 ? ns : std::min(made_ns, ns);
        if (!tileset || tileset->image_count() == 0)
            throw std::runtime_error("the tileset " + name + " did not load");
        pixels = double(tileset->image_count()) * tileset->tile_width() * tileset->tile_height();
        tileset->draw_image_whole(0, 0, 1, 0, 255);
    });
    clear_tile_caches();
    corvane::fs::resource_archive.clear();
    const double model =
        (file_bytes * double(corvane::load_rates::raw_per_byte) + pixels * double(corvane::load_rates::pixel)) / pixels;
    rows.push_back(rate_row{"making a tileset's pixels", "pixel", made_ns / pixels, model, what});
    rows.push_back(rate_row{"... and its first draw", "pixel", drawn_ns / pixels, model,
                            "the display's copy and a frame's drawing of it"});
}

// A module of tests/audio/make_test_module.py of that kind and size.
std::string test_module(const bfs::path& folder, const std::string& kind, int size)
{
    const bfs::path file = folder / (kind + "-" + std::to_string(size) + ".it");
    const std::string command = std::string("'") + CORVANE_SOURCE_DIR + "/tests/audio/make_test_module.py' '" +
                                file.string() + "' " + kind + " " + std::to_string(size);
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("make_test_module.py failed: " + command);
    return read_file(file);
}

// Building a module's player (its clip, its headers read, and the player
// rendering its first frames) against its charge: the module's read aside,
// what the engine charges a piece's start. The least processor time of a
// few builds, each on memory no build touched before (cold_fastest_ns: the
// first touches of a large player's memory are most of its cost, and the
// system's time for them counts).
rate_row module_rate(const std::string& name, const std::string& bytes, const std::string& note)
{
    const auto shared = std::make_shared<const std::string>(bytes);
    const corvane::audio::module_shape shape = corvane::audio::module_player_shape(bytes);
    std::unique_ptr<corvane::audio::source> player;
    const double ns = cold_fastest_ns(
        [&] {
            player = corvane::audio::make_module_clip(shared)->create_source();
            std::int16_t first[256];
            player->read(first, 256);
        },
        [&] { player.reset(); });
    return rate_row{name, "module", ns, double(corvane::audio::player_cost(shape)),
                    note + ", holds " + std::to_string(corvane::audio::player_bytes(shape) >> 20) + " MiB at most"};
}

// A tileset file of `count` images of w x h painted pixels (a hue for each
// image under noise, opaque), each shown by a tile of its own; the pixels
// stored as the engine keeps them.
std::string painted_tileset(int count, int w, int h)
{
    std::mt19937 random(11);
    std::string out;
    const auto word = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    const auto half = [&out](std::uint16_t v) {
        out.push_back(char(v & 0xff));
        out.push_back(char(v >> 8));
    };
    out.reserve(std::size_t(count) * std::size_t(w) * std::size_t(h) * 4 + std::size_t(count) * 9 + 20);
    word(1);
    word(std::uint32_t(w));
    word(std::uint32_t(h));
    word(std::uint32_t(count));
    for (int k = 0; k < count; ++k) {
        const std::uint32_t hue = 0x00402010u * std::uint32_t(k % 5 + 1);
        for (int i = 0; i < w * h; ++i)
            word((hue + (random() & 0x0F0F0F)) & 0x00FFFFFF);
    }
    word(std::uint32_t(count));
    for (int k = 0; k < count; ++k) {
        half(std::uint16_t(k));
        word(1);
        half(std::uint16_t(k + 1));
        out.push_back('\0');
    }
    return out;
}

// A tileset file of one image of w x h pixels all of one colour, shown by one
// tile: the most pixels a file of few stored bytes gives (xz keeps a few
// hundredths of a percent of them).
std::string one_colour_tileset(int w, int h)
{
    std::string out;
    const auto word = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    out.reserve(std::size_t(w) * std::size_t(h) * 4 + 32);
    for (const std::uint32_t v : {1u, std::uint32_t(w), std::uint32_t(h), 1u})
        word(v);
    for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i)
        word(0x00306090u);
    word(1);
    out += std::string{0, 0, 1, 0, 0, 0, 1, 0, 0};
    return out;
}

// A large picture read from a packed archive, stored raw or as xz, and made
// as a first use makes it (its read, inflating, its pixels), against its
// charge; apart, the same with its first draw (the display's copy made), a
// pixel at a time. Each make on memory never touched before, as a tick that
// reads many such pictures makes each: the cost of a large picture is mostly
// its first touches (its file's bytes, the inflater's window, its pixels, the
// display's copy).
void large_image_rates(const bfs::path& folder, const std::string& what, const std::string& file, bool compressed,
                       std::vector<rate_row>& rows)
{
    const bfs::path archive = folder / "large.res";
    const std::string stored = compressed ? corvane::lzma_compress(file) : file;
    {
        std::ofstream os(archive.string(), std::ios::binary);
        corvane::mkres::archive_writer writer(os, 1);
        writer.add_stored("tilesets/bc_large.quorvin_tileset", stored, static_cast<std::uint32_t>(file.size()),
                          compressed);
        writer.finish();
    }
    corvane::fs::resource_archive.clear();
    if (!corvane::fs::resource_archive.add_res_archive(archive.string()))
        throw std::runtime_error("the archive of " + what + " did not open");
    std::shared_ptr<TileSet> tileset;
    corvane::load_cost charge = 0;
    double pixels = 0;
    const auto let_go = [&] {
        tileset.reset();
        clear_tile_caches();
        corvane::data_budget::reset();
    };
    const auto make = [&] {
        tileset = get_tileset("bc_large");
        charge = corvane::data_budget::spent();
        if (!tileset || tileset->image_count() != 1)
            throw std::runtime_error("the tileset of " + what + " did not load");
        pixels = double(tileset->tile_width()) * tileset->tile_height();
    };
    const double made_ns = cold_fastest_ns(make, let_go);
    const double drawn_ns = cold_fastest_ns(
        [&] {
            make();
            tileset->draw_image_whole(0, 0, 1, 0, 255);
        },
        let_go);
    let_go();
    corvane::fs::resource_archive.clear();
    bfs::remove(archive);
    const std::string note = std::to_string(file.size() >> 10) + " KiB " +
                             (compressed ? "in " + std::to_string(stored.size()) + " bytes of xz" : "raw");
    rows.push_back(rate_row{"making " + what, "pixel", made_ns / pixels, double(charge) / pixels, note});
    rows.push_back(rate_row{"... and its first draw", "pixel", drawn_ns / pixels, double(charge) / pixels,
                            "the display's copy made"});
}

// A tileset of `images` images of w x h and `tiles` tiles (0: one for each
// image), made from its file in a folder as a first use makes it (the read,
// its pixels, its images and tiles), against its charge; apart, the same
// with a first draw of each image (the display's copy made, as a sprite of
// each would be drawn), a unit (an image, or a tile for a tileset of more
// tiles than images) at a time. The first make of the shape is its process's
// first touch of that much memory, which costs most in a virtual machine
// (about 10 us a page here): the fastest of a few makes is reported.
void tileset_shape_rates(const bfs::path& folder, const std::string& what, int images, int w, int h, int tiles,
                         std::vector<rate_row>& rows)
{
    bfs::create_directories(folder / "tilesets");
    std::string file = painted_tileset(images, w, h);
    if (tiles != 0) {
        // Its own tiles in place of one for each image, each showing the first.
        file.resize(file.size() - std::size_t(images) * 9 - 4);
        for (int shift = 0; shift < 32; shift += 8)
            file.push_back(char((std::uint32_t(tiles) >> shift) & 0xff));
        for (int k = 0; k < tiles; ++k)
            file += std::string{char(k & 0xff), char(k >> 8), 1, 0, 0, 0, 1, 0, 0};
    }
    {
        std::ofstream out((folder / "tilesets" / "shape.quorvin_tileset").string(), std::ios::binary);
        out.write(file.data(), std::streamsize(file.size()));
    }
    corvane::fs::resource_archive.clear();
    corvane::fs::resource_archive.add_dir_archive(folder.string());
    corvane::load_cost charge = 0;
    double made_ns = 0;
    const auto make = [&] {
        clear_tile_caches();
        corvane::data_budget::reset();
        const auto start = clock_type::now();
        std::shared_ptr<TileSet> tileset = get_tileset("shape");
        const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        made_ns = made_ns == 0 ? ns : std::min(made_ns, ns);
        charge = corvane::data_budget::spent();
        if (tileset->image_count() != images || tileset->size() != (tiles != 0 ? tiles : images))
            throw std::runtime_error("the tileset of " + what + " did not load");
        return tileset;
    };
    const double drawn_ns = fastest_ns([&] {
        const std::shared_ptr<TileSet> tileset = make();
        for (int k = 1; k <= images; ++k)
            tileset->draw_image_whole(0, 0, k, 0, 255);
    });
    // Letting it go, which no read is charged.
    double freed_ns = 0;
    {
        std::shared_ptr<TileSet> tileset = make();
        clear_tile_caches();
        const auto start = clock_type::now();
        tileset.reset();
        freed_ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    }
    clear_tile_caches();
    corvane::fs::resource_archive.clear();
    const bool by_tiles = tiles > images;
    const double units = by_tiles ? tiles : images;
    const std::string unit = by_tiles ? "tile" : "image";
    const std::string bytes = std::to_string(file.size() >> 10) + " KiB";
    rows.push_back(rate_row{"making " + what, unit, made_ns / units, double(charge) / units, bytes + " raw"});
    rows.push_back(rate_row{"... and a first draw of each image", unit, drawn_ns / units, double(charge) / units,
                            "let go in " + std::to_string(int(freed_ns / 1e6 + 0.5)) + " ms, charged nothing"});
}

// The charge of lexing and compiling a text, a byte of it: by its bytes, or
// by its tokens where they cost more (engine/game/data_file.hpp).
double text_model_ns(const std::string& text)
{
    return double(text_work(compiled_text_costs, text.size(), count_tokens(text))) / double(text.size());
}

// Reading a description as the game reads one for a monster (its file read
// from a folder, its tokens counted, its text compiled, what it keeps
// measured), against what the game charges it, a byte of its text at a time.
rate_row description_rate(const bfs::path& work, const std::string& name, const std::string& text,
                          const std::string& lines)
{
    const bfs::path folder = work / "description";
    bfs::create_directories(folder / "monsters");
    {
        std::ofstream out((folder / "monsters" / "bc_rate.txt").string(), std::ios::binary);
        out << text;
    }
    corvane::fs::resource_archive.clear();
    corvane::fs::resource_archive.add_dir_archive(folder.string());
    std::shared_ptr<const MonsterDesc> desc;
    corvane::load_cost charge = 0;
    const double ns = cold_fastest_ns(
        [&] {
            desc = get_monster_desc("bc_rate");
            charge = corvane::data_budget::spent();
        },
        [&] {
            desc.reset();
            reset_monster_descriptions();
            corvane::data_budget::reset();
        });
    bool read = desc->states[1] != desc->states[0];
    for (int event = 0; event < monster_event_count; ++event)
        read = read || desc->states[0]->has(event);
    desc.reset();
    reset_monster_descriptions();
    corvane::fs::resource_archive.clear();
    bfs::remove_all(folder);
    if (!read)
        throw std::runtime_error("the description " + name + " read no event or state");
    return rate_row{name, "byte", ns / double(text.size()), double(charge) / double(text.size()),
                    std::to_string(text.size() >> 10) + " KiB, " + lines};
}

// Reading an area of many rooms from a folder (its raw read included), a
// byte of its file at a time: a file at the text files' bound (a check's an
// eighth of it).
rate_row area_rate(const bfs::path& work)
{
    const bfs::path folder = work / "area";
    const std::size_t bytes = corvane::bench::sized(corvane::quorvin::data_text_file_bytes.most,
                                                    corvane::quorvin::data_text_file_bytes.most / 8);
    std::string text;
    char line[64];
    for (int i = 0; text.size() + 64 < bytes; ++i) {
        std::snprintf(line, sizeof line, "room r%06d:\n    layer m primary\n    music m\n", i);
        text += line;
    }
    bfs::create_directories(folder / "areas");
    {
        std::ofstream out((folder / "areas" / "bc_rate.txt").string(), std::ios::binary);
        out << text;
    }
    corvane::fs::resource_archive.clear();
    corvane::fs::resource_archive.add_dir_archive(folder.string());
    std::size_t rooms = 0;
    const double ns = fastest_ns([&] {
        reset_level_caches();
        corvane::data_budget::reset();
        rooms = area_room_names("bc_rate").size();
    });
    reset_level_caches();
    corvane::fs::resource_archive.clear();
    if (rooms == 0)
        throw std::runtime_error("the area did not read");
    return rate_row{"reading an area of many rooms", "byte", ns / double(text.size()),
                    double(corvane::load_rates::raw_per_byte) + text_model_ns(text),
                    std::to_string(text.size() >> 10) + " KiB, " + std::to_string(rooms) + " rooms"};
}

// A film's level line over bound-check's film of level lines (film's
// many_levels: rooms of two painted backdrops of 1280 x 960 each, more
// together than the data's memory keeps): each line's level read as the line
// reads it, and the level it shows in place of the last (let go once the data's
// memory needs its room), lines in the film's order until every room was read
// twice, so that the levels read are no longer kept, each on memory never
// touched before (cold_fastest_ns). The processor time of a line against what
// it is charged; a note tells the share of the lines whose level was read.
rate_row film_level_rate(session& s)
{
    const bfs::path made = s.make("film", "many_levels");
    corvane::fs::resource_archive.clear();
    corvane::fs::resource_archive.add_dir_archive(made.string());
    if (!corvane::fs::resource_archive.add_res_archive(CORVANE_RES00))
        throw std::runtime_error("no sample game at " + std::string(CORVANE_RES00));
    world_bench::forget_the_games_data();
    std::vector<std::string> rooms;
    for (const std::string& room : area_room_names("bc_area"))
        rooms.push_back("bc_area/" + room);
    if (rooms.empty())
        throw std::runtime_error("bound-check's film of level lines has no rooms");
    const int lines = int(rooms.size()) * 3;
    double ns = 0;
    corvane::load_cost charge = 0;
    int read = 0;
    for (int line = 0; line < lines; ++line) {
        corvane::data_budget::reset();
        malloc_trim(0);
        const double start = thread_cpu_ns();
        game::set_current_level(get_level(rooms[std::size_t(line) % rooms.size()]));
        const double spent = thread_cpu_ns() - start;
        // The first round fills the data's memory: not counted.
        if (line < int(rooms.size()))
            continue;
        ns += spent;
        charge += corvane::data_budget::spent();
        read += corvane::data_budget::spent() > 0;
    }
    game::set_current_level(nullptr);
    world_bench::forget_the_games_data();
    corvane::fs::resource_archive.clear();
    bfs::remove_all(made);
    const int counted = lines - int(rooms.size());
    return rate_row{"a film's level line", "line", ns / counted, double(charge) / counted,
                    std::to_string(rooms.size()) + " rooms, " + std::to_string(read) + " of " +
                        std::to_string(counted) + " lines read their level"};
}

// Each rate's work, on the ordinary files bound-check makes and on bytes made here.
void rates(benchmark::State& state, const std::string& which)
{
    session& s = the_session();
    std::vector<rate_row> rows;
    for (auto _ : state) {
        const auto start = clock_type::now();
        const bfs::path work = s.folder() / ("rates-" + which);
        bfs::create_directories(work);
        rows.clear();
        const std::size_t size = corvane::bench::sized<std::size_t>(16 << 20, 256 << 10);
        if (which == "inflate") {
            // Barely compressible bytes (recorded sound, near the share mkres
            // still keeps as xz, and past it), and well compressed pixels.
            rows.push_back(member_rate("inflate, recorded sound", recorded_sound(size, 7), true, work));
            rows.push_back(member_rate("inflate, noisier recorded sound", recorded_sound(size, 10), true, work));
            const bfs::path made = s.make("tileset", "ordinary");
            rows.push_back(member_rate("inflate, painted pixels",
                                       read_file(made / "tilesets" / "bc_backdrop.quorvin_tileset"), true, work));
            bfs::remove_all(made);
            // Redundant bytes, of which xz keeps almost nothing: their cost is
            // that of the bytes given alone (the inflater's window and the
            // bytes given, each touched first, and the stream's check).
            const int tall = corvane::bench::sized(1024, 32);
            rows.push_back(member_rate("inflate, pixels of one colour", one_colour_tileset(2048, tall), true, work));
            rows.push_back(member_rate("inflate, 16 MiB of silence", std::string(size, '\0'), true, work));
            // Modules as mkres packs them: recorded instruments, samples
            // packed by the format's compression (8-bit ones as recorded
            // sound packs them, 16-bit ones as quiet recorded sound does),
            // and many patterns (200 of 64 rows, a note in each of 64
            // channels).
            const int module_bytes = corvane::bench::sized(12000000, 400000);
            rows.push_back(
                member_rate("inflate, a recorded instrument", test_module(work, "recorded", module_bytes), true, work));
            for (const char* shape : {"8 7", "16 6"})
                rows.push_back(member_rate(std::string("inflate, samples packed at ") + shape,
                                           test_module(work, std::string("packed_at ") + shape, module_bytes), true,
                                           work));
            rows.push_back(member_rate("inflate, many patterns",
                                       test_module(work, "loops", corvane::bench::sized(200, 8)), true, work));
        } else if (which == "xz") {
            // Each kind of file the game reads, as another packer stores it
            // as xz at its default settings: painted pictures (a background
            // of 2048 x 2048), text (a large description), packed samples
            // (what xz still shrinks, and at the widest, which it stores as
            // they are), recorded sound (a recorded instrument, and Opus at
            // a high rate), and noise, which it stores.
            const int side = corvane::bench::sized(2048, 256);
            rows.push_back(xz_member_rate("xz -6, a painted picture", painted_tileset(1, side, side), work));
            const bfs::path made = s.make("tileset", "ordinary");
            rows.push_back(xz_member_rate("xz -6, bound-check's backdrop",
                                          read_file(made / "tilesets" / "bc_backdrop.quorvin_tileset"), work));
            bfs::remove_all(made);
            const bfs::path text = s.make("monster", "many_at_once");
            rows.push_back(
                xz_member_rate("xz -6, a large description", read_file(text / "monsters" / "bc_0000.txt"), work));
            bfs::remove_all(text);
            // The sample game's own texts, one after the other.
            std::string texts;
            for (const bfs::directory_entry& e :
                 bfs::recursive_directory_iterator(bfs::path(CORVANE_SOURCE_DIR) / "data" / "text"))
                if (bfs::is_regular_file(e.path()))
                    texts += read_file(e.path());
            rows.push_back(xz_member_rate("xz -6, the sample game's texts", texts, work));
            const int module_bytes = corvane::bench::sized(12000000, 400000);
            for (const char* shape : {"8 7", "16 14", "16 17"})
                rows.push_back(xz_member_rate(std::string("xz -6, samples packed at ") + shape,
                                              test_module(work, std::string("packed_at ") + shape, module_bytes),
                                              work));
            rows.push_back(xz_member_rate("xz -6, a recorded instrument",
                                          test_module(work, "recorded", corvane::bench::sized(8000000, 300000)), work));
            rows.push_back(xz_member_rate("xz -6, many patterns",
                                          test_module(work, "loops", corvane::bench::sized(200, 8)), work));
            rows.push_back(xz_member_rate("xz -6, Opus at 320 kbit/s",
                                          opus_file(work, "ambient", corvane::bench::sized(60, 2), 320, "20"), work));
            rows.push_back(xz_member_rate("xz -6, noise", recorded_sound(size, 16), work));
        } else if (which == "xz_walk") {
            // An ordinary member another packer stored (noise, in chunks of
            // 64 KiB, a read of 4 KiB each), and the shapes that make the
            // walk cost most for what its bounds let it walk: blocks of 16
            // bytes whose headers are as large as the format allows (1 KiB),
            // empty streams one after another, padding; each declared as
            // giving about as many bytes as it stores, so that its bounds
            // are as wide as they go.
            const std::string noise = recorded_sound(size, 16);
            const std::string tiny = corvane::test::xz_tiny_blocks(noise.substr(0, size / 64), 16, 1024);
            const std::string four = corvane::lzma_compress(noise.substr(0, 4), 0);
            std::string streams = four;
            for (const std::string empty = corvane::lzma_compress("", 0); streams.size() < size;)
                streams += empty;
            rows.push_back(xz_walk_rate("xz walk, xz -6 of noise", corvane::lzma_compress(noise, 6), size, work));
            rows.push_back(xz_walk_rate("xz walk, blocks of 16 bytes, 1 KiB headers", tiny, tiny.size(), work));
            rows.push_back(xz_walk_rate("xz walk, empty streams", streams, size, work));
            rows.push_back(xz_walk_rate("xz walk, padding", four + std::string(size, '\0'), size, work));
        } else if (which == "raw") {
            rows.push_back(member_rate("raw member's read", recorded_sound(size, 16), false, work));
        } else if (which == "opus") {
            const bfs::path made = s.make("sound", "ordinary");
            rows.push_back(opus_rate("opus, an ordinary effect", read_file(made / "sounds" / "bc_fanfare.opus")));
            bfs::remove_all(made);
            const int seconds = corvane::bench::sized(10, 1);
            rows.push_back(
                opus_rate("opus, 510 kbit/s in 2.5 ms frames", opus_file(work, "high", seconds, 510, "2.5")));
            rows.push_back(opus_opening_rate("opus opening, 20,000 chained links", 20000));
            rows.push_back(opus_opening_rate("opus opening, 133,334 chained links", 133334));
        } else if (which == "text") {
            const bfs::path made = s.make("monster", "many_at_once");
            const std::string text = read_file(made / "monsters" / "bc_0000.txt");
            bfs::remove_all(made);
            rows.push_back(description_rate(work, "compiling a large description", text, "bound-check's"));
            // Descriptions at the text files' bound whose every line names
            // something new: the names a compile keeps apart. Texts dense in
            // tokens fill half the bound: at their tokens' charge a whole one
            // costs more than one file may, and is refused. A check's are an
            // eighth of those.
            const std::size_t whole = corvane::bench::sized(corvane::quorvin::data_text_file_bytes.most,
                                                            corvane::quorvin::data_text_file_bytes.most / 8);
            const std::size_t half = whole / 2;
            const auto named = [whole](const char* line, std::string text = "on update:\n", std::size_t bytes = 0) {
                bytes = bytes == 0 ? whole : bytes;
                char buffer[64];
                for (int i = 0; text.size() + 40 < bytes; ++i) {
                    std::snprintf(buffer, sizeof buffer, line, i);
                    text += buffer;
                }
                return text;
            };
            const auto rate = [&](const std::string& name, const std::string& text, const std::string& lines) {
                rows.push_back(description_rate(work, name, text, lines));
            };
            rate("... of many distinct locals", named("    v%06d = 1\n"), "v000123 = 1");
            rate("... of many locals read back", named("    v%06d = v000000 + 1\n"), "v000123 = v000000 + 1");
            rate("... of many attribute names", named("    @a%06d = 1\n"), "@a000123 = 1");
            rate("... of many globals", named("    $g%06d = 1\n"), "$g000123 = 1");
            rate("... of many strings", named("    s = \"text %06d\"\n"), "s = \"text 123\"");
            rate("... of one-line events", named("on update: hp=%d\n", ""), "on update: hp=1");
            rate("... of one-line states", named("state 1:\n z %d\n", ""), "state 1: z 1");
            // Tokens as dense as a text can hold them: short lines, lines of
            // long sums of products and of empty strings (trees as high as a
            // line may make them), parentheses nested as deep, and one list
            // of a literal for each two bytes.
            rate("... of dense expressions", named("    a=a*a+a-a*a+a-a*%d\n", "on update:\n", half),
                 "a=a*a+a-a*a+a-a*123");
            rate("... of dense calls", named("    min(a,a,a,a,a,a,%d)\n", "on update:\n", half), "min(a,a,...)");
            const auto repeated = [&](const std::string& line) {
                std::string text = "on update:\n";
                while (text.size() + line.size() < half)
                    text += line;
                return text;
            };
            const auto sum = [](const std::string& first, const std::string& terms, int count) {
                std::string line = "    aux0 = " + first;
                for (int i = 0; i < count; ++i)
                    line += terms.substr(std::size_t(i % 2) * terms.size() / 2, terms.size() / 2);
                return line + "\n";
            };
            for (const int terms : {64, 180}) {
                const std::string n = std::to_string(terms);
                rate("... of sums of products, " + n, repeated(sum("a", "*a+a-a*a", terms)), n + " of a*a+a-a*a");
                rate("... of sums of strings, " + n, repeated(sum("\"\"", "+\"\"+\"\"", terms)), n + " of \"\"+\"\"");
            }
            for (const int depth : {32, 180})
                rate("... of nested parentheses, " + std::to_string(depth),
                     repeated("    aux0 = " + std::string(std::size_t(depth), '(') + "a" +
                              std::string(std::size_t(depth), ')') + "\n"),
                     "aux0 = (((a)))");
            std::string list = "on update:\n    aux0 = [1";
            while (list.size() + 8 < half)
                list += ",1";
            rate("... of one long list", list + "]\n", "aux0 = [1,1,1,...]");
            rows.push_back(area_rate(work));
        } else if (which == "pixels") {
            const bfs::path backdrop = s.make("tileset", "ordinary");
            tileset_rates(backdrop, "bc_backdrop", "a 2048 x 2048 picture", rows);
            bfs::remove_all(backdrop);
            const bfs::path bound = s.make("tileset", "at_bound");
            tileset_rates(bound, "bc_full", "8191 images at the file's bound", rows);
            bfs::remove_all(bound);
            // The largest pictures of few stored bytes: 2048 x 1024 of one
            // colour, raw and as xz.
            const std::string large = one_colour_tileset(2048, corvane::bench::sized(1024, 32));
            large_image_rates(work, "a picture of one colour, raw", large, false, rows);
            large_image_rates(work, "a picture of one colour, xz", large, true, rows);
            // Painted pictures (noise that xz only halves: mkres stores them
            // raw) of 4096 x 2048 and of 4096 x 4096, the file's bound.
            for (const int tall : {2048, 4096}) {
                const int side = corvane::bench::sized(4096, 256);
                const int high = corvane::bench::sized(tall, tall / 16);
                large_image_rates(work, "a painted " + std::to_string(side) + " x " + std::to_string(high) + ", raw",
                                  painted_tileset(1, side, high), false, rows);
            }
        } else if (which == "tileset_shapes") {
            // The costliest shapes of a tileset: the most images, each of a
            // pixel or a few; the most tiles; the fewest, largest images.
            const int most = int(tileset_images.most);
            tileset_shape_rates(work, "8191 images of 1 x 1", most, 1, 1, 0, rows);
            tileset_shape_rates(work, "8191 images of 1 x 1, one tile", most, 1, 1, 1, rows);
            tileset_shape_rates(work, "8191 images of 7 x 7", most, 7, 7, 0, rows);
            tileset_shape_rates(work, "65536 tiles of one image", 1, 1, 1, int(tileset_tiles.most), rows);
            // Two as tall as the file's bound of pixels keeps.
            const int tall = corvane::bench::sized(int(tileset_picture_bytes / (std::size_t{2} * 2048 * 4)), 64);
            tileset_shape_rates(work, "2 images of 2048 x " + std::to_string(tall), 2, 2048, tall, 0, rows);
        } else if (which == "film_level") {
            rows.push_back(film_level_rate(s));
        } else if (which == "tile_map") {
            const bfs::path made = s.make("tile_map", "at_bound");
            rows.push_back(tile_map_rate(made));
            bfs::remove_all(made);
        } else if (which == "module") {
            // libopenmpt makes its tables at its first player, once a run.
            const std::string tune = test_module(work, "recorded", 1000);
            corvane::audio::make_module_clip(tune)->create_source();
            // The least a player costs: its set-up, a tune of 1 KB.
            rows.push_back(module_rate("a player, a small tune", tune, std::to_string(tune.size()) + " bytes"));
            const bfs::path made = s.make("song", "ordinary");
            const std::string recorded = read_file(made / "music" / "bc_recorded.it");
            bfs::remove_all(made);
            rows.push_back(module_rate("a player, recorded instruments", recorded,
                                       std::to_string(recorded.size() >> 10) + " KiB, a recorded instrument"));
            // The costliest shapes: a sample packed at one bit a value (the
            // most values a byte of the file gives) near the player's bound,
            // a sample of noise packed at 17 bits a value (the most bits
            // read a value), and pattern loops in 64 channels (the widest
            // rows, and a song very long to follow).
            const int small = corvane::bench::small_run() ? 16 : 1;
            // About 2.2 bytes of the player a value: within the bound.
            const int near_bound = int(corvane::audio::most_song_player_bytes / 5 * 2 / 1000000);
            const std::string one_bit = test_module(work, "packed", near_bound * 1000000 / small);
            rows.push_back(module_rate("a player, packed at 1 bit a value", one_bit,
                                       std::to_string(near_bound * 1000 / small) + "K values, " +
                                           std::to_string(one_bit.size() >> 10) + " KiB"));
            const std::string noisy = test_module(work, "noisy", 4000000 / small);
            rows.push_back(
                module_rate("a player, packed at 17 bits a value", noisy,
                            std::to_string(4000 / small) + "K values, " + std::to_string(noisy.size() >> 10) + " KiB"));
            // Modules of 16 MiB of packed samples: 8-bit values at the widest
            // (9 bits) and as recorded sound packs them (4 bits), 16-bit ones
            // at the widest (17 bits) and as quiet recorded sound packs them
            // (6 bits).
            for (const auto& [width, bits] : {std::pair{8, 9}, std::pair{8, 4}, std::pair{16, 17}, std::pair{16, 6}}) {
                const std::string shape = std::to_string(width) + " " + std::to_string(bits);
                const std::string packed = test_module(work, "packed_at " + shape, (16 << 20) / small);
                rows.push_back(module_rate("a player, " + std::to_string(width) + "-bit at " + std::to_string(bits) +
                                               " bits a value",
                                           packed, std::to_string(packed.size() >> 10) + " KiB"));
            }
            const std::string loops = test_module(work, "loops", 200 / small);
            rows.push_back(
                module_rate("a player, pattern loops in 64 ch", loops,
                            std::to_string(200 / small) + " patterns, " + std::to_string(loops.size() >> 10) + " KiB"));
            // Effect plugins, each making its delay lines as it starts to
            // play: the most memory one takes (a Flanger), and the costliest
            // to render (an I3DL2Reverb, five of which a piece may play).
            for (const auto& [library, count] : {std::pair{"Flanger", 20}, std::pair{"I3DL2Reverb", 5}}) {
                const std::string plugins = test_module(work, std::string("plugins ") + library, count);
                rows.push_back(module_rate("a player, " + std::to_string(count) + " " + library + " plugins", plugins,
                                           std::to_string(plugins.size() >> 10) + " KiB"));
            }
            // Past the player's bound: refused from its headers, before any
            // of it is built, for less than the read of its file is charged.
            const std::string past = test_module(work, "packed", 40000000);
            const std::uint64_t unpacked = corvane::audio::read_module_shape(past).sample_bytes;
            const double refusing = fastest_ns([&] {
                try {
                    corvane::audio::make_module_clip(past);
                } catch (const corvane::data_error&) {
                    return;
                }
                throw std::runtime_error("a player past its bound was not refused");
            });
            rows.push_back(rate_row{"refusing a player past its bound", "module", refusing,
                                    double(past.size() * corvane::load_rates::raw_per_byte),
                                    std::to_string(unpacked >> 20) + " MiB unpacked; model: its file's raw read"});
        }
        bfs::remove_all(work);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        state.counters["measured_ns_" + std::to_string(i)] = rows[i].measured_ns;
        state.counters["model_ns_" + std::to_string(i)] = rows[i].model_ns;
        s.record(rows[i]);
    }
}

const bool registered = [] {
    for (const kind_cases& k : table)
        for (const char* name : k.cases)
            benchmark::RegisterBenchmark(
                (std::string("data/") + k.kind + "/" + name).c_str(),
                [kind = k.kind, name](benchmark::State& state) { run_case(state, kind, name); })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("data/journey", run_journey)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (const char* which : {"inflate", "xz", "xz_walk", "raw", "opus", "text", "pixels", "tileset_shapes", "tile_map",
                              "module", "film_level"})
        benchmark::RegisterBenchmark((std::string("data/rates/") + which).c_str(),
                                     [which](benchmark::State& state) { rates(state, which); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace world_bench_data
