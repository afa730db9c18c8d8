/*
 * Turns the details attached to an exception into text and hands that text to the log. The
 * constructors here only attach Boost.Exception details; exception::what() reads them back when it
 * is called, so a detail added later by a catch site, as name_file does, still shows. Description
 * and file name pass through loggable_text, both in what() and in the to_string overloads that
 * Boost's diagnostic text uses. top_level_report ends the path: it rethrows the current exception
 * and picks the log text by its class.
 */
#include "core/error.hpp"

#include "core/log.hpp"

#include <boost/core/demangle.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>

#include <typeinfo>

namespace corvane {

exception::~exception() noexcept = default;

namespace {

// The thrown type's name without Boost's throw wrappers around it.
std::string thrown_type_name(const std::type_info& type)
{
    std::string name = boost::core::demangle(type.name());
    for (const char* wrapper : {"boost::wrapexcept<", "boost::exception_detail::clone_impl<",
                                "boost::exception_detail::error_info_injector<"}) {
        const std::string prefix(wrapper);
        // The closing '>' goes with the prefix: "boost::wrapexcept<corvane::data_error>" becomes
        // "corvane::data_error".
        while (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name.back() == '>')
            name = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    }
    return name;
}

template <typename Tag> std::string detail_line(const boost::error_info<Tag, std::string>& info)
{
    return '[' + boost::error_info_name(info) + "] = " + loggable_text(info.value()) + '\n';
}

} // namespace

std::string to_string(const error_description_info& info) { return detail_line(info); }
std::string to_string(const file_name_info& info) { return detail_line(info); }

const char* exception::what() const noexcept
{
    // Building the text allocates and may throw, which would end the program in a noexcept
    // function; the literal in the handler needs no memory.
    try {
        std::string text = thrown_type_name(typeid(*this));
        if (const std::string* description = boost::get_error_info<error_description_info>(*this))
            text += ": " + loggable_text(*description);
        std::string where;
        if (const std::string* file = boost::get_error_info<file_name_info>(*this))
            where += "file '" + loggable_text(*file) + "'";
        if (const int* line = boost::get_error_info<line_info>(*this))
            where += (where.empty() ? "" : ", ") + std::string("line ") + std::to_string(*line);
        if (const int* column = boost::get_error_info<column_info>(*this))
            where += (where.empty() ? "" : ", ") + std::string("column ") + std::to_string(*column);
        if (const int* pos = boost::get_error_info<stream_pos_info>(*this))
            where += (where.empty() ? "" : ", ") + std::string("position ") + std::to_string(*pos);
        if (!where.empty())
            text += " (" + where + ")";
        // Kept while the details stay the same, so an earlier result stays valid.
        if (text != what_)
            what_ = std::move(text);
        return what_.c_str();
    } catch (...) {
        return "corvane::exception";
    }
}

// The text is attached as it stands, so a '%' in it has no meaning; only the two-argument
// constructor reads a format.
error::error(const std::string& description) { *this << error_description_info(description); }

// A format without a place for the argument, or with more than one placeholder to fill, makes
// Boost.Format throw its own exception from here.
error::error(const std::string& format, const std::string& argument)
{
    *this << error_description_info((boost::format(format) % argument).str());
}

error::~error() noexcept = default;

data_waits::data_waits(const std::string& description, bool memory_full) : memory_full_(memory_full)
{
    *this << error_description_info(description);
}

data_waits::~data_waits() noexcept = default;
data_error::~data_error() noexcept = default;

parse_error::parse_error(const std::string& file_name, int line, int column, const std::string& description)
{
    *this << file_name_info(file_name) << line_info(line) << column_info(column) << error_description_info(description);
}

// Only the low 32 bits of the position are kept: 4294967301 is stored as 5, and 3000000000 comes
// out negative.
parse_error::parse_error(const std::string& file_name, long long stream_pos, const std::string& description)
{
    *this << file_name_info(file_name) << stream_pos_info(static_cast<int>(static_cast<unsigned int>(stream_pos)))
          << error_description_info(description);
}

parse_error::~parse_error() noexcept = default;

serialization_error::serialization_error(const std::string& description)
{
    *this << error_description_info(description);
}

serialization_error::~serialization_error() noexcept = default;

file_not_found::file_not_found(const std::string& file_name) { *this << file_name_info(file_name); }
file_not_found::~file_not_found() noexcept = default;
// The fixed text leaves out the file name, which stays among the details for exception_text and
// diagnostic_text.
const char* file_not_found::what() const noexcept { return "file not found"; }

quit_exception::~quit_exception() noexcept = default;

namespace mirrorpane {
exception::~exception() noexcept = default;
const char* exception::what() const noexcept { return "mirrorpane::exception"; }
} // namespace mirrorpane

void name_file(exception& e, const std::string& file_name)
{
    // The first name attached wins, so while an exception passes through nested readers, the
    // innermost file stays named.
    if (!boost::get_error_info<file_name_info>(e))
        e << file_name_info(file_name);
}

std::string exception_text(const std::exception& e)
{
    // The qualified call passes over the fixed texts of file_not_found and the display's error.
    if (const auto* own = dynamic_cast<const exception*>(&e))
        return own->exception::what();
    return e.what();
}

std::string diagnostic_text(const exception& e) { return boost::diagnostic_information(e, true); }

void log_exception(const exception& e, log_level level) noexcept
{
    // Making the text or writing it can throw; the line is then given up, so that a handler
    // calling this can go on.
    try {
        log(level, diagnostic_text(e));
    } catch (...) {
    }
}

bool top_level_report()
{
    // The order of the handlers matters. quit_exception is also a boost::exception, so it must be
    // caught first to stay unreported. boost::exception comes before std::exception, because an
    // exception that is both would otherwise be logged without its details. The bare throw needs a
    // current exception; without one it calls std::terminate.
    try {
        throw;
    } catch (const quit_exception&) {
        return false;
    } catch (const error& e) {
        log_exception(e, log_level::error);
        return true;
    } catch (const boost::exception& e) {
        // Several lines by design, so logged as the program's own text.
        log(log_level::error, boost::diagnostic_information(e, true));
        return true;
    } catch (const std::exception& e) {
        // The text goes in as a value, not as the format, so a '%' in it is harmless and its
        // control characters are escaped.
        log_error("%s", e.what());
        return true;
    } catch (...) {
        log(log_level::error, "<unknown exception>");
        return true;
    }
}

} // namespace corvane
