#pragma once
// The generational cycle collector for managed objects: frees groups of
// tracked objects that only reference each other.
//
// The log: a collection asked for by name (collect, collect_generation, the
// ones at shutdown) logs its own line, "Collecting garbage, generation G, N
// objects.". Routine collections, those that tracking starts and those a
// program runs in its normal course (the game's script lists: hundreds a
// second at times), log none; they are counted, and told together in one
// summary line at most once a minute, and once more at shutdown. Main thread only.

#include "serialization/managed_object.hpp"

#include <chrono>
#include <cstdint>
#include <functional>

namespace corvane {

// How a collection is told in the log (see the top of the file).
enum class collection_report { own_line, summary };

// What collections did, counted.
struct collection_counts {
    // Collections of each generation (with the younger ones merged into it).
    std::uint64_t collections[4] = {0, 0, 0, 0};
    // Objects examined, and those found unreachable and finalized.
    std::uint64_t objects = 0;
    std::uint64_t unreachable = 0;
};

// The clock that spaces the summary lines (steady_clock's by default; tests
// put in their own). An unset member takes the default.
struct garbage_collector_environment {
    std::function<std::chrono::steady_clock::time_point()> now{};
};
void set_garbage_collector_environment(garbage_collector_environment environment);
void reset_garbage_collector_environment();

class garbage_collector {
public:
    static constexpr int generation_count = 4;
    // Tracked objects per collection, and collections of one generation per
    // collection of the next older one.
    static constexpr std::int32_t track_threshold = 512;
    static constexpr std::int32_t generation_threshold = 16;
    // Full collections tried at shutdown while they still free something.
    static constexpr int shutdown_collections = 16;
    // The least time between two summary lines of routine collections.
    static constexpr std::chrono::seconds summary_interval{60};

    garbage_collector();
    garbage_collector(const garbage_collector&) = delete;
    garbage_collector& operator=(const garbage_collector&) = delete;
    // Tells the routine collections not yet told, collects until nothing more
    // is freed (at most 16 full collections) and reports the objects left;
    // those stay allocated.
    ~garbage_collector();

    // The running process's collector (the "garbage collector" module), or
    // null outside its start and stop.
    static garbage_collector* instance() noexcept;

    // Takes over a just-created object whose count is at least 2: consumes the
    // creator's reference and puts the object into generation 0, collecting
    // when a threshold is reached.
    void track(managed_object* object);
    // Takes over an object that has no creator's reference (its counted
    // holders alone keep it alive; the count is 0 while it is being made) and
    // leaves its count alone: collects first when a threshold is reached, then
    // puts the object into generation 0, so that a collection never meets an
    // object still being made.
    void track_held(managed_object* object);
    // Collects generation g (0 to 3) with every younger one; true when some
    // object was found unreachable. False at once while a collection runs.
    bool collect_generation(int g, collection_report report = collection_report::own_line);
    // The full collection.
    bool collect(collection_report report = collection_report::own_line)
    {
        return collect_generation(generation_count - 1, report);
    }
    // Logs every object still tracked, one error line each.
    void report_uncollected() const;

    // Visitors of a collection: uncount an internal reference; mark reachable.
    static void subtract_reference(managed_object** slot);
    static void mark_reachable(managed_object** slot);

    // Objects in generation g, counted by walking the list.
    std::size_t size(int g) const;
    const managed_object& head(int g) const { return generations_[g]; }
    std::int32_t counter(int i) const { return counters_[i]; }
    // Every collection since the collector was made, routine or not.
    const collection_counts& totals() const noexcept { return totals_; }

    // True while a collection runs; guards against re-entry from finalizers.
    static bool collecting;

private:
    static void mark_pending();
    // Appends a newly tracked object to generation 0.
    void link_young(managed_object* object);
    // Counts one more tracked object and collects when a threshold is reached.
    void count_tracked();
    // Steps of a collection of the merged list g, from the working counts to
    // the finalization of the unreachable objects.
    collection_counts collect_list(int g, collection_report report);
    void move_to_front(int from, int to);
    // Logs the summary line of the routine collections not yet told, if any.
    void tell_routine_collections();

    managed_object generations_[generation_count];
    std::int32_t counters_[generation_count] = {0, 0, 0, 0};
    collection_counts totals_;
    // The routine collections since the last summary line, and when that was.
    collection_counts untold_;
    std::chrono::steady_clock::time_point last_summary_;
};

// Runs the full collection on the process's collector.
bool collect_garbage();

} // namespace corvane
