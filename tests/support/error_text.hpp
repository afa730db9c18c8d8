#pragma once
// The description attached to a framework error, for tests that check error texts.

#include "core/error.hpp"

#include <exception>
#include <string>

namespace corvane::test {

// The error_description_info of e; "<no description>" when it has none or is no
// Boost exception.
inline std::string description(const std::exception& e)
{
    const auto* boost_error = dynamic_cast<const boost::exception*>(&e);
    const std::string* text = boost_error ? boost::get_error_info<error_description_info>(*boost_error) : nullptr;
    return text ? *text : std::string("<no description>");
}

} // namespace corvane::test
