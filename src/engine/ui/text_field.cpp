/*
 * Edits a string in place and tells the owner when to finish. cursor_ is a byte index from 0 to
 * the text's length, and the erase and insert calls rely on each edit keeping it there. on_key and
 * update share one result code: 1 confirmed, -1 cancelled, 0 carry on. is_valid_ gates
 * confirmation and also runs on each draw to pick the colour.
 */
#include "engine/ui/text_field.hpp"

#include "engine/input/actions.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/runner.hpp"

#include <SDL_keycode.h>

#include <algorithm>
#include <climits>

namespace corvane::quorvin {

text_field::text_field(std::int32_t max_length, std::string initial, std::function<bool(std::uint32_t)> accept_char,
                       std::function<bool(const std::string&)> is_valid)
    : text_(std::move(initial)),
      max_length_(max_length),
      cursor_(std::int32_t(std::min<std::size_t>(text_.size(), INT_MAX))),
      font_(get_font("default", 16)),
      accept_char_(std::move(accept_char)),
      is_valid_(std::move(is_valid))
{}

std::int32_t text_field::on_key(std::uint32_t character, std::int32_t key)
{
    const std::int32_t length = std::int32_t(std::min<std::size_t>(text_.size(), INT_MAX));
    switch (key) {
    case SDLK_BACKSPACE:
        if (cursor_ > 0) {
            --cursor_;
            text_.erase(std::size_t(cursor_), 1);
        }
        return 0;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return is_valid_(text_) ? 1 : 0;
    case SDLK_ESCAPE: return -1;
    case SDLK_DELETE:
        if (cursor_ < length)
            text_.erase(std::size_t(cursor_), 1);
        return 0;
    case SDLK_HOME: cursor_ = 0; return 0;
    case SDLK_END: cursor_ = length; return 0;
    case SDLK_RIGHT:
        if (cursor_ < length)
            ++cursor_;
        return 0;
    case SDLK_LEFT:
        if (cursor_ > 0)
            --cursor_;
        return 0;
    default: break;
    }
    if (character >= 32 && character <= 126 && accept_char_(character)) {
        text_.insert(std::size_t(cursor_), 1, char(character));
        // With a maximum of 3, typing X at cursor 1 in "abc" gives "aXbc", cut to "aXb" with the
        // cursor still at 1. A longer initial text is cut to the maximum by the first accepted
        // character, which can leave the cursor past the end until it is clamped below.
        if (std::int64_t(text_.size()) > max_length_)
            text_.resize(std::size_t(std::max(max_length_, 0)));
        else
            ++cursor_;
        // The cursor stays within the text.
        cursor_ = std::min(cursor_, std::int32_t(text_.size()));
    }
    return 0;
}

std::int32_t text_field::update()
{
    if (action_pressed_repeat(input_action::accept, true) && is_valid_(text_))
        return 1;
    if (action_pressed_repeat(input_action::cancel, true))
        return -1;
    return 0;
}

void text_field::draw(std::int32_t x, std::int32_t y) { draw(x, y, runner_ticks()); }

void text_field::draw(std::int32_t x, std::int32_t y, std::uint32_t ticks)
{
    font_->draw_text(x, y, text_, is_valid_(text_) ? 0x00ffffffu : 0xff0000ffu);
    // Each byte takes a 16-pixel cell, so cursor 3 sits at x + 48. At 250 ms the quotient is 2,
    // and the block is hidden.
    if ((ticks / 100) % 2 == 1)
        fill_rect(x + cursor_ * 16, y, 16, 16, 0xffffffu);
}

} // namespace corvane::quorvin
