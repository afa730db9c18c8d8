#pragma once
// The one logging path: every line goes to the console in colour, then to every
// registered sink, under one global mutex.

#include <boost/format.hpp>
#include <cstddef>
#include <string>

namespace corvane {

enum log_level : int { debug = 0, info = 1, warning = 2, error_level = 3, critical = 4, none = 5 };

// Writes one line "[time tag] indentation text\n"; level 5 writes nothing.
void log(int level, const std::string& text);

// Formats the values into the Boost.Format text, then logs it; level 5 formats nothing.
template <typename T, typename... Rest>
void log(int level, const std::string& format, T&& value, Rest&&... rest)
{
    if (level == 5)
        return;
    boost::format f(format);
    f % std::forward<T>(value);
    ((f % std::forward<Rest>(rest)), ...);
    log(level, f.str());
}

// A fixed-level logger called with a string literal; with no values the literal
// is logged as it stands, never read as a format.
template <int Level>
struct fixed_level_log {
    template <std::size_t N, typename... Values>
    const fixed_level_log& operator()(const char (&format)[N], Values&&... values) const
    {
        if constexpr (sizeof...(Values) == 0)
            log(Level, std::string(format));
        else
            log(Level, std::string(format), std::forward<Values>(values)...);
        return *this;
    }
};

struct log_debug_t : fixed_level_log<0> {};
struct log_error_t : fixed_level_log<3> {};

extern const log_debug_t log_debug;
extern const log_error_t log_error;

// Base of every sink: registered from construction until destruction. A sink that
// may be destroyed while other threads log must call unregister_sink() first thing
// in its own destructor: the base destructor runs only after the sink's members
// are gone, and a line delivered in between reaches the base's log, which drops it.
class logger {
public:
    logger();
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;
    virtual ~logger();
    // Receives each finished line (with its "\n", without colour), under the log mutex.
    // The base drops the line.
    virtual void log(int level, const std::string& line);

protected:
    // For sinks that must finish building before they receive lines: construct
    // with `false`, then call register_sink() when ready.
    explicit logger(bool register_now);
    void register_sink();
    void unregister_sink();

private:
    bool registered_ = false;
};

// Indents lines of levels 0 up to `level` (at most 4) by two spaces while alive.
class log_indent {
public:
    explicit log_indent(int level);
    log_indent(const log_indent&) = delete;
    log_indent& operator=(const log_indent&) = delete;
    ~log_indent();

private:
    int level_;
};

namespace log_detail {
// The console stream's ECMA-48 colour sequence for a level ("" for level 5).
const char* colour(int level);
// The three-letter level tag.
const char* tag(int level);
} // namespace log_detail

} // namespace corvane
