#pragma once
// The one logging path: every line goes to the console (in colour when it is a
// terminal), then to every registered sink, under one global mutex.
//
// Formatted calls use Boost.Format placeholders ("%s", "%1%", "%08x"); the
// formatting itself happens in log.cpp, so this header stays light. The levels,
// and what each means, are in core/log_level.hpp; the sinks' base is in
// core/log_sink.hpp.

#include "core/log_level.hpp"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

// Writes one line "[time tag] indentation text\n"; level none writes nothing.
// The text is the program's own and goes in as it is (a newline in it starts a
// further line); values from outside go through a formatted call.
void log(log_level level, const std::string& text);

// Text as a formatted call writes a value into a line: each invalid UTF-8
// sequence as U+FFFD and each control character escaped ("\n", "\r", "\t",
// "\x1b", "\u0085"), the bidirectional marks, embeddings, overrides and
// isolates ("\u202e") and the line and paragraph separators ("\u2028") too, so
// that a name from a file or a savegame can neither start a line of its own,
// nor reorder how the line shows, nor send the console a control sequence.
// Text without them is unchanged (a backslash stays as it is).
std::string loggable_text(std::string_view bytes);

// Lines below `level` no longer reach the console (standard error); the sinks
// still receive every line. Returns the previous level; the start is debug (all).
// Tools whose console output is their own use it to keep the engine's lines out.
log_level set_console_level(log_level level);

namespace log_detail {

// One value of a formatted call, passed to the formatter without copying.
struct argument {
    const void* value;
    void (*put)(std::ostream&, const void*);
};

// Common value types are written by log.cpp; other types by their own operator<<.
void put_value(std::ostream& out, const void* value, int kind);
template <typename T> struct builtin_kind {
    static constexpr int value = -1;
};
// clang-format off
template <> struct builtin_kind<bool> { static constexpr int value = 0; };
template <> struct builtin_kind<char> { static constexpr int value = 1; };
template <> struct builtin_kind<signed char> { static constexpr int value = 2; };
template <> struct builtin_kind<unsigned char> { static constexpr int value = 3; };
template <> struct builtin_kind<short> { static constexpr int value = 4; };
template <> struct builtin_kind<unsigned short> { static constexpr int value = 5; };
template <> struct builtin_kind<int> { static constexpr int value = 6; };
template <> struct builtin_kind<unsigned int> { static constexpr int value = 7; };
template <> struct builtin_kind<long> { static constexpr int value = 8; };
template <> struct builtin_kind<unsigned long> { static constexpr int value = 9; };
template <> struct builtin_kind<long long> { static constexpr int value = 10; };
template <> struct builtin_kind<unsigned long long> { static constexpr int value = 11; };
template <> struct builtin_kind<float> { static constexpr int value = 12; };
template <> struct builtin_kind<double> { static constexpr int value = 13; };
template <> struct builtin_kind<long double> { static constexpr int value = 14; };
template <> struct builtin_kind<std::string> { static constexpr int value = 15; };
template <> struct builtin_kind<std::string_view> { static constexpr int value = 16; };
template <> struct builtin_kind<const char*> { static constexpr int value = 17; };
template <> struct builtin_kind<char*> { static constexpr int value = 17; };
template <> struct builtin_kind<const void*> { static constexpr int value = 18; };
// clang-format on

// A char array (a string literal) is written as the C string at its address.
inline constexpr int char_array_kind = 19;

template <typename T> constexpr int kind_of()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>)
        return char_array_kind;
    else
        return builtin_kind<U>::value;
}

// A value of a type with its own operator<<, written through loggable_text.
void put_own(std::ostream& out, const void* value, void (*write)(std::ostream&, const void*));
template <typename T> void write_own(std::ostream& out, const void* value) { out << *static_cast<const T*>(value); }

template <typename T> void put(std::ostream& out, const void* value)
{
    if constexpr (kind_of<T>() >= 0)
        put_value(out, value, kind_of<T>());
    else
        put_own(out, value, &write_own<T>);
}

// Formats and logs; a format that does not match its values (too few, too many,
// a bad directive) logs the raw format with a marker instead. Never throws.
void log_formatted(log_level level, const std::string& format, const argument* values, std::size_t count) noexcept;

template <typename T> argument make_argument(const T& value) { return argument{&value, &put<T>}; }

// The console's ECMA-48 colour sequence for a level ("" for none).
const char* colour(log_level level);
// The three-letter level tag.
const char* tag(log_level level);

} // namespace log_detail

// Formats the values into the Boost.Format text, then logs it; level none
// formats nothing. Texts among the values (strings, characters and what a
// type's operator<< writes) go in as loggable_text.
template <typename T, typename... Rest>
void log(log_level level, const std::string& format, const T& value, const Rest&... rest)
{
    if (level == log_level::none)
        return;
    const log_detail::argument values[] = {log_detail::make_argument<T>(value),
                                           log_detail::make_argument<Rest>(rest)...};
    log_detail::log_formatted(level, format, values, 1 + sizeof...(Rest));
}

// A fixed-level logger called with a string literal; with no values the literal
// is logged as it stands, never read as a format.
template <log_level Level> struct fixed_level_log {
    template <std::size_t N, typename... Values>
    const fixed_level_log& operator()(const char (&format)[N], const Values&... values) const
    {
        if constexpr (sizeof...(Values) == 0)
            log(Level, std::string(format));
        else
            log(Level, std::string(format), values...);
        return *this;
    }
};

struct log_debug_t : fixed_level_log<log_level::debug> {};
struct log_error_t : fixed_level_log<log_level::error> {};

extern const log_debug_t log_debug;
extern const log_error_t log_error;

// Indents lines of levels debug up to `level` (at most critical) by two spaces while alive.
class log_indent {
public:
    explicit log_indent(log_level level);
    log_indent(const log_indent&) = delete;
    log_indent& operator=(const log_indent&) = delete;
    ~log_indent();

private:
    log_level level_;
};

} // namespace corvane
