#pragma once
// What the engine asks the game's data for by name (a sound, a piece of music,
// a tileset, a tile map, a level, a monster description, a film, a minimap, a
// missile or particle kind, an item) the data may fail to give: a name it does not hold,
// a file that cannot be read or decoded. Every kind meets such a failure the
// same way, through one data_failures of its own:
// - the failure is told once by name (or by the place that asked, a script
//   line; told_once.hpp), the repeats counted; the places told of all kinds
//   together, with the files whose text errors were told, are bounded
//   (told_data_files, max_told_data_files), and past them the failures are
//   counted, not told;
// - a name the data holds (a member of the game's archives, an entry of a
//   held table: an index lookup that reads nothing says so) is remembered as
//   failed, with what stands in for it, for the program's life: the engine
//   asks again every frame or tick (a monster's step, a room's music), and
//   does not read the file again, whatever order the names come in. Their
//   number is bounded by the data's members, so no count bounds the set;
// - a name the data does not hold is not remembered: asking for it again
//   costs the index lookup and no read, and a script that makes up names
//   keeps nothing beyond the places told;
// - what was asked for is left out (a sound not heard, a song not started, a
//   missile not launched, a particle not made, a picture drawn as nothing),
//   and the game goes on.
// Main thread only.

#include "core/error.hpp"
#include "core/quit_request.hpp"
#include "core/told_once.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace corvane {

// The places a kind tells, by default; no more than the kinds' share
// (told_data_files) leaves room for.
inline constexpr std::size_t told_data_failures = 256;

// Whether the game's data holds a name of a kind: an index lookup of the
// member the name maps to ("sounds/NAME.opus"), which reads nothing.
using data_holds = std::function<bool(const std::string& name)>;

// The failures of one kind of named data, each kept with what stands in for
// it (an empty tileset, the error to raise again; nothing by default). A
// stand-in is kept for each failed member of the data: it should cost no
// more than a small constant.
template <typename StandIn = std::monostate> class data_failures {
public:
    explicit data_failures(data_holds holds, std::size_t told = told_data_failures)
        : holds_(std::move(holds)), told_(told, told_data_files())
    {}
    data_failures(const data_failures&) = delete;
    data_failures& operator=(const data_failures&) = delete;

    // What stands in for the name while its failure is remembered; null when
    // it has not failed, and the data is to be asked.
    const StandIn* find(const std::string& name) const
    {
        const auto found = failed_.find(name);
        return found == failed_.end() ? nullptr : &found->second;
    }
    // Remembers the name's failure with its stand-in when the data holds the
    // name; true when the caller tells it: the first time at this place (the
    // name itself unless a place is given), the repeats being counted.
    bool add(const std::string& name, StandIn stand_in, std::string_view place = {})
    {
        remember(name, std::move(stand_in));
        return told_.first(place.empty() ? std::string_view(name) : place);
    }
    // Remembers the failure without telling it, for a kind whose callers tell
    // their own failures (a door's level, a film's); a name the data does not
    // hold is left out.
    void remember(const std::string& name, StandIn stand_in)
    {
        if (const auto found = failed_.find(name); found != failed_.end()) {
            found->second = std::move(stand_in);
            return;
        }
        if (holds_ && holds_(name))
            failed_.emplace(name, std::move(stand_in));
    }
    // Whether the data holds the name (the kind's index lookup).
    bool holds(const std::string& name) const { return holds_ && holds_(name); }
    // Forgets every failure and every place told (the data changed; tests).
    void forget()
    {
        failed_.clear();
        told_.forget();
    }
    // The names remembered.
    std::size_t size() const { return failed_.size(); }

private:
    data_holds holds_;
    std::unordered_map<std::string, StandIn> failed_;
    told_places told_;
};

// The failures that raise their error again, without reading, while remembered.
using data_errors = data_failures<std::exception_ptr>;

// What read() gives for a name of a kind whose failures are raised again: a
// failure remembered is raised again without reading; read's failure is
// remembered when `keep` (a name the game could keep: one a script makes up may
// be as long as a string) and the data holds the name, and passes on to the
// caller, who tells it. A quit passes on and is not remembered, and so does a
// read that waits (corvane::data_waits): it is made again at the next ask.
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
    } catch (const data_waits&) {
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

// What the game's state needs is read when asked, and waits only past the
// frame's hang guard or the data's memory hard bound (util/data_budget.hpp). Where a script asked, the wait is that script's
// error, which the script layer tells once per place. Where the engine asked
// of its own accord (a spell's missile, blood's particles, the heroine's
// shadow), what it asked for is left out this time, nothing is remembered,
// and a later ask reads it: left_out_this_time tells so once by `place` (the
// name asked for), "WHAT left out this time: WAIT" ("Missile kind 'SPARK'
// left out this time: missiles.txt waits: the memory of the game's data is
// full"), the repeats counted (told_once.hpp).
void left_out_this_time(told_places& told, std::string_view place, const std::string& what, const data_waits& wait);

} // namespace corvane
