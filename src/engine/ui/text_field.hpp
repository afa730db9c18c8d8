#pragma once
// The single-line text field of the new-game dialog: printable ASCII with a
// cursor, a maximum length, a character filter and a validity test from the
// owner. The owning window passes on the key presses and typed characters the
// event pump offers, asks once per tick whether the joystick confirmed or
// cancelled (the keyboard is busy typing), and draws it with the 16-pixel
// bitmap font. Main thread only.

#include "engine/ui/font.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane::quorvin {

class text_field {
public:
    // The initial text is kept whole (even beyond the maximum); the cursor is
    // at its end.
    text_field(std::int32_t max_length, std::string initial, std::function<bool(std::uint32_t)> accept_char,
               std::function<bool(const std::string&)> is_valid);

    // A key press (0, SDL keycode) or a typed character (code point, 0):
    // Backspace, Delete, Home, End, Left and Right edit; Return or keypad
    // Enter give 1 when the text is valid; Escape gives -1; a character in
    // 32..126 that the filter accepts is inserted at the cursor (a full field
    // drops its last character instead of moving the cursor). Else 0.
    std::int32_t on_key(std::uint32_t character, std::int32_t key);
    // The joystick: 1 when accept was pressed and the text is valid, -1 when
    // cancel was pressed, else 0.
    std::int32_t update();
    // The text in cyan when valid, else red, and the cursor (a 16 × 16 white
    // block) while runner_ticks() / 100 is odd.
    void draw(std::int32_t x, std::int32_t y);
    // The same at a given millisecond time.
    void draw(std::int32_t x, std::int32_t y, std::uint32_t ticks);

    const std::string& text() const { return text_; }
    std::int32_t cursor() const { return cursor_; }

private:
    std::string text_;
    std::int32_t max_length_;
    std::int32_t cursor_;
    std::shared_ptr<font> font_;
    std::function<bool(std::uint32_t)> accept_char_;
    std::function<bool(const std::string&)> is_valid_;
};

} // namespace corvane::quorvin
