// The built playtest driver run as a child on the sample game's data under a
// virtual X server (software display driver): the same script gives the same
// pictures byte for byte, also full screen (the picture is the game's 640 ×
// 480, however the window shows it) and with only the frames of its pictures
// shown (the same reads at the same ticks), the title's background moves between
// two ticks, "close" ends the game with its status 0, and the tick limit ends
// a run with 3. Savegames as a player meets them: a new game saved with "Save
// and quit" and continued from "Play game", the same file named on the
// command line, and a damaged one chosen from the menu. Also the intro film as
// a player meets it: at start-up, skipped with Escape, again from the title's
// "View" menu, and from "play intro", resting on its last picture and starting
// again with fire.

#include "child_process.hpp"
#include "core/error.hpp"
#include "files.hpp"
#include "util/image/image_file.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <sstream>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

class PlaytestRun : public ::testing::Test {
protected:
    void SetUp() override { use_settings("window"); }

    // No audio device, and the software driver in a window at scale 1 or full
    // screen (the virtual desktop is 1280 x 1024: the game's picture doubled,
    // with borders above and below).
    static void use_settings(const std::string& target)
    {
        test::write_file(user_folder() / "config",
                         "[audio]\neffects=off\nmusic=off\n\n[display]\ndriver=software\ntarget=" + target + "\n");
    }

    // The per-user folder, where the settings and the savegames live.
    static bfs::path user_folder() { return bfs::path(std::getenv("XDG_DATA_HOME")) / "Corvane" / "Tessarin Vale"; }

    // The driver from the build tree (beside res/res00) with the arguments,
    // in the folder `name` below the test's own.
    static test::run_result run(const std::string& name, const std::vector<std::string>& args)
    {
        const std::string program = std::string(CORVANE_BINARY_DIR) + "/tessarinvale-playtest";
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_program(program, argv, bfs::current_path() / name);
    }
};

TEST_F(PlaytestRun, OneScriptGivesTheSamePicturesEveryRunAndTheBackgroundScrolls)
{
    // Escape skips the intro. 16 ticks are 320 ms, a scroll of 5 pixels.
    test::write_file("title.txt", "2 tap Escape\n16 shot early\n48 shot late\n60 close\n");
    const std::string script = (bfs::current_path() / "title.txt").string();
    const test::run_result first =
        run("first", {"--script", script, "--shots", "pictures", "--max-ticks", "600", "--reads", "reads.txt"});
    // The second run's pictures go into the folder it runs in; it shows only
    // the frames it takes pictures of, and the game runs as it did: the same
    // reads of its data at the same ticks.
    const test::run_result second =
        run("second", {"--shots=.", "--script=" + script, "--draw-only-shots", "--reads=reads.txt"});
    ASSERT_EQ(first.status, 0) << first.console;
    ASSERT_EQ(second.status, 0) << second.console;
    // Full screen, and the tick limit ends the run before "close", in order.
    use_settings("full screen");
    const test::run_result full = run("full", {"--script", script, "--shots", "pictures", "--max-ticks", "20",
                                               "--tick-times", "ticks.txt", "--reads", "reads.txt"});
    EXPECT_EQ(full.status, 3);
    // A line for each read the budgets admitted: the start's tables before
    // the first frame, the intro's film at its first tick, the title's
    // picture once Escape skipped the intro.
    const std::string reads = test::read_file(bfs::current_path() / "full" / "reads.txt");
    const std::regex read_line(R"((\d+) \d+\.\d{3} (\S+))");
    std::map<std::string, int> first_read;
    std::istringstream read_lines(reads);
    for (std::string line; std::getline(read_lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, read_line)) << line;
        first_read.emplace(m[2], std::stoi(m[1]));
    }
    EXPECT_EQ(first_read["items.txt"], 0) << reads;
    EXPECT_EQ(first_read["cutscenes/intro.txt"], 1) << reads;
    EXPECT_GE(first_read["tilesets/title.quorvin_tileset"], 2) << reads;
    // A line a tick, the last the one the limit ended.
    const std::string ticks = test::read_file(bfs::current_path() / "full" / "ticks.txt");
    std::string expected_ticks;
    for (int tick = 0; tick <= 20; ++tick)
        expected_ticks += std::to_string(tick) + " [0-9]+\\.[0-9]{3} [0-9]+\\.[0-9]{3}\n";
    EXPECT_TRUE(std::regex_match(ticks, std::regex(expected_ticks))) << ticks;
    EXPECT_NE(full.console.find("playtest: tick limit reached\n"), std::string::npos) << full.console;
    const std::string log = test::read_file(bfs::current_path() / "full" / "log.txt");
    EXPECT_NE(log.find("SDL successfully shut down."), std::string::npos);
    EXPECT_NE(log.find("Returning from main..."), std::string::npos);

    EXPECT_EQ(test::read_file(bfs::current_path() / "first" / "reads.txt"),
              test::read_file(bfs::current_path() / "second" / "reads.txt"));
    const bfs::path a = bfs::current_path() / "first" / "pictures", b = bfs::current_path() / "second";
    for (const char* name : {"early.png", "late.png"}) {
        SCOPED_TRACE(name);
        const std::string bytes = test::read_file(a / name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == test::read_file(b / name)) << "the two runs gave different pictures";
    }
    EXPECT_TRUE(test::read_file(a / "early.png") ==
                test::read_file(bfs::current_path() / "full" / "pictures" / "early.png"))
        << "full screen gave another picture";
    EXPECT_NE(full.console.find("playtest: the picture 'late' of tick 48 was not taken: the run ended at tick 20"),
              std::string::npos)
        << full.console;

    const multi_array<unsigned int, 2> early = load_image_file(a / "early.png");
    const multi_array<unsigned int, 2> late = load_image_file(a / "late.png");
    ASSERT_EQ(early.width(), 640);
    ASSERT_EQ(early.height(), 480);
    // The title's rock frame is opaque; the cave shows through its middle.
    int moved = 0, frame_changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool differs = early(x, y) != late(x, y);
            if (x >= 220 && x < 420 && y >= 200 && y < 300)
                moved += differs;
            if (x < 8 && y > 440)
                frame_changed += differs;
        }
    EXPECT_GT(moved, 2000);
    EXPECT_EQ(frame_changed, 0);
}

// A picture of the run's folder as pixels.
multi_array<unsigned int, 2> picture(const std::string& run, const std::string& name)
{
    return load_image_file(bfs::current_path() / run / "pictures" / (name + ".png"));
}

// The pixels of the box [x0, x1) × [y0, y1) that differ between two pictures.
int differing(const multi_array<unsigned int, 2>& a, const multi_array<unsigned int, 2>& b, int x0, int y0, int x1,
              int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += a(x, y) != b(x, y);
    return n;
}

// The pixels in which two whole pictures differ.
int differing(const multi_array<unsigned int, 2>& a, const multi_array<unsigned int, 2>& b)
{
    return differing(a, b, 0, 0, 640, 480);
}

TEST_F(PlaytestRun, ASavedGameGoesOnFromTheMenuAndFromTheCommandLineAndADamagedOneIsRefused)
{
    test::write_file(user_folder() / "Broken.tessarinvale_savegame", "not a savegame");
    // Past the intro to the title's menu; "Play game", "New Game", the name,
    // "Normal", "Chapter I"; the entry's story box closed (one key shows all
    // of it, the next closes it). The heroine walks right; the pause menu's
    // "Save and quit". Then "Play game" and "Broken", whose message a key
    // closes; then "Play game" and "Tester" (the menu lists New Game,
    // Broken, Tester).
    test::write_file("menu.txt", "2 tap Escape\n10 tap Return\n80 tap Return\n180 tap Return\n230 text Tester\n"
                                 "240 tap Return\n300 tap Return\n400 tap Return\n500 tap Return\n560 tap Return\n"
                                 "620 shot entered\n640 press Right\n700 release Right\n740 shot saved\n"
                                 "750 tap Escape\n790 tap Return\n840 tap Return\n910 tap Return\n1000 tap Down\n"
                                 "1020 tap Return\n1060 shot damaged\n1100 tap Return\n1160 shot title\n"
                                 "1170 tap Return\n1240 tap Return\n1330 tap Down\n1340 tap Down\n1350 tap Return\n"
                                 "1400 shot continued\n1420 close\n");
    const test::run_result menu = run("menu", {"--script", (bfs::current_path() / "menu.txt").string(), "--shots",
                                               "pictures", "--max-ticks", "1500"});
    ASSERT_EQ(menu.status, 0) << menu.console;
    const bfs::path saved_file = user_folder() / "Tester.tessarinvale_savegame";
    ASSERT_TRUE(bfs::exists(saved_file));
    const std::string menu_log = test::read_file(bfs::current_path() / "menu" / "log.txt");
    EXPECT_NE(menu_log.find("Unable to load the saved game 'Broken'. ("), std::string::npos) << menu_log;

    // The savegame named on the command line (with its folder) plays at once.
    test::write_file("direct.txt", "30 shot loaded\n40 close\n");
    const test::run_result direct = run("direct", {"--script", (bfs::current_path() / "direct.txt").string(), "--shots",
                                                   "pictures", "--max-ticks", "100", saved_file.string()});
    ASSERT_EQ(direct.status, 0) << direct.console;

    const auto picture = [](const char* run_name, const char* name) {
        return load_image_file(bfs::current_path() / run_name / "pictures" / (std::string(name) + ".png"));
    };
    const multi_array<unsigned int, 2> entered = picture("menu", "entered");
    const multi_array<unsigned int, 2> saved = picture("menu", "saved");
    const multi_array<unsigned int, 2> damaged = picture("menu", "damaged");
    const multi_array<unsigned int, 2> title = picture("menu", "title");
    const multi_array<unsigned int, 2> continued = picture("menu", "continued");
    const multi_array<unsigned int, 2> loaded = picture("direct", "loaded");
    // The heroine walked from the entry (the box `at_entry`) to `at_saved`;
    // both loads show her where she was saved, none at the entry.
    const std::array<int, 4> at_entry{90, 330, 130, 390}, at_saved{325, 330, 370, 390};
    const auto changed = [](const multi_array<unsigned int, 2>& a, const multi_array<unsigned int, 2>& b,
                            const std::array<int, 4>& box) { return differing(a, b, box[0], box[1], box[2], box[3]); };
    EXPECT_GT(changed(entered, saved, at_entry), 300);
    EXPECT_GT(changed(entered, saved, at_saved), 300);
    for (const auto* shot : {&continued, &loaded}) {
        SCOPED_TRACE(shot == &continued ? "continued from the menu" : "loaded from the command line");
        EXPECT_EQ(changed(saved, *shot, at_entry), 0);
        EXPECT_GT(changed(entered, *shot, at_saved), 300);
    }
    // The message stood over the title screen, which stayed after it (its
    // rock frame is opaque).
    EXPECT_GT(differing(damaged, title, 130, 225, 510, 260), 1000);
    EXPECT_EQ(differing(damaged, title, 0, 440, 8, 480), 0);
    EXPECT_GT(differing(saved, title, 0, 440, 8, 480), 0);
}

// The pixels of a picture that are not of that colour.
int other_than(const multi_array<unsigned int, 2>& p, unsigned int colour)
{
    int n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            n += p(x, y) != colour;
    return n;
}

// The intro's first page: white lines on black, in the middle of the screen only.
void expect_first_page(const multi_array<unsigned int, 2>& p)
{
    ASSERT_EQ(p.width(), 640);
    ASSERT_EQ(p.height(), 480);
    const unsigned int black = p(0, 0);
    int text = 0, elsewhere = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool lit = p(x, y) != black;
            if (y >= 200 && y < 280 && x >= 140 && x < 500)
                text += lit;
            else
                elsewhere += lit;
        }
    EXPECT_GT(text, 1000);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(PlaytestRun, TheIntroPlaysAtStartIsSkippedAndPlaysAgainFromView)
{
    // Escape skips the film; any key opens the title's menu, "View" is two up
    // from "Play game" and "Intro" the first row of its list.
    test::write_file("intro.txt", "100 shot intro\n150 tap Escape\n160 shot title\n200 tap Return\n270 tap Up\n"
                                  "280 tap Up\n300 tap Return\n400 tap Return\n500 shot again\n550 tap Escape\n"
                                  "600 shot title_again\n610 close\n");
    const test::run_result r = run("view", {"--script", (bfs::current_path() / "intro.txt").string(), "--shots",
                                            "pictures", "--max-ticks", "1000"});
    ASSERT_EQ(r.status, 0) << r.console;
    const auto intro = picture("view", "intro");
    expect_first_page(intro);
    // The title screen, not the film.
    EXPECT_GT(differing(intro, picture("view", "title")), 640 * 480 / 2);
    // A hundred ticks into the film again: its first page, as at start-up.
    EXPECT_EQ(differing(intro, picture("view", "again")), 0);
    EXPECT_GT(differing(intro, picture("view", "title_again")), 640 * 480 / 2);
}

TEST_F(PlaytestRun, PlayIntroRestsOnItsLastPictureAndStartsAgainWithFire)
{
    // The film is over after some 1220 ticks. Fire (Left Alt) starts it again,
    // still paused (a black screen); jump (Left Ctrl) lets it play; each key
    // shows the skip hint for 50 ticks; Escape ends it.
    test::write_file("play.txt", "100 shot first\n1300 shot last\n1500 shot still\n1510 tap Left Alt\n"
                                 "1520 shot hint\n1600 shot restarted\n1610 tap Left Ctrl\n1710 shot replay\n"
                                 "1720 tap Escape\n");
    const test::run_result r = run("play", {"--script", (bfs::current_path() / "play.txt").string(), "--shots",
                                            "pictures", "--max-ticks", "2000", "play", "intro"});
    ASSERT_EQ(r.status, 0) << r.console;
    const auto first = picture("play", "first");
    expect_first_page(first);
    const auto last = picture("play", "last");
    EXPECT_GT(differing(first, last), 640 * 480 / 2) << "the cave, not the black page";
    EXPECT_EQ(differing(last, picture("play", "still")), 0) << "nothing moves on the last picture";
    // Started again, paused before its first line: nothing but black, and the hint for a while.
    const auto restarted = picture("play", "restarted");
    EXPECT_EQ(other_than(restarted, first(0, 0)), 0);
    const int hint = differing(restarted, picture("play", "hint"));
    EXPECT_GT(hint, 200);
    EXPECT_LT(hint, 640 * 24);
    EXPECT_EQ(differing(first, picture("play", "replay")), 0);
}

} // namespace
} // namespace corvane
