/*
 * Checks the table of well-known texts, in which a text's position, its static_string_id and the
 * id of its interned qstring are the same number. The first tests go through the whole table for
 * distinct texts and matching ids; spot checks then pin chosen enumerators to literal numbers, so
 * a shifted entry is noticed. The last test runs a separate probe program, since when the table is
 * created can be observed only in a new process.
 */
#include "util/qstring.hpp"
#include "util/static_strings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace corvane {
namespace {

TEST(StaticStrings, TableHoldsDistinctTextsAndOnlyTheEmptyTextIsEmpty)
{
    ASSERT_EQ(static_string_count, 1139u);
    // A set drops duplicates, so an equal count proves that the texts are distinct; two equal
    // texts could not both intern to their own position.
    const std::set<std::string_view> distinct(std::begin(static_strings), std::end(static_strings));
    EXPECT_EQ(distinct.size(), static_string_count);
    EXPECT_TRUE(static_strings[0].empty());
    for (std::size_t k = 1; k < static_string_count; ++k)
        EXPECT_FALSE(static_strings[k].empty()) << k;
}

TEST(StaticStrings, EveryEntryInternsToItsPositionWithoutCreatingNodes)
{
    qstring_table& table = qstring_table::instance();
    const std::int32_t next = table.next_id();
    for (std::size_t k = 0; k < static_string_count; ++k) {
        const auto id = static_cast<static_string_id>(k);
        const qstring interned{std::string(static_strings[k])};
        EXPECT_EQ(interned.id(), static_cast<std::int32_t>(k));
        EXPECT_EQ(interned.node(), static_qstring(id).node());
        EXPECT_EQ(interned.str(), static_strings[k]);
    }
    EXPECT_EQ(table.next_id(), next);
}

TEST(StaticStrings, SpotIdsAndEnumerators)
{
    struct spot {
        static_string_id id;
        int value;
        const char* text;
    };
    // Enumerator names cannot always repeat the text: "_r" is ss_u_r and "@spawn" is ss_at_spawn.
    // Case matters, as "R" and "r" are separate entries. The last row, 1138, is the final position
    // of a table of 1139.
    const spot spots[] = {
        {ss_empty_text, 0, ""},
        {ss_x, 4, "x"},
        {ss_this, 8, "this"},
        {ss_class, 29, "class"},
        {ss_y, 35, "y"},
        {ss_magnitute_squared, 38, "magnitute_squared"},
        {ss_append, 49, "append"},
        {ss_speak, 74, "speak"},
        {ss_variant, 125, "variant"},
        {ss_state, 131, "state"},
        {ss_dir, 139, "dir"},
        {ss_hp, 165, "hp"},
        {ss_mp, 166, "mp"},
        {ss_id, 191, "id"},
        {ss_true, 196, "true"},
        {ss_u_r, 254, "_r"},
        {ss_left, 304, "left"},
        {ss_jump, 318, "jump"},
        {ss_70, 355, "70"},
        {ss_mS, 361, "mS"},
        {ss_opus, 362, "opus"},
        {ss_section, 367, "section"},
        {ss_module, 369, "module"},
        {ss_dx, 370, "dx"},
        {ss_move_vert, 381, "move_vert"},
        {ss_class_name, 397, "class_name"},
        {ss_radiance, 399, "radiance"},
        {ss_flag_id, 403, "flag_id"},
        {ss_deactivate, 405, "deactivate"},
        {ss_length, 406, "length"},
        {ss_R, 452, "R"},
        {ss_r, 453, "r"},
        {ss_bg, 535, "bg"},
        {ss_en, 760, "en"},
        {ss_f, 765, "f"},
        {ss_ar, 794, "ar"},
        {ss_at_spawn, 820, "@spawn"},
        {ss_hD, 902, "hD"},
        {ss_default, 1090, "default"},
        {ss_turn_number, 1138, "turn_number"},
    };
    // Each row is checked in three directions: enumerator to number, id to text, and text back to
    // id.
    for (const spot& s : spots) {
        EXPECT_EQ(static_cast<int>(s.id), s.value) << s.text;
        EXPECT_EQ(static_qstring(s.id).str(), s.text) << s.value;
        EXPECT_EQ(qstring(s.text).id(), s.value) << s.text;
    }
}

// A fresh process: the table was created, and its creation logged, before main ran,
// and the first new text of the process takes id 1139.
TEST(StaticStrings, TableIsBuiltDuringStaticInitialisation)
{
    // The shell runs this command, so the quotes keep a path with spaces together, and 2>&1 puts
    // both output streams into the one pipe that is read.
    FILE* child = popen((std::string("'") + STATIC_INIT_PROBE + "' 2>&1").c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, child))
        output += buffer;
    // Called after reading to the end of the output; zero means that the probe exited normally
    // with status 0.
    ASSERT_EQ(pclose(child), 0) << output;
    const auto logged = output.find("] Initializing static strings...\n");
    const auto main_line = output.find("main\n");
    ASSERT_NE(logged, std::string::npos) << output;
    ASSERT_NE(main_line, std::string::npos) << output;
    EXPECT_LT(logged, main_line);
    // logged points at "] ", so the message's own "I" is at logged + 2. Starting at logged + 3
    // skips that first message, and a further match would mean a second initialisation.
    EXPECT_EQ(output.find("Initializing static strings", logged + 3), std::string::npos) << output;
    // The first new text gets 1139, the second 1140, the repeated one shares 1139, and "x" keeps
    // its fixed id 4.
    EXPECT_NE(output.find("main\n1139 1140 1139 4\n"), std::string::npos) << output;
}

} // namespace
} // namespace corvane
