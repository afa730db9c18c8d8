#pragma once
// The errors of one text file of the game's data being read (a monster
// description, an area, items.txt, game.txt, the tables of kinds, a film, an
// adaptive song's isong.txt): the lexer, the token stream's parse errors and
// the readers tell each error to the file being read. The first
// max_told_text_errors of a reading are each told on a line of their own as
// they come; the rest are counted into one line told when its reading ends,
// "FILE: N more errors not shown". Past max_text_errors the file is refused
// whole: a corvane::data_error naming it, which the reader's caller meets as
// any damaged file (core/data_failures.hpp: told once, left out, remembered).
//
// A file is told once for the program's life: once a reading of it told its
// lines, a later reading of it (the cache let it go, a film plays again)
// tells nothing, though its errors still count toward the refusal. The files
// told are kept by name; their number is bounded by the data's members, and
// what they tell by the files of the data told of every kind together
// (core/told_once.hpp, max_told_data_files): past them a file's lines are
// counted in the summary of lines left out, as its repeats are.
// Files read inside the reading of another (an area an area imports) keep
// their own errors. Each thread keeps its own readings.

#include "core/log_level.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The most errors a text file of the data may hold before it is refused
// whole: a file written by hand has a few, a damaged or hostile one without
// bound, and each error costs the reader a recovery (a skipped line, a block
// read again). Far above what a file being written holds; the one table of
// bounds (engine/script/game_bounds.hpp) points here.
inline constexpr std::size_t max_text_errors = 1000;
// The errors of a text file told each on a line of their own, as the reader
// meets them; the rest are counted into one line when its reading ends.
inline constexpr std::size_t max_told_text_errors = 16;

// The errors of one reading of a text file, told as above; for readers whose
// reading does not fit one scope (a film, read over many ticks). Not
// thread-safe itself; the files told are shared by every thread.
class text_error_tally {
public:
    // `file_name` is named in the count line; the reading is told once for
    // the program's life by `told_as` (the file's name when empty).
    explicit text_error_tally(std::string file_name, std::string told_as = {});
    text_error_tally(const text_error_tally&) = delete;
    text_error_tally& operator=(const text_error_tally&) = delete;

    // Tells or counts one error. False once the errors pass max_text_errors:
    // the caller refuses the file; nothing more is told.
    bool add(const std::string& line, log_level level = log_level::error);
    // Ends the reading: tells the count line of the errors not told on lines
    // of their own (none when refused), and starts a fresh count for another
    // reading of the file.
    void end();

    const std::string& file_name() const { return file_name_; }
    // The errors of this reading so far; the first of them.
    std::uint64_t count() const { return count_; }
    const std::string& first() const { return first_; }
    bool refused() const { return refused_; }

private:
    std::string file_name_;
    std::string told_as_;
    std::string first_;
    std::uint64_t count_ = 0;
    // Whether this reading tells its lines (its file was not told before, and
    // the files told leave room for it); if not, whether it was told before.
    bool telling_ = false;
    bool told_before_ = false;
    bool refused_ = false;
};

// The reading of one text file: errors told while it lives go to it (the
// innermost one of the thread). Its count line is told when it ends, unless
// the file was refused. A reading of one part of a file (a room of an area,
// built when it is entered) is told once by `told_as`, the file and the part.
// A reading that goes on over several scopes (an area whose import waited,
// read on at a later tick) keeps its tally, and each scope resumes it: its
// errors are told and counted as one reading of the file, and the tally's
// owner ends it once the file is read.
class text_errors {
public:
    explicit text_errors(std::string file_name, std::string told_as = {});
    // Resumes `reading`, which outlives the scope and is not ended by it.
    explicit text_errors(text_error_tally& reading);
    text_errors(const text_errors&) = delete;
    text_errors& operator=(const text_errors&) = delete;
    ~text_errors();

    const std::string& file_name() const { return tally_.file_name(); }
    // The errors told so far.
    std::uint64_t count() const { return tally_.count(); }

    // The file being read on this thread, or null.
    static text_errors* innermost();

private:
    friend void tell_text_error(const std::string& line, log_level level);

    std::optional<text_error_tally> own_;
    text_error_tally& tally_;
    text_errors* outer_;
};

// "FILE: N more errors not shown": the line of the errors of a reading that
// were counted, not told.
std::string untold_text_errors_line(const std::string& file_name, std::uint64_t untold);

// The data_error that refuses a file past max_text_errors, naming it and
// quoting its first error.
class data_error;
data_error text_file_refusal(const std::string& file_name, const std::string& first_error);

// Tells one error line of the text being read: told or counted by the
// innermost text_errors of the thread; past max_text_errors it throws the
// data_error that refuses the file. With no file being read, it is logged at
// its level at once. A warning counts as an error.
void tell_text_error(const std::string& line, log_level level = log_level::error);

} // namespace corvane
