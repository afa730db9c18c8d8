/*
 * Shows text in windows and waits for the player. Each show_ or run_ function builds its box on
 * the stack, sizes the window from it, lets run_window or run_pulldown_window drive it, and for
 * story boxes translates the result for the caller. A story box is a small state machine: update
 * moves phase_ forward, and draw reads it to decide how much to show. The closing phase reports
 * its result only once no action is down, so the press that ended one box does not carry over into
 * the next.
 */
#include "engine/ui/story_box.hpp"

#include "engine/input/actions.hpp"
#include "engine/ui/font_cache.hpp"

#include <algorithm>
#include <cstdio>

namespace corvane::quorvin {

namespace {

constexpr std::int32_t story_text_wrap = 512;
constexpr std::uint32_t story_colour = 0xffff00ffu, message_colour = 0xffc000ffu;

std::shared_ptr<font> box_font() { return get_font("VeraSeBd.ttf", 16); }

} // namespace

// The mask keeps the colour at six digits, so the opening mark-up is exactly the eight bytes that
// strip_markup consumes and the quote after it survives. With colour 0xff, say "hi" becomes say
// {0000ff:"hi"}.
std::string mark_speech(const std::string& text, std::int32_t speech_colour)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06x", unsigned(speech_colour) & 0xFFFFFFu);
    std::string out;
    out.reserve(text.size() + 16);
    bool inside = false;
    for (const char c : text) {
        if (c == '"') {
            if (!inside)
                out.append("{").append(digits).append(":\"");
            else
                out.append("\"}");
            inside = !inside;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TextBoxInteraction::TextBoxInteraction(const std::string& text) : text_(text, story_text_wrap, box_font())
{
    border_tile = 0;
}

void TextBoxInteraction::draw(std::int32_t x, std::int32_t y) { text_.draw(x, y, message_colour); }

std::int32_t TextBoxInteraction::update() { return action_pressed(input_action::any) ? 1 : 0; }

// The text gives up the portrait's width: beside a 100-pixel portrait it wraps at 412.
StoryBox::StoryBox(const std::string& text, std::int32_t speech_colour, bool auto_advance, const ui_tile* portrait)
    : text_(mark_speech(text, speech_colour), story_text_wrap - (portrait ? portrait->width() : 0), box_font()),
      portrait_(portrait)
{
    // border_tile doubles as the auto-advance flag that update tests in phase 1.
    border_tile = auto_advance ? 1 : 0;
    width_ = text_.width();
    height_ = text_.height();
    if (portrait_) {
        width_ += portrait_->width();
        height_ = std::max(height_, portrait_->height());
    }
}

void StoryBox::draw(std::int32_t x, std::int32_t y)
{
    if (portrait_) {
        portrait_->draw(x, y, 0, 0, 255);
        x += portrait_->width();
    }
    // After phase 0 revealed_ no longer counts text, so -1 lifts the limit instead.
    text_.draw(x, y, story_colour, phase_ == 0 ? revealed_ : -1);
}

void StoryBox::reveal()
{
    if (action_down(input_action::menu)) {
        skipped_ = true;
        phase_ = 2;
        return;
    }
    const std::int32_t count = text_.character_count();
    if (action_down(input_action::fire)) {
        revealed_ = count;
    } else if (revealed_ < count) {
        ++revealed_;
        if (revealed_ < count)
            return;
    }
    // All is shown; the box waits only once every key is up.
    if (!action_down(input_action::any)) {
        // Cleared because phase 1 starts its own count in it.
        revealed_ = 0;
        phase_ = 1;
    }
}

std::int32_t StoryBox::update()
{
    switch (phase_) {
    case 0: reveal(); return 0;
    case 1:
        if (action_down(input_action::menu)) {
            skipped_ = true;
            phase_ = 2;
        }
        // Only an auto-advancing box counts here: with 40 bytes of text it closes on tick 208. The
        // 64-bit product keeps the doubling from overflowing.
        if (border_tile != 0 && ++revealed_ >= 2 * std::int64_t(text_.character_count()) + 128)
            phase_ = 2;
        if (action_pressed(input_action::any))
            phase_ = 2;
        return 0;
    default:
        if (action_down(input_action::any))
            return 0;
        return skipped_ ? 2 : 1;
    }
}

StoryBoxMenu::StoryBoxMenu(const std::string& text, const std::vector<std::string>& labels, std::int32_t speech_colour,
                           const ui_tile* portrait)
    : StoryBox(text, speech_colour, false, portrait), menu_(labels, 0)
{
    // Room for the answers is reserved from the start, so the size stays the same when the menu
    // appears in phase 1.
    height_ += menu_.height();
    width_ = std::max(width_, menu_.width());
}

void StoryBoxMenu::draw(std::int32_t x, std::int32_t y)
{
    StoryBox::draw(x, y);
    if (phase_ >= 1)
        menu_.draw(x, y + text_.height());
}

std::int32_t StoryBoxMenu::update()
{
    switch (phase_) {
    case 0: reveal(); return 0;
    case 1:
        if (const std::int32_t r = menu_.update(); r == -1) {
            result_ = -1;
            phase_ = 2;
        } else if (r == 1) {
            // Shifted by one because 0 from update means still open: the first answer gives 1,
            // which run_story_box_menu turns back into 0.
            result_ = menu_.selected + 1;
            phase_ = 2;
        }
        return 0;
    default:
        if (action_down(input_action::any))
            return 0;
        return result_;
    }
}

void show_message(const std::string& text)
{
    TextBoxInteraction box(text);
    run_window(box, box.text().width(), box.text().height());
}

void show_pulldown_message(const std::string& text)
{
    TextBoxInteraction box(text);
    run_pulldown_window(box, box.text().width(), box.text().height());
}

bool run_story_box(const std::string& text, std::int32_t speech_colour, bool auto_advance, const ui_tile* portrait)
{
    StoryBox box(text, speech_colour, auto_advance, portrait);
    return run_window(box, box.width(), box.height()) == 1;
}

std::int32_t run_story_box_menu(const std::string& text, const std::vector<std::string>& labels,
                                std::int32_t speech_colour, const ui_tile* portrait)
{
    StoryBoxMenu box(text, labels, speech_colour, portrait);
    const std::int32_t r = run_window(box, box.width(), box.height());
    return r > 0 ? r - 1 : -1;
}

} // namespace corvane::quorvin
