/*
 * Keeps a sorted set of distinct input keys and converts it to and from one line of text. The
 * reading constructor undoes the escapes and hands each piece to input_key, while to_string puts
 * the escapes back. The methods for single devices build a complete key, with unused fields 0, and
 * then use the general insert, erase and contains. Axis and hat queries combine several such
 * lookups into one direction or mask.
 */
#include "engine/input/input_key_set.hpp"

#include <algorithm>
#include <ostream>

namespace corvane::quorvin {

namespace {

constexpr std::int32_t single_hat_directions[] = {1, 2, 4, 8};

input_key axis_key(std::int32_t d, std::int32_t axis, std::int32_t direction)
{
    return {input_key_kind::joystick_axis_direction, d, axis, direction};
}

input_key hat_key(std::int32_t d, std::int32_t hat, std::int32_t direction)
{
    // Only the low 8 bits count, so adding, removing and looking up all agree on one key:
    // direction 257 becomes 1.
    return {input_key_kind::joystick_hat, d, hat, direction & 0xFF};
}

} // namespace

input_key_set::input_key_set(const std::string& text)
{
    std::string token;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 < text.size())
                token += text[++i];
        } else if (c == ' ') {
            // An unescaped blank ends a piece even when it is empty, so a leading or doubled blank
            // adds the none key. After the loop, an empty rest adds nothing.
            keys_.insert(input_key(token));
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        keys_.insert(input_key(token));
}

input_key_set::input_key_set(const input_key& key) { keys_.insert(key); }

input_key_set& input_key_set::operator|=(const input_key_set& other)
{
    keys_.insert(other.keys_.begin(), other.keys_.end());
    return *this;
}

input_key_set& input_key_set::operator-=(const input_key_set& other)
{
    for (const input_key& key : other.keys_)
        keys_.erase(key);
    return *this;
}

std::string input_key_set::to_string() const
{
    std::string text;
    // A flag instead of a test for empty text: the none key sorts first and writes nothing, yet
    // the blank after it must still appear for the key to be read back.
    bool first = true;
    for (const input_key& key : keys_) {
        if (!first)
            text += ' ';
        first = false;
        for (const char c : key.to_string()) {
            if (c == ' ' || c == '\\')
                text += '\\';
            text += c;
        }
    }
    return text;
}

std::int32_t input_key_set::value() const
{
    // Starting from 0 hides negative axis positions: an axis at -20000 with a pressed button gives
    // 1, an axis at 12000 with the same button gives 12000.
    std::int32_t strongest = 0;
    for (const input_key& key : keys_)
        strongest = std::max(strongest, key.value());
    return strongest;
}

bool input_key_set::has_key(std::int32_t keycode) const { return contains({input_key_kind::key, 0, keycode, 0}); }
void input_key_set::add_key(std::int32_t keycode) { insert({input_key_kind::key, 0, keycode, 0}); }
void input_key_set::remove_key(std::int32_t keycode) { erase({input_key_kind::key, 0, keycode, 0}); }

bool input_key_set::has_mouse_button(std::int32_t button) const
{
    return contains({input_key_kind::mouse_button, 0, button, 0});
}
void input_key_set::add_mouse_button(std::int32_t button) { insert({input_key_kind::mouse_button, 0, button, 0}); }
void input_key_set::remove_mouse_button(std::int32_t button) { erase({input_key_kind::mouse_button, 0, button, 0}); }

bool input_key_set::has_joystick_button(std::int32_t d, std::int32_t button) const
{
    return contains({input_key_kind::joystick_button, d, button, 0});
}
void input_key_set::add_joystick_button(std::int32_t d, std::int32_t button)
{
    insert({input_key_kind::joystick_button, d, button, 0});
}
void input_key_set::remove_joystick_button(std::int32_t d, std::int32_t button)
{
    erase({input_key_kind::joystick_button, d, button, 0});
}

std::int32_t input_key_set::get_axis_direction(std::int32_t d, std::int32_t axis) const
{
    // With both directions in the set the two terms cancel, 1 - 1, and the result is 0 as if
    // neither were there.
    return (contains(axis_key(d, axis, 1)) ? 1 : 0) - (contains(axis_key(d, axis, -1)) ? 1 : 0);
}

void input_key_set::set_axis_direction(std::int32_t d, std::int32_t axis, std::int32_t direction)
{
    // Removing both directions first means the opposite one cannot survive, and makes any value
    // other than 1 or -1 clear the axis.
    remove_axis(d, axis);
    if (direction == 1 || direction == -1)
        insert(axis_key(d, axis, direction));
}

void input_key_set::remove_axis(std::int32_t d, std::int32_t axis)
{
    erase(axis_key(d, axis, 1));
    erase(axis_key(d, axis, -1));
}

void input_key_set::add_hat_direction(std::int32_t d, std::int32_t hat, std::int32_t direction)
{
    insert(hat_key(d, hat, direction));
}

void input_key_set::remove_hat_direction(std::int32_t d, std::int32_t hat, std::int32_t direction)
{
    erase(hat_key(d, hat, direction));
}

std::int32_t input_key_set::hat_directions(std::int32_t d, std::int32_t hat) const
{
    std::int32_t mask = 0;
    // Looks up single directions only: members 1 and 2 give mask 3, but one key stored with the
    // combined mask 3 adds nothing.
    for (const std::int32_t bit : single_hat_directions)
        if (contains(hat_key(d, hat, bit)))
            mask |= bit;
    return mask;
}

bool input_key_set::has_any_hat_direction(std::int32_t d, std::int32_t hat, std::int32_t mask) const
{
    // Bits of the mask beyond the four single directions are ignored, and mask 0 gives false.
    for (const std::int32_t bit : single_hat_directions)
        if ((mask & bit) != 0 && contains(hat_key(d, hat, bit)))
            return true;
    return false;
}

std::ostream& operator<<(std::ostream& out, const input_key_set& set) { return out << set.to_string(); }

} // namespace corvane::quorvin
