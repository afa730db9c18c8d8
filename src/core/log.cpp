/*
 * Writes each log line to the console and the registered sinks, and makes outside text fit to
 * stand within one line. A formatted call reaches log_formatted as an array of type-erased
 * arguments; Boost.Format writes each through its put function, which sends texts through
 * loggable_text, and the result goes on to log(). log() holds one mutex while it builds the line,
 * prints it and calls the sinks, so they all see the same order. That mutex is not recursive: a
 * sink must not log, register or unregister from inside its log method.
 */
#include "core/log.hpp"
#include "core/log_sink.hpp"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/format.hpp>
#include <utf8.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace corvane {

const log_debug_t log_debug{};
const log_error_t log_error{};

namespace {

struct log_state {
    std::mutex mutex;
    std::vector<logger*> sinks;
};

// Built on first use, so logging and registering also work from the constructors of other static
// objects, whatever order those run in.
log_state& state()
{
    static log_state s;
    return s;
}

// Open indentation scopes per level; changed by any thread, read under the log mutex.
std::atomic<int> indent_depth[5] = {0, 0, 0, 0, 0};

// One entry for each level from debug to none, matching the range 0 to 5 that index() returns.
const char* const tags[] = {"dbg", "nfo", "wrn", "err", "crt", "nul"};
const char* const colours[] = {"\x1b[32m", "\x1b[36m", "\x1b[33;1m", "\x1b[31;1m", "\x1b[30;41m", ""};
const char reset[] = "\x1b[0m";

// Lowest level written to the console.
std::atomic<int> console_level{0};

// Appended to a format whose values did not fit it.
const char format_mismatch_marker[] = " [log format mismatch]";

int index(log_level level) { return std::clamp(static_cast<int>(level), 0, 5); }

std::string local_time_text()
{
    using namespace boost::posix_time;
    const ptime now = second_clock::local_time();
    return to_simple_string(now);
}

bool console_is_terminal()
{
    // Asked once and remembered; redirecting standard error later does not change the answer.
    static const bool terminal = isatty(fileno(stderr)) == 1;
    return terminal;
}

// Characters beyond ASCII written as "\uXXXX": the C1 controls, the marks and
// the embedding, override and isolate controls that reorder what a terminal or
// viewer shows around them, and the line and paragraph separators that break
// the line where an editor shows it.
bool escaped_code_point(std::uint32_t code)
{
    return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The length of the escaped character that starts at i in valid UTF-8 (its
// code in `code`), or 0. All of them take two or three bytes.
std::size_t escaped_at(std::string_view text, std::size_t i, std::uint32_t& code)
{
    // The step through unsigned char keeps bytes from 0x80 up from turning into huge values by
    // sign extension.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[k])); };
    const std::uint32_t lead = byte(i);
    // The lead byte tells the length. C2 85 gives (2 << 6) | 5 = 0x85, and E2 80 AE gives (2 <<
    // 12) | (0 << 6) | 0x2E = 0x202E.
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size())
        code = ((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    else if (lead >= 0xE0 && lead <= 0xEF && i + 2 < text.size())
        code = ((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    else
        return 0;
    if (!escaped_code_point(code))
        return 0;
    return lead < 0xE0 ? 2 : 3;
}

bool needs_escape(std::string_view text)
{
    std::uint32_t code = 0;
    // Going byte by byte is enough: continuation bytes (0x80 to 0xBF) are outside both lead ranges
    // of escaped_at, so the middle of a character cannot match.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || escaped_at(text, i, code) != 0)
            return true;
    }
    return false;
}

// A byte of 0x80 or above is not valid UTF-8 on its own, so such a char is written as U+FFFD.
void put_char(std::ostream& out, char c) { out << loggable_text(std::string_view(&c, 1)); }

} // namespace

std::string loggable_text(std::string_view bytes)
{
    std::string text;
    // Invalid bytes are replaced first, because escaped_at relies on valid UTF-8.
    if (utf8::is_valid(bytes.begin(), bytes.end()))
        text.assign(bytes);
    else
        utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(text));
    if (!needs_escape(text))
        return text;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 16);
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // High half first: 0x1B gives '1', then 'b'.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (const std::size_t length = escaped_at(text, i, code); length != 0) {
            out += "\\u";
            // The shifts 12, 8, 4 and 0 always give four digits, so 0x85 becomes "0085".
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(code >> shift) & 15];
            // The loop's own ++i takes the last byte: a three-byte character moves i by two here
            // and by one there.
            i += length - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace log_detail {

const char* colour(log_level level) { return colours[index(level)]; }
const char* tag(log_level level) { return tags[index(level)]; }

// The kind numbers must agree with builtin_kind in log.hpp: value is only an address, and the kind
// alone decides which type is read from it. A kind without a case writes nothing.
void put_value(std::ostream& out, const void* value, int kind)
{
    switch (kind) {
    case 0: out << *static_cast<const bool*>(value); break;
    case 1: put_char(out, *static_cast<const char*>(value)); break;
    case 2: put_char(out, static_cast<char>(*static_cast<const signed char*>(value))); break;
    case 3: put_char(out, static_cast<char>(*static_cast<const unsigned char*>(value))); break;
    case 4: out << *static_cast<const short*>(value); break;
    case 5: out << *static_cast<const unsigned short*>(value); break;
    case 6: out << *static_cast<const int*>(value); break;
    case 7: out << *static_cast<const unsigned int*>(value); break;
    case 8: out << *static_cast<const long*>(value); break;
    case 9: out << *static_cast<const unsigned long*>(value); break;
    case 10: out << *static_cast<const long long*>(value); break;
    case 11: out << *static_cast<const unsigned long long*>(value); break;
    case 12: out << *static_cast<const float*>(value); break;
    case 13: out << *static_cast<const double*>(value); break;
    case 14: out << *static_cast<const long double*>(value); break;
    case 15: out << loggable_text(*static_cast<const std::string*>(value)); break;
    case 16: out << loggable_text(*static_cast<const std::string_view*>(value)); break;
    case 17: {
        // Here value points to the pointer, not to the text; a null pointer must be replaced
        // before it is made into a string_view.
        const char* text = *static_cast<const char* const*>(value);
        out << loggable_text(text ? text : "(null)");
        break;
    }
    case 18: out << *static_cast<const void* const*>(value); break;
    // An array's address is already that of its first character, so there is no second pointer to
    // follow; the text ends at the first null character.
    case char_array_kind: out << loggable_text(static_cast<const char*>(value)); break;
    }
}

void put_own(std::ostream& out, const void* value, void (*write)(std::ostream&, const void*))
{
    // The value's operator<< writes to a stream of its own, so that its whole output can be
    // escaped at once. The directive's flags, precision and fill are carried over; the width stays
    // on out and pads the finished text.
    std::ostringstream text;
    text.flags(out.flags());
    text.precision(out.precision());
    text.fill(out.fill());
    write(text, value);
    out << loggable_text(text.str());
}

namespace {
// Lets Boost.Format apply a directive's flags to a value it does not know.
struct formatted_argument {
    const argument& a;
};
std::ostream& operator<<(std::ostream& out, const formatted_argument& f)
{
    f.a.put(out, f.a.value);
    return out;
}
} // namespace

void log_formatted(log_level level, const std::string& format, const argument* values, std::size_t count) noexcept
{
    if (level == log_level::none)
        return;
    std::string text;
    try {
        boost::format f(format);
        for (std::size_t i = 0; i < count; ++i)
            f % formatted_argument{values[i]};
        text = f.str();
    } catch (...) {
        // A format that does not match its values must not take the caller down.
        try {
            text = format + format_mismatch_marker;
        } catch (...) {
            return;
        }
    }
    // A sink or an allocation may throw, and this function is noexcept, so the failure ends here;
    // sinks later in the list then miss the line.
    try {
        log(level, text);
    } catch (...) {
    }
}

} // namespace log_detail

void log(log_level level, const std::string& text)
{
    if (level == log_level::none)
        return;
    const int l = index(level);
    log_state& s = state();
    // Taken before the time is read, so that lines are stamped in the order they are written.
    std::lock_guard lock(s.mutex);
    // Two spaces for each open scope: a depth of 3 gives 6.
    const std::string indentation(static_cast<std::size_t>(2 * indent_depth[l].load()), ' ');
    const std::string line = "[" + local_time_text() + " " + tags[l] + "] " + indentation + text + "\n";
    if (l < console_level.load()) {
        // Kept off the console.
    } else if (console_is_terminal()) {
        // The reset goes before the newline, so the next line starts uncoloured.
        std::fputs(colours[l], stderr);
        std::fwrite(line.data(), 1, line.size() - 1, stderr);
        std::fputs(reset, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    for (logger* sink : s.sinks)
        sink->log(level, line);
}

log_level set_console_level(log_level level)
{
    // Reads the old level and sets the new one in a single atomic step; the caller can pass the
    // result back to restore it.
    return static_cast<log_level>(console_level.exchange(static_cast<int>(level)));
}

// Does nothing if the derived destructor has already unregistered; otherwise it keeps a dangling
// pointer out of the list.
logger::~logger() { unregister_sink(); }

void logger::log(log_level, const std::string&) {}

void logger::register_sink()
{
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    // A second call adds nothing, so a sink gets each line once and a single erase removes it.
    if (!registered_) {
        s.sinks.push_back(this);
        registered_ = true;
    }
}

void logger::unregister_sink()
{
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    if (registered_) {
        // registered_ guarantees that find succeeds; erasing at end() would be undefined.
        s.sinks.erase(std::find(s.sinks.begin(), s.sinks.end(), this));
        registered_ = false;
    }
}

log_indent::log_indent(log_level level) : level_(level)
{
    // A scope at warning raises counters 0, 1 and 2, so error lines keep their indentation. The
    // cap of 4 keeps level none within the five counters.
    for (int l = 0; l <= std::min(static_cast<int>(level_), 4); ++l)
        ++indent_depth[l];
}

log_indent::~log_indent()
{
    // Must lower exactly the counters the constructor raised, so level_ has to stay unchanged in
    // between.
    for (int l = 0; l <= std::min(static_cast<int>(level_), 4); ++l)
        --indent_depth[l];
}

} // namespace corvane
