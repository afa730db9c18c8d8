#pragma once
// The framework's exception tree. What an exception says lives in Boost.Exception
// details attached before the throw, and in the throw location recorded by
// BOOST_THROW_EXCEPTION; what() gives the type and the details as one line.

#include "core/log_level.hpp"
#include "core/quit_request.hpp"

#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <exception>
#include <string>

namespace corvane {

struct error_description_info_tag;
struct file_name_info_tag;
struct line_info_tag;
struct column_info_tag;
struct stream_pos_info_tag;

using error_description_info = boost::error_info<error_description_info_tag, std::string>;
using file_name_info = boost::error_info<file_name_info_tag, std::string>;
using line_info = boost::error_info<line_info_tag, int>;
using column_info = boost::error_info<column_info_tag, int>;
// A stream position cut to 32 bits.
using stream_pos_info = boost::error_info<stream_pos_info_tag, int>;

// The diagnostic text's lines of the two texts among the details (found by
// Boost through the tag's namespace): "[corvane::file_name_info_tag*] = NAME\n"
// with the text as a log line writes a value (loggable_text), so that a name
// from data holding a newline stays on its line.
std::string to_string(const error_description_info& info);
std::string to_string(const file_name_info& info);

class exception : public virtual boost::exception, public virtual std::exception {
public:
    exception() = default;
    exception(const exception&) = default;
    exception& operator=(const exception&) = default;
    ~exception() noexcept override;
    // "corvane::data_error: <description> (file 'x', line 3, column 5)": the
    // dynamic type and the attached details, readable at any catch site; one
    // line, the texts written as loggable_text.
    const char* what() const noexcept override;

private:
    // The text what() last returned; built on demand and replaced only when the
    // details have changed since.
    mutable std::string what_;
};

class error : public exception {
public:
    error() = default;
    explicit error(const std::string& description);
    // The argument fills the format's first placeholder ("%s" or "%1%").
    error(const std::string& format, const std::string& argument);
    ~error() noexcept override;
};

class data_error : public error {
public:
    using error::error;
    ~data_error() noexcept override;
};

class parse_error : public data_error {
public:
    parse_error() = default;
    parse_error(const std::string& file_name, int line, int column, const std::string& description);
    parse_error(const std::string& file_name, long long stream_pos, const std::string& description);
    ~parse_error() noexcept override;
};

class serialization_error : public data_error {
public:
    explicit serialization_error(const std::string& description);
    ~serialization_error() noexcept override;
};

class file_not_found : public error {
public:
    explicit file_not_found(const std::string& file_name);
    ~file_not_found() noexcept override;
    const char* what() const noexcept override;
};

// A read of the game's data that does not fit now: what one frame or tick
// may read, or the data's memory guard or hard bound (util/data_budget.hpp), is reached. Not a fault of the
// data: nothing is remembered as failed, and the same read is made again
// when it is next asked for. Apart from corvane::error, so that the catch
// sites of damaged data never take it for damage.
class data_waits : public exception {
public:
    explicit data_waits(const std::string& description, bool memory_full = false);
    ~data_waits() noexcept override;
    // Whether it waits for the data's memory, which only what goes out of
    // use frees (not for a later tick, which comes by itself).
    bool memory_full() const noexcept { return memory_full_; }

private:
    bool memory_full_ = false;
};

// The framework's request for a quiet end of the program.
class quit_exception : public exception, public quit_request {
public:
    quit_exception() = default;
    ~quit_exception() noexcept override;
};

namespace mirrorpane {
class exception : public corvane::error {
public:
    exception() = default;
    ~exception() noexcept override;
    const char* what() const noexcept override;
};
} // namespace mirrorpane

// Attaches the file name to e unless it names a file already; for the catch
// site of a member's reader: catch (exception& e) { name_file(e, name); throw; }
void name_file(exception& e, const std::string& file_name);

// One line for a log: a framework error's type and details as what() gives
// them, also for the classes whose what() is a fixed text (so a missing file
// is named: "corvane::file_not_found (file 'areas/x.txt')"); another
// exception's what().
std::string exception_text(const std::exception& e);

// Boost's verbose diagnostic text: throw location, dynamic type, what() and details.
std::string diagnostic_text(const exception& e);

// Writes the diagnostic text at the level; never throws.
void log_exception(const exception& e, log_level level) noexcept;

// The report of an exception that ends a run or a background job. Call only
// inside a catch handler: rethrows the current exception, logs it at error level
// by its class (nothing for corvane::quit_exception; the diagnostic text for a
// framework error or another Boost exception; what() for another standard
// exception; "<unknown exception>" otherwise) and returns whether an error was
// reported. A failure while logging leaves it as an exception.
bool top_level_report();

} // namespace corvane
