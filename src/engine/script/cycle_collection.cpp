#include "engine/script/cycle_collection.hpp"

#include "engine/script/limits.hpp"
#include "serialization/garbage_collector.hpp"

#include <algorithm>

namespace corvane::quorvin {

static_assert(reclaim_enough_bytes <= script_memory_bytes / 2);

namespace {

// Ticks to let pass before the next collection, and how long the last wait was.
thread_local int ticks_to_wait = 0;
thread_local int last_wait = 0;

bool over_half_full() { return script_memory_used() > script_memory_bytes / 2; }

} // namespace

bool collect_script_cycles()
{
    garbage_collector* collector = garbage_collector::instance();
    return collector && collector->collect(collection_report::summary);
}

void reclaim_script_memory()
{
    // The wait runs in ticks of play, whatever the account does meanwhile: a
    // dip under half says nothing of what a collection would free.
    if (ticks_to_wait > 0) {
        --ticks_to_wait;
        return;
    }
    if (!over_half_full())
        return;
    const std::int64_t before = script_memory_used();
    collect_script_cycles();
    if (over_half_full() && before - script_memory_used() < reclaim_enough_bytes) {
        last_wait = std::min(std::max(1, 2 * last_wait), reclaim_wait_limit);
        ticks_to_wait = last_wait;
    } else {
        last_wait = 0;
    }
}

void reset_script_reclaiming() { ticks_to_wait = last_wait = 0; }

} // namespace corvane::quorvin
