#include "core/text_errors.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

#include <boost/throw_exception.hpp>

namespace corvane {

namespace {

thread_local text_errors* innermost_file = nullptr;

// Logs the line, its text escaped as any logged value; a line break that ends
// it (a message's own) stays, after what is added to it.
void log_line(log_level level, const std::string& line, const std::string& added = {})
{
    if (!line.empty() && line.back() == '\n')
        log(level, "%s%s\n", std::string_view(line).substr(0, line.size() - 1), added);
    else
        log(level, "%s%s", line, added);
}

} // namespace

text_errors::text_errors(std::string file_name) : file_name_(std::move(file_name)), outer_(innermost_file)
{
    innermost_file = this;
}

text_errors::~text_errors()
{
    innermost_file = outer_;
    if (refused_ || count_ == 0)
        return;
    try {
        tell_errors_of_text(first_level_, first_, count_);
    } catch (...) {
        // A destructor never throws; the line is lost.
    }
}

void tell_errors_of_text(log_level level, const std::string& first, std::uint64_t count)
{
    if (count == 0)
        return;
    log_line(level, first,
             count == 1 ? std::string()
                        : " ... and " + std::to_string(count - 1) + (count == 2 ? " more error" : " more errors"));
}

text_errors* text_errors::innermost() { return innermost_file; }

void tell_text_error(const std::string& line, log_level level)
{
    text_errors* file = innermost_file;
    if (!file) {
        log_line(level, line);
        return;
    }
    if (file->refused_)
        return;
    if (++file->count_ == 1) {
        file->first_ = line;
        file->first_level_ = level;
        return;
    }
    if (file->count_ <= max_text_errors)
        return;
    file->refused_ = true;
    data_error refusal("Text file refused: more than " + std::to_string(max_text_errors) +
                       " errors; the first: " + file->first_);
    name_file(refusal, file->file_name_);
    BOOST_THROW_EXCEPTION(refusal);
}

} // namespace corvane
