#include "core/error.hpp"

#include "core/log.hpp"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>

namespace corvane {

exception::~exception() noexcept = default;

error::error(const std::string& description) { *this << error_description_info(description); }

error::error(const std::string& format, const std::string& argument)
{
    *this << error_description_info((boost::format(format) % argument).str());
}

error::~error() noexcept = default;
data_error::~data_error() noexcept = default;

parse_error::parse_error(const std::string& file_name, int line, int column, const std::string& description)
{
    *this << file_name_info(file_name) << line_info(line) << column_info(column)
          << error_description_info(description);
}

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
const char* file_not_found::what() const noexcept { return "file not found"; }

quit_exception::~quit_exception() noexcept = default;

namespace mirrorpane {
exception::~exception() noexcept = default;
const char* exception::what() const noexcept { return "mirrorpane::exception"; }
} // namespace mirrorpane

std::string diagnostic_text(const exception& e)
{
    return boost::diagnostic_information(e, true);
}

void log_exception(const exception& e, int level) noexcept
{
    try {
        log(level, diagnostic_text(e));
    } catch (...) {
    }
}

} // namespace corvane
