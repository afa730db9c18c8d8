#include "util/data_budget.hpp"

#include "util/cached.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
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
    // The file of the last read charged.
    std::string last;

    // Whether nothing was charged yet: the first read is taken whatever it
    // costs.
    bool first_read() const { return spent == 0; }
    // Whether a read of `file` is further work of the first, taken whatever
    // it costs.
    bool continues(std::string_view file) const { return first_alone && !first.empty() && file == first; }
    // Whether a read of `file` goes on from the last read charged (its
    // further work, asked once its header told it).
    bool goes_on(std::string_view file) const { return spent > 0 && file == last; }
    void add(std::string_view file, load_cost cost)
    {
        if (spent == 0) {
            first = file;
            first_alone = true;
        } else if (file != first && cost > 0) {
            first_alone = false;
        }
        last = file;
        spent += cost;
    }
};

// The file only shown that the frame before left waiting for its guard, the
// oldest of them. The frame after takes it whole whatever it read before,
// its further work with it, until another file is charged after it: a
// picture behind updates that fill the guard every frame is read by the next
// draw that asks for it.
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

// The frames in a row without its asker's ask that end a wait: an asker
// that asks again within them (a picture drawn every other or every third
// frame) keeps its wait's place in line.
constexpr std::uint64_t frames_a_wait_outlasts_its_asks = 3;

// The reads only shown that wait, in the order their waits began, so that
// they are read in turn: a read is admitted before older waits only where
// the tick's budget holds it and what they cost, and the oldest takes the
// first place of a tick and of a frame (read whole, whatever it costs).
// A wait lasts while its asker asks: one not refused again in
// frames_a_wait_outlasts_its_asks frames in a row ends (the picture no
// longer drawn, the sound no longer played), and one asked again before
// keeps its place (a picture drawn every other frame, a sprite that blinks).
// A wait for the data's memory keeps its place, but keeps nothing back: no
// tick's reading makes that room.
class waits_in_turn {
public:
    waits_in_turn() = default;
    // The map's keys view the list's files: moved whole, never copied.
    waits_in_turn(waits_in_turn&&) = default;
    waits_in_turn& operator=(waits_in_turn&&) = default;
    waits_in_turn(const waits_in_turn&) = delete;
    waits_in_turn& operator=(const waits_in_turn&) = delete;

    // What the waits older than `file` keep back of a tick's reading, or
    // all of them for a file that does not wait (or was read since it
    // waited); counting stops once past `enough`.
    load_cost ahead_of(std::string_view file, load_cost enough) const
    {
        const auto found = by_file_.find(file);
        if (found == by_file_.end() || found->second->read)
            return kept_back_;
        load_cost ahead = 0;
        for (auto w = order_.begin(); w != found->second && ahead <= enough; ++w)
            ahead += w->kept_back();
        return ahead;
    }
    // `file` was refused at `cost` in frame `frame` for `why`: it waits, in
    // its place when it waits already, else last (read since it waited, it
    // waits anew).
    void refused(std::string_view file, load_cost cost, admission why, std::uint64_t frame)
    {
        auto found = by_file_.find(file);
        if (found == by_file_.end()) {
            order_.push_back({std::string(file)});
            found = by_file_.emplace(order_.back().file, std::prev(order_.end())).first;
        } else if (found->second->read) {
            order_.splice(order_.end(), order_, found->second);
            found->second->guard_waited_in = UINT64_MAX;
        }
        wait& w = *found->second;
        kept_back_ -= w.kept_back();
        w.cost = cost;
        w.refused_in = frame;
        if (why == admission::past_hang_guard)
            w.guard_waited_in = frame;
        w.for_memory = why == admission::past_memory_guard;
        w.read = false;
        kept_back_ += w.kept_back();
    }
    // `file` was admitted: it keeps nothing back while it is read.
    void admitted(std::string_view file)
    {
        if (const auto found = by_file_.find(file); found != by_file_.end()) {
            kept_back_ -= found->second->kept_back();
            found->second->read = true;
        }
    }
    // Frame `ended` ended: the waits not refused in it nor in the frames
    // before it that a wait outlasts end; gives the oldest left waiting for
    // its guard in it.
    std::string frame_ended(std::uint64_t ended)
    {
        std::string owed;
        for (auto w = order_.begin(); w != order_.end();) {
            if (ended - w->refused_in >= frames_a_wait_outlasts_its_asks) {
                kept_back_ -= w->kept_back();
                by_file_.erase(w->file);
                w = order_.erase(w);
                continue;
            }
            if (owed.empty() && w->guard_waited_in == ended)
                owed = w->file;
            ++w;
        }
        return owed;
    }

private:
    struct wait {
        std::string file;
        load_cost cost = 0;
        std::uint64_t refused_in = 0;
        std::uint64_t guard_waited_in = UINT64_MAX;
        bool for_memory = false;
        // Admitted since its last refusal.
        bool read = false;

        load_cost kept_back() const { return read || for_memory ? 0 : cost; }
    };

    // Oldest first; the map's keys are the files of the list's entries.
    std::list<wait> order_;
    std::unordered_map<std::string_view, std::list<wait>::iterator> by_file_;
    // What all of them keep back.
    load_cost kept_back_ = 0;
};

struct budget_state {
    load_cost budget = default_tick_load_budget;
    load_cost guard = default_frame_hang_guard;
    std::size_t memory_guard = default_memory_guard;
    std::size_t memory_hard_bound = default_memory_hard_bound;
    reads_account frame;
    owed_read owed;
    waits_in_turn waits;
    // The frames begun since start-up.
    std::uint64_t frame_number = 0;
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

data_budget::world_hold& hold_of_the_world()
{
    static data_budget::world_hold hold;
    return hold;
}

data_budget::memory_end& end_past_the_hard_bound()
{
    static data_budget::memory_end end;
    return end;
}

// `bound` with what the worlds being left keep beside it (world_left), at
// most SIZE_MAX.
std::size_t beside_what_is_left(const budget_state& s, std::size_t bound)
{
    return bound + std::min(s.left_bytes, SIZE_MAX - bound);
}

// Why a read of the game's state past the hard bound ends the game.
std::string past_the_hard_bound(std::string_view file, std::size_t bytes, std::size_t in_use, std::size_t bound)
{
    return "The memory of the game's data is spent: " + cut_text(file) + " would keep " + std::to_string(bytes) +
           " bytes more, past its hard bound of " + std::to_string(bound) + " bytes with " + std::to_string(in_use) +
           " in use";
}

// Whether `cost` more fits what is left of `budget` after `spent`.
bool fits(load_cost spent, load_cost cost, load_cost budget) { return cost <= budget - std::min(budget, spent); }

// Whether a read may be made now, its memory aside.
admission admit_work(const budget_state& s, std::string_view file, load_cost cost, read_need need)
{
    // In the frame passed before a level's change, nothing only shown is read.
    if (need == read_need::shown && s.shown_waits > 0)
        return admission::past_tick_budget;
    // A level read whole reads what it shows as what it needs.
    const bool shown = need == read_need::shown && s.level_readings == 0;
    // What older waits keep back of the tick's reading for themselves: not
    // from the further work of a read admitted before them.
    const load_cost ahead = shown && cost > 0 && !s.tick.goes_on(file) ? s.waits.ahead_of(file, s.budget) : 0;
    if (s.frame.continues(file) || s.owed.takes_whole(file) || (ahead == 0 && s.frame.first_read()))
        return admission::admitted;
    if (!fits(s.frame.spent, cost, s.guard))
        return admission::past_hang_guard;
    if (!shown || s.tick.continues(file) || (ahead == 0 && s.tick.first_read()))
        return admission::admitted;
    return fits(s.tick.spent, cost + ahead, s.budget) ? admission::admitted : admission::past_tick_budget;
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
    s.owed = {s.waits.frame_ended(s.frame_number++)};
    cached_base::new_frame();
    new_tick();
}

void data_budget::new_tick() { budget_state_now().tick = {}; }

void data_budget::new_held_frame()
{
    budget_state& s = budget_state_now();
    s.last_frame_spent = s.frame.spent;
    s.frame = {};
    s.tick = {};
}

admission data_budget::admit(std::string_view file, load_cost cost, std::size_t bytes, read_need need)
{
    budget_state& s = budget_state_now();
    admission a = admit_work(s, file, cost, need);
    // What the game's state needs is never cut off for the frame's time: the
    // world is held for a frame, and the read is that frame's first.
    if (a == admission::past_hang_guard && need == read_need::state && s.level_readings == 0 && hold_of_the_world() &&
        hold_of_the_world()())
        a = admit_work(s, file, cost, need);
    if (a == admission::admitted)
        a = make_room(file, bytes, need);
    if (a != admission::admitted) {
        if (need == read_need::shown)
            s.waits.refused(file, cost, a, s.frame_number);
        return a;
    }
    s.waits.admitted(file);
    s.frame.add(file, cost);
    s.owed.add(file, cost);
    if (need == read_need::shown)
        s.tick.add(file, cost);
    if (observer_of_reads())
        observer_of_reads()(file, cost);
    return admission::admitted;
}

admission data_budget::make_room(std::string_view file, std::size_t bytes, read_need need)
{
    const budget_state& s = budget_state_now();
    const std::size_t guard = beside_what_is_left(s, s.memory_guard);
    const auto within = [bytes](std::size_t in_use, std::size_t bound) {
        return in_use <= bound && bytes <= bound - in_use;
    };
    // Within the caches' budget nothing is let go, and no more than the total
    // is in use: nothing need be walked.
    const std::size_t total = cached_base::total_bytes();
    if (total <= cached_base::budget() && within(total, guard))
        return admission::admitted;
    // The caches let go of what is not in use down to their budget; the guard
    // holds what is in use, so that the data keeps at most the guard and the
    // caches' budget together.
    const std::size_t in_use = cached_base::trim_to_budget();
    if (s.view_scopes > 0 || within(in_use, guard))
        return admission::admitted;
    // What is only seen or heard waits.
    if (need != read_need::state)
        return admission::past_memory_guard;
    // What the game's state needs is read past the guard, so that no event
    // is cut off and no game the events made is refused its load: waiting
    // would not make the room. The caches let go first, so that the data
    // keeps no more than the hard bound.
    const std::size_t bound = beside_what_is_left(s, s.memory_hard_bound);
    // What the caches cannot let go of by itself (what goes only with an
    // entry in use) stays, and counts against the bound with what is in use.
    std::size_t held = in_use;
    if (within(in_use, bound)) {
        cached_base::trim_to(bound - in_use - bytes);
        held = cached_base::total_bytes();
        if (within(held, bound))
            return admission::admitted;
    }
    // Past it, the data cannot be had: a level read whole waits, nothing of
    // its change made yet, and cannot be had; in the middle of an event the
    // game ends, and the read is refused.
    if (s.level_readings == 0 && end_past_the_hard_bound())
        end_past_the_hard_bound()(past_the_hard_bound(file, bytes, held, bound));
    return admission::past_memory_guard;
}

bool data_budget::make_room(std::size_t bytes) { return make_room({}, bytes, read_need::shown) == admission::admitted; }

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

std::size_t data_budget::memory_hard_bound() { return budget_state_now().memory_hard_bound; }

void data_budget::set_tick_budget(load_cost cost) { budget_state_now().budget = cost; }

void data_budget::set_hang_guard(load_cost cost) { budget_state_now().guard = cost; }

void data_budget::set_memory_guard(std::size_t bytes) { budget_state_now().memory_guard = bytes; }

void data_budget::set_memory_hard_bound(std::size_t bytes) { budget_state_now().memory_hard_bound = bytes; }

void data_budget::set_read_observer(read_observer observer) { observer_of_reads() = std::move(observer); }

void data_budget::set_world_hold(world_hold hold) { hold_of_the_world() = std::move(hold); }

void data_budget::set_memory_end(memory_end end) { end_past_the_hard_bound() = std::move(end); }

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
