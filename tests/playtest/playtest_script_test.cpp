// The playtest driver's script and command line: what each line becomes, in
// which order the steps run, the errors with their line numbers, and which
// arguments reach the game; and the built driver refusing a bad script.

#include "child_process.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "files.hpp"
#include "mirrorpane/display.hpp"
#include "playtest_driver.hpp"
#include "playtest_script.hpp"
#include "util/data_budget.hpp"
#include "util/image/image_file.hpp"

#include <SDL.h>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace corvane::playtest {
namespace {

// Flattens a step into one string so that whole scripts can be compared as lists and a mismatch
// reads plainly. The "@" number is the script line the step came from, which also tells apart
// steps of the same tick.
std::string describe(const script_step& s)
{
    // The kind's numeric value is the index, so these words must stand in the order of step_kind's
    // values. A kind added there without a word here would read past the end of the array.
    static const char* const kinds[] = {"press", "release", "text", "shot", "close"};
    std::string out = std::to_string(s.tick) + " " + kinds[int(s.kind)];
    // Only the kinds that carry a key print one, and only text and shot print their string. A
    // close step is just its tick, kind and line.
    if (s.kind == step_kind::press || s.kind == step_kind::release)
        out += " " + std::to_string(s.key);
    // The brackets make spaces at either end of the text visible in the comparison.
    if (s.kind == step_kind::text || s.kind == step_kind::shot)
        out += " [" + s.text + "]";
    return out + " @" + std::to_string(s.line);
}

// Keeps the order parse_script returns and does no sorting of its own, so the expectations below
// test the parser's order. A script_error passes straight through to the caller.
std::vector<std::string> describe_all(const std::string& script)
{
    std::vector<std::string> out;
    for (const script_step& s : parse_script(script))
        out.push_back(describe(s));
    return out;
}

// The script's lines are deliberately out of tick order and mix in a carriage return, leading
// spaces and tabs, none of which may end up in a key name or change a step.
TEST(PlaytestScript, EveryCommandInTickOrder)
{
    // SDL keycodes: Return 13, Space 32, Left Alt 0x400000E2, F1 0x4000003A, "a" 97.
    const std::string script = "# the title\n"
                               "\n"
                               "20 tap Return\r\n"
                               "  5 press Left Alt\n"
                               "21 release Space\n"
                               "21 shot menu_open\n"
                               "7 text  héllo wörld \n"
                               "5\tpress\tF1\n"
                               "0 press a\n"
                               "90 close\n";
    EXPECT_EQ(describe_all(script), (std::vector<std::string>{
                                        "0 press 97 @9",
                                        "5 press 1073742050 @4",
                                        "5 press 1073741882 @8",
                                        "7 text [ héllo wörld ] @7",
                                        "20 press 13 @3",
                                        "21 release 13 @3",
                                        "21 release 32 @5",
                                        "21 shot [menu_open] @6",
                                        "90 close @10",
                                    }));
    // A script without steps is valid and gives an empty list, not an error.
    EXPECT_TRUE(parse_script("").empty());
    EXPECT_TRUE(parse_script("# nothing\n   \n\t\n").empty());
}

// Each bad line is wrapped between good ones, so the number reported has to be that of the faulty
// line and not of the first or last line read.
TEST(PlaytestScript, ABadLineNamesItsNumber)
{
    struct row {
        std::string line;
        std::string message;
    };
    // Ticks take digits only: a sign is refused even on +3, and so are trailing letters. The
    // twenty nines are above 18446744073709551615, the largest 64-bit value, and must be refused
    // rather than wrap round. The bytes ff and fe never occur in UTF-8. The name ".." has no slash
    // in it but still names a folder.
    const row rows[] = {
        {"-1 tap Return", "'-1' is not a tick (a whole number from 0)"},
        {"+3 tap Return", "'+3' is not a tick (a whole number from 0)"},
        {"1x tap Return", "'1x' is not a tick (a whole number from 0)"},
        {"99999999999999999999 close", "'99999999999999999999' is not a tick (a whole number from 0)"},
        {"12", "a command is missing after the tick"},
        {"12 jump Space", "unknown command 'jump'"},
        {"12 tap", "a key name is missing"},
        {"12 press NoSuchKey", "unknown key 'NoSuchKey'"},
        {"12 text", "the text to type is missing"},
        {"12 text \xff\xfe", "the text is not valid UTF-8"},
        {"12 shot", "a picture name is missing"},
        {"12 shot ../menu", "the picture name '../menu' is not a plain file name"},
        {"12 shot ..", "the picture name '..' is not a plain file name"},
        {"12 close now", "close takes no arguments"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        try {
            parse_script("# header\n10 tap Return\n" + r.line + "\n20 close\n");
            // Reached only when the parser accepted the bad line. It records a failure without
            // leaving the loop, so the remaining rows are still tried.
            ADD_FAILURE() << "no error";
        } catch (const script_error& e) {
            EXPECT_EQ(e.line(), 3);
            EXPECT_EQ(std::string(e.what()), "3: " + r.message);
        }
    }
}

// Covers both ways of giving a value, as the next argument and after an equals sign, with game
// arguments mixed in between.
TEST(PlaytestOptions, TheDriversOptionsNeverReachTheGame)
{
    const options o = parse_options({"/x/tessarinvale-playtest", "--script", "s.txt", "--stress-test", "--shots=out",
                                     "--max-ticks", "500", "--tick-times=t.txt", "--config", "--reads", "r.txt", "--",
                                     "--script", "play", "intro", "--print-bounds"});
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.shots, "out");
    EXPECT_EQ(o.max_ticks, 500u);
    EXPECT_EQ(o.tick_times, "t.txt");
    EXPECT_EQ(o.reads, "r.txt");
    EXPECT_FALSE(o.print_bounds) << "after the lone --, the game's";
    // The program's name stays first, and unknown options such as --stress-test pass through in
    // their order. The lone -- is itself dropped, and the --script after it belongs to the game,
    // which is why o.script is still s.txt.
    EXPECT_EQ(o.game_arguments, (std::vector<std::string>{"/x/tessarinvale-playtest", "--stress-test", "--config",
                                                          "--script", "play", "intro", "--print-bounds"}));
    EXPECT_TRUE(parse_options({"p", "--print-bounds"}).print_bounds);

    // With no driver options everything is handed on unchanged. The optional values stay empty, so
    // "not given" differs from any value, while shots falls back to the current folder.
    const options plain = parse_options({"game", "hero.tessarinvale_savegame"});
    EXPECT_FALSE(plain.script);
    EXPECT_FALSE(plain.tick_times);
    EXPECT_FALSE(plain.reads);
    EXPECT_FALSE(plain.print_bounds);
    EXPECT_EQ(plain.shots, ".");
    EXPECT_FALSE(plain.max_ticks);
    EXPECT_EQ(plain.game_arguments, (std::vector<std::string>{"game", "hero.tessarinvale_savegame"}));
}

TEST(PlaytestOptions, BadValuesAreUsageErrors)
{
    // A value may be missing at the end of the arguments, empty after the equals sign, or not a
    // plain whole number. "1e3" is here because a parser that stopped at the first non-digit would
    // take it as 1.
    const std::vector<std::vector<std::string>> bad = {
        {"p", "--script"},           {"p", "--shots="},     {"p", "--max-ticks", "ten"}, {"p", "--max-ticks=-5"},
        {"p", "--max-ticks", "1e3"}, {"p", "--tick-times"}, {"p", "--reads="},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_THROW(parse_options(args), usage_error);
    }
}

TEST(PlaytestDriver, ABadScriptLineOrOptionEndsTheRunBeforeTheGameStarts)
{
    namespace bfs = boost::filesystem;
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/tessarinvale-playtest";
    test::write_file("bad.txt", "10 tap Return\n\n20 tap Nowhere\n");
    // The script's path is made absolute because the child runs in the folder "bad", while bad.txt
    // was written to the test's own folder.
    const test::run_result bad = test::run_program(
        program, {program, "--script", (bfs::current_path() / "bad.txt").string()}, bfs::current_path() / "bad");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.console.find("bad.txt:3: unknown key 'Nowhere'"), std::string::npos) << bad.console;
    EXPECT_FALSE(bfs::exists(bfs::current_path() / "bad" / "log.txt")) << "the game did not start";

    const test::run_result missing =
        test::run_program(program, {program, "--script", "no-such-script.txt"}, bfs::current_path() / "missing");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.console.find("playtest: cannot read the script 'no-such-script.txt'\nusage: "), std::string::npos)
        << missing.console;

    // The data's bounds, one "name=value" line each, and no game.
    const bfs::path printed_file = bfs::current_path() / "bounds.out";
    // Standard output goes to a file of its own, so the bounds can be matched exactly without
    // whatever else the child writes to the console.
    const test::run_result bounds =
        test::run_program(program, {program, "--print-bounds"}, bfs::current_path() / "bounds", [&printed_file] {
            // Truncating drops what an earlier run left in the file. The descriptor itself closes
            // on exec, but its duplicate on 1 does not inherit that flag and stays open for the
            // program.
            const int fd = open(printed_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            dup2(fd, 1);
        });
    EXPECT_EQ(bounds.status, 0) << bounds.console;
    const std::string printed = test::read_file(printed_file);
    // The match must cover the whole output, so one stray line fails it. Values have to start with
    // 1 to 9, which rules out zero, and the last line needs its newline too.
    EXPECT_TRUE(std::regex_match(printed, std::regex("([a-z_]+=[1-9][0-9]*\n)+"))) << printed;
    // The bounds tools/bound-check makes its files from, each once.
    std::map<std::string, std::uint64_t> value;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        // emplace reports false when the name is already in the map, which is how a bound printed
        // twice is caught.
        EXPECT_TRUE(value.emplace(line.substr(0, equals), std::stoull(line.substr(equals + 1))).second) << line;
    }
    // This check has to come before the comparisons below: they use operator[], which adds a
    // missing name with the value 0, and a 0 could let an upper limit pass unnoticed. Names
    // printed beyond this list are not an error.
    for (const char* name : {"tick_load_budget",
                             "frame_hang_guard",
                             "file_load_cost",
                             "data_cache_budget_bytes",
                             "data_memory_guard_bytes",
                             "data_memory_hard_bound_bytes",
                             "rate_inflate_per_stored_byte",
                             "rate_inflate_per_byte",
                             "rate_inflate_setup",
                             "rate_raw_per_byte",
                             "rate_opus_per_value",
                             "rate_text_per_token",
                             "rate_pixel",
                             "rate_pixel_pass",
                             "rate_tile_image",
                             "rate_fields_per_byte",
                             "rate_module_player_setup",
                             "rate_module_per_byte",
                             "rate_module_player_per_byte",
                             "rate_module_per_cell",
                             "rate_module_per_packed_value",
                             "sound_effect_values",
                             "sound_effect_file_bytes",
                             "most_decoded_effect_cost",
                             "most_streamed_effect_voices",
                             "max_voices_per_tick",
                             "most_waiting_effect_plays",
                             "most_waiting_effects_cost",
                             "song_file_bytes",
                             "song_player_bytes",
                             "song_plugin_render",
                             "tileset_images",
                             "tileset_tiles",
                             "tileset_file_bytes",
                             "tile_map_cells",
                             "minimap_picture_pixels",
                             "film_lines_per_tick",
                             "version_text_characters",
                             "version_text_bytes",
                             "data_text_file_bytes",
                             "told_text_errors",
                             "text_file_errors",
                             "data_files_told",
                             "max_entities_from_scripts"})
        EXPECT_EQ(value.count(name), 1u) << name;
    EXPECT_LE(value["file_load_cost"], value["frame_hang_guard"]) << "a frame's first file is read whole";
    EXPECT_LT(value["tick_load_budget"], value["frame_hang_guard"]);
    EXPECT_LT(value["data_cache_budget_bytes"], value["data_memory_guard_bytes"]);
    EXPECT_EQ(value["data_memory_hard_bound_bytes"],
              value["data_memory_guard_bytes"] + value["data_cache_budget_bytes"])
        << "the data keeps at most what it kept before a read could pass the guard";
    EXPECT_LT(value["most_decoded_effect_cost"], value["file_load_cost"]);
    // A file of these kinds at its bound, stored raw (as mkres stores what
    // xz cannot shrink), is read within what one file may cost, worked out
    // from the rates printed: a sound effect (opened with a scan and decoded
    // whole), a tileset of one picture as large as its bytes hold (its pixels
    // made, its image and a tile), and one of the most images and tiles
    // (the rest of its bytes no pixels).
    const std::uint64_t effect = value["sound_effect_file_bytes"];
    // The raw rate counts twice, once for the scan on opening and once for the decoding, and the
    // decoded effect's highest cost is added on top.
    EXPECT_LE(effect * value["rate_raw_per_byte"] * 2 + value["most_decoded_effect_cost"], value["file_load_cost"]);
    const std::uint64_t tileset = value["tileset_file_bytes"];
    // Four bytes make a pixel, so a file of 67108864 bytes holds at most 16777216 of them, a
    // picture of 4096 by 4096. The two tile_image charges are the one image and its one tile.
    EXPECT_LE(tileset * value["rate_raw_per_byte"] + tileset / 4 * value["rate_pixel"] + 2 * value["rate_tile_image"],
              value["file_load_cost"]);
    EXPECT_LE(tileset * value["rate_raw_per_byte"] +
                  (value["tileset_images"] + value["tileset_tiles"]) * value["rate_tile_image"],
              value["file_load_cost"]);
    EXPECT_GE(value["tileset_file_bytes"], std::uint64_t{4096} * 4096 * 4) << "a painted layer of 4096 x 4096";
    EXPECT_LT(value["version_text_characters"], value["version_text_bytes"]);
    EXPECT_LT(value["told_text_errors"], value["text_file_errors"]);
    EXPECT_FALSE(bfs::exists(bfs::current_path() / "bounds" / "log.txt")) << "the game did not start";
}

// Each shot's tick matches one frame: 0 is drawn, 1 and 2 are held, 3 is drawn again. The pictures
// are read back only after everything is shut down.
TEST(PlaytestDriver, AShotInAHeldFrameShowsThePictureTheWindowHolds)
{
    // A frame held in the middle of an event presents nothing and draws
    // nothing: the window keeps the picture presented before it, which is
    // what its shots show, not the black the next frame starts from.
    namespace bfs = boost::filesystem;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    driver run(parse_script("0 shot drawn\n1 shot held\n2 shot still_held\n3 shot after\n"),
               bfs::current_path() / "shots", std::nullopt);
    run.install();
    {
        // The inner scope destroys the display before SDL_Quit runs below, since a window must not
        // outlive SDL's video system.
        mirrorpane::display_settings settings(quorvin::logical_width, quorvin::logical_height);
        settings.driver = "software";
        mirrorpane::display shown(settings);
        quorvin::point_render_contexts_at(shown);
        // Fills the frame with one colour and puts a green block over columns 10 to 14 and rows 20
        // to 22, so the pixel at (11, 21) checked later lies inside it.
        const auto draw_and_present = [](std::uint32_t colour) {
            quorvin::fill_rect(0, 0, quorvin::logical_width, quorvin::logical_height, colour);
            quorvin::fill_rect(10, 20, 5, 3, 0x0000ff00u);
            quorvin::present_frame();
        };
        draw_and_present(0x00ff0000u);
        // Two reads of the game's state past the frame's hang guard, each held
        // for a frame of its own.
        data_budget::reset();
        data_budget::set_hang_guard(100);
        for (int i = 0; i < 2; ++i) {
            // Charging 100 uses up the whole guard, so the read that follows no longer fits in
            // this frame. The charge is repeated on each pass so that the second read is held as
            // well. Both reads must still end up admitted, not refused.
            data_budget::charge(100);
            ASSERT_EQ(data_budget::admit("monsters/m" + std::to_string(i) + ".txt", 10, 0, read_need::state),
                      admission::admitted);
        }
        EXPECT_EQ(run.frames(), 3u) << "a frame drawn and two held";
        draw_and_present(0x000000ffu);
        // The render contexts must let go of the display before it is destroyed at the end of this
        // scope.
        quorvin::point_render_contexts_at(mirrorpane::null_target);
    }
    // The budget and the runner are shared state that outlasts this test's objects, so they are
    // put back for whichever test runs next in the process.
    data_budget::reset();
    quorvin::reset_runner();
    SDL_Quit();

    const auto picture = [&](const char* name) { return load_image_file(bfs::current_path() / "shots" / name); };
    const multi_array<unsigned int, 2> drawn = picture("drawn.png");
    // Stops here if the picture has the wrong width, before any pixel is looked up by its
    // position.
    ASSERT_EQ(drawn.width(), quorvin::logical_width);
    // The mask leaves out the top byte, so only red, green and blue are compared.
    EXPECT_EQ(drawn(0, 0) & 0xffffffu, 0xff0000u);
    EXPECT_EQ(drawn(11, 21) & 0xffffffu, 0x00ff00u);
    for (const char* held : {"held.png", "still_held.png"}) {
        SCOPED_TRACE(held);
        // Compares every pixel, because a black or partly drawn frame could still agree at a few
        // chosen points.
        EXPECT_TRUE(picture(held).elements() == drawn.elements()) << "the picture presented before the hold";
    }
    EXPECT_EQ(picture("after.png")(0, 0) & 0xffffffu, 0x0000ffu) << "the frame drawn after the hold";
}

} // namespace
} // namespace corvane::playtest
