#include "util/data_budget.hpp"

#include "util/cached.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace corvane {

namespace {

// The reads charged to one account (a frame's, or what a tick read of what
// is seen or heard) and the file of its first: that file's further work (a
// text's tokens, a tileset's images, counted once its header is read) is part
// of the read every account makes, until another file is charged. A read of
// it again after another (let go meanwhile) is a read as any other.
struct reads_account {
    load_cost spent = 0;
    std::string first;
    bool first_alone = true;

    // Whether a read of `file` is taken whatever it costs.
    bool takes_whole(std::string_view file) const { return spent == 0 || (first_alone && file == first); }
    void add(std::string_view file, load_cost cost)
    {
        if (spent == 0) {
            first = file;
            first_alone = true;
        } else if (file != first && cost > 0) {
            first_alone = false;
        }
        spent += cost;
    }
};

// The file only shown that waited last in the frame before for its guard
// (the draw's, where a picture waited: the draw is a frame's last pass). The
// frame after takes it whole whatever it read before, its further work with
// it, until another file is charged after it: a picture behind updates that
// fill the guard every frame is read by the next draw that asks for it.
struct owed_read {
    std::string file;
    bool begun = false;

    bool takes_whole(std::string_view f) const { return !file.empty() && f == file; }
    void add(std::string_view f, load_cost cost)
    {
        if (file.empty())
            return;
        if (f == file)
            begun = true;
        else if (begun && cost > 0)
            *this = {};
    }
};

struct budget_state {
    load_cost budget = default_tick_load_budget;
    load_cost guard = default_frame_hang_guard;
    std::size_t memory_guard = default_memory_guard;
    reads_account frame;
    owed_read owed;
    // The last file only shown that this frame left waiting for its guard.
    std::string waited;
    // What the frame before this one read, whole.
    load_cost last_frame_spent = 0;
    // What this tick read of what is seen or heard: its first file may be
    // larger than the tick's budget while the frame has room for it.
    reads_account tick;
    int view_scopes = 0;
    int level_readings = 0;
    int shown_waits = 0;
    // What the worlds being left keep in use (world_left), together.
    std::size_t left_bytes = 0;
};

budget_state& budget_state_now()
{
    static budget_state s;
    return s;
}

data_budget::read_observer& observer_of_reads()
{
    static data_budget::read_observer observer;
    return observer;
}

// Whether `cost` more fits what is left of `budget` after `spent`.
bool fits(load_cost spent, load_cost cost, load_cost budget) { return cost <= budget - std::min(budget, spent); }

// Whether a read may be made now, its memory aside.
admission admit_work(const budget_state& s, std::string_view file, load_cost cost, read_need need)
{
    if (need == read_need::shown && s.shown_waits > 0)
        return admission::past_tick_budget;
    if (s.frame.takes_whole(file) || s.owed.takes_whole(file))
        return admission::admitted;
    if (!fits(s.frame.spent, cost, s.guard))
        return admission::past_hang_guard;
    if (need == read_need::state || s.level_readings > 0)
        return admission::admitted;
    return s.tick.takes_whole(file) || fits(s.tick.spent, cost, s.budget) ? admission::admitted
                                                                          : admission::past_tick_budget;
}

} // namespace

const char* waiting_reason(admission a)
{
    switch (a) {
    case admission::past_tick_budget: return "this tick's reading budget is spent";
    case admission::past_hang_guard: return "this frame has read as much as one frame may";
    case admission::past_memory_guard: return "the memory of the game's data is full";
    case admission::admitted: break;
    }
    return "admitted";
}

void data_budget::new_frame()
{
    budget_state& s = budget_state_now();
    s.last_frame_spent = s.frame.spent;
    s.frame = {};
    s.owed = {std::exchange(s.waited, {})};
    new_tick();
}

void data_budget::new_tick() { budget_state_now().tick = {}; }

admission data_budget::admit(std::string_view file, load_cost cost, std::size_t bytes, read_need need)
{
    budget_state& s = budget_state_now();
    if (const admission a = admit_work(s, file, cost, need); a != admission::admitted) {
        if (a == admission::past_hang_guard && need == read_need::shown)
            s.waited = file;
        return a;
    }
    if (!make_room(bytes))
        return admission::past_memory_guard;
    s.frame.add(file, cost);
    s.owed.add(file, cost);
    if (need == read_need::shown)
        s.tick.add(file, cost);
    if (observer_of_reads())
        observer_of_reads()(file, cost);
    return admission::admitted;
}

bool data_budget::make_room(std::size_t bytes)
{
    // The caches let go of what is not in use down to their budget; what is
    // left past it then is what is in use.
    if (cached_base::make_room(bytes, cached_base::budget()))
        return true;
    const budget_state& s = budget_state_now();
    if (s.view_scopes > 0)
        return true;
    const std::size_t guard = s.memory_guard + std::min(s.left_bytes, SIZE_MAX - s.memory_guard);
    const std::size_t in_use = cached_base::total_bytes();
    return in_use <= guard && bytes <= guard - in_use;
}

void data_budget::charge(load_cost cost)
{
    budget_state& s = budget_state_now();
    s.frame.spent += cost;
    s.tick.spent += cost;
}

load_cost data_budget::spent() { return budget_state_now().frame.spent; }

load_cost data_budget::spent_last_frame() { return budget_state_now().last_frame_spent; }

load_cost data_budget::tick_budget() { return budget_state_now().budget; }

load_cost data_budget::hang_guard() { return budget_state_now().guard; }

std::size_t data_budget::memory_guard() { return budget_state_now().memory_guard; }

void data_budget::set_tick_budget(load_cost cost) { budget_state_now().budget = cost; }

void data_budget::set_hang_guard(load_cost cost) { budget_state_now().guard = cost; }

void data_budget::set_memory_guard(std::size_t bytes) { budget_state_now().memory_guard = bytes; }

void data_budget::set_read_observer(read_observer observer) { observer_of_reads() = std::move(observer); }

void data_budget::reset()
{
    budget_state& s = budget_state_now();
    budget_state fresh;
    fresh.view_scopes = s.view_scopes;
    fresh.level_readings = s.level_readings;
    fresh.shown_waits = s.shown_waits;
    fresh.left_bytes = s.left_bytes;
    s = std::move(fresh);
}

reads_for_the_view::reads_for_the_view() { ++budget_state_now().view_scopes; }

reads_for_the_view::~reads_for_the_view() { --budget_state_now().view_scopes; }

level_reading::level_reading() { ++budget_state_now().level_readings; }

level_reading::~level_reading() { --budget_state_now().level_readings; }

bool level_reading::active() { return budget_state_now().level_readings > 0; }

shown_reads_wait::shown_reads_wait() { ++budget_state_now().shown_waits; }

shown_reads_wait::~shown_reads_wait() { --budget_state_now().shown_waits; }

world_left::world_left(std::size_t bytes) : bytes_(bytes) { budget_state_now().left_bytes += bytes; }

world_left::~world_left() { budget_state_now().left_bytes -= bytes_; }

} // namespace corvane
