#pragma once
// The generational cycle collector for managed objects: frees groups of
// tracked objects that only reference each other.

#include "serialization/managed_object.hpp"

#include <cstdint>

namespace corvane {

class garbage_collector {
public:
    static constexpr int generation_count = 4;
    // Tracked objects per collection, and collections of one generation per
    // collection of the next older one.
    static constexpr std::int32_t track_threshold = 512;
    static constexpr std::int32_t generation_threshold = 16;
    // Full collections tried at shutdown while they still free something.
    static constexpr int shutdown_collections = 16;

    garbage_collector();
    garbage_collector(const garbage_collector&) = delete;
    garbage_collector& operator=(const garbage_collector&) = delete;
    // Collects until nothing more is freed (at most 16 full collections) and
    // reports the objects left; those stay allocated.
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
    bool collect_generation(int g);
    // The full collection.
    bool collect() { return collect_generation(generation_count - 1); }
    // Logs every object still tracked, one error line each.
    void report_uncollected() const;

    // Visitors of a collection: uncount an internal reference; mark reachable.
    static void subtract_reference(managed_object** slot);
    static void mark_reachable(managed_object** slot);

    // Objects in generation g, counted by walking the list.
    std::size_t size(int g) const;
    const managed_object& head(int g) const { return generations_[g]; }
    std::int32_t counter(int i) const { return counters_[i]; }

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
    bool collect_list(int g);
    void move_to_front(int from, int to);

    managed_object generations_[generation_count];
    std::int32_t counters_[generation_count] = {0, 0, 0, 0};
};

// Runs the full collection on the process's collector.
bool collect_garbage();

} // namespace corvane
