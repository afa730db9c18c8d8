#pragma once
// A group of input keys of any sorts acting as one control: its value is the
// strongest current value among its keys. Written as one line of text: the keys'
// text forms in key order, separated by single blanks, with every blank and
// backslash inside a key's text escaped by a backslash.

#include "engine/input/input_key.hpp"

#include <boost/container/flat_set.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace corvane::quorvin {

class input_key_set {
public:
    using container = boost::container::flat_set<input_key>;

    input_key_set() = default;
    // The set that the text form names. Never throws: an unreadable key is logged
    // and read as the none key, which joins the set like any other key.
    explicit input_key_set(const std::string& text);
    explicit input_key_set(const input_key& key);

    // General operations
    bool contains(const input_key& key) const { return keys_.find(key) != keys_.end(); }
    void insert(const input_key& key) { keys_.insert(key); }
    void erase(const input_key& key) { keys_.erase(key); }
    // Adds every key of the sequence that is not yet a member.
    template <typename Iterator> void insert(Iterator first, Iterator last) { keys_.insert(first, last); }
    input_key_set& operator|=(const input_key_set& other);
    // Removes every key of the other set.
    input_key_set& operator-=(const input_key_set& other);
    const container& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }
    std::string to_string() const;
    // The largest of 0 and the current values of the members.
    std::int32_t value() const;

    // Keyboard keys by keycode
    bool has_key(std::int32_t keycode) const;
    void add_key(std::int32_t keycode);
    void remove_key(std::int32_t keycode);
    // Mouse buttons
    bool has_mouse_button(std::int32_t button) const;
    void add_mouse_button(std::int32_t button);
    void remove_mouse_button(std::int32_t button);
    // Joystick buttons of device d
    bool has_joystick_button(std::int32_t d, std::int32_t button) const;
    void add_joystick_button(std::int32_t d, std::int32_t button);
    void remove_joystick_button(std::int32_t d, std::int32_t button);
    // Axis directions: +1 or -1 when one direction of the axis is a member, else 0.
    std::int32_t get_axis_direction(std::int32_t d, std::int32_t axis) const;
    // Leaves only the given direction (+1 or -1) of the axis; any other value none.
    void set_axis_direction(std::int32_t d, std::int32_t axis, std::int32_t direction);
    void remove_axis(std::int32_t d, std::int32_t axis);
    // Hat directions: the key {5, d, hat, low 8 bits of direction}.
    void add_hat_direction(std::int32_t d, std::int32_t hat, std::int32_t direction);
    void remove_hat_direction(std::int32_t d, std::int32_t hat, std::int32_t direction);
    // The or of the single directions 1, 2, 4 and 8 of the hat that are members.
    std::int32_t hat_directions(std::int32_t d, std::int32_t hat) const;
    // Whether any single direction of the mask is a member.
    bool has_any_hat_direction(std::int32_t d, std::int32_t hat, std::int32_t mask) const;

    friend bool operator==(const input_key_set&, const input_key_set&) = default;

private:
    container keys_;
};

// Writes the text form.
std::ostream& operator<<(std::ostream& out, const input_key_set& set);

} // namespace corvane::quorvin
