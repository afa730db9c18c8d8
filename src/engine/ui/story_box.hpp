#pragma once
// Story boxes and message boxes. A story box reveals its text one byte per
// tick, optionally beside a portrait tile, with every "quoted" stretch drawn
// in the speaker's colour; fire shows it all at once, the menu action skips
// the box, and an auto-advancing box closes by itself a while after its text
// is complete. A story box can end in a menu of answers. A message box shows
// a text until any action is pressed. None closes while a key is held. Text
// is "VeraSeBd.ttf" at 16 pixels, wrapped at 512 pixels (less the portrait).
// Main thread only.

#include "engine/ui/menu.hpp"
#include "engine/ui/text_block.hpp"
#include "engine/ui/ui_tiles.hpp"
#include "engine/ui/window.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {

// Shows the text until any action is pressed, centred at once or sliding down.
void show_message(const std::string& text);
void show_pulldown_message(const std::string& text);
// True when the box ended normally, false when it was skipped. speech_colour
// is 0xRRGGBB; the portrait may be null.
bool run_story_box(const std::string& text, std::int32_t speech_colour, bool auto_advance, const ui_tile* portrait);
// The chosen answer's index, or -1 when the box was skipped or its menu cancelled.
std::int32_t run_story_box_menu(const std::string& text, const std::vector<std::string>& labels,
                                std::int32_t speech_colour, const ui_tile* portrait);

// The text with every quotation, quote marks included, coloured: an opening
// quote becomes "{RRGGBB:\"" and a closing one "\"}"; an unpaired last quote
// colours the rest.
std::string mark_speech(const std::string& text, std::int32_t speech_colour);

// A message box: the text in gold; closes (1) when any action was pressed.
class TextBoxInteraction : public WindowInteraction {
public:
    explicit TextBoxInteraction(const std::string& text);
    void draw(std::int32_t x, std::int32_t y) override;
    std::int32_t update() override;
    const text_block& text() const { return text_; }

private:
    text_block text_;
};

// A story box. Its update returns 1 when it ended and 2 when it was skipped.
class StoryBox : public WindowInteraction {
public:
    StoryBox(const std::string& text, std::int32_t speech_colour, bool auto_advance, const ui_tile* portrait);
    void draw(std::int32_t x, std::int32_t y) override;
    std::int32_t update() override;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const text_block& text() const { return text_; }
    // 0 revealing, 1 shown, 2 closing.
    std::int32_t phase() const { return phase_; }
    // Bytes shown so far while revealing.
    std::int32_t revealed() const { return revealed_; }

protected:
    // One tick of phase 0 (revealing), which ends in phase 1 or, skipped, in 2.
    void reveal();

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    text_block text_;
    // Bytes shown in phase 0; the waiting counter of phase 1.
    std::int32_t revealed_ = 0;
    std::int32_t phase_ = 0;
    bool skipped_ = false;
    const ui_tile* portrait_;
};

// A story box that ends in a menu of answers (never auto-advancing). Its
// update returns the chosen index + 1, or -1 when skipped or cancelled.
class StoryBoxMenu : public StoryBox {
public:
    StoryBoxMenu(const std::string& text, const std::vector<std::string>& labels, std::int32_t speech_colour,
                 const ui_tile* portrait);
    void draw(std::int32_t x, std::int32_t y) override;
    std::int32_t update() override;
    menu& answers() { return menu_; }

private:
    menu menu_;
    std::int32_t result_ = -1;
};

} // namespace corvane::quorvin
