// Loading adaptive songs: the folder's clips and the compiled script.

#include "core/error.hpp"
#include "error_text.hpp"
#include "isong_test_support.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

namespace corvane::audio {
namespace {

using corvane::test::description;
using testing::error_level;
using testing::song_of;

// Compiles short scripts and checks the flat instruction list, labels, variant names and clip map
// that come out. song_of writes a script to a fresh folder and loads it from there, so text
// decoding, scanning and compiling all take part. Repeats and sections leave no instruction of
// their own, only the plays, waits and jumps they expand to. Bad input either logs an error and
// lets loading go on, or throws; a log capture must therefore exist before the load whose messages
// it checks.
TEST(IsongScript, EmptyScriptsGiveAnEmptyProgram)
{
    for (const char* script : {"", "# only a comment\n", "/* and this */\n"}) {
        auto song = song_of(script);
        EXPECT_TRUE(song->program().empty()) << script;
        EXPECT_EQ(song->create_source()->length(), 0u);
    }
}

TEST(IsongScript, WorkedExample)
{
    // A label takes no slot and the repeat unrolls, so the count is 1 play + 1 guarded play + 2
    // waits + 1 jump = 5, and "top" is index 0.
    auto song = song_of(":top:\n"
                        "play 'bass';\n"
                        "play 'lead_%s' if melody;\n"
                        "repeat 2 { wait 48000; }\n"
                        "jump top if looping;\n");
    const auto& p = song->program();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(song->labels().at(qstring("top")), 0);
    EXPECT_EQ(p[0].op, isong::op_play);
    EXPECT_EQ(p[0].text, qstring("bass"));
    // A play without "if" still has a guard, a constant 1, so it evaluates as true like any other
    // condition.
    EXPECT_EQ(p[0].guard.kind, isong::condition::cond_constant);
    EXPECT_EQ(p[0].guard.value, 1);
    EXPECT_EQ(p[1].text, qstring("lead_%s"));
    EXPECT_EQ(p[1].guard.kind, isong::condition::cond_flag);
    EXPECT_EQ(p[1].guard.name, qstring("melody"));
    for (int i : {2, 3}) {
        EXPECT_EQ(p[i].op, isong::op_wait);
        EXPECT_EQ(p[i].operand, 48000);
    }
    EXPECT_EQ(p[4].op, isong::op_jump);
    EXPECT_EQ(p[4].text, qstring("top"));
    // The operand is the target's index in the program, resolved from the label; the text keeps
    // the label's name.
    EXPECT_EQ(p[4].operand, 0);
    EXPECT_EQ(p[4].guard.name, qstring("looping"));
}

TEST(IsongScript, LabelsConditionsAndNumbers)
{
    auto song = song_of(":a: :b: play 'x' if variant : calm;\n"
                        "jump end; wait 48k; wait 0x10; wait -1;\n"
                        ":end:\n");
    const auto& p = song->program();
    ASSERT_EQ(p.size(), 5u);
    // Labels in a row share the index of the next instruction. "end" has none after it and gets 5,
    // one past the last index, which is a valid jump target.
    EXPECT_EQ(song->labels().at(qstring("a")), 0);
    EXPECT_EQ(song->labels().at(qstring("b")), 0);
    EXPECT_EQ(song->labels().at(qstring("end")), 5);
    EXPECT_EQ(p[0].guard.kind, isong::condition::cond_variant);
    EXPECT_EQ(p[0].guard.name, qstring("calm"));
    EXPECT_EQ(p[1].operand, 5);
    // The suffix k multiplies by 1024, not 1000: 48 * 1024 = 49152. Hexadecimal and negative
    // numbers are taken as well, and -1 reaches the operand unchanged.
    EXPECT_EQ(p[2].operand, 49152);
    EXPECT_EQ(p[3].operand, 16);
    EXPECT_EQ(p[4].operand, -1);

    // A later declaration of a label wins; jumps may look ahead.
    auto again = song_of("jump x; :x: wait 1; :x: wait 2;");
    // x is first declared at index 1 and again at 2. The jump at index 0 gets 2, so targets are
    // resolved only after the later declaration has been seen.
    EXPECT_EQ(again->labels().at(qstring("x")), 2);
    EXPECT_EQ(again->program()[0].operand, 2);
}

TEST(IsongScript, ConditionsEvaluate)
{
    isong::condition c;
    variable_map vars{{qstring("on"), 5}};
    c.kind = isong::condition::cond_constant;
    c.value = 7;
    EXPECT_EQ(c.evaluate(qstring(), vars), 7);
    c = {isong::condition::cond_flag, 0, qstring("on")};
    // A flag yields the variable's own value, 5 here, and not just 0 or 1; an unset variable
    // counts as 0.
    EXPECT_EQ(c.evaluate(qstring(), vars), 5);
    c.name = qstring("unset");
    EXPECT_EQ(c.evaluate(qstring(), vars), 0);
    c = {isong::condition::cond_variant, 0, qstring("calm")};
    EXPECT_EQ(c.evaluate(qstring("calm"), vars), 1);
    EXPECT_EQ(c.evaluate(qstring("battle"), vars), 0);
    // The name still matches the variant, so the 0 comes from the unknown kind alone: it evaluates
    // as false instead of failing.
    c.kind = 9;
    EXPECT_EQ(c.evaluate(qstring("calm"), vars), 0);
}

TEST(IsongScript, AJumpToAnUndeclaredLabelIsLoggedAndLeftOutOfTheFlow)
{
    test::log_capture sink;
    auto song = song_of("jump nowhere; wait 1;");
    // -1 marks a jump without a target. The load still succeeds, and the wait after it stays in
    // the program.
    EXPECT_EQ(song->program()[0].operand, -1);
    EXPECT_EQ(sink.texts_from(error_level), std::vector<std::string>{"Undefined isong label: nowhere"});
}

TEST(IsongScript, ClipsAreTheFoldersOpusFilesAndAliasesShareThem)
{
    auto song = song_of("alias calm = base; alias x = missing; play 'calm';", {{"base", "square_4800.opus"}});
    const auto& clips = song->clips();
    ASSERT_TRUE(clips.at(qstring("base")));
    EXPECT_EQ(clips.at(qstring("calm")), clips.at(qstring("base")));
    // at() throws for an absent key, so these two checks also prove that the map holds an entry
    // for both names, each with a null clip.
    EXPECT_FALSE(clips.at(qstring("x")));
    EXPECT_FALSE(clips.at(qstring("missing")));

    // The capture starts after the load, so the one message expected below comes from find_clip
    // and not from compiling the alias.
    test::log_capture sink;
    EXPECT_FALSE(song->find_clip(qstring("x")));
    EXPECT_EQ(sink.texts_from(error_level), std::vector<std::string>{"Audio clip not found: " + song->name() + ":x"});
    EXPECT_EQ(song->find_clip(qstring("calm")), clips.at(qstring("base")));
}

TEST(IsongScript, OnlyLowerCaseOpusFilesAreClips)
{
    const auto dir = testing::make_song_folder("", {{"a", "square_4800.opus"}});
    testing::write_file(dir / "Drums.OPUS", testing::fixture("square_4800.opus"));
    testing::write_file(dir / "notes.txt", "x");
    testing::write_file(dir / "x.opus.txt", "x");
    clip_ptr c = load_isong(fs::path_from_native(dir));
    const auto& clips = static_cast<isong&>(*c).clips();
    // The folder also holds isong.txt and the three files written above; only a.opus counts, under
    // its name without the extension.
    EXPECT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips.count(qstring("a")));
}

TEST(IsongScript, RepeatsAndSections)
{
    test::log_capture sink;
    auto song = song_of("repeat 3 { play 'a'; wait 10; }\n"
                        "repeat 0 { section zero { wait 1; } }\n"
                        "repeat -1 { section minus { wait 2; } }\n"
                        "section zero; section minus;\n"
                        "section s;\n"
                        "section s { play 'b'; repeat 2 { wait 3; } }\n"
                        "section s;\n");
    const auto& p = song->program();
    // The 6 are three passes of play and wait. Repeats of 0 and -1 add nothing, yet the sections
    // declared inside them can be used afterwards, which gives the 2. The last 3 are play 'b' and
    // two waits: the use of s before its block adds no instructions.
    ASSERT_EQ(p.size(), 6u + 2u + 3u);
    EXPECT_EQ(p[5].operand, 10);
    EXPECT_EQ(p[6].operand, 1);
    EXPECT_EQ(p[7].operand, 2);
    EXPECT_EQ(p[8].text, qstring("b"));
    EXPECT_EQ(p[10].operand, 3);
    EXPECT_EQ(sink.texts_from(error_level),
              // Each of the file's errors on a line of its own.
              (std::vector<std::string>{"Undefined isong section: s", "Duplicate defined isong section: s"}));
}

TEST(IsongScript, VariantLists)
{
    auto song = song_of("variant a, b, c; variant d;");
    // Names keep the order of the script, and a second variant statement adds to the list instead
    // of replacing it.
    EXPECT_EQ(song->variants(), (std::vector<qstring>{qstring("a"), qstring("b"), qstring("c"), qstring("d")}));
    EXPECT_TRUE(song->program().empty());
}

TEST(IsongScript, ScannerErrorsLeaveTheConstructor)
{
    // Each script breaks one rule of the grammar, and the message names the token that was wanted.
    // The first differs from a valid script by one space: ":a: :b:" loads, ":a::b:" does not.
    const std::pair<const char*, const char*> cases[] = {
        {":a::b: play 'x';", "expected symbol ':'"},
        {"variant ;", "expected word"},
        {"variant a b;", "expected symbol ','"},
        {"play x;", "expected single quote string"},
        {"play \"x\";", "expected single quote string"},
        {"jump 'x';", "expected word"},
        {"wait;", "expected number"},
        {"play 'x' if;", "expected word"},
        {"play 'x' if variant calm;", "expected symbol ':'"},
        {"play 'x'", "expected symbol ';'"},
        {"alias a b;", "expected symbol '='"},
        {"repeat 2 wait 1;", "expected symbol '{'"},
        {"repeat 2 { wait 1;", "expected symbol '}'"},
        {"section s { wait 1; ", "expected symbol '}'"},
        {"section s wait 1;", "expected symbol '{'"},
    };
    for (const auto& [script, message] : cases) {
        try {
            song_of(script);
            ADD_FAILURE() << script;
        } catch (const parse_error& e) {
            EXPECT_EQ(description(e), message) << script;
            // Only the presence of a file name is checked, as the folder's name changes with each
            // call of song_of.
            EXPECT_NE(boost::get_error_info<file_name_info>(e), nullptr);
        }
    }
}

TEST(IsongScript, AnUnknownStatementIsLoggedThenTheNextTokenIsAKeyword)
{
    test::log_capture sink;
    // Only the word "foo" is skipped after the logged error, so the ";" stands where the next
    // statement should begin and the load fails. In "foo wait 5;" a keyword follows, and one
    // instruction comes out.
    EXPECT_THROW(song_of("foo;"), parse_error);
    EXPECT_EQ(sink.texts_from(error_level), std::vector<std::string>{"Syntax error: invalid isong instruction 'foo'."});
    sink.clear();
    auto song = song_of("foo wait 5;");
    EXPECT_EQ(song->program().size(), 1u);
    EXPECT_EQ(sink.texts_from(error_level), std::vector<std::string>{"Syntax error: invalid isong instruction 'foo'."});
}

TEST(IsongScript, HugeAndDeepScriptsAreRefused)
{
    // Each refused with a parse error, quickly and without the memory they ask for.
    std::string deep;
    // These 100 nested repeats of 1 would give a single instruction, so this script must be
    // refused for its depth, not its size.
    for (int i = 0; i < 100; ++i)
        deep += "repeat 1 { ";
    deep += "wait 1;";
    for (int i = 0; i < 100; ++i)
        deep += " }";
    // Each section uses the one before it twice: s0 has 2 waits, s1 has 4, and s39 would have 2 to
    // the power of 40, from about forty short lines.
    std::string doubling = "section s0 { wait 1; wait 1; }\n";
    for (int i = 1; i < 40; ++i)
        doubling += "section s" + std::to_string(i) + " { section s" + std::to_string(i - 1) + "; section s" +
                    std::to_string(i - 1) + "; }\n";
    // 257 * 256 = 65792 is just over the limit of 65536, and 4096 * 4096 is far over it. The size
    // has to be checked before the copies are made, or the first script would use up memory.
    for (const std::string& script :
         {std::string("repeat 2147483647 { play 'a'; }"), std::string("repeat 4096 { repeat 4096 { wait 1; } }"),
          std::string("repeat 257 { repeat 256 { wait 1; } }"), deep, doubling}) {
        EXPECT_THROW(song_of(script), parse_error) << script.substr(0, 40);
    }
}

TEST(IsongScript, AScriptJustWithinTheLimitLoads)
{
    // 256 * 256 = 65536 is exactly max_instructions, so the limit itself is still allowed; one
    // more outer pass is refused in the test above.
    EXPECT_EQ(song_of("repeat 256 { repeat 256 { wait 1; } }")->program().size(), isong::max_instructions);
}

TEST(IsongScript, MissingFoldersAndScriptsAreFileErrors)
{
    EXPECT_THROW(load_isong(fs::path_from_native(boost::filesystem::current_path() / "nothing")), file_not_found);
}

TEST(IsongScript, DamagedTextIsADataErrorThatNamesTheScript)
{
    // UTF-16 with a lone lead surrogate before the "i" of "wait".
    const boost::filesystem::path folder = testing::make_song_folder(std::string("\xFF\xFEw\0a\0\x00\xD8i\0t\0", 12));
    try {
        load_isong(fs::path_from_native(folder));
        FAIL() << "loaded";
    } catch (const data_error& e) {
        // The offset counts from the start of the file: two bytes of byte order mark, then two
        // each for "w" and "a", put the surrogate at byte 6.
        EXPECT_EQ(description(e), "Invalid UTF-16 text: unpaired surrogate 0xD800 at byte 6");
        const std::string* name = boost::get_error_info<file_name_info>(e);
        // The pointer is null when the error carries no file name, so the test has to stop here
        // before the next line dereferences it.
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, fs::path_from_native(folder / "isong.txt").str());
    }
    // An escape of a surrogate is no character either.
    const boost::filesystem::path escaped = testing::make_song_folder("play '\\ud800';");
    try {
        load_isong(fs::path_from_native(escaped));
        FAIL() << "loaded";
    } catch (const data_error& e) {
        // The file itself is plain ASCII here, with the escape spelled out as a backslash and
        // letters. The text decodes well, and the error comes from resolving the escape.
        EXPECT_EQ(description(e), "Invalid escape in text: code point 0xD800 is no character");
        const std::string* name = boost::get_error_info<file_name_info>(e);
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, fs::path_from_native(escaped / "isong.txt").str());
    }
}

TEST(IsongCache, LoadsOnceAndRetriesAFailedLoad)
{
    const auto base = boost::filesystem::current_path() / "songs";
    testing::write_file(base / "one" / "isong.txt", "wait 1;");
    isong_cache cache(fs::path_from_native(base));
    clip_ptr one = cache.get(qstring("one"));
    ASSERT_TRUE(one);
    // Comparing the pointers shows that the second call returns the same object, not an equal song
    // loaded again.
    EXPECT_EQ(cache.get(qstring("one")), one);
    EXPECT_THROW(cache.get(qstring("two")), file_not_found);
    testing::write_file(base / "two" / "isong.txt", "wait 2;");
    // The failure above must not be remembered: once the script exists, the same name loads
    // through the same cache.
    EXPECT_TRUE(cache.get(qstring("two")));
}

} // namespace
} // namespace corvane::audio
