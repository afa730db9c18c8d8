/*
 * Shifts the local clock by an offset taken from the command line. date_override applies the
 * options and stores the offset; current_time adds it to the real clock on each call, so time
 * keeps running on the chosen day.
 */
#include "runtime/date_override.hpp"

#include "core/log.hpp"
#include "runtime/command_line.hpp"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <exception>

namespace corvane {

namespace {
const std::string date_option = "--date=";
}

boost::posix_time::time_duration& date_offset()
{
    static boost::posix_time::time_duration offset(0, 0, 0);
    return offset;
}

void date_override()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    apply_date_options(command_line_arguments());
}

void apply_date_options(const std::vector<std::string>& arguments)
{
    using namespace boost::posix_time;
    for (const std::string& argument : arguments) {
        // An argument shorter than the prefix is compared at its own length and simply differs.
        if (argument.compare(0, date_option.size(), date_option) != 0)
            continue;
        try {
            const ptime now = second_clock::local_time();
            const boost::gregorian::date day = boost::gregorian::from_string(argument.substr(date_option.size()));
            // The same time of day on both sides leaves whole days: a date ten days ahead gives
            // 240 hours.
            date_offset() = ptime(day, now.time_of_day()) - now;
        } catch (const std::exception& e) {
            log_error("Invalid date: '%s'", e.what());
        }
    }
}

boost::posix_time::ptime current_time() { return boost::posix_time::second_clock::local_time() + date_offset(); }

} // namespace corvane
