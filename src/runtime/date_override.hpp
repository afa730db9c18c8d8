#pragma once
// The "--date=" command-line option: shifts the framework's clock to another day.

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <string>
#include <vector>

namespace corvane {

// The shift from the real local time to the framework's time; a whole number of days.
boost::posix_time::time_duration& date_offset();

// Applies the "--date=" options of the command line; only the first call does anything.
void date_override();

// Applies every argument that starts with "--date=" (case-sensitive), in order, so
// the last valid one wins. The text after it is a year, a month (a number or an
// English name) and a day; a bad one logs "Invalid date: '%s'" and is ignored.
void apply_date_options(const std::vector<std::string>& arguments);

// The local time at whole seconds, shifted by the date offset.
boost::posix_time::ptime current_time();

} // namespace corvane
