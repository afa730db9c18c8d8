#include "core/told_once.hpp"

#include "core/log.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {

namespace {

// The mutex and the list below are never destroyed: places may be told, and
// told_places destroyed, by other static objects at exit (a cached tileset).
std::mutex& told_mutex()
{
    static std::mutex* const m = new std::mutex;
    return *m;
}

told_once_environment& environment()
{
    static told_once_environment* const e = new told_once_environment;
    return *e;
}

std::chrono::steady_clock::time_point now()
{
    const told_once_environment& e = environment();
    return e.now ? e.now() : std::chrono::steady_clock::now();
}

struct left_out_count {
    // Repeats of places told.
    std::uint64_t lines = 0;
    // Lines of places beyond those a told_places keeps.
    std::uint64_t untold_places = 0;
    std::chrono::steady_clock::time_point last_summary = now();
};

// Under told_mutex.
left_out_count& left_out()
{
    static left_out_count* const count = new left_out_count;
    return *count;
}

// Under told_mutex: the line to log, or an empty one when nothing was left out.
std::string take_summary()
{
    left_out_count& count = left_out();
    const std::chrono::steady_clock::time_point at = now();
    std::string line;
    if (count.lines > 0 || count.untold_places > 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at - count.last_summary).count();
        // The stored text: "Left out N repeated log lines in the last S s.",
        // with the lines of places beyond those told beside the repeats.
        line = "Left out ";
        if (count.lines > 0)
            line += std::to_string(count.lines) + " repeated log lines";
        if (count.lines > 0 && count.untold_places > 0)
            line += " and ";
        if (count.untold_places > 0)
            line += std::to_string(count.untold_places) + " log lines of places beyond those told";
        line += " in the last " + std::to_string(seconds) + " s.";
    }
    count.lines = 0;
    count.untold_places = 0;
    count.last_summary = at;
    return line;
}

void tell(const std::string& line)
{
    if (!line.empty())
        log(log_level::info, line);
}

// Under told_mutex.
std::vector<told_places*>& all_places()
{
    static std::vector<told_places*>* const all = new std::vector<told_places*>;
    return *all;
}

} // namespace

std::size_t told_share::kept() const
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    return kept_;
}

told_share& told_data_files()
{
    static told_share* const share = new told_share(max_told_data_files);
    return *share;
}

told_places::told_places(std::size_t max_places) : max_places_(max_places)
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    all_places().push_back(this);
}

told_places::told_places(std::size_t max_places, told_share& share) : told_places(max_places) { share_ = &share; }

told_places::~told_places()
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    auto& all = all_places();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (share_)
        share_->kept_ -= told_.size();
}

void forget_all_told_places()
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    for (told_places* p : all_places()) {
        if (p->share_)
            p->share_->kept_ -= p->told_.size();
        p->told_.clear();
    }
}

bool told_places::first(std::string_view place)
{
    bool repeat = false;
    return first(place, repeat);
}

bool told_places::first(std::string_view place, bool& repeat)
{
    const std::size_t key = std::hash<std::string_view>{}(place);
    repeat = true;
    {
        const std::lock_guard<std::mutex> lock(told_mutex());
        if (told_.count(key) == 0) {
            if (told_.size() < max_places_ && (!share_ || share_->kept_ < share_->max_places_)) {
                told_.insert(key);
                if (share_)
                    ++share_->kept_;
                repeat = false;
                return true;
            }
            repeat = false;
        }
    }
    if (repeat)
        count_left_out_line();
    else
        count_line_of_untold_place();
    return false;
}

void told_places::forget()
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    if (share_)
        share_->kept_ -= told_.size();
    told_.clear();
}

void set_told_once_environment(told_once_environment e)
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    environment() = std::move(e);
}

void reset_told_once_environment() { set_told_once_environment({}); }

namespace {

// Counts one line of the kind; tells the summary when the last one is a minute old.
void count_left_out(std::uint64_t left_out_count::*kind)
{
    std::string line;
    {
        const std::lock_guard<std::mutex> lock(told_mutex());
        left_out_count& count = left_out();
        ++(count.*kind);
        if (now() - count.last_summary >= left_out_summary_interval)
            line = take_summary();
    }
    // Logged outside the lock: a sink may count lines of its own.
    tell(line);
}

} // namespace

void count_left_out_line() { count_left_out(&left_out_count::lines); }

void count_line_of_untold_place() { count_left_out(&left_out_count::untold_places); }

void tell_left_out_lines()
{
    std::string line;
    {
        const std::lock_guard<std::mutex> lock(told_mutex());
        line = take_summary();
    }
    tell(line);
}

std::uint64_t untold_left_out_lines()
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    return left_out().lines + left_out().untold_places;
}

std::uint64_t untold_repeated_lines()
{
    const std::lock_guard<std::mutex> lock(told_mutex());
    return left_out().lines;
}

} // namespace corvane
