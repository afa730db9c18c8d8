// The shell's parts inside one process: the command-line modes, the highest
// chapter and the version text, the display section of the settings file, the
// letterboxed picture, Alt+Return, the audio switches, the music stress test
// and the SDL session.

#include "audio/engine_sound.hpp"
#include "audio/stream.hpp"
#include "core/error.hpp"
#include "engine/app/audio_switches.hpp"
#include "engine/app/display_config.hpp"
#include "engine/app/game_data.hpp"
#include "engine/app/game_main.hpp"
#include "engine/app/sdl_session.hpp"
#include "engine/app/start_mode.hpp"
#include "engine/game/shell_hooks.hpp"
#include "engine/input/config.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/shutdown_hooks.hpp"
#include "engine/ui/ui_tiles.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display.hpp"
#include "mkres.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::quorvin {
namespace {

namespace bfs = boost::filesystem;

// The settings file of the test's own user folder.
class settings_test : public ::testing::Test {
protected:
    // Settings read by an earlier test are dropped before the user folder is set, so the next
    // lookup loads the config file of the current directory.
    void SetUp() override
    {
        config::reset();
        set_user_data_dir(bfs::current_path());
    }
    // The settings go first and the folder second, so nothing read from this test's file is still
    // held when the next test begins.
    void TearDown() override
    {
        config::reset();
        reset_user_data_dir();
    }
    // The text goes straight to disk, past the config module. A test that has already read
    // settings calls config::reset() before writing, or the values already loaded would still be
    // the ones in use.
    static void write_settings(const std::string& text) { test::write_file(bfs::current_path() / "config", text); }
    // Reads the file rather than the settings in memory, so a comparison with this text shows that
    // a change was really saved.
    static std::string settings_text() { return test::read_file(bfs::current_path() / "config"); }
    static std::string setting(const std::string& section, const std::string& key)
    {
        return config::get(config::section(section), key);
    }
};

// ---- The command line

TEST(StartMode, EachArgumentListChoosesItsMode)
{
    struct row {
        std::vector<std::string> args; // after the program's path
        start_kind kind;
        // The cutscene's name for that mode, the file name with its extension for a savegame, and
        // empty for a normal start.
        std::string name;
        // The part of the savegame's path before its last slash, and empty when there is no slash.
        std::string folder;
        bool stress;
    };
    const std::string ext = ".tessarinvale_savegame";
    const row rows[] = {
        {{}, start_kind::normal, "", "", false},
        {{"play"}, start_kind::normal, "", "", false},
        {{"play", "intro"}, start_kind::cutscene, "intro", "", false},
        {{"--stress-test", "play", "chapter2"}, start_kind::cutscene, "chapter2", "", true},
        {{"hero" + ext}, start_kind::savegame, "hero" + ext, "", false},
        {{"--stress-test", "/home/u/saves/my game" + ext},
         start_kind::savegame,
         "my game" + ext,
         "/home/u/saves",
         true},
        {{"saves/a\\b" + ext}, start_kind::savegame, "a\\b" + ext, "saves", false},
        {{"C:\\games\\x" + ext}, start_kind::savegame, "C:\\games\\x" + ext, "", false},
        {{"/x" + ext}, start_kind::savegame, "x" + ext, "/", false},
        {{ext}, start_kind::normal, "", "", false},
        {{"hero.TESSARINVALE_SAVEGAME"}, start_kind::normal, "", "", false},
        {{"--config"}, start_kind::normal, "", "", false},
        {{"--config", "--stress-test"}, start_kind::normal, "", "", true},
        {{"--stress-test", "x"}, start_kind::normal, "", "", true},
        {{"hero" + ext, "--stress-test"}, start_kind::normal, "", "", true},
        {{"play", "intro", "more"}, start_kind::normal, "", "", false},
    };
    for (const row& r : rows) {
        // choose_start_mode expects the program's path as the first element, as in argv, so it is
        // put before each row's arguments.
        std::vector<std::string> args{"/opt/game/tessarinvale"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(testing::PrintToString(args));
        const start_mode mode = choose_start_mode(args);
        EXPECT_EQ(mode.kind, r.kind);
        EXPECT_EQ(mode.name, r.name);
        EXPECT_EQ(mode.user_folder.string(), r.folder);
        EXPECT_EQ(mode.stress_test, r.stress);
    }
    // A list without even the program's path must give a normal start and not read past its end.
    EXPECT_EQ(choose_start_mode({}).kind, start_kind::normal);
}

// ---- The highest chapter and the version text

using GameData = settings_test;

// The whole text has to be a number with an optional sign, otherwise the result is 0. Numbers are
// then held between 0 and 8, so "12" gives 8 and "-3" gives 0. "99999999999" does not fit a 32-bit
// int and counts as bad text, giving 0 where clamping would give 8.
TEST_F(GameData, MaxChapterIsAClampedWholeNumber)
{
    const std::pair<const char*, int> rows[] = {
        {"", 0},   {"3", 3},  {"+5", 5}, {"12", 8}, {"-3", 0},          {"3x", 0},
        {" 3", 0}, {"3 ", 0}, {"x", 0},  {"-", 0},  {"99999999999", 0}, {"8", 8},
    };
    for (const auto& [text, want] : rows) {
        config::set(config::section("general"), "max_chapter", text);
        EXPECT_EQ(max_chapter(), want) << '"' << text << '"';
    }
    // A key that is absent takes a different path from one set to empty text, the first row above,
    // but must give the same 0.
    config::section("general").erase("max_chapter");
    EXPECT_EQ(max_chapter(), 0);
}

TEST_F(GameData, TheGameReadsTheChapterThroughTheHooksTheShellFills)
{
    config::set(config::section("general"), "max_chapter", "5");
    EXPECT_EQ(max_chapter_hook(), 0) << "unset before start-up";
    // From here on the hook asks the shell's max_chapter(), which is how the value 5 set above
    // reaches the game's side.
    install_shell_hooks();
    EXPECT_EQ(max_chapter_hook(), 5);
    reset_shell_hooks();
    // The tile source and the full-screen toggle are set through functions of their own and would
    // outlast this test, so they are cleared along with the hooks.
    set_ui_tile_source(nullptr);
    set_full_screen_toggle({});
}

// The byte-order mark is dropped and each CR LF becomes one newline, so the file's text reads
// "1.4" and two newlines. Only the last of them is removed, which leaves "1.4\n" in the version
// and in the window title.
TEST(Version, OneTrailingNewlineGoesAndTheTextIsKept)
{
    const bfs::path data = bfs::current_path() / "data";
    test::write_file(data / "version.txt", "\xEF\xBB\xBF"
                                           "1.4\r\n\r\n");
    mkres::pack(data, "res00", {});
    // Forgets any version text kept by an earlier test. The archives are cleared next, so that
    // version.txt can only come from the res00 packed here.
    reset_game_data();
    fs::resource_archive.clear();
    ASSERT_TRUE(fs::resource_archive.add_res_archive("res00"));
    EXPECT_EQ(version_string(), "1.4\n");
    EXPECT_EQ(window_title(), "Tessarin Vale v1.4\n");
    // Kept: the archive going away changes nothing.
    fs::resource_archive.clear();
    EXPECT_EQ(version_string(), "1.4\n");
    // With the kept text forgotten and no archive left, the next call has to look for the file
    // again and fails.
    reset_game_data();
    EXPECT_THROW(version_string(), file_not_found);
}

// The text in UTF-16, little-endian, after its byte-order mark.
std::string utf16_file(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        // The low byte goes first, so U+2014 is written as 14 20. Each code unit is written as it
        // stands, without checking surrogates, which lets the tests below build unpaired ones.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// std::string's own fill constructor repeats a single byte, while the characters repeated here
// take two or four bytes in UTF-8.
std::string repeated(const std::string& piece, std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += piece;
    return text;
}

// version.txt is shown whole in the window's title and on the title screen:
// one line of 255 characters at most, counted once its text is normalised
// (UTF-8, or UTF-16 with its byte-order mark), in a file of 1024 bytes at
// most. Past either the text is refused, naming the figures (the file before
// it is read).
TEST(Version, OneLineOfAtMost255CharactersInAFileOfAtMost1024Bytes)
{
    // 36 characters in 74 bytes.
    const std::u16string autumn = u"Version 1.2 \u2014 \u00E9dition d\u2019automne 2026";
    // The literal is broken after \xA9 and \x99 because the letters that follow, d and a, are
    // hexadecimal digits and would be read as part of the escape.
    const std::string autumn_utf8 = "Version 1.2 \xE2\x80\x94 \xC3\xA9"
                                    "dition d\xE2\x80\x99"
                                    "automne 2026";
    // 36 code units of two bytes and the two bytes of the mark make 74, which confirms the figures
    // before the row relies on them.
    ASSERT_EQ(utf16_file(autumn).size(), 74u);
    const std::string e_acute = "\xC3\xA9";
    const std::string treble_clef = "\xF0\x9D\x84\x9E";
    // The rows sit on both sides of each limit. 255 clefs of four bytes are 1020 bytes, and with a
    // three-byte mark and a newline the file has exactly 1024. 256 digits are far below the file
    // limit and fail on the character count, whereas 1025 digits are refused for the file's size,
    // although they exceed both limits.
    const struct {
        const char* what;
        std::string bytes;
        // The version text, or a part of the refusal.
        std::string version;
        // Empty for a text that is accepted; otherwise a part of the expected message. The loop
        // chooses its branch by this field.
        std::string refusal;
    } rows[] = {
        {"a short line in UTF-16", utf16_file(autumn), autumn_utf8, ""},
        {"255 characters of two bytes", repeated(e_acute, 255) + "\n", repeated(e_acute, 255), ""},
        {"255 characters in UTF-16", utf16_file(std::u16string(255, u'\u00E9')) + std::string("\n\0", 2),
         repeated(e_acute, 255), ""},
        {"255 characters of four bytes after a byte-order mark, 1024 bytes",
         "\xEF\xBB\xBF" + repeated(treble_clef, 255) + "\n", repeated(treble_clef, 255), ""},
        {"256 characters", std::string(256, '7'), "",
         "version.txt: version text longer than one line (256 characters, at most 255)"},
        {"256 characters in UTF-16", utf16_file(std::u16string(256, u'7')), "",
         "version.txt: version text longer than one line (256 characters, at most 255)"},
        {"1025 bytes", std::string(1025, '7'), "",
         "version.txt: version file longer than one line (1025 bytes, at most 1024)"},
    };
    const bfs::path data = bfs::current_path() / "data";
    fs::resource_archive.clear();
    // A folder archive serves the file as it lies on disk, so each row can rewrite version.txt
    // without packing a new archive.
    fs::resource_archive.add_dir_archive(data.string());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        test::write_file(data / "version.txt", r.bytes);
        // version_string() keeps its first result, so without this every row after an accepted one
        // would be compared with the earlier text.
        reset_game_data();
        if (r.refusal.empty()) {
            EXPECT_EQ(version_string(), r.version);
            EXPECT_EQ(window_title(), "Tessarin Vale v" + r.version);
            continue;
        }
        // The exception is caught by hand because its text is examined: the figures in the message
        // are part of what is tested.
        try {
            version_string();
            ADD_FAILURE() << "a version text past its bounds was read";
        } catch (const data_error& e) {
            EXPECT_NE(exception_text(e).find(r.refusal), std::string::npos) << exception_text(e);
        }
    }
    fs::resource_archive.clear();
    reset_game_data();
}

// Bad text in version.txt, which is only shown, never keeps the game from
// starting: invalid UTF-8 and an unpaired surrogate of UTF-16 alike are
// shown as U+FFFD, each kind told by one warning.
TEST(Version, BadTextIsShownAsReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string utf16_warning = "version.txt is not valid UTF-16; its unpaired surrogates are shown as U+FFFD.";
    const std::string utf8_warning = "version.txt is not valid UTF-8; its invalid bytes are shown as U+FFFD.";
    // Strings with zero bytes are given an explicit length, as they would otherwise end at the
    // first zero. In "two leads, then a pair" the units are D800, D800, D83D, DE00: the first two
    // have no partner and give one replacement each, and the last two join to U+1F600, the four
    // bytes F0 9F 98 80.
    const struct {
        const char* what;
        std::string bytes;
        std::string version;
        // One entry for each kind of fault, not for each bad unit: rows with two unpaired
        // surrogates still expect a single warning.
        std::vector<std::string> warnings;
    } rows[] = {
        {"a trail surrogate alone, big-endian",
         std::string("\xFE\xFF\xDC\x00\x00\x31", 6),
         replacement + "1",
         {utf16_warning}},
        {"a lead surrogate at the end",
         utf16_file(u"1.0") + std::string("\x3D\xD8", 2),
         "1.0" + replacement,
         {utf16_warning}},
        {"two leads, then a pair",
         utf16_file(u"v") + std::string("\x00\xD8\x00\xD8\x3D\xD8\x00\xDE", 8),
         "v" + replacement + replacement + "\xF0\x9F\x98\x80",
         {utf16_warning}},
        {"a trail before its lead",
         utf16_file(u"a") + std::string("\x00\xDC\x00\xD8", 4) + utf16_file(u"b").substr(2),
         "a" + replacement + replacement + "b",
         {utf16_warning}},
        {"a byte of no UTF-8",
         "1.\xFF"
         "2",
         "1." + replacement + "2",
         {utf8_warning}},
    };
    const bfs::path data = bfs::current_path() / "data";
    fs::resource_archive.clear();
    fs::resource_archive.add_dir_archive(data.string());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        test::write_file(data / "version.txt", r.bytes);
        reset_game_data();
        // Created anew for each row, so the warnings and the line count below belong to this row
        // alone.
        test::log_capture sink{int(log_level::warning)};
        EXPECT_EQ(version_string(), r.version);
        std::vector<std::string> warnings;
        for (const auto& [level, line] : sink.lines())
            if (level == int(log_level::warning))
                warnings.push_back(test::log_capture::text_of(line));
        // The whole list is compared, so a repeated or an additional warning fails the test as
        // surely as a missing one.
        EXPECT_EQ(warnings, r.warnings);
        // Kept: neither read nor told again.
        const std::size_t told = sink.lines().size();
        EXPECT_EQ(version_string(), r.version);
        EXPECT_EQ(sink.lines().size(), told);
    }
    fs::resource_archive.clear();
    reset_game_data();
}

// ---- The display section of the settings file

using DisplaySettings = settings_test;

// A whole scale multiplies 640 by 480 and is held between 1 and 4, so 9 gives 2560 by 1920, while
// "2.5" or " 2" changes nothing. A non-empty driver wins over open_gl, for which only the exact
// "on" means opengl2 and other text means sdl. For target, "window" is matched by case, so
// "Window" leads to full screen.
TEST_F(DisplaySettings, LoadTakesEachUsableKey)
{
    struct row {
        // The lines below the [display] heading, which the loop adds itself.
        const char* section_text;
        std::string driver;
        int width, height;
        bool full_screen;
    };
    // Start: 800 × 600, "start", windowed, so that every unchanged field shows.
    const row rows[] = {
        {"", "start", 800, 600, false},
        {"scale=0\n", "start", 640, 480, false},
        {"scale=-2\n", "start", 640, 480, false},
        {"scale=1\n", "start", 640, 480, false},
        {"scale=3\n", "start", 1920, 1440, false},
        {"scale=9\n", "start", 2560, 1920, false},
        {"scale=+2\n", "start", 1280, 960, false},
        {"scale=2.5\n", "start", 800, 600, false},
        {"scale= 2\n", "start", 800, 600, false},
        {"scale=\n", "start", 800, 600, false},
        {"driver=software\n", "software", 800, 600, false},
        {"driver=software\nopen_gl=on\n", "software", 800, 600, false},
        {"driver=\nopen_gl=on\n", "opengl2", 800, 600, false},
        {"open_gl=off\n", "sdl", 800, 600, false},
        {"open_gl=ON\n", "sdl", 800, 600, false},
        {"target=window\n", "start", 800, 600, false},
        {"target=full screen\n", "start", 800, 600, true},
        {"target=Window\n", "start", 800, 600, true},
        {"target=\n", "start", 800, 600, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.section_text);
        // Makes the load below read the file written for this row instead of the settings still
        // held from the row before.
        config::reset();
        write_settings(std::string("[display]\n") + r.section_text);
        mirrorpane::display_settings s(800, 600);
        s.driver = "start";
        load_display_settings(s);
        EXPECT_EQ(s.driver, r.driver);
        EXPECT_EQ(s.size(), (mirrorpane::point{r.width, r.height}));
        // Both limits must equal the size, including where the scale is unusable and the starting
        // 800 by 600 stays.
        EXPECT_EQ(s.min_size(), s.size());
        EXPECT_EQ(s.max_size(), s.size());
        EXPECT_EQ(s.full_screen, r.full_screen);
    }
    // An unset target leaves full screen on as well.
    config::reset();
    write_settings("[display]\nscale=2\n");
    mirrorpane::display_settings s(640, 480);
    s.full_screen = true;
    load_display_settings(s);
    EXPECT_TRUE(s.full_screen);
}

// The scale is the whole number of times the picture fits into the size, rounded down: 1000 by 750
// is about 1.56 times 640 by 480 and is saved as 1. The full file is compared, so the order of the
// keys and the blank line after the section count as well.
TEST_F(DisplaySettings, SaveWritesDriverTargetAndScale)
{
    const std::tuple<int, int, bool, const char*, const char*> rows[] = {
        {1280, 960, false, "window", "2"},
        {1000, 750, false, "window", "1"},
        {640, 480, true, "full screen", "1"},
        {2560, 1920, false, "window", "4"},
    };
    for (const auto& [w, h, full, target, scale] : rows) {
        mirrorpane::display_settings s(w, h);
        s.driver = "software";
        s.full_screen = full;
        save_display_settings(s);
        EXPECT_EQ(settings_text(),
                  std::string("[display]\ndriver=software\nscale=") + scale + "\ntarget=" + target + "\n\n");
    }
}

// ---- The letterboxed picture

// The bounding box of the pixels a full-picture fill reaches on a W × H target.
mirrorpane::rect painted_area(int w, int h)
{
    mirrorpane::bitmap target(w, h);
    // The background differs from the fill colour in every byte, so a pixel the fill did not reach
    // cannot be mistaken for a painted one.
    for (int y = 0; y < h; ++y)
        std::fill_n(target.row_for_write(y), w, 0xFF000000u);
    // Must come before the fill: fill_rect takes logical coordinates, and the contexts pointed at
    // this target decide where they land on it.
    point_render_contexts_at(target);
    fill_rect(0, 0, logical_width, logical_height, 0x00FFFFFF);
    // The box starts inside out, so the first painted pixel sets all four sides. If nothing is
    // painted it stays that way and matches no expected rectangle.
    mirrorpane::rect box{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (target.row(y)[x] == 0x00FFFFFFu) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                // The right and bottom sides lie one past the last painted pixel, so a full 640 by
                // 480 picture gives 0, 0, 640, 480.
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
    return box;
}

// The factor is the smaller of the two whole quotients. For 1920 by 1080 these are 3 and 2, so the
// picture is 1280 by 960 with margins of 320 and 60. An odd remainder is rounded down: 641 by 481
// leaves one pixel each way and the picture starts at 0, 0.
TEST(Letterbox, ThePictureIsEnlargedByAWholeFactorAndCentred)
{
    struct row {
        int w, h;
        mirrorpane::rect picture;
    };
    const row rows[] = {
        {640, 480, {0, 0, 640, 480}},      {1280, 1024, {0, 32, 1280, 992}}, {1920, 1080, {320, 60, 1600, 1020}},
        {1024, 768, {192, 144, 832, 624}}, {1280, 960, {0, 0, 1280, 960}},   {1366, 768, {363, 144, 1003, 624}},
        {641, 481, {0, 0, 640, 480}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        const mirrorpane::rect got = painted_area(r.w, r.h);
        EXPECT_EQ(got.x0, r.picture.x0);
        EXPECT_EQ(got.y0, r.picture.y0);
        EXPECT_EQ(got.x1, r.picture.x1);
        EXPECT_EQ(got.y1, r.picture.y1);
    }
    // The contexts were last pointed at a bitmap local to painted_area, which is gone by now, so
    // they are given empty values before another test draws.
    screen_context = mirrorpane::render_context();
    game_context = mirrorpane::render_context();
}

// ---- Alt+Return and applying settings (a real display, SDL's dummy driver)

class WithDisplay : public settings_test {
protected:
    // SDL's video part has to run before the display is made. The title is set while no window is
    // open yet, which is what lets the first test below check that it is carried over to the
    // window.
    void SetUp() override
    {
        settings_test::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        reset_display_records();
        display_ = std::make_unique<mirrorpane::display>();
        display_->set_title("Title");
        install_shell_hooks();
    }
    // Taken down in reverse: the toggle and the contexts let go of the display before it is
    // destroyed, and the display goes before SDL stops.
    void TearDown() override
    {
        set_full_screen_toggle({});
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        display_.reset();
        reset_display_records();
        SDL_Quit();
        settings_test::TearDown();
    }
    // Posts one key press and handles it before returning, so callers can check the result at
    // once. The Alt key is given in the event's own modifier field, as no key is really held down.
    static void alt_return()
    {
        // Zeroed so that the fields not set below have known values; in particular the press is
        // not marked as a repeat.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_RETURN;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        e.key.keysym.mod = KMOD_LALT;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        pump_events(nullptr, false);
    }

    std::unique_ptr<mirrorpane::display> display_;
};

TEST_F(WithDisplay, ApplyOpensTheWindowKeepsTheTitleAndPointsTheContexts)
{
    mirrorpane::display_settings s(1280, 960);
    s.driver = "software";
    // In place before the settings are applied, so it catches both the line for the requested
    // state and the one for the state reached.
    test::log_capture sink;
    apply_display_settings(s);
    EXPECT_EQ(sink.with(0, "Full screen"), (std::vector<std::string>{"Full screen --> false", "Full screen = false"}));
    ASSERT_TRUE(display_->is_open());
    EXPECT_EQ(display_->settings().driver, "software");
    EXPECT_EQ(display_->title(), "Title");
    EXPECT_EQ(display_->size(), (mirrorpane::point{1280, 960}));
    // The game's picture covers the window twice enlarged.
    EXPECT_EQ(&game_context.target(), static_cast<mirrorpane::render_target*>(display_.get()));

    // A driver nobody carries falls back to "software".
    s.driver = "sdl";
    apply_display_settings(s);
    EXPECT_EQ(display_->settings().driver, "software");
}

// Two presses make a full circle. Each must change the open display, the settings file and the
// confirmed record together, and the second must find the way back to 640 by 480, not keep the
// desktop's size.
TEST_F(WithDisplay, AltReturnTogglesFullScreenAndSavesIt)
{
    // No target in the file: the reloaded pending record is windowed, so the
    // first press asks for full screen.
    write_settings("[display]\ndriver=software\n");
    apply_display_settings(pending_display_settings());
    alt_return();
    EXPECT_TRUE(display_->settings().full_screen);
    EXPECT_EQ(display_->size(), mirrorpane::desktop_resolution());
    EXPECT_EQ(settings_text(), "[display]\ndriver=software\nscale=1\ntarget=full screen\n\n");
    EXPECT_TRUE(confirmed_display_settings().full_screen);

    alt_return();
    EXPECT_FALSE(display_->settings().full_screen);
    EXPECT_EQ(display_->size(), (mirrorpane::point{640, 480}));
    EXPECT_EQ(settings_text(), "[display]\ndriver=software\nscale=1\ntarget=window\n\n");
    EXPECT_FALSE(confirmed_display_settings().full_screen);
    EXPECT_EQ(display_->title(), "Title");
}

// The pending record holds what was asked for and the actual one what the display really opened
// with. An unknown driver falls back to "software", which must show in the actual record and leave
// the request untouched.
TEST_F(WithDisplay, ReapplyReadsTheActualSettingsBack)
{
    pending_display_settings().driver = "no such driver";
    reapply_display_settings();
    EXPECT_EQ(actual_display_settings().driver, "software");
    EXPECT_EQ(pending_display_settings().driver, "no such driver");
}

// ---- The audio switches (SDL's dummy audio driver)

class AudioSwitches : public settings_test {
protected:
    void SetUp() override
    {
        settings_test::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        reset_audio_state();
    }
    // The audio state is reset while SDL still runs, and the settings and folder are released
    // last.
    void TearDown() override
    {
        reset_audio_state();
        SDL_Quit();
        settings_test::TearDown();
    }
};

// A switch is off only when its text is exactly "off": "OFF", "no" and a missing key all leave it
// on. The device is needed as soon as either switch is on, so only the first row keeps it closed.
TEST_F(AudioSwitches, StartOpensTheDeviceOnlyWhenASwitchIsOn)
{
    struct row {
        const char* text;
        bool effects, music, open;
    };
    const row rows[] = {
        {"[audio]\neffects=off\nmusic=off\n", false, false, false},
        {"[audio]\neffects=off\n", false, true, true},
        {"[audio]\nmusic=off\n", true, false, true},
        {"[audio]\nmusic=OFF\neffects=no\n", true, true, true},
        {"", true, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        reset_audio_state();
        config::reset();
        // Written after the reset above, so start_audio_from_config() reads this row's text and
        // not the previous one's.
        write_settings(r.text);
        start_audio_from_config();
        EXPECT_EQ(effects_enabled(), r.effects);
        EXPECT_EQ(music_enabled(), r.music);
        EXPECT_EQ(audio_device().is_open(), r.open);
        // With both off, SDL's audio output was never touched.
        if (!r.open) {
            EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
        }
    }
}

// The steps walk through off/off, on/off, on/on, off/on and back to off/off, then turn the music
// on once more. After each flip the file is read back, which shows that saving does not wait for
// the program's end.
TEST_F(AudioSwitches, FlippingOpensAndClosesTheDeviceAndSavesAtOnce)
{
    write_settings("[audio]\neffects=off\nmusic=off\n");
    start_audio_from_config();
    ASSERT_FALSE(audio_device().is_open());

    flip_sound_effects();
    EXPECT_TRUE(effects_enabled());
    EXPECT_TRUE(audio_device().is_open());
    EXPECT_EQ(settings_text(), "[audio]\neffects=on\nmusic=off\n\n");

    flip_music();
    EXPECT_TRUE(music_enabled());
    EXPECT_TRUE(audio_device().is_open());
    EXPECT_EQ(settings_text(), "[audio]\neffects=on\nmusic=on\n\n");

    // With music on, effects off leaves the device open.
    flip_sound_effects();
    EXPECT_TRUE(audio_device().is_open());
    EXPECT_EQ(settings_text(), "[audio]\neffects=off\nmusic=on\n\n");

    // The last switch off closes it; the current piece is remembered.
    const std::shared_ptr<Sound> song = get_music("main");
    current_music() = song;
    flip_music();
    EXPECT_FALSE(audio_device().is_open());
    EXPECT_EQ(current_music(), song);
    EXPECT_EQ(settings_text(), "[audio]\neffects=off\nmusic=off\n\n");

    // Music on again tries to restart the piece; one that cannot be read is
    // logged and the switch is still saved.
    test::log_capture sink;
    flip_music();
    EXPECT_TRUE(audio_device().is_open());
    // The failed restart is logged exactly once, and it neither closes the device nor turns the
    // switch off again.
    EXPECT_EQ(sink.with(3).size(), 1u);
    EXPECT_EQ(settings_text(), "[audio]\neffects=off\nmusic=on\n\n");
}

TEST_F(AudioSwitches, ShutdownClosesTheAudioBetweenItsTwoLines)
{
    start_audio_from_config();
    ASSERT_TRUE(audio_device().is_open());
    // Starts only once the device is open, so nothing logged while starting enters the comparison.
    test::log_capture sink;
    shutdown_audio();
    EXPECT_FALSE(audio_device().is_open());
    EXPECT_EQ(sink.with(3),
              (std::vector<std::string>{"Shutting down sound system...", "Sound system successfully shut down."}));
}

// ---- The music stress test

class recorded_stream : public audio::stream {
public:
    using stream::stream;
    // No mixer runs behind this stream, so stopping marks it finished at once. The stress test
    // relies on that when it checks that every song was stopped.
    void stop() override { mark_finished(); }
    // Locking does nothing because no audio thread reads from these streams.
    void lock() override {}
    void unlock() override {}
};

// An audio driver that keeps the streams it made.
class recording_driver : public audio::device_impl {
public:
    // The vector belongs to the caller and has to outlive every call to create_stream.
    explicit recording_driver(std::vector<audio::stream_ptr>& streams) : streams_(streams) {}
    audio::stream_ptr create_stream(std::unique_ptr<audio::source> played) override
    {
        audio::stream_ptr s(new recorded_stream(std::move(played)));
        // This second reference keeps the stream alive after the music lets go of it, so its final
        // state can still be examined.
        streams_.push_back(s);
        return s;
    }

private:
    std::vector<audio::stream_ptr>& streams_;
};

// The stress test over the sample game's four title songs: each pass starts
// its song (32 starts, each song read once), and in each of the timed passes
// the song asked for plays while the runner waits.
TEST_F(AudioSwitches, TheMusicStressTestStartsEachSongItAsksFor)
{
    // The fixture starts only SDL's audio part; the runner used by the stress test needs events as
    // well.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
    // The sample's songs, and songs whose players each cost more than a
    // tick's budget: each is played at its pass all the same.
    for (const bool past_the_tick : {false, true}) {
        SCOPED_TRACE(past_the_tick ? "players past a tick's budget" : "the sample's");
        // Each round starts with fresh audio state and budget, so the songs are read again and the
        // first round's use does not count against the second.
        reset_audio_state();
        data_budget::reset();
        if (past_the_tick)
            data_budget::set_tick_budget(1);
        std::vector<audio::stream_ptr> streams;
        // Opened with the recording driver before the stress test begins, so its streams are made
        // here and not by SDL's audio output.
        audio_device().open(std::make_unique<recording_driver>(streams));
        music_enabled() = true;
        std::vector<std::string> playing_while_waiting;
        runner_environment waits;
        // Takes the place of the real waiting, so the test does not sleep. Each wait adds one
        // entry, empty when nothing is playing, so both the number of waits and the song heard in
        // each are checked.
        waits.delay = [&](std::uint32_t) {
            const bool plays = music_stream() && music_stream()->is_playing();
            playing_while_waiting.push_back(plays ? current_music()->name() : "");
        };
        set_runner_environment(waits);
        music_stress_test();
        // The environment's delay refers to local variables of this round, so the runner is reset
        // before they go out of scope.
        reset_runner();

        EXPECT_EQ(streams.size(), 32u);
        // A start has to stop the song before it, and the end has to stop the last one, or a
        // stream would be left unfinished here.
        for (const audio::stream_ptr& s : streams)
            EXPECT_TRUE(s->is_finished());
        EXPECT_FALSE(current_music());
        for (const char* song : {"main", "guild", "tunnels", "rain"})
            EXPECT_FALSE(get_music(song)->module_data().empty()) << song;
        std::vector<std::string> expected;
        // Passes 17 to 31 are the 15 timed ones. The songs go round in fours, so pass 17 plays
        // "guild" (17 % 4 is 1) and pass 31 plays "rain" (31 % 4 is 3).
        for (int pass = 17; pass < 32; ++pass)
            expected.push_back(std::vector<std::string>{"main", "guild", "tunnels", "rain"}[pass % 4]);
        EXPECT_EQ(playing_while_waiting, expected);
        EXPECT_EQ(audio_state().failed_files.size(), 0u);
    }
    // The tick budget of 1 set in the second round would otherwise stay in force for later tests.
    data_budget::reset();
    fs::resource_archive.clear();
}

// ---- The SDL session

std::vector<char>& hook_calls()
{
    // Static so that the hooks, which capture nothing, can reach it and its contents are still
    // there after the session has ended.
    static std::vector<char> calls;
    return calls;
}

TEST(SdlSession, HooksRunNewestFirstBeforeSdlStops)
{
    hook_calls().clear();
    test::log_capture sink;
    {
        // The inner block ends the session: its destructor runs the hooks and stops SDL, and the
        // checks after the block look at what is left.
        const sdl_session session;
        EXPECT_EQ(sdl_session::current(), &session);
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK), 0u);
        add_shutdown_hook([] { hook_calls().push_back('A'); });
        add_shutdown_hook([] {
            hook_calls().push_back('B');
            // SDL still runs while the hooks do.
            hook_calls().push_back(SDL_WasInit(SDL_INIT_VIDEO) != 0 ? '+' : '-');
        });
    }
    // B was added last and runs first, the plus shows that it still found SDL's video running, and
    // A follows.
    EXPECT_EQ(std::string(hook_calls().begin(), hook_calls().end()), "B+A");
    EXPECT_EQ(sdl_session::current(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"Shutting down SDL...", "SDL successfully shut down."}));
}

TEST(SdlSession, AFailedStartThrowsAndLogsNothing)
{
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    // SDL reads SDL_VIDEODRIVER when its video part starts, so an unknown name makes the
    // constructor throw. The variable is set back to "dummy" at the end because it applies to the
    // whole process.
    test::log_capture sink;
    try {
        const sdl_session session;
        ADD_FAILURE() << "SDL started";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error initializing SDL: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(sdl_session::current(), nullptr);
    // An object whose constructor throws is never destroyed, so the two shutdown lines of the test
    // above must not appear.
    EXPECT_TRUE(sink.texts().empty());
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
}

} // namespace
} // namespace corvane::quorvin
