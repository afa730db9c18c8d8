// The game played from start to end by the playtest driver, as a player
// would: each scenario is one or more scripts of keys at given ticks
// (tests/e2e/NAME.txt), run by the built tessarinvale-playtest under the test
// case's virtual X server with SDL's dummy audio driver, once per display
// driver, from the test case's fresh HOME and XDG_DATA_HOME holding nothing
// but a settings file: window mode at scale 1, the driver under test, sound
// effects and music on (so every sound the game plays must exist).
//
// The software driver's runs draw and show every frame: the engine's own
// rasteriser, under the sanitizers, at every frame of the whole game. The
// "opengl2" runs, and the journey of damaged sounds, show only the frames
// their pictures take (--draw-only-shots): the game runs and draws as ever,
// and Mesa's software OpenGL, which at every frame makes such a run five
// times as long, draws the pictures alone.
//
// After every run: the exit status is 0; each picture the script takes
// matches its golden, tests/data/e2e/NAME_DRIVER.png (some are the goldens of
// the screens' own tests, named in shared_goldens); "error_log.txt" holds
// exactly the lines of tests/e2e/NAME.error_log (without their time stamps);
// and no line of any log mentions an exception. The goldens are matched
// exactly, so that they also show every run to draw the same pictures (that
// the driver writes the same bytes for them, playtest_run_test.cpp shows). A
// picture that differs is written with a picture of the differences to
// build/test/Testing/e2e/.
// Goldens are written only with CORVANE_REGENERATE_GOLDENS=1, e.g.
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R E2e
// and are looked at before they are committed.

#include "child_process.hpp"
#include "files.hpp"
#include "mkres.hpp"
#include "util/fs/res_archive.hpp"
#include "util/image/image_file.hpp"
#include "util/image/png.hpp"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/resource.h>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

// The scripts' folder (a function: the source folder reaches the tests through
// the environment, which main sets after static initialisation).
bfs::path sources() { return bfs::path(CORVANE_SOURCE_DIR) / "tests" / "e2e"; }

// The per-user folder of the game under the test case's XDG_DATA_HOME.
bfs::path user_folder() { return bfs::path(std::getenv("XDG_DATA_HOME")) / "Corvane" / "Tessarin Vale"; }

// Shots compared with a golden of another name: the help screen's first
// page, opened from the title and from play, is the one the screens' tests
// keep; the paused intro fifty ticks later is the same picture.
const std::map<std::string, std::string> shared_goldens = {
    {"edges_help_title", "app/help_1"},
    {"edges_help_play", "app/help_1"},
    {"edges_intro_still_paused", "e2e/edges_intro_paused"},
};

// The largest difference per colour channel allowed between an "opengl2"
// shot and its golden, by shot. Every one is exact: Mesa's llvmpipe under the
// virtual X server draws the same frame on every run. A GL that rounds
// translucent blending otherwise would list its goldens here with 1, the
// tolerance the OpenGL driver's own tests allow there.
const std::map<std::string, int> opengl2_tolerance = {};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// What a script's lines say: the pictures it takes, in order, and the
// last tick it names.
struct script_facts {
    std::vector<std::string> shots;
    std::uint64_t last_tick = 0;
};

script_facts read_script(const bfs::path& script)
{
    script_facts facts;
    for (const std::string& line : lines_of(test::read_file(script))) {
        std::istringstream words(line);
        std::string tick, command, name;
        if (!(words >> tick) || tick[0] == '#')
            continue;
        facts.last_tick = std::max<std::uint64_t>(facts.last_tick, std::stoull(tick));
        if (words >> command >> name && command == "shot")
            facts.shots.push_back(name);
    }
    return facts;
}

// The lines of a log file without the "[date time level] " stamp.
std::vector<std::string> unstamped(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(text)) {
        const std::size_t end = line.find("] ");
        lines.push_back(line.empty() || line[0] != '[' || end == std::string::npos ? line : line.substr(end + 2));
    }
    return lines;
}

bool regenerating()
{
    const char* regenerate = std::getenv("CORVANE_REGENERATE_GOLDENS");
    return regenerate != nullptr && std::string(regenerate) == "1";
}

// The largest difference of the three colour channels.
int channel_difference(unsigned int a, unsigned int b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return most;
}

// A PNG that depends on the pixels alone (no time of writing).
std::string stable_png(const multi_array<unsigned int, 2>& pixels)
{
    image_properties properties;
    properties.modification_time = boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1));
    return encode_png(pixels, properties);
}

// The shot against the golden `golden` (a name below tests/data/ without
// ".png"), every channel within `tolerance`. When they differ, the shot and a
// picture of the differences (the golden dimmed, differing pixels red) go to
// build/test/Testing/e2e/. Regenerating writes an e2e golden whose pixels
// changed; goldens of other suites are only compared.
::testing::AssertionResult matches_golden(const bfs::path& shot_file, const std::string& golden, int tolerance)
{
    multi_array<unsigned int, 2> shot;
    try {
        shot = load_image_file(to_path(shot_file.string()));
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "no picture " << shot_file.string() << ": " << e.what();
    }
    const bfs::path golden_file = bfs::path(CORVANE_SOURCE_DIR) / "tests" / "data" / (golden + ".png");
    multi_array<unsigned int, 2> want;
    try {
        want = load_image_file(to_path(golden_file.string()));
    } catch (const std::exception&) {
        // Missing: written below when regenerating.
    }
    const bool same_size = want.width() == shot.width() && want.height() == shot.height();
    int wrong = 0, worst = 0;
    std::ostringstream first;
    multi_array<unsigned int, 2> difference(shot.width(), shot.height());
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const unsigned int got = shot(x, y);
            const int d = same_size ? channel_difference(got, want(x, y)) : 255;
            const bool differs = !same_size || (d > tolerance || (got >> 24) != (want(x, y) >> 24));
            if (differs && wrong++ < 3)
                first << " (" << x << ", " << y << "): 0x" << std::hex << got << " want 0x"
                      << (same_size ? want(x, y) : 0u) << std::dec;
            worst = std::max(worst, d);
            const unsigned int grey = same_size ? ((want(x, y) >> 8 & 255) / 4) : 0;
            difference(x, y) = differs ? 0x00ff0000u : (grey << 16 | grey << 8 | grey);
        }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    if (regenerating() && golden.rfind("e2e/", 0) == 0) {
        save_image_bytes(to_path(golden_file.string()), stable_png(shot));
        return ::testing::AssertionSuccess() << "wrote " << golden_file.string();
    }
    const bfs::path out = bfs::path(CORVANE_BINARY_DIR) / "Testing" / "e2e";
    const std::string base = bfs::path(golden).filename().string();
    bfs::create_directories(out);
    save_image_bytes(to_path((out / (base + ".png")).string()), stable_png(shot));
    save_image_bytes(to_path((out / (base + ".diff.png")).string()), stable_png(difference));
    if (want.width() == 0)
        return ::testing::AssertionFailure() << "no golden " << golden_file.string()
                                             << " (CORVANE_REGENERATE_GOLDENS=1 writes it; look at it before "
                                                "committing); the picture is in "
                                             << out.string();
    return ::testing::AssertionFailure() << wrong << " pixels of " << shot_file.filename().string() << " differ from "
                                         << golden_file.string() << " by up to " << worst << " (tolerance " << tolerance
                                         << "):" << first.str() << "; the picture and its differences are in "
                                         << out.string();
}

struct run_outcome {
    std::string script;
    int status = -1;
    std::string console;
    // The run's start-up folder; its pictures are in "shots" below it.
    bfs::path folder;
};

// Processor time of the finished child processes so far (user and system).
double children_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The value of `key` in `section` of a settings file's text; "" when absent.
std::string setting(const std::string& text, const std::string& section, const std::string& key)
{
    std::string current;
    for (const std::string& line : lines_of(text)) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            current = line.substr(1, line.size() - 2);
        else if (current == section && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return "";
}

// Whether a run's console ends with the game shut down completely and then
// LeakSanitizer failing in its own tracer (not a leak report).
bool lsan_tracer_failed_after_shutdown(const std::string& console)
{
    const auto shut_down = console.rfind("All systems shut down.");
    const auto tracer = console.rfind("LeakSanitizer has encountered a fatal error");
    return shut_down != std::string::npos && tracer != std::string::npos && tracer > shut_down &&
           console.find("ERROR: LeakSanitizer: detected memory leaks") == std::string::npos &&
           console.find("ERROR: AddressSanitizer") == std::string::npos &&
           console.find("runtime error:") == std::string::npos;
}

class E2eRuns : public ::testing::Test {
protected:
    // The settings file the runs start from, with the scenario's own lines.
    void seed_settings(const std::string& more = "")
    {
        test::write_file(user_folder() / "config", "[audio]\neffects=on\nmusic=on\n\n[display]\ndriver=" + driver_ +
                                                       "\ntarget=window\nscale=1\n" + more);
    }

    // Runs tests/e2e/SCRIPT.txt through the playtest driver, in a start-up
    // folder of the script's name, with the game's arguments; the tick limit
    // lies well beyond the script's last step. The driver is the build's,
    // beside the sample game, unless a folder of another game is given.
    run_outcome play(const std::string& script, const std::vector<std::string>& game_arguments = {},
                     const bfs::path& game = CORVANE_BINARY_DIR)
    {
        run_outcome r;
        r.script = script;
        r.folder = bfs::current_path() / script;
        const bfs::path file = sources() / (script + ".txt");
        const std::string program = (game / "tessarinvale-playtest").string();
        std::vector<std::string> argv{program,
                                      "--script",
                                      file.string(),
                                      "--shots",
                                      (r.folder / "shots").string(),
                                      "--max-ticks",
                                      std::to_string(read_script(file).last_tick + 1000)};
        if (only_shots_shown_)
            argv.emplace_back("--draw-only-shots");
        argv.insert(argv.end(), game_arguments.begin(), game_arguments.end());
        const auto start = std::chrono::steady_clock::now();
        const double cpu_before = children_cpu_seconds();
        const test::run_result result = test::run_program(program, argv, r.folder);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[ e2e      ] %s with %s: %.1f s, %.1f s of processor time\n", script.c_str(), driver_.c_str(),
                    seconds, children_cpu_seconds() - cpu_before);
        r.status = result.status;
        r.console = result.console;
        // LeakSanitizer's tracer now and then crashes while it stops the
        // threads Mesa keeps alive after the game has shut down (seen under
        // heavy load with the OpenGL driver). The game's own run is over by
        // then; only that run's leak check is lost, so it is reported and
        // not counted as the game's failure. Any other end still fails.
        if (r.status != 0 && lsan_tracer_failed_after_shutdown(r.console)) {
            std::printf("[ e2e      ] %s with %s: LeakSanitizer's tracer failed after the shutdown; this run's leak "
                        "check is lost\n",
                        script.c_str(), driver_.c_str());
            r.status = 0;
        }
        return r;
    }

    // The checks every run passes: its status, its pictures, its error log
    // (the script's own unless other lines are given) and no exception in any log.
    void check(const run_outcome& r, const std::optional<std::vector<std::string>>& error_lines = {})
    {
        SCOPED_TRACE(r.script + " with " + driver_);
        EXPECT_EQ(r.status, 0) << "the end of its console:\n"
                               << r.console.substr(r.console.size() > 6000 ? r.console.size() - 6000 : 0);
        for (const std::string& shot : read_script(sources() / (r.script + ".txt")).shots) {
            const auto shared = shared_goldens.find(shot);
            const std::string golden =
                (shared == shared_goldens.end() ? "e2e/" + shot : shared->second) + "_" + driver_;
            const auto tolerance = opengl2_tolerance.find(shot);
            EXPECT_TRUE(
                matches_golden(r.folder / "shots" / (shot + ".png"), golden,
                               driver_ == "opengl2" && tolerance != opengl2_tolerance.end() ? tolerance->second : 0));
        }
        const std::string error_log = test::read_file(user_folder() / "error_log.txt");
        EXPECT_EQ(unstamped(error_log),
                  error_lines ? *error_lines : lines_of(test::read_file(sources() / (r.script + ".error_log"))));
        const std::pair<const char*, std::string> logs[] = {
            {"the console", r.console},
            {"log.txt of the start-up folder", test::read_file(r.folder / "log.txt")},
            {"log.txt of the user folder", test::read_file(user_folder() / "log.txt")},
            {"error_log.txt", error_log},
        };
        for (const auto& [what, text] : logs)
            for (const std::string& line : lines_of(text))
                EXPECT_EQ(boost::algorithm::to_lower_copy(line).find("exception"), std::string::npos)
                    << "in " << what << ": " << line;
    }

    std::string driver_;
    // Whether the runs show only the frames their pictures take.
    bool only_shots_shown_ = false;
};

class E2e : public E2eRuns, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        driver_ = GetParam();
        only_shots_shown_ = driver_ != "software";
    }
};

// From the intro to the conclusion: a new game named "Tom's Quest - 2", a
// slime frozen by two snowballs, blood from another's touch, a potion picked
// up, Tobbin's answer, a potion bought and drunk from the inventory box, the
// healing orb, "Save and quit" and the game continued from the play menu, the
// Vale crossed by boat to the island, the lightning spell from the Isle
// Grotto, the great salamander brought down for the key, the iron door, the Cinder Shaft
// climbed, a frost wisp and the rime seals broken with sparks in the Rime
// Gallery, the Frozen Falls, the frost heart and the conclusion; then "View"
// offers "Chapter I", and "Quit".
// Afterwards the files the game leaves: the marker of a completed game, the
// highest chapter reached, the savegame and its backup, both loaded again.
TEST_P(E2e, Journey)
{
    seed_settings();
    check(play("journey"));

    std::string packed;
    fs::res_archive archive(CORVANE_RES00);
    ASSERT_TRUE(archive.is_open());
    archive.read("completed.txt", packed);
    EXPECT_EQ(test::read_file(user_folder() / "completed.txt"), packed);
    EXPECT_EQ(setting(test::read_file(user_folder() / "config"), "general", "max_chapter"), "1");

    const std::string name = "Tom-0s_Quest_--_2.tessarinvale_savegame";
    ASSERT_TRUE(bfs::is_regular_file(user_folder() / name));
    ASSERT_TRUE(bfs::is_regular_file(user_folder() / (name + ".bak")));
    // The backup opens as the savegame of a folder of its own, which then
    // also holds the settings the game reads.
    const bfs::path elsewhere = bfs::current_path() / "backup";
    bfs::create_directories(elsewhere);
    bfs::copy_file(user_folder() / (name + ".bak"), elsewhere / name);
    bfs::copy_file(user_folder() / "config", elsewhere / "config");
    check(play("journey_backup", {(elsewhere / name).string()}));
    check(play("journey_saved", {(user_folder() / name).string()}));
}

// The journey with every sound and every piece of music of the sample game
// damaged at once, in an archive over it ("res/res00p"): random bytes, the
// file cut short or empty, in turn. The game plays as it does with its
// sounds: the same pictures, the game completed and saved; each damaged file
// is told once in the error log (the decoder may tell its own fault before
// it), and nothing else is added to it.
TEST_F(E2eRuns, TheJourneyWithEverySoundAndSongDamagedPlaysToItsEnd)
{
    driver_ = "software";
    only_shots_shown_ = true;
    seed_settings();
    const bfs::path game = bfs::current_path() / "game";
    const bfs::path damaged = bfs::current_path() / "damaged";
    bfs::create_directories(game / "res");
    for (const auto& [from, to] :
         {std::pair{bfs::path(CORVANE_BINARY_DIR) / "tessarinvale-playtest", game / "tessarinvale-playtest"},
          std::pair{bfs::path(CORVANE_RES00), game / "res" / "res00"}}) {
        boost::system::error_code ec;
        bfs::create_hard_link(from, to, ec);
        if (ec)
            bfs::copy_file(from, to);
    }
    fs::res_archive sample(CORVANE_RES00);
    ASSERT_TRUE(sample.is_open());
    std::mt19937 random(72);
    std::vector<std::string> files;
    for (const auto& [name, entry] : sample.entries()) {
        if (name.rfind("sounds/", 0) != 0 && name.rfind("music/", 0) != 0)
            continue;
        std::string bytes;
        sample.read(name, bytes);
        switch (files.size() % 3) {
        case 0:
            bytes.resize(3072);
            for (char& b : bytes)
                b = static_cast<char>(random());
            break;
        case 1: bytes.resize(bytes.size() / 2); break;
        default: bytes.clear(); break;
        }
        test::write_file(damaged / name, bytes);
        files.push_back(name);
    }
    ASSERT_GE(files.size(), 20u) << "the sample game's sounds and music";
    mkres::pack(damaged, game / "res" / "res00p", {});

    const run_outcome r = play("journey", {}, game);
    // The journey's own lines, and one for each damaged file that the game
    // played (a file cut short may still play, a shorter sound).
    const std::vector<std::string> own = lines_of(test::read_file(sources() / "journey.error_log"));
    const std::vector<std::string> logged = unstamped(test::read_file(user_folder() / "error_log.txt"));
    std::set<std::string> told;
    std::vector<std::string> decoder_lines;
    for (const std::string& line : logged) {
        if (std::find(own.begin(), own.end(), line) != own.end())
            continue;
        if (line.rfind("OP_E", 0) == 0) {
            decoder_lines.push_back(line);
            continue;
        }
        std::string named;
        for (const std::string& file : files)
            if (line.find("'" + file + "'") != std::string::npos)
                named = file;
        EXPECT_FALSE(named.empty()) << "a line that names no damaged file: " << line;
        EXPECT_TRUE(told.insert(named).second) << "told twice: " << named;
    }
    EXPECT_GE(told.size(), 10u) << "most damaged files are played on the way";
    EXPECT_LE(decoder_lines.size(), told.size());
    // The error log holds the journey's lines in their order, the damaged
    // files' lines among them.
    std::vector<std::string> in_order;
    for (const std::string& line : logged)
        if (std::find(own.begin(), own.end(), line) != own.end())
            in_order.push_back(line);
    EXPECT_EQ(in_order, own);
    check(r, logged);

    std::string packed;
    sample.read("completed.txt", packed);
    EXPECT_EQ(test::read_file(user_folder() / "completed.txt"), packed);
    EXPECT_TRUE(bfs::is_regular_file(user_folder() / "Tom-0s_Quest_--_2.tessarinvale_savegame"));
}

// Death by drowning and its menu, "Try again", the window closed during play (the game
// saved on the way out) and the savegame named on the command line.
TEST_P(E2e, Trouble)
{
    seed_settings();
    check(play("trouble"));
    const bfs::path savegame = user_folder() / "Trouble.tessarinvale_savegame";
    ASSERT_TRUE(bfs::is_regular_file(savegame));
    check(play("trouble_continued", {savegame.string()}));
}

// Closing the window on the title, Escape in every cutscene, the help screen
// from the title and from play, and a cutscene played from the command line:
// paused on its last picture, restarted with fire.
TEST_P(E2e, Edges)
{
    seed_settings("\n[general]\nmax_chapter=8\n");
    const run_outcome closed = play("edges");
    check(closed);
    // A closed window ends the program by the quit request, which skips the
    // ordered shutdown's first line.
    EXPECT_EQ(test::read_file(closed.folder / "log.txt").find("] Shutting down...\n"), std::string::npos);
    check(play("edges_play_intro", {"play", "intro"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, E2e, ::testing::Values("software", "opengl2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace corvane
