#include "util/data_budget.hpp"

#include "util/cached.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

namespace corvane {

namespace {

struct budget_state {
    load_cost budget = default_tick_load_budget;
    load_cost hang_line = default_tick_hang_line;
    load_cost spent = 0;
    // The file of the tick's first read: its further work (a text's tokens,
    // a tileset's images, counted once its header is read) is part of that
    // read, which every tick makes whatever the hang line.
    std::string first_file;
    // What the ticks before read past their budget (new_tick).
    load_cost owed = 0;
    // The claims of the shown reads that waited in the last tick, by file,
    // and their sum, which only they may spend in this tick.
    std::unordered_map<std::string, load_cost> claims;
    load_cost reserved = 0;
    // The claims made in this tick, for the next; at most a tick's budget
    // together, so that they stay as few as the files one tick could read.
    std::unordered_map<std::string, load_cost> next_claims;
    load_cost next_reserved = 0;
    int view_scopes = 0;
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

// Whether a shown read of `cost` fits what the tick has left for what can
// wait, the claims of others set apart. A read larger than a whole tick's
// budget fits a tick that has read nothing and owes nothing.
bool fits_tick(const budget_state& s, load_cost cost, load_cost others_reserved)
{
    const load_cost used = s.owed + s.spent + others_reserved;
    if (cost <= s.budget - std::min(s.budget, used))
        return true;
    return cost > s.budget && s.spent == 0 && s.owed == 0 && others_reserved == 0;
}

// The share of the data's memory bound that reads may fill now: the whole
// bound for what the player sees, three quarters for the rest; what a level
// being left holds counts as free for both.
std::size_t memory_limit()
{
    const std::size_t bound = cached_base::budget();
    const std::size_t share = budget_state_now().view_scopes > 0 ? bound : bound - bound / 4;
    return share + cached_base::allowance();
}

} // namespace

const char* waiting_reason(admission a)
{
    switch (a) {
    case admission::past_tick_budget: return "this tick's reading budget is spent";
    case admission::past_hang_line: return "this tick has read as much as one tick may";
    case admission::past_memory_bound: return "the memory of the game's data is full";
    case admission::admitted: break;
    }
    return "admitted";
}

void data_budget::new_tick()
{
    budget_state& s = budget_state_now();
    const load_cost read = s.owed + s.spent;
    s.owed = std::min(read - std::min(read, s.budget), most_carried_load_cost);
    s.spent = 0;
    s.first_file.clear();
    s.claims.swap(s.next_claims);
    s.next_claims.clear();
    s.reserved = s.next_reserved;
    s.next_reserved = 0;
}

admission data_budget::admit(std::string_view file, load_cost cost, std::size_t bytes, read_need need)
{
    budget_state& s = budget_state_now();
    // A tick that has read nothing reads at least one file, its further work
    // included (a text's tokens, a tileset's images: what the file's header
    // tells once it is read), so that every wait for the hang line ends; a
    // file past what one file may cost is refused by its reader. What can wait
    // waits for the tick's budget as any read does (its reader remembers
    // what the header told, and asks for it whole at its next read).
    const std::string name(file);
    const bool first_file = s.spent == 0 || name == s.first_file;
    if (!first_file && cost > s.hang_line - std::min(s.hang_line, s.spent))
        return admission::past_hang_line;
    const auto claim = s.claims.find(name);
    if (need != read_need::state) {
        // A read that waited in the last tick spends what it claimed first.
        load_cost others_reserved = s.reserved;
        if (claim != s.claims.end())
            others_reserved -= std::min(others_reserved, claim->second);
        if (!fits_tick(s, cost, others_reserved)) {
            const load_cost claimed = std::min(cost, s.budget);
            if (need == read_need::shown && !s.next_claims.count(name) && s.next_reserved + claimed <= s.budget) {
                s.next_claims.emplace(name, claimed);
                s.next_reserved += claimed;
            }
            return admission::past_tick_budget;
        }
    }
    if (!make_room(bytes))
        return admission::past_memory_bound;
    if (claim != s.claims.end()) {
        s.reserved -= std::min(s.reserved, claim->second);
        s.claims.erase(claim);
    }
    if (s.spent == 0)
        s.first_file = name;
    s.spent += cost;
    if (observer_of_reads())
        observer_of_reads()(file, cost);
    return admission::admitted;
}

bool data_budget::make_room(std::size_t bytes) { return cached_base::make_room(bytes, memory_limit()); }

void data_budget::charge(load_cost cost) { budget_state_now().spent += cost; }

load_cost data_budget::spent() { return budget_state_now().spent; }

load_cost data_budget::owed() { return budget_state_now().owed; }

load_cost data_budget::tick_budget() { return budget_state_now().budget; }

load_cost data_budget::hang_line() { return budget_state_now().hang_line; }

void data_budget::set_tick_budget(load_cost cost) { budget_state_now().budget = cost; }

void data_budget::set_hang_line(load_cost cost) { budget_state_now().hang_line = cost; }

void data_budget::set_read_observer(read_observer observer) { observer_of_reads() = std::move(observer); }

void data_budget::reset()
{
    const int scopes = budget_state_now().view_scopes;
    budget_state_now() = budget_state{};
    budget_state_now().view_scopes = scopes;
}

reads_for_the_view::reads_for_the_view() { ++budget_state_now().view_scopes; }

reads_for_the_view::~reads_for_the_view() { --budget_state_now().view_scopes; }

bool reads_for_the_view::active() { return budget_state_now().view_scopes > 0; }

room_of_what_is_left::room_of_what_is_left(std::size_t bytes) : before_(cached_base::allowance())
{
    if (bytes > before_)
        cached_base::set_allowance(bytes);
}

room_of_what_is_left::~room_of_what_is_left()
{
    if (cached_base::allowance() != before_)
        cached_base::set_allowance(before_);
}

} // namespace corvane
