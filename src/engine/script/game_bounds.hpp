#pragma once
// The bounds of a game, in one table: every count and size that the game holds
// to when it makes a thing a savegame keeps. Each bound is defined here once
// and used by all three that touch the thing: what makes it (a built-in, the
// lexer and parser, the engine) keeps to it; the savegame writer refuses to
// write past it, so that a save its own load would refuse fails and leaves the
// last good file in place; the reader refuses a record beyond it, so that a
// load never brings a world the game could not have made. A bound changes
// here or nowhere.

#include <cstddef>
#include <cstdint>

namespace corvane::quorvin {

// A whole number that the game keeps within [lo, hi]. `refusal` is the error
// the writer and the reader give for one outside ("beam length out of range").
struct int_bound {
    std::int32_t lo;
    std::int32_t hi;
    const char* refusal;

    constexpr bool holds(std::int64_t v) const noexcept { return v >= lo && v <= hi; }
    // The nearest number within the bound.
    constexpr std::int32_t clamp(std::int64_t v) const noexcept
    {
        return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
    }
};

// A count of things that the game keeps to `most`, and the error for more.
struct count_bound {
    std::size_t most;
    const char* refusal;

    constexpr bool holds(std::size_t n) const noexcept { return n <= most; }
};

// Texts and the scripts' memory ----------------------------------------------------------

// Bytes of one string: what concatenation may make while the memory limit is in
// force, what a string or word written in a script or data file keeps, and
// every text a savegame holds ("text too long").
inline constexpr std::int64_t script_string_bytes = 64ll << 10;
// Bytes that script strings and list items hold at once, all scripts together.
inline constexpr std::int64_t script_memory_bytes = 64ll << 20;
// An answer a script gives to a speech bubble or a story box: besides its
// text, the menu item it becomes (the item, its laid-out label, its place in
// the menu), counted as a text of this many bytes. So a bubble's answers are
// bounded by the one-string limit as its words are, empty answers too.
inline constexpr std::int64_t answer_item_bytes = 256;

// Counts of ticks ------------------------------------------------------------------------

// A count of ticks, which the game only counts up from 0 or down to 0 (ages,
// timers, ticks in a posture, the frame counter): 0 to max_ticks, about 248
// days at 50 ticks a second, far beyond any the game makes, and as far again
// from the end of the int range that counting on would overflow. A count that
// counts on starts again at 0 after max_ticks - 1 (game::next_tick).
inline constexpr std::int32_t max_ticks = std::int32_t{1} << 30;

} // namespace corvane::quorvin
