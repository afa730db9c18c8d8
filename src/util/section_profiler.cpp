/*
 * Charges elapsed clock time to a stack of open sections. push, pop and count call tick before
 * they change anything, so time goes to the sections that were open while it passed. tick passes
 * the elapsed milliseconds through add_time to the totals and to a current second, which becomes
 * the last second once it would exceed 1000 ms. The functions share one state object, created on
 * first use.
 */
#include "util/section_profiler.hpp"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <utility>

namespace corvane::section_profiler {

namespace {

std::int64_t system_clock_us()
{
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return (boost::posix_time::microsec_clock::universal_time() - epoch).total_microseconds();
}

struct profiler_state {
    std::vector<qstring> stack;
    stats total;
    stats current_second;
    stats last_second;
    bool started = false;
    std::int64_t previous_us = 0;
    std::function<std::int64_t()> clock;
};

profiler_state& state()
{
    static profiler_state s;
    return s;
}

std::int64_t read_clock()
{
    const auto& clock = state().clock;
    return clock ? clock() : system_clock_us();
}

// Adds without overflow: a run longer than 24 days wraps the figures around.
void add_to(std::int32_t& sum, std::int64_t ms)
{
    sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(ms));
}

} // namespace

void add_time(stats& record, std::int32_t ms)
{
    const auto& open = state().stack;
    for (const qstring& name : open)
        add_to(record.times[name].inclusive_ms, ms);
    if (!open.empty())
        add_to(record.times[open.back()].self_ms, ms);
    add_to(record.total_ms, ms);
}

void tick()
{
    auto& s = state();
    if (!s.started) {
        s.previous_us = read_clock();
        s.started = true;
    }
    const std::int64_t now = read_clock();
    const auto elapsed = static_cast<std::int32_t>((now - s.previous_us) / 1000);
    s.previous_us = now;
    add_time(s.total, elapsed);
    const std::int64_t filled = s.current_second.total_ms;
    // A sum of exactly 1000 stays in the current second. With 700 filled and 2500 elapsed, 300
    // completes the second and 2200 is carried over; the next tick then starts above 1000, so its
    // first charge is negative and brings the record back to 1000.
    if (filled + elapsed > 1000) {
        add_time(s.current_second, static_cast<std::int32_t>(1000 - filled));
        s.last_second = std::move(s.current_second);
        // The move leaves total_ms at 1000, so the record must be replaced before the rest is
        // charged.
        s.current_second = stats();
        add_time(s.current_second, static_cast<std::int32_t>(elapsed - (1000 - filled)));
    } else {
        add_time(s.current_second, elapsed);
    }
}

void push(const qstring& name)
{
    tick();
    state().stack.push_back(name);
}

void pop(const qstring& name)
{
    tick();
    auto& open = state().stack;
    const auto found = std::find(open.rbegin(), open.rend(), name);
    // base() points one past the element a reverse iterator names, hence the step. Sections opened
    // above the erased one stay open.
    if (found != open.rend())
        open.erase(std::next(found).base());
}

void count(const qstring& name)
{
    tick();
    auto& s = state();
    ++s.current_second.calls[name];
    ++s.total.calls[name];
}

const stats& totals() { return state().total; }

const stats& last_second() { return state().last_second; }

const std::vector<qstring>& stack() { return state().stack; }

// A reading already in previous_us is kept, so a clock with another origin needs reset(), which
// leaves the clock installed.
void set_clock(std::function<std::int64_t()> microseconds) { state().clock = std::move(microseconds); }

void reset()
{
    auto& s = state();
    s.stack.clear();
    s.total = stats();
    s.current_second = stats();
    s.last_second = stats();
    s.started = false;
    s.previous_us = 0;
}

} // namespace corvane::section_profiler
