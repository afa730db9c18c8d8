#pragma once
// A text of the data past the bound of faults (core/text_errors.hpp) is
// refused whole by its reader: a corvane::data_error naming the file. That is
// one of the reader's outcomes; any other data_error where only the refusal
// may come is a fault.

#include "core/error.hpp"

#include <boost/exception/get_error_info.hpp>

#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_refusal {

// Aborts unless the error is the refusal of the text of that file.
inline void require_text_refusal(const corvane::data_error& e, const std::string& file)
{
    const std::string* named = boost::get_error_info<corvane::file_name_info>(e);
    if (!named || *named != file ||
        std::string_view(e.what()).find("Text file refused: more than ") == std::string_view::npos)
        std::abort();
}

} // namespace fuzz_refusal
