// Story boxes and message boxes: revealing, skipping, waiting for keys to be
// released, automatic advance, speech colours, portraits and answer menus.

#include "engine/ui/font_cache.hpp"
#include "engine/ui/story_box.hpp"
#include "ui_run_support.hpp"

#include <string>
#include <vector>

namespace corvane::quorvin {
namespace {

using a = input_action;

// Drives story boxes, boxes with answers and message boxes through their life, mostly one tick at
// a time: pump_with sets the actions held for the tick, then update acts on them. A story box
// moves from phase 0, revealing, to phase 1, waiting, to phase 2, where it stays until the key is
// released; update gives 0 until then and a nonzero result at the end. An action must be let go by
// an empty pump before it can count as a new press. The run_ and show_ calls block until their box
// closes, so their keys are queued beforehand with key_at.
class StoryBoxTest : public test::ui_run_test {};

TEST_F(StoryBoxTest, TheTextIsRevealedOneBytePerTickThenWaitsForAKey)
{
    StoryBox box("0123456789", 0xff8000, false, nullptr);
    ASSERT_EQ(box.text().character_count(), 10);
    for (int tick = 1; tick <= 9; ++tick) {
        pump_with({});
        EXPECT_EQ(box.update(), 0);
        EXPECT_EQ(box.revealed(), tick);
        EXPECT_EQ(box.phase(), 0);
    }
    pump_with({});
    EXPECT_EQ(box.update(), 0);
    EXPECT_EQ(box.phase(), 1) << "the tenth character from the tenth update on";
    // An automatic box of ten characters would advance after 2 * 10 + 128 = 148 waiting updates,
    // so 300 idle ones are enough to show that this box stays.
    for (int tick = 0; tick < 300; ++tick) {
        pump_with({});
        ASSERT_EQ(box.update(), 0);
    }
    EXPECT_EQ(box.phase(), 1) << "no automatic advance";
    pump_with({a::inventory});
    EXPECT_EQ(box.update(), 0);
    EXPECT_EQ(box.phase(), 2);
    pump_with({a::inventory});
    EXPECT_EQ(box.update(), 0) << "not while the key is held";
    pump_with({});
    EXPECT_EQ(box.update(), 1);
}

TEST_F(StoryBoxTest, DrawingShowsTheRevealedBytes)
{
    // Each update reveals one more byte; drawn after three, three characters show.
    StoryBox box("abcdef", 0xff8000, false, nullptr);
    for (int tick = 0; tick < 3; ++tick) {
        pump_with({});
        box.update();
    }
    box.draw(0, 0);
    const std::shared_ptr<font> f = get_font("VeraSeBd.ttf", 16);
    const int shown = f->text_width("abc");
    int rightmost = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            if ((pixel(x, y) & 0x00FFFFFF) != 0)
                rightmost = std::max(rightmost, x);
    // The bounds leave a few pixels of slack because a glyph's ink need not end exactly at its
    // advance width. A blank canvas leaves rightmost at -1 and fails here.
    EXPECT_GE(rightmost, shown - 3);
    EXPECT_LT(rightmost, shown + 2);
}

TEST_F(StoryBoxTest, FireShowsEverythingButTheBoxWaitsForItsRelease)
{
    StoryBox box("A longer text of some bytes", 0xff8000, false, nullptr);
    pump_with({a::fire});
    box.update();
    EXPECT_EQ(box.revealed(), box.text().character_count());
    EXPECT_EQ(box.phase(), 0);
    pump_with({a::fire});
    box.update();
    EXPECT_EQ(box.phase(), 0);
    // The reveal is already complete, but phase 1 begins only on an update without fire, so the
    // press that completes the text cannot also dismiss it.
    pump_with({});
    box.update();
    EXPECT_EQ(box.phase(), 1);
}

TEST_F(StoryBoxTest, TheMenuActionSkips)
{
    StoryBox box("Skip me", 0xff8000, false, nullptr);
    pump_with({});
    box.update();
    pump_with({a::menu});
    // Skipping goes from phase 0 straight to phase 2. The box remembers how it was ended: after
    // the release it gives 2, where a box read to its end gives 1.
    EXPECT_EQ(box.update(), 0);
    EXPECT_EQ(box.phase(), 2);
    pump_with({a::menu});
    EXPECT_EQ(box.update(), 0);
    pump_with({});
    EXPECT_EQ(box.update(), 2);

    // Through the runner: skipped gives false, a key press after the reveal true.
    key_at(100, SDLK_ESCAPE);
    EXPECT_FALSE(run_story_box("Skipped", 0xff8000, false, nullptr));
    // Key times count on the same clock as the previous run, which has already advanced it, hence
    // the offset from elapsed().
    key_at(elapsed() + 1000, SDLK_SPACE);
    EXPECT_TRUE(run_story_box("Read", 0xff8000, false, nullptr));
}

TEST_F(StoryBoxTest, AnAutomaticBoxClosesAfterTwiceItsLengthAndMore)
{
    const std::string fifty(50, 'x');
    StoryBox box(fifty, 0xff8000, true, nullptr);
    EXPECT_EQ(box.border_tile, 1);
    // One update for each of the 50 characters brings the box exactly to phase 1, so the count
    // below starts at the first waiting update.
    for (int tick = 0; tick < 50; ++tick) {
        pump_with({});
        box.update();
    }
    ASSERT_EQ(box.phase(), 1);
    int waited = 0;
    // The limit of 1000 turns a box that never advances into a failed count instead of an endless
    // loop.
    while (box.phase() == 1 && waited < 1000) {
        pump_with({});
        box.update();
        ++waited;
    }
    EXPECT_EQ(waited, 2 * 50 + 128);
    // No key is held, so phase 2 has no release to wait for and the next update closes the box
    // with 1, as a key press would.
    pump_with({});
    EXPECT_EQ(box.update(), 1);
    EXPECT_EQ(StoryBox("x", 0, false, nullptr).border_tile, 0);
}

TEST_F(StoryBoxTest, QuotationsAreDrawnInTheSpeechColour)
{
    EXPECT_EQ(mark_speech("He said \"hi\" twice", 0xff8000), "He said {ff8000:\"hi\"} twice");
    // A quotation left open gets no closing brace, and the colour is padded to six digits: 0x12
    // becomes 000012.
    EXPECT_EQ(mark_speech("\"open", 0x12), "{000012:\"open");
    EXPECT_EQ(mark_speech("no speech", 0xff8000), "no speech");
    StoryBox box("He said \"hi\" twice", 0xff8000, false, nullptr);
    ASSERT_EQ(box.text().lines().size(), 1u);
    const text_block::line& line = box.text().lines()[0];
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].text, "He said ");
    EXPECT_EQ(line[0].colour, -1);
    EXPECT_EQ(line[1].text, "\"hi\"");
    EXPECT_EQ(line[1].colour, 0xff8000);
    EXPECT_EQ(line[2].colour, -1);
    // The runs hold 8 + 4 + 6 = 18 characters; the quotation marks count, the braces and colour do
    // not.
    EXPECT_EQ(box.text().character_count(), 18) << "the mark-up is not counted";
}

TEST_F(StoryBoxTest, APortraitStandsLeftOfTheText)
{
    const ui_tile* face = tiles->get("faces", 0);
    ASSERT_NE(face, nullptr);
    const std::string text(200, 'w');
    StoryBox with(text, 0xff8000, false, face), without(text, 0xff8000, false, nullptr);
    const std::shared_ptr<font> f = get_font("VeraSeBd.ttf", 16);
    EXPECT_EQ(with.text().width(), text_block(text, 512 - 40, f).width()) << "wrapped 40 pixels narrower";
    EXPECT_LT(with.text().width(), without.text().width());
    EXPECT_EQ(with.width(), with.text().width() + 40);
    EXPECT_EQ(with.height(), std::max(with.text().height(), 48));
    const StoryBox short_text("Hi", 0, false, face);
    EXPECT_EQ(short_text.height(), 48) << "the portrait is taller";

    // Emptied so that index 0 below is the first tile of this draw, the portrait at the box's own
    // corner.
    tiles->draws.clear();
    with.draw(30, 40);
    ASSERT_FALSE(tiles->draws.empty());
    EXPECT_EQ(tiles->draws[0], (test::tile_draw{"faces", 0, 30, 40, 0, 0, 255}));
}

TEST_F(StoryBoxTest, AnswersFollowTheText)
{
    StoryBoxMenu box("Which?", {"Left", "Right"}, 0xff8000, nullptr);
    const StoryBox plain("Which?", 0xff8000, false, nullptr);
    // The answers add two rows of 19 pixels and the menu's 2, 40 in all.
    EXPECT_EQ(box.height(), plain.height() + 2 * 19 + 2);
    // "Which?" has six characters, so six updates finish the reveal and the answers can take
    // input.
    for (int tick = 0; tick < 6; ++tick) {
        pump_with({});
        box.update();
    }
    ASSERT_EQ(box.phase(), 1);
    tiles->draws.clear();
    box.draw(10, 10);
    ASSERT_EQ(tiles->draws.size(), 1u) << "the menu's cursor, under the text";
    EXPECT_EQ(tiles->draws[0].y, 10 + box.text().height() + 1);

    pump_with({a::down});
    EXPECT_EQ(box.update(), 0);
    pump_with({});
    pump_with({a::inventory});
    EXPECT_EQ(box.update(), 0);
    pump_with({a::inventory});
    EXPECT_EQ(box.update(), 0);
    pump_with({});
    // Here 2 is the chosen answer, index 1 plus 1, not the skip result of a plain box. The runner
    // below turns it back into the index.
    EXPECT_EQ(box.update(), 2);

    key_at(1000, SDLK_DOWN);
    key_at(1200, SDLK_RETURN);
    EXPECT_EQ(run_story_box_menu("Which?", {"Left", "Right"}, 0xff8000, nullptr), 1);
    key_at(elapsed() + 1000, SDLK_z);
    EXPECT_EQ(run_story_box_menu("Which?", {"Left", "Right"}, 0xff8000, nullptr), -1);
    // Skipping with Escape gives the same -1 as cancelling the answers, so a caller cannot tell
    // them apart.
    key_at(elapsed() + 50, SDLK_ESCAPE);
    EXPECT_EQ(run_story_box_menu("Which? Skipped.", {"Left", "Right"}, 0xff8000, nullptr), -1);
}

TEST_F(StoryBoxTest, MessageBoxesCloseOnAnyAction)
{
    TextBoxInteraction box("A message");
    pump_with({});
    EXPECT_EQ(box.update(), 0);
    pump_with({a::left});
    // Unlike a story box, a message box closes on the press itself, without waiting for the
    // release.
    EXPECT_EQ(box.update(), 1);
    pump_with({}); // left released, so the next press counts
    key_at(300, SDLK_LEFT);
    show_message("Shown until a key");
    EXPECT_GE(elapsed(), 300u);
    key_at(elapsed() + 1500, SDLK_x);
    show_pulldown_message("Slides down");
    // The blocking calls must take their boxes off the shared stack before they return.
    EXPECT_TRUE(interaction_stack().empty());
}

} // namespace
} // namespace corvane::quorvin
