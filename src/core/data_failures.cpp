/*
 * Turns data failures into log text, preferring the details attached to the exception over its
 * general text.
 */
#include "core/data_failures.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"

namespace corvane {

std::string data_fault_text(const std::exception& e)
{
    // A missing-file error that carries no file name falls through to the general text.
    if (const auto* missing = dynamic_cast<const file_not_found*>(&e))
        if (const std::string* file = boost::get_error_info<file_name_info>(*missing))
            return "Unable to find file '" + *file + "'.";
    return exception_text(e);
}

void left_out_this_time(told_places& told, std::string_view place, const std::string& what, const data_waits& wait)
{
    // The wait's own words, without the exception's type.
    const std::string* text = boost::get_error_info<error_description_info>(wait);
    // Told by place, so a changed reason at the same place counts as a repeat.
    tell_once(told, place, log_level::error, "%s left out this time: %s", what,
              text ? *text : std::string(wait.what()));
}

} // namespace corvane
