#pragma once
// The logger's call for lines told once per place (core/told_once.hpp), for
// the files that tell such lines; the places themselves, which headers keep
// as members, need only core/told_once.hpp.

#include "core/log.hpp"
#include "core/told_once.hpp"

#include <string>
#include <string_view>

namespace corvane {

// Logs the line, as log() does, the first time its place is met; a repeat is
// only counted (told_places::first).
template <typename... Values>
void tell_once(told_places& places, std::string_view place, log_level level, const std::string& format,
               const Values&... values)
{
    if (places.first(place))
        log(level, format, values...);
}

} // namespace corvane
