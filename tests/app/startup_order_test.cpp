// The built game run as a child process: the mode chosen from its command line,
// its start-up and shutdown lines in order and its exit status, for a normal
// end, a closed window, SDL that does not start and missing game data. Each
// case runs a hard link of the game in a folder of its own, beside a small
// "res/res00p" packed here over the sample game's "res/res00" (the title
// screen's pictures and font), so that the game finds exactly that data. The
// normal end chooses "Quit" on the title screen through the playtest driver,
// which runs the same main function with scripted keys.

#include "child_process.hpp"
#include "files.hpp"
#include "mkres.hpp"
#include "util/fs/res_archive.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <utf8.h>

#include <chrono>
#include <csignal>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

// The lines of the shell's own steps; the others (module start-up, display
// details) are left out of the comparisons.
const std::set<std::string> shell_lines = {
    "In main",
    "display settings loaded.",
    "Stress testing music...",
    "Finished stress tests.",
    "Shutting down...",
    "Shutting down sound system...",
    "Sound system successfully shut down.",
    "Shutting down input...",
    "Input successfully shut down.",
    "Shutting down SDL...",
    "SDL successfully shut down.",
    "Returning from main...",
};

struct game_run {
    int status = -1;
    // "tag text" of every log line, e.g. "nfo In main".
    std::vector<std::string> lines;

    // The shell's step lines and every line starting with one of the prefixes, in order.
    std::vector<std::string> steps(const std::vector<std::string>& prefixes = {}) const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            const std::string text = line.substr(4);
            bool keep = shell_lines.count(text) != 0;
            for (const std::string& p : prefixes)
                keep = keep || text.rfind(p, 0) == 0;
            if (keep)
                out.push_back(line);
        }
        return out;
    }
    bool has(const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

class GameRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        game_ = bfs::current_path() / "game";
        bfs::create_directories(game_ / "res");
        for (const char* program : {"tessarinvale", "tessarinvale-playtest"})
            link_or_copy(bfs::path(CORVANE_BINARY_DIR) / program, game_ / program);
        user_ = bfs::path(std::getenv("XDG_DATA_HOME")) / "Corvane" / "Tessarin Vale";
        // No audio device: the runs need no sound, and both switches off must not open one.
        test::write_file(user_ / "config", "[audio]\neffects=off\nmusic=off\n\n[display]\ndriver=software\n");
    }

    static void link_or_copy(const bfs::path& from, const bfs::path& to)
    {
        boost::system::error_code ec;
        bfs::create_hard_link(from, to, ec);
        if (ec)
            bfs::copy_file(from, to);
    }

    // The files packed as "res/res00p" over the sample game as "res/res00";
    // without the sample, as "res/res00" alone.
    void pack_data(const std::map<std::string, std::string>& files, bool over_sample = true)
    {
        const bfs::path source = bfs::current_path() / "data";
        for (const auto& [name, text] : files)
            test::write_file(source / name, text);
        mkres::pack(source, game_ / "res" / (over_sample ? "res00p" : "res00"), {});
        if (over_sample)
            link_or_copy(CORVANE_RES00, game_ / "res" / "res00");
    }

    // The sample game packed again, uncompressed, as "res/res00" of the game
    // in `folder` (a link of the game beside it), with one member missing (no
    // bytes) or replaced.
    static void sample_game_with(const bfs::path& folder, const std::string& member,
                                 const std::optional<std::string>& bytes)
    {
        const bfs::path source = folder / "sample";
        bfs::create_directories(folder / "res");
        link_or_copy(bfs::path(CORVANE_BINARY_DIR) / "tessarinvale", folder / "tessarinvale");
        fs::res_archive sample(CORVANE_RES00);
        ASSERT_TRUE(sample.is_open());
        for (const auto& [name, entry] : sample.entries()) {
            std::string content;
            sample.read(name, content);
            if (name != member)
                test::write_file(source / name, content);
        }
        if (bytes)
            test::write_file(source / member, *bytes);
        mkres::pack(source, folder / "res" / "res00", {.version = 1, .compress = false});
    }

    // Runs the game (or another program of its folder) with the arguments in
    // `dir` (default: a fresh "work"), with the extra environment. With
    // `close_after`, sends SIGTERM (which SDL turns into a quit request, as if
    // the window were closed) once a log line holds that text.
    game_run run(const std::vector<std::string>& args, const std::string& close_after = "",
                 const std::map<std::string, std::string>& env = {}, bfs::path dir = {},
                 const std::string& program = "tessarinvale") const
    {
        if (dir.empty())
            dir = bfs::current_path() / "work";
        bfs::create_directories(dir);
        const bfs::path log = dir / "log.txt";
        std::vector<std::string> argv{(game_ / program).string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        for (const std::string& a : argv)
            cargs.push_back(const_cast<char*>(a.c_str()));
        cargs.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (env.count(entry.substr(0, entry.find('='))) == 0)
                environment.push_back(entry);
        }
        for (const auto& [k, v] : env)
            environment.push_back(k + "=" + v);
        std::vector<char*> cenv;
        for (const std::string& e : environment)
            cenv.push_back(const_cast<char*>(e.c_str()));
        cenv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execve(cargs[0], cargs.data(), cenv.data());
            _exit(127);
        }
        game_run r;
        int status = 0;
        bool ended = false;
        if (!close_after.empty()) {
            // However long the game takes to get there: a game that hangs meets
            // the test's own time limit instead.
            while (!ended && test::read_file(log).find(close_after) == std::string::npos) {
                ended = waitpid(pid, &status, WNOHANG) == pid;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended)
                kill(pid, SIGTERM);
        }
        if (!ended)
            waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::istringstream in(test::read_file(log));
        for (std::string line; std::getline(in, line);) {
            // "[date time tag] text"
            const std::size_t close = line.find("] ");
            if (line.empty() || line[0] != '[' || close == std::string::npos || close < 4)
                continue;
            r.lines.push_back(line.substr(close - 3, 3) + " " + line.substr(close + 2));
        }
        return r;
    }

    bfs::path game_;
    bfs::path user_;
};

const std::vector<std::string> shutdown_after_audio = {
    "err Shutting down sound system...", "err Sound system successfully shut down.",
    "nfo Shutting down input...",        "nfo Input successfully shut down.",
    "nfo Shutting down SDL...",          "nfo SDL successfully shut down.",
    "err Returning from main...",
};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(GameRun, NormalEndRunsEveryStepInOrder)
{
    pack_data({{"version.txt", "0.7\n"}});
    // Escape skips the intro; any game key opens the title's menu; "Quit" is
    // one up from "Play game".
    test::write_file(bfs::current_path() / "quit.txt", "2 tap Escape\n10 tap Return\n70 tap Up\n80 tap Return\n");
    const game_run r = run({"--script", (bfs::current_path() / "quit.txt").string(), "--max-ticks", "2000"}, "", {}, {},
                           "tessarinvale-playtest");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps({"res_archive", "Start mode", "Setting window title"}),
              joined({"nfo In main", "nfo res_archive: No file '" + (game_ / "res/res01p").string() + "', skipped",
                      "nfo res_archive: No file '" + (game_ / "res/res01").string() + "', skipped",
                      "nfo display settings loaded.", "dbg Setting window title to \"Tessarin Vale v0.7\"...",
                      "nfo Start mode: normal ''", "nfo Shutting down..."},
                     shutdown_after_audio));
    // The settings file was read (and so created) in the per-user folder.
    EXPECT_TRUE(bfs::exists(user_ / "config"));
    EXPECT_TRUE(r.has("First frame presented "));
}

TEST_F(GameRun, ClosingTheWindowOnTheTitleScreenSkipsOnlyTheShutdownLine)
{
    pack_data({{"version.txt", "0.7\n"}});
    const game_run r = run({}, "Start mode");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.steps({"Start mode"}),
        joined({"nfo In main", "nfo display settings loaded.", "nfo Start mode: normal ''"}, shutdown_after_audio));
}

TEST_F(GameRun, ClosingTheWindowShutsDownInOrderWithStatusZero)
{
    pack_data({{"version.txt", "0.7\n"}});
    const game_run r = run({"--stress-test"}, "Stress testing music...");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.steps(), joined({"nfo In main", "nfo display settings loaded.", "nfo Stress testing music..."},
                                shutdown_after_audio));
}

TEST_F(GameRun, SdlThatDoesNotStartEndsWithStatusOne)
{
    pack_data({{"version.txt", "0.7\n"}});
    const game_run r = run({}, "", {{"SDL_VIDEODRIVER", "no-such-driver"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.steps({"Error initializing SDL: "}),
              (std::vector<std::string>{"nfo In main", "err Error initializing SDL: no-such-driver not available",
                                        "err Returning from main..."}));
}

TEST_F(GameRun, MissingVersionTextIsAnErrorWithStatusOne)
{
    pack_data({{"other.txt", "x\n"}}, false);
    const game_run r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.steps(), (std::vector<std::string>{"nfo In main", "nfo Shutting down SDL...",
                                                   "nfo SDL successfully shut down.", "err Returning from main..."}));
    EXPECT_TRUE(r.has("version.txt"));
}

// A version text that is not UTF-8 (an override archive's) is shown with
// U+FFFD in place of its bad bytes, and the game starts.
TEST_F(GameRun, AVersionTextThatIsNoUtf8IsShownWithTheReplacementCharacter)
{
    pack_data({{"version.txt", "0.7\xFF\n"}});
    test::write_file(bfs::current_path() / "quit.txt", "2 tap Escape\n10 tap Return\n70 tap Up\n80 tap Return\n");
    const game_run r = run({"--script", (bfs::current_path() / "quit.txt").string(), "--max-ticks", "2000"}, "", {}, {},
                           "tessarinvale-playtest");
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r.lines);
    EXPECT_EQ(
        r.steps({"version.txt", "Setting window title", "Start mode"}),
        joined({"nfo In main", "wrn version.txt is not valid UTF-8; its invalid bytes are shown as U+FFFD.",
                "nfo display settings loaded.", "dbg Setting window title to \"Tessarin Vale v0.7\xEF\xBF\xBD\"...",
                "nfo Start mode: normal ''", "nfo Shutting down..."},
               shutdown_after_audio));
}

// A cutscene named on the command line that the data does not hold: one line
// says so, and the run ends with status 1.
TEST_F(GameRun, ACutsceneThatDoesNotExistIsToldInOneLine)
{
    pack_data({{"version.txt", "0.7\n"}});
    const game_run r = run({"play", "nosuch"});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> errors;
    for (const std::string& line : r.lines)
        if (line.rfind("err ", 0) == 0)
            errors.push_back(line);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"err Shutting down sound system...", "err Sound system successfully shut down.",
                                        "err No cutscene 'nosuch'", "err Returning from main..."}));
    EXPECT_FALSE(r.has("Throw")) << "no exception dump";
}

// A film whose level cannot be read (its area missing, its room missing),
// played before the title, from the title's "View" and from the command line:
// the first is logged, naming the film and the level, with a count of the
// rest, once in a run (played again, the film's line is counted, not told
// again), and the film plays on without them; the program goes on.
TEST_F(GameRun, AFilmWhoseLevelCannotBeReadPlaysOnFromTheTitle)
{
    pack_data({{"version.txt", "0.7\n"},
               {"cutscenes/intro.txt", "level gone/room\nlevel cavern/nosuch\nset_text [Long ago]\nadvance 5\n"}});
    // A film's faults, each on a line of its own, told at its first play only:
    // the intro's play from the title's "View" tells nothing again.
    const std::vector<std::string> told = {
        "err Cutscene 'intro': unable to read level 'gone/room': corvane::file_not_found (file 'areas/gone.txt')",
        "err Cutscene 'intro': unable to read level 'cavern/nosuch': Room not found in area: 'nosuch'",
    };
    // The intro ends by itself; on the title, any key opens the menu; "View"
    // is two up from "Play game" (past "Quit"); its first film is the intro,
    // chosen once the films' menu has slid in; then the window closes on the
    // title.
    test::write_file(bfs::current_path() / "view.txt",
                     "40 tap Return\n100 tap Up\n110 tap Up\n120 tap Return\n300 tap Return\n500 close\n");
    const game_run title = run({"--script", (bfs::current_path() / "view.txt").string(), "--max-ticks", "2000"}, "", {},
                               {}, "tessarinvale-playtest");
    EXPECT_EQ(title.status, 0);
    EXPECT_EQ(title.steps({"Start mode", "Cutscene"}),
              joined(joined({"nfo In main", "nfo display settings loaded.", "nfo Start mode: normal ''"}, told),
                     shutdown_after_audio));

    // Named on the command line, the film rests on its last picture until the window closes.
    test::write_file(bfs::current_path() / "close.txt", "100 close\n");
    const game_run named =
        run({"--script", (bfs::current_path() / "close.txt").string(), "--max-ticks", "2000", "play", "intro"}, "", {},
            bfs::current_path() / "named", "tessarinvale-playtest");
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.steps({"Start mode", "Cutscene"}),
              joined(joined({"nfo In main", "nfo display settings loaded.", "nfo Start mode: cutscene 'intro'"}, told),
                     shutdown_after_audio));
}

// What the game cannot start without, missing or damaged: the start is
// refused in one line naming the file, before the window opens or anything
// shows, and the run ends with status 1.
TEST_F(GameRun, WhatTheGameCannotStartWithoutIsRefusedInOneLineBeforeTheTitle)
{
    const std::string undecodable("\xFE\xFF\xDC\x00", 4);
    std::string too_many_items;
    for (int i = 0; i <= 4096; ++i)
        too_many_items += "item I" + std::to_string(i) + ":\n    value 1\n";
    const struct {
        std::string file;
        std::optional<std::string> bytes;
        std::string reason;
    } rows[] = {
        {"version.txt", {}, "Unable to find file 'version.txt'."},
        {"version.txt", std::string(256, '7'), "version text longer than one line (256 characters, at most 255)"},
        {"fonts/VeraSeBd.ttf", {}, "Unable to find file 'fonts/VeraSeBd.ttf'."},
        {"fonts/VeraSeBd.ttf", std::string(3000, 'x'), "Unable to load font"},
        {"fonts/default.fnt", {}, "Unable to find file 'fonts/default.fnt'."},
        {"fonts/default.fnt", std::string(100, 'x'), "Invalid bitmap font 'default': 100 bytes, 2048 needed"},
        {"items.txt", {}, "Unable to find file 'items.txt'."},
        {"items.txt", undecodable, "corvane::data_error: Invalid UTF-16 text"},
        {"items.txt", too_many_items, "items.txt: too many items (more than 4096)"},
    };
    // The runs go side by side, each with a game of its own.
    std::vector<std::future<game_run>> runs;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string folder = "case" + std::to_string(i);
        sample_game_with(bfs::current_path() / folder, rows[i].file, rows[i].bytes);
        runs.push_back(std::async(std::launch::async, [this, folder] {
            // A game that got as far as its title is closed there.
            return run({}, "Start mode", {}, bfs::current_path() / folder / "work", "../" + folder + "/tessarinvale");
        }));
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.file + (r.bytes ? " damaged" : " missing"));
        const game_run got = runs[i].get();
        EXPECT_EQ(got.status, 1);
        std::vector<std::string> errors;
        for (const std::string& line : got.lines)
            if (line.rfind("err ", 0) == 0)
                errors.push_back(line);
        ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(got.lines);
        const std::string said = "err Unable to start: '" + r.file + "' cannot be read: ";
        EXPECT_EQ(errors[0].rfind(said, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(r.reason, said.size()), std::string::npos) << errors[0];
        EXPECT_EQ(errors[1], "err Returning from main...");
        // Nothing opened: no window, no audio, no title.
        EXPECT_EQ(got.steps({"Start mode"}),
                  (std::vector<std::string>{"nfo In main", "nfo Shutting down SDL...",
                                            "nfo SDL successfully shut down.", "err Returning from main..."}));
    }
}

// The game's script, "game.txt", missing or damaged: the start, the intro
// film, the title and a saved game named on the command line need it not.
// A new game chosen from the title ends at once, as one that enters no level
// does: no box waits for the player, the title is back, and "Quit" ends the
// run with status 0; the reason is logged in one line.
TEST_F(GameRun, WithoutItsScriptTheGameStartsAndANewGameEndsAtOnce)
{
    const std::string undecodable("\xFE\xFF\xDC\x00", 4);
    // A saved game, made by the whole sample game: a new game named "Tom",
    // the window closed during play (which saves it).
    const bfs::path whole = bfs::current_path() / "whole";
    sample_game_with(whole, "", {});
    link_or_copy(bfs::path(CORVANE_BINARY_DIR) / "tessarinvale-playtest", whole / "tessarinvale-playtest");
    // The intro skipped; the title's menu; "Play game", "New Game", the name
    // (of no game saved: no question), "Normal", "Chapter I" (then the new
    // game's first story box).
    const auto new_game = [](const std::string& name) {
        return "20 tap Escape\n60 tap Return\n110 tap Return\n190 tap Return\n235 text " + name +
               "\n240 tap Return\n280 tap Return\n360 tap Return\n";
    };
    test::write_file(bfs::current_path() / "save.txt", new_game("Tom") + "500 close\n");
    const game_run saving = run({"--script", (bfs::current_path() / "save.txt").string(), "--max-ticks", "2000"}, "",
                                {}, whole / "work", "../whole/tessarinvale-playtest");
    ASSERT_EQ(saving.status, 0) << testing::PrintToString(saving.lines);
    const bfs::path saved = user_ / "Tom.tessarinvale_savegame";
    ASSERT_TRUE(bfs::exists(saved));

    const struct {
        const char* what;
        std::optional<std::string> bytes;
        std::string reason;
    } rows[] = {
        {"missing", {}, "Unable to find file 'game.txt'."},
        {"damaged", undecodable, "(file 'game.txt')"},
    };
    // No box waits: back on the title, its menu, "Quit".
    test::write_file(bfs::current_path() / "refused.txt",
                     new_game("Ann") + "500 tap Return\n560 tap Up\n570 tap Return\n");
    test::write_file(bfs::current_path() / "close.txt", "100 close\n");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.what);
        const std::string folder = "case" + std::to_string(i);
        sample_game_with(bfs::current_path() / folder, "game.txt", r.bytes);
        link_or_copy(bfs::path(CORVANE_BINARY_DIR) / "tessarinvale-playtest",
                     bfs::current_path() / folder / "tessarinvale-playtest");
        const game_run title =
            run({"--script", (bfs::current_path() / "refused.txt").string(), "--max-ticks", "2000"}, "", {},
                bfs::current_path() / folder / "work", "../" + folder + "/tessarinvale-playtest");
        EXPECT_EQ(title.status, 0) << testing::PrintToString(title.lines);
        std::vector<std::string> told;
        for (const std::string& line : title.lines)
            if (line.rfind("err ", 0) == 0 && line.find("Shutting down sound") == std::string::npos &&
                line.find("Sound system successfully") == std::string::npos &&
                line.find("Returning from main") == std::string::npos)
                told.push_back(line);
        ASSERT_EQ(told.size(), 1u) << testing::PrintToString(title.lines);
        EXPECT_EQ(told[0].rfind("err Unable to start a new game: 'game.txt' cannot be read: ", 0), 0u) << told[0];
        EXPECT_NE(told[0].find(r.reason), std::string::npos) << told[0];
        EXPECT_TRUE(title.has("nfo Shutting down...")) << "the run did not end by \"Quit\"";

        // The saved game plays, and is saved again when the window closes.
        bfs::remove(user_ / "Tom.tessarinvale_savegame.bak");
        const game_run loaded =
            run({"--script", (bfs::current_path() / "close.txt").string(), "--max-ticks", "2000", saved.string()}, "",
                {}, bfs::current_path() / folder / "work", "../" + folder + "/tessarinvale-playtest");
        EXPECT_EQ(loaded.status, 0) << testing::PrintToString(loaded.lines);
        EXPECT_FALSE(loaded.has("Unable to load the saved game")) << testing::PrintToString(loaded.lines);
        EXPECT_TRUE(bfs::exists(user_ / "Tom.tessarinvale_savegame.bak")) << "no game ran";
    }
}

// A film naming a sound and a song that the data lacks, and a sound and a
// song that it holds damaged, with the sound on: as the intro at start-up and
// again from the title's "View", it plays to its end (its last line, a level
// that cannot be read, is told too), and each file is told once in the run.
TEST_F(GameRun, AFilmWhoseSoundsAndSongsTheDataCannotGivePlaysToItsEnd)
{
    pack_data({{"version.txt", "0.7\n"},
               {"sounds/cracked.opus", "not an opus file"},
               {"music/cracked.it", "not a module"},
               {"cutscenes/intro.txt", "play_music nosong\nplay_sound nosound\nadvance 2\nplay_music cracked\n"
                                       "play_sound cracked\nset_text [Long ago]\nadvance 5\nlevel gone/room\n"}});
    test::write_file(user_ / "config", "[audio]\neffects=on\nmusic=on\n\n[display]\ndriver=software\n");
    // The intro ends by itself; the title's menu, "View" two up from "Play
    // game", its first film the intro; then the window closes on the title.
    test::write_file(bfs::current_path() / "view.txt",
                     "40 tap Return\n100 tap Up\n110 tap Up\n120 tap Return\n300 tap Return\n500 close\n");
    const game_run r = run({"--script", (bfs::current_path() / "view.txt").string(), "--max-ticks", "2000"}, "", {}, {},
                           "tessarinvale-playtest");
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r.lines);
    std::vector<std::string> told;
    for (const std::string& line : r.lines)
        if (line.rfind("err ", 0) == 0 && line.find("Shutting down sound") == std::string::npos &&
            line.find("Sound system successfully") == std::string::npos &&
            line.find("Returning from main") == std::string::npos && line.rfind("err OP_E", 0) != 0)
            told.push_back(line);
    EXPECT_EQ(told, (std::vector<std::string>{
                        "err Unable to find file 'music/nosong.it'.",
                        "err Unable to find file 'sounds/nosound.opus'.",
                        "err corvane::data_error: Invalid tracker module: not an Impulse Tracker module (no \"IMPM\" "
                        "at its start) (file 'music/cracked.it')",
                        "err corvane::data_error: Not an opus file. (file 'sounds/cracked.opus')",
                        "err Cutscene 'intro': unable to read level 'gone/room': corvane::file_not_found (file "
                        "'areas/gone.txt')",
                    }))
        << testing::PrintToString(r.lines);
    EXPECT_TRUE(r.has("Start mode: normal ''"));
}

TEST_F(GameRun, TheCommandLineChoosesTheModeAndTheUserFolder)
{
    pack_data({{"version.txt", "0.7\n"}});
    struct row {
        std::vector<std::string> args;
        std::string mode_line;
        // Where the settings file is made, below the run's own folder.
        std::string settings_folder;
    };
    const std::string user = "xdg/Corvane/Tessarin Vale";
    // The normal mode shows the title screen until the window is closed, and so
    // does the savegame mode after a game (here: after telling that the
    // savegame cannot be loaded).
    const std::string normal = "nfo Start mode: normal ''";
    const std::string cutscene = "nfo Start mode: cutscene 'intro'";
    const row rows[] = {
        {{"play", "intro"}, cutscene, user},
        {{"--config"}, normal, user},
        {{"play"}, normal, user},
        {{"--config", "saves/back\\slash.tessarinvale_savegame"},
         "nfo Start mode: savegame 'back\\slash.tessarinvale_savegame'",
         "work/saves"},
        {{"hero.tessarinvale_savegame"}, "nfo Start mode: savegame 'hero.tessarinvale_savegame'", "work"},
        {{".tessarinvale_savegame"}, normal, user},
    };
    // The runs go side by side, each in a folder of its own with its own user folder.
    std::vector<std::future<game_run>> runs;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const bfs::path top = bfs::current_path() / ("case" + std::to_string(i));
        bfs::create_directories(top / "work" / "saves");
        test::write_file(top / user / "config", "[audio]\neffects=off\nmusic=off\n");
        bfs::remove(top / "work" / "saves" / "config");
        runs.push_back(std::async(std::launch::async, [this, top, &rows, i] {
            // The title screen, a savegame's game (then the title screen) and a
            // cutscene played from the command line (which rests on its last
            // picture) all run until the window closes.
            return run(rows[i].args, "Start mode", {{"XDG_DATA_HOME", (top / "xdg").string()}}, top / "work");
        }));
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(testing::PrintToString(r.args));
        const bfs::path top = bfs::current_path() / ("case" + std::to_string(i));
        const game_run got = runs[i].get();
        EXPECT_EQ(got.status, 0);
        const std::vector<std::string> steps = got.steps({"Start mode"});
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[2], r.mode_line);
        EXPECT_TRUE(bfs::exists(top / r.settings_folder / "config"));
    }
    // An argument that is not UTF-8 ends the run before anything starts.
    const game_run bad = run({"\xFF\xFE"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.has("In main"));
}

// Started through a folder whose name is no UTF-8 (a link to the game's folder):
// the program's path is no argument the player typed, so the run goes on.
TEST_F(GameRun, AProgramPathThatIsNoUtf8RunsWithAWarning)
{
    pack_data({{"version.txt", "0.7\n"}});
    const bfs::path link = bfs::current_path() / "caf\xE9";
    bfs::create_directory_symlink(game_, link);
    game_ = link;
    const game_run r = run({"--config"}, "Start mode");
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r.lines);
    EXPECT_TRUE(r.has("wrn Program path '" + bfs::current_path().string() +
                      "/caf\xEF\xBF\xBD/tessarinvale' is not valid UTF-8; its invalid bytes are replaced."));
    EXPECT_EQ(r.steps({"Start mode", "Setting window title"}),
              joined({"nfo In main", "nfo display settings loaded.",
                      "dbg Setting window title to \"Tessarin Vale v0.7\"...", "nfo Start mode: normal ''"},
                     shutdown_after_audio));
}

// The game lying in a folder whose name is no UTF-8, started inside it: the
// folder is named by its bytes for every file (its data, the start-up log), and
// only what is logged shows U+FFFD in their place.
TEST_F(GameRun, AGameFolderThatIsNoUtf8OpensItsOwnData)
{
    game_ = bfs::current_path() / "caf\xE9";
    bfs::create_directories(game_ / "res");
    link_or_copy(bfs::path(CORVANE_BINARY_DIR) / "tessarinvale", game_ / "tessarinvale");
    pack_data({{"version.txt", "0.7\n"}});
    const game_run r = run({}, "Start mode", {}, game_);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r.lines);
    const std::string shown = bfs::current_path().string() + "/caf\xEF\xBF\xBD";
    EXPECT_EQ(
        r.steps({"Program path", "res_archive", "Setting window title", "Start mode"}),
        joined({"wrn Program path '" + shown + "/tessarinvale' is not valid UTF-8; its invalid bytes are replaced.",
                "nfo In main", "nfo res_archive: No file '" + shown + "/res/res01p', skipped",
                "nfo res_archive: No file '" + shown + "/res/res01', skipped", "nfo display settings loaded.",
                "dbg Setting window title to \"Tessarin Vale v0.7\"...", "nfo Start mode: normal ''"},
               shutdown_after_audio));
    const std::string log = test::read_file(game_ / "log.txt");
    EXPECT_TRUE(utf8::is_valid(log.begin(), log.end())) << "every line logged is text";
}

// The user data folder's name taken by something that is no folder: the start-up
// folder serves, with a warning, as when no user data folder can be had.
TEST_F(GameRun, AUserFolderNameThatIsTakenFallsBackToTheStartUpFolder)
{
    pack_data({{"version.txt", "0.7\n"}});
    const std::pair<const char*, void (*)(const bfs::path&)> kinds[] = {
        {"a file", [](const bfs::path& p) { test::write_file(p, "in the way"); }},
        {"a dangling link", [](const bfs::path& p) { bfs::create_symlink(p.parent_path() / "nowhere", p); }},
        {"a link to itself", [](const bfs::path& p) { bfs::create_symlink(p.filename(), p); }},
    };
    std::vector<std::future<game_run>> runs;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const bfs::path top = bfs::current_path() / ("case" + std::to_string(i));
        const bfs::path taken = top / "xdg/Corvane/Tessarin Vale";
        bfs::create_directories(taken.parent_path());
        kinds[i].second(taken);
        test::write_file(top / "work" / "config", "[audio]\neffects=off\nmusic=off\n");
        runs.push_back(std::async(std::launch::async, [this, top] {
            return run({}, "Start mode", {{"XDG_DATA_HOME", (top / "xdg").string()}}, top / "work");
        }));
    }
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].first);
        const bfs::path top = bfs::current_path() / ("case" + std::to_string(i));
        const game_run r = runs[i].get();
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(
            r.has("wrn User data folder '" + (top / "xdg/Corvane/Tessarin Vale/").string() + "' cannot be made ("));
        EXPECT_EQ(r.steps(), joined({"nfo In main", "nfo display settings loaded."}, shutdown_after_audio));
        // The settings were read from the start-up folder and written back there.
        EXPECT_EQ(test::read_file(top / "work" / "config"), "[audio]\neffects=off\nmusic=off\n\n");
        EXPECT_NE(bfs::symlink_status(top / "xdg/Corvane/Tessarin Vale").type(), bfs::directory_file);
    }
}

} // namespace
} // namespace corvane
