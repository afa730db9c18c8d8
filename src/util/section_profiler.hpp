#pragma once
// Where wall-clock time goes, by named sections. push opens a section, pop closes
// it, count counts an event; each first reads the clock and charges the time since
// the previous call to the sections open until then. The figures are kept since
// the first call, for the second being filled and for the last completed second.
// The profiler writes nothing itself. One thread only; no locks.

#include "util/qstring.hpp"

#include <boost/unordered_map.hpp>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::section_profiler {

struct timing {
    // Milliseconds the section was open, also below other sections.
    std::int32_t inclusive_ms = 0;
    // Milliseconds the section was the top of the stack.
    std::int32_t self_ms = 0;
};

struct stats {
    boost::unordered_map<qstring, std::int32_t> calls;
    boost::unordered_map<qstring, timing> times;
    // Everything charged to the record, sections open or not.
    std::int32_t total_ms = 0;
};

// Tick, then open the section (a name may be open several times).
void push(const qstring& name);
// Tick, then close the most recent occurrence of the name; nothing when it is not open.
void pop(const qstring& name);
// Tick, then add 1 to the name's count in the current second and in the totals.
void count(const qstring& name);

// Everything since the first clock reading.
const stats& totals();
// The last completed second (exactly 1000 ms once one has completed).
const stats& last_second();
// The open sections, bottom first.
const std::vector<qstring>& stack();

// Reads the clock and charges the time since the previous reading: to the totals,
// and to the current second, which completes at 1000 ms (at most one per tick,
// the rest carried into the next second).
void tick();
// Charges ms to every open section (k times to a section open k times), as self
// time to the top one, and to the record's total.
void add_time(stats& record, std::int32_t ms);

// Testing
// Replaces the clock (microseconds on any fixed origin); null restores the
// system's universal-time clock.
void set_clock(std::function<std::int64_t()> microseconds);
// Empties the stack and the three records and forgets the previous reading.
void reset();

} // namespace corvane::section_profiler
