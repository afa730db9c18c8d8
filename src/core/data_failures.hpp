#pragma once
// What the engine asks the game's data for by name (a sound, a piece of music,
// a tileset, a tile map, a level, a monster description, a film, a minimap, a
// missile or particle kind, an item) the data may fail to give: a name it does not hold,
// a file that cannot be read or decoded. Every kind meets such a failure the
// same way, through one data_failures of its own:
// - the failure is told once by name (or by the place that asked, a script
//   line; told_once.hpp), the repeats counted;
// - the name is remembered as failed, with what stands in for it, among the
//   last `remembered` names: the engine asks again every frame or tick (a
//   monster's step, a room's music), and does not read the file again;
// - what was asked for is left out (a sound not heard, a song not started, a
//   missile not launched, a particle not made, a picture drawn as nothing),
//   and the game goes on.
// The set is bounded, so that names a script or a savegame makes up keep
// nothing beyond it. Main thread only.

#include "core/quit_request.hpp"
#include "core/told_once.hpp"

#include <cstddef>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace corvane {

// The names a kind remembers as failed, and the places it tells, by default.
inline constexpr std::size_t remembered_data_failures = 64;
inline constexpr std::size_t told_data_failures = 256;

// The failures of one kind of named data, each kept with what stands in for
// it (an empty tileset, the error to raise again; nothing by default).
template <typename StandIn = std::monostate> class data_failures {
public:
    explicit data_failures(std::size_t remembered = remembered_data_failures, std::size_t told = told_data_failures)
        : remembered_(remembered), told_(told)
    {}
    data_failures(const data_failures&) = delete;
    data_failures& operator=(const data_failures&) = delete;

    // What stands in for the name while its failure is remembered; null when
    // it has not failed lately, and the data is to be asked.
    const StandIn* find(const std::string& name) const
    {
        const auto found = failed_.find(name);
        return found == failed_.end() ? nullptr : &found->second;
    }
    // Remembers the name's failure with its stand-in (the oldest failure is
    // forgotten beyond the bound); true when the caller tells it: the first
    // time at this place (the name itself unless a place is given), the
    // repeats being counted.
    bool add(const std::string& name, StandIn stand_in, std::string_view place = {})
    {
        remember(name, std::move(stand_in));
        return told_.first(place.empty() ? std::string_view(name) : place);
    }
    // Remembers the failure without telling it, for a kind whose callers tell
    // their own failures (a door's level, a film's).
    void remember(const std::string& name, StandIn stand_in)
    {
        if (remembered_ == 0)
            return;
        if (const auto found = failed_.find(name); found != failed_.end()) {
            found->second = std::move(stand_in);
            return;
        }
        if (order_.size() >= remembered_) {
            failed_.erase(order_.front());
            order_.pop_front();
        }
        failed_.emplace(name, std::move(stand_in));
        order_.push_back(name);
    }
    // Forgets every failure and every place told (the data changed; tests).
    void forget()
    {
        failed_.clear();
        order_.clear();
        told_.forget();
    }
    // The names remembered.
    std::size_t size() const { return failed_.size(); }

private:
    std::size_t remembered_;
    std::unordered_map<std::string, StandIn> failed_;
    // The names in the order they failed, the oldest first.
    std::deque<std::string> order_;
    told_places told_;
};

// The failures that raise their error again, without reading, while remembered.
using data_errors = data_failures<std::exception_ptr>;

// What read() gives for a name of a kind whose failures are raised again: a
// failure remembered lately is raised again without reading; read's failure is
// remembered when `keep` (a name the game could keep: one a script makes up may
// be as long as a string) and passes on to the caller, who tells it. A quit
// passes on and is not remembered.
template <typename Read>
auto read_remembering_failure(data_errors& failures, const std::string& name, bool keep, Read&& read)
    -> decltype(read())
{
    if (const std::exception_ptr* failed = failures.find(name))
        std::rethrow_exception(*failed);
    try {
        return read();
    } catch (const quit_request&) {
        throw;
    } catch (...) {
        if (keep)
            failures.remember(name, std::current_exception());
        throw;
    }
}

// One line for a fault of the data: "Unable to find file 'NAME'." for a missing
// file, else the error's own text (exception_text), which names the file.
std::string data_fault_text(const std::exception& e);

} // namespace corvane
