#include "util/data_budget.hpp"

#include "util/cached.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace corvane {

namespace {

struct budget_state {
    load_cost budget = default_tick_load_budget;
    load_cost spent = 0;
    // The claims of the reads that waited in the last tick, by file, and
    // their sum, which only they may spend in this tick.
    std::unordered_map<std::string, load_cost> claims;
    load_cost reserved = 0;
    // The claims made in this tick, for the next; at most a tick's budget
    // together, so that they stay as few as the files one tick could read.
    std::unordered_map<std::string, load_cost> next_claims;
    load_cost next_reserved = 0;
    int waiting_scopes = 0;
};

budget_state& budget_state_now()
{
    static budget_state s;
    return s;
}

} // namespace

const char* waiting_reason(admission a)
{
    switch (a) {
    case admission::past_tick_budget: return "this tick's reading budget is spent";
    case admission::past_memory_bound: return "the memory of the game's data is full";
    case admission::admitted: break;
    }
    return "admitted";
}

void data_budget::new_tick()
{
    budget_state& s = budget_state_now();
    s.spent = 0;
    s.claims.swap(s.next_claims);
    s.next_claims.clear();
    s.reserved = s.next_reserved;
    s.next_reserved = 0;
}

admission data_budget::admit(std::string_view file, load_cost cost, std::size_t bytes)
{
    budget_state& s = budget_state_now();
    if (s.waiting_scopes > 0) {
        cached_base::make_room(bytes);
        s.spent += cost;
        return admission::admitted;
    }
    // A read that waited in the last tick spends what it claimed first.
    load_cost reserved_for_others = s.reserved;
    const std::string name(file);
    const auto claim = s.claims.find(name);
    if (claim != s.claims.end())
        reserved_for_others -= std::min(reserved_for_others, claim->second);
    const load_cost free = s.budget - std::min(s.budget, s.spent + reserved_for_others);
    if (cost > free) {
        if (!s.next_claims.count(name) && s.next_reserved + cost <= s.budget) {
            s.next_claims.emplace(name, cost);
            s.next_reserved += cost;
        }
        return admission::past_tick_budget;
    }
    if (!cached_base::make_room(bytes))
        return admission::past_memory_bound;
    if (claim != s.claims.end()) {
        s.reserved -= std::min(s.reserved, claim->second);
        s.claims.erase(claim);
    }
    s.spent += cost;
    return admission::admitted;
}

void data_budget::charge(load_cost cost) { budget_state_now().spent += cost; }

load_cost data_budget::spent() { return budget_state_now().spent; }

load_cost data_budget::tick_budget() { return budget_state_now().budget; }

void data_budget::set_tick_budget(load_cost cost) { budget_state_now().budget = cost; }

void data_budget::reset()
{
    const int scopes = budget_state_now().waiting_scopes;
    budget_state_now() = budget_state{};
    budget_state_now().waiting_scopes = scopes;
}

reads_the_player_waits_for::reads_the_player_waits_for() { ++budget_state_now().waiting_scopes; }

reads_the_player_waits_for::~reads_the_player_waits_for() { --budget_state_now().waiting_scopes; }

bool reads_the_player_waits_for::active() { return budget_state_now().waiting_scopes > 0; }

} // namespace corvane
