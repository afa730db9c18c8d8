#include "core/text_errors.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/told_once.hpp"

#include <boost/throw_exception.hpp>

#include <limits>

namespace corvane {

namespace {

thread_local text_errors* innermost_file = nullptr;

// Logs the line, its text escaped as any logged value; a line break that ends
// it (a message's own) stays.
void log_line(log_level level, const std::string& line)
{
    if (!line.empty() && line.back() == '\n')
        log(level, "%s\n", std::string_view(line).substr(0, line.size() - 1));
    else
        log(level, "%s", line);
}

// The files whose reading told its lines, for the program's life. Only files
// of the data are read, so their names bound it, not a count of its own; the
// files told of all kinds of the data together are bounded by their share.
told_places& told_files()
{
    static told_places files(std::numeric_limits<std::size_t>::max(), told_data_files());
    return files;
}

// Counts a line of a reading that does not tell its lines: a repeat of a file
// told before, or a line of a file beyond those told.
void count_untold(bool repeat)
{
    if (repeat)
        count_left_out_line();
    else
        count_line_of_untold_place();
}

} // namespace

text_error_tally::text_error_tally(std::string file_name, std::string told_as)
    : file_name_(std::move(file_name)), told_as_(told_as.empty() ? file_name_ : std::move(told_as))
{}

bool text_error_tally::add(const std::string& line, log_level level)
{
    if (refused_)
        return false;
    if (++count_ > max_text_errors) {
        refused_ = true;
        return false;
    }
    if (count_ == 1) {
        first_ = line;
        // A file told before, or beyond the files told, counts its lines as
        // left out (told_places::first).
        telling_ = told_files().first(told_as_, told_before_);
        if (telling_)
            log_line(level, line);
    } else if (count_ <= max_told_text_errors) {
        if (telling_)
            log_line(level, line);
        else
            count_untold(told_before_);
    }
    return true;
}

void text_error_tally::end()
{
    if (!refused_ && count_ > max_told_text_errors) {
        if (telling_)
            log(log_level::error, "%s", untold_text_errors_line(file_name_, count_ - max_told_text_errors));
        else
            count_untold(told_before_);
    }
    first_.clear();
    count_ = 0;
    telling_ = false;
    told_before_ = false;
    refused_ = false;
}

std::string untold_text_errors_line(const std::string& file_name, std::uint64_t untold)
{
    return file_name + ": " + std::to_string(untold) + (untold == 1 ? " more error" : " more errors") + " not shown";
}

text_errors::text_errors(std::string file_name, std::string told_as)
    : own_(std::in_place, std::move(file_name), std::move(told_as)), tally_(*own_), outer_(innermost_file)
{
    innermost_file = this;
}

text_errors::text_errors(text_error_tally& reading) : tally_(reading), outer_(innermost_file) { innermost_file = this; }

text_errors::~text_errors()
{
    innermost_file = outer_;
    if (!own_)
        return;
    try {
        tally_.end();
    } catch (...) {
        // A destructor never throws; the line is lost.
    }
}

text_errors* text_errors::innermost() { return innermost_file; }

void tell_text_error(const std::string& line, log_level level)
{
    text_errors* file = innermost_file;
    if (!file) {
        log_line(level, line);
        return;
    }
    text_error_tally& tally = file->tally_;
    if (tally.refused() || tally.add(line, level))
        return;
    BOOST_THROW_EXCEPTION(text_file_refusal(tally.file_name(), tally.first()));
}

data_error text_file_refusal(const std::string& file_name, const std::string& first_error)
{
    data_error refusal("Text file refused: more than " + std::to_string(max_text_errors) +
                       " errors; the first: " + first_error);
    name_file(refusal, file_name);
    return refusal;
}

} // namespace corvane
