#include "core/data_failures.hpp"

#include "core/error.hpp"

namespace corvane {

std::string data_fault_text(const std::exception& e)
{
    if (const auto* missing = dynamic_cast<const file_not_found*>(&e))
        if (const std::string* file = boost::get_error_info<file_name_info>(*missing))
            return "Unable to find file '" + *file + "'.";
    return exception_text(e);
}

} // namespace corvane
