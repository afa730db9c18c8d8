#pragma once
// Lines the program would write again and again for what goes on in the world
// (a tileset a script names every frame, the locking of a stream for each of a
// thousand pickups' chimes): each is told once per place, and every repeat is
// counted instead, as is the line of a place met once the places kept are
// full (which is no repeat: a place never told). The counted lines are told
// together in one summary line, "Left out N repeated log lines in the last S
// s.", "Left out M log lines of places beyond those told in the last S s." or
// "Left out N repeated log lines and M log lines of places beyond those told
// in the last S s.", at most once a minute (the spacing of the garbage
// collector's routine collections) and once more at shutdown
// (tell_left_out_lines). Thread-safe.
//
// A place is what makes one such line differ from another of its kind: the
// name a script gave, the script line running, a level and its entry. Each
// kind of line keeps its own places (one told_places), so that a place told
// for one kind leaves the others untold. Kinds may share a bound besides
// their own (told_share): the lines of the data's files, which many files
// each with a fault would otherwise fill the log with, share
// told_data_files(), so that past max_told_data_files places told of all of
// them together the rest are counted in the summary line, whatever their kind.
// The logger's call that tells a line once is in core/tell_once.hpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace corvane {

class told_places;

// A bound on the places that several kinds of line keep together: a place is
// kept only while both its kind and the share have room. The places a kind
// forgets, or keeps no more, give their room back.
class told_share {
public:
    explicit told_share(std::size_t max_places) : max_places_(max_places) {}
    told_share(const told_share&) = delete;
    told_share& operator=(const told_share&) = delete;

    // The places kept by its kinds together.
    std::size_t kept() const;

private:
    friend class told_places;
    friend void forget_all_told_places();

    std::size_t max_places_;
    // Under the lock of the lines told once.
    std::size_t kept_ = 0;
};

// The places of the lines told of the data's files, all kinds together: a
// text file's errors (core/text_errors.hpp) and the failures of every kind of
// named data (core/data_failures.hpp: sounds, music, tilesets, tile maps,
// descriptions, films, minimaps, missile and particle kinds, levels, the
// game's script). About a hundred files with faults tell what a content maker
// needs to see, and 20,000 of them would write megabytes: past it the lines
// are only counted. The one table of bounds (engine/script/game_bounds.hpp)
// points here.
inline constexpr std::size_t max_told_data_files = 100;
// The share those kinds keep their places in; never destroyed.
told_share& told_data_files();

// The places of one kind of line that were told. At most `max_places` are
// kept (and no more than its share, if any, has room for): a place beyond
// them is not told, only counted (as a line of a place beyond those told), so
// that names a script makes up keep nothing and write nothing.
class told_places {
public:
    explicit told_places(std::size_t max_places);
    told_places(std::size_t max_places, told_share& share);
    told_places(const told_places&) = delete;
    told_places& operator=(const told_places&) = delete;
    ~told_places();

    // True the first time the place is met while there is room for it: the
    // caller then writes its line. Otherwise the line is counted as left out:
    // a repeat of a place told, or a line of a place beyond those told.
    bool first(std::string_view place);
    // As first(), and whether a line left out was a repeat of a place told
    // (false: a place beyond those kept), for a caller that counts more lines
    // of the place.
    bool first(std::string_view place, bool& repeat);
    // Forgets the places told (a new game, tests); the count stays.
    void forget();

private:
    friend void forget_all_told_places();

    std::size_t max_places_;
    told_share* share_ = nullptr;
    // Hashes of the places: a long name costs no more than a short one.
    std::unordered_set<std::size_t> told_;
};

// Forgets the places of every told_places alive (tests; a case starts as if alone).
void forget_all_told_places();

// The clock that spaces the summary lines (steady_clock's by default; tests
// put in their own). An unset member takes the default.
struct told_once_environment {
    std::function<std::chrono::steady_clock::time_point()> now{};
};
void set_told_once_environment(told_once_environment environment);
void reset_told_once_environment();

// The least time between two summary lines.
inline constexpr std::chrono::seconds left_out_summary_interval{60};

// Counts one line left out as a repeat; tells the summary when the last one
// is a minute old.
void count_left_out_line();
// The same for a line of a place beyond those told.
void count_line_of_untold_place();
// Tells the lines left out since the last summary, if any (shutdown, tests).
void tell_left_out_lines();
// Lines left out and not yet told in a summary, of both kinds; the repeats
// among them.
std::uint64_t untold_left_out_lines();
std::uint64_t untold_repeated_lines();

} // namespace corvane
