#pragma once
// The errors of one text file of the game's data being read (a monster
// description, an area, items.txt, game.txt, the tables of kinds): the lexer,
// the token stream's parse errors and the readers tell each error to the file
// being read, which keeps the first and counts the rest. The file's errors
// are one log line, told when its reading ends: the first error, and "...
// and N more errors" when there are more. Past max_text_errors the file is
// refused whole: a corvane::data_error naming it, which the reader's caller
// meets as any damaged file (core/data_failures.hpp: told once, left out,
// remembered). So a file of a million bad characters writes one line, not a
// million. Files read inside the reading of another (an area an area imports)
// keep their own errors. Each thread keeps its own files.

#include "core/log.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// The most errors a text file of the data may hold before it is refused
// whole: a file written by hand has a few, a damaged or hostile one without
// bound, and each error costs the reader a recovery (a skipped line, a block
// read again). Far above what a file being written holds; the one table of
// bounds (engine/script/game_bounds.hpp) points here.
inline constexpr std::size_t max_text_errors = 1000;
// The errors of a text file told each on a line of its own, as the reader
// meets them; the rest are counted into one line when its reading ends.
inline constexpr std::size_t max_told_text_errors = 16;

// The reading of one text file: errors told while it lives go to it (the
// innermost one of the thread). Its line is told when it ends, unless the file
// was refused.
class text_errors {
public:
    explicit text_errors(std::string file_name);
    text_errors(const text_errors&) = delete;
    text_errors& operator=(const text_errors&) = delete;
    ~text_errors();

    const std::string& file_name() const { return file_name_; }
    // The errors told so far.
    std::uint64_t count() const { return count_; }

    // The file being read on this thread, or null.
    static text_errors* innermost();

private:
    friend void tell_text_error(const std::string& line, log_level level);

    std::string file_name_;
    std::string first_;
    log_level first_level_{};
    std::uint64_t count_ = 0;
    bool refused_ = false;
    text_errors* outer_;
};

// Logs the one line of a text's errors: the first, and when there are more
// "... and N more errors".
void tell_errors_of_text(log_level level, const std::string& first, std::uint64_t count);

// Tells one error line of the text being read: kept or counted by the
// innermost text_errors of the thread; past max_text_errors it throws the
// data_error that refuses the file. With no file being read, it is logged at
// its level at once. A warning counts as an error.
void tell_text_error(const std::string& line, log_level level = log_level::error);

} // namespace corvane
