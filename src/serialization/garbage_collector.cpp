/*
 * Finds and frees groups of managed objects that are kept alive merely by references among
 * themselves, which reference counting alone cannot release. Tracked objects sit in circular
 * doubly linked lists, one per generation, whose heads are members of the collector; new objects
 * enter generation 0 and survivors move one generation up. A collection copies the reference
 * counts, subtracts the references found inside the list, marks what is reachable from the
 * remainder and makes the rest release its references. Routine collections are started by counting
 * tracked objects and are told in periodic summaries.
 */
#include "serialization/garbage_collector.hpp"

#include "core/auto_init.hpp"
#include "core/log.hpp"
#include "serialization/managed_ptr.hpp"

#include <boost/format.hpp>
#include <iterator>
#include <utility>
#include <vector>

namespace corvane {

// Counts are indexed by generation in add and collect_list, so the array must have one entry per
// generation.
static_assert(std::size(collection_counts{}.collections) == garbage_collector::generation_count);

bool garbage_collector::collecting = false;

namespace {
// Objects marked reachable whose references are still to be visited. Marking
// uses this list instead of recursion, so long chains cannot exhaust the stack.
std::vector<managed_object*> mark_stack;
bool marking = false;

// Created first at start-up and destroyed last at exit.
auto_init_ptr<garbage_collector> collector_module("garbage collector", 1);

garbage_collector_environment environment;

std::chrono::steady_clock::time_point now()
{
    return environment.now ? environment.now() : std::chrono::steady_clock::now();
}

void add(collection_counts& to, const collection_counts& counts)
{
    for (int g = 0; g < garbage_collector::generation_count; ++g)
        to.collections[g] += counts.collections[g];
    to.objects += counts.objects;
    to.unreachable += counts.unreachable;
}

} // namespace

void set_garbage_collector_environment(garbage_collector_environment e) { environment = std::move(e); }

void reset_garbage_collector_environment() { environment = {}; }

garbage_collector* garbage_collector::instance() noexcept { return collector_module.get(); }

bool collect_garbage() { return collector_module->collect(); }

garbage_collector::garbage_collector() : last_summary_(now()) {}

garbage_collector::~garbage_collector()
{
    tell_routine_collections();
    // Releasing one round of objects can leave others unreachable, so collecting repeats until a
    // round reports nothing, up to a fixed limit.
    for (int i = 0; i < shutdown_collections; ++i)
        if (!collect())
            break;
    report_uncollected();
    // The heads (members) are destroyed from generation 3 down to 0; each
    // unlinks itself, leaving any survivors linked among themselves.
}

void garbage_collector::track(managed_object* object)
{
    // Gives up one reference and links before counting, so a collection started by this call
    // already examines the object.
    object->release();
    link_young(object);
    count_tracked();
}

void garbage_collector::track_held(managed_object* object)
{
    // Counts before linking, the reverse of track, so a collection started here runs before this
    // call puts the object in a list.
    count_tracked();
    link_young(object);
}

void garbage_collector::link_young(managed_object* object)
{
    object->gc_refs_ = managed_object::reachable;
    managed_object& head = generations_[0];
    object->prev_ = head.prev_;
    object->next_ = &head;
    head.prev_->next_ = object;
    head.prev_ = object;
    object->registered_ptrs_.clear();
}

void garbage_collector::count_tracked()
{
    if (++counters_[0] < track_threshold)
        return;
    constexpr collection_report routine = collection_report::summary;
    // Counters 1 to 3 choose the generation. With a generation_threshold of 10, nine collections
    // of generation 0 are followed by one of generation 1, which resets counters 0 and 1.
    if (++counters_[1] < generation_threshold)
        collect_generation(0, routine);
    else if (++counters_[2] < generation_threshold)
        collect_generation(1, routine);
    else if (++counters_[3] < generation_threshold)
        collect_generation(2, routine);
    else
        collect_generation(3, routine);
}

void garbage_collector::move_to_front(int from, int to)
{
    managed_object& src = generations_[from];
    // An empty list is a head linked to itself; splicing it would put the head itself among the
    // objects of the other list.
    if (src.next_ == &src)
        return;
    managed_object& dst = generations_[to];
    managed_object* first = src.next_;
    managed_object* last = src.prev_;
    src.next_ = src.prev_ = &src;
    last->next_ = dst.next_;
    dst.next_->prev_ = last;
    dst.next_ = first;
    first->prev_ = &dst;
}

void garbage_collector::subtract_reference(managed_object** slot)
{
    managed_object* object = *slot;
    // Objects outside the collected list carry a marker above this limit and stay untouched; only
    // working counts go down.
    if (object && object->gc_refs_ <= 0xFFFFFFFDu)
        --object->gc_refs_;
}

void garbage_collector::mark_reachable(managed_object** slot)
{
    managed_object* object = *slot;
    if (!object || object->gc_refs_ > 0xFFFFFFFDu)
        return;
    // Marked before it is pushed, so an object met again through a cycle or a second reference is
    // not queued twice.
    object->gc_refs_ = managed_object::reachable;
    mark_stack.push_back(object);
    // Calls made from within mark_pending just queue the object; the loop already running there
    // visits it.
    if (!marking)
        mark_pending();
}

void garbage_collector::mark_pending()
{
    marking = true;
    try {
        while (!mark_stack.empty()) {
            managed_object* object = mark_stack.back();
            mark_stack.pop_back();
            object->visit_references(&mark_reachable);
        }
    } catch (...) {
        mark_stack.clear();
        marking = false;
        throw;
    }
    marking = false;
}

bool garbage_collector::collect_generation(int g, collection_report report)
{
    // Releasing objects can run code that tracks new ones and so asks for a collection; a nested
    // one would overwrite the working counts in use.
    if (collecting)
        return false;
    collecting = true;
    struct clear_flag {
        ~clear_flag() { collecting = false; }
    } clear_on_exit;

    // Younger generations join the list first, so that references between them and generation g
    // count as internal and cycles across them can be found.
    for (int i = 0; i < g; ++i)
        move_to_front(i, g);
    for (int i = 0; i <= g; ++i)
        counters_[i] = 0;

    managed_object& head = generations_[g];
    collection_counts counts;
    try {
        counts = collect_list(g, report);
        // Survivors are promoted; those of the last generation stay where they are.
        if (g + 1 < generation_count)
            move_to_front(g, g + 1);
    } catch (...) {
        // An interrupted collection leaves working counts behind; every object
        // of the list is tracked again, or a later collection of a younger
        // generation would count down from a stale working count (0 to
        // 0xFFFFFFFF, reading as untracked).
        for (managed_object* o = head.prev_; o != &head; o = o->prev_)
            o->gc_refs_ = managed_object::reachable;
        throw;
    }
    add(totals_, counts);
    if (report == collection_report::summary) {
        add(untold_, counts);
        if (now() - last_summary_ >= summary_interval)
            tell_routine_collections();
    }
    return counts.unreachable > 0;
}

void garbage_collector::tell_routine_collections()
{
    const std::chrono::steady_clock::time_point at = now();
    std::uint64_t collections = 0;
    for (const std::uint64_t n : untold_.collections)
        collections += n;
    if (collections > 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at - last_summary_).count();
        log(log_level::info,
            "Collected garbage %s times in the last %s s, %s of them full: %s objects examined, %s freed.", collections,
            static_cast<long long>(seconds), untold_.collections[generation_count - 1], untold_.objects,
            untold_.unreachable);
    }
    untold_ = {};
    last_summary_ = at;
}

collection_counts garbage_collector::collect_list(int g, collection_report report)
{
    managed_object& head = generations_[g];
    collection_counts counts;
    counts.collections[g] = 1;
    for (managed_object* o = head.prev_; o != &head; o = o->prev_) {
        // A wrong marker is logged but does not stop the collection, as the working count replaces
        // it next.
        if (o->gc_refs_ != managed_object::reachable)
            log(log_level::critical,
                "Object in garbage collector not marked reachable:\n  %s of type %s, ref_count %s, gc_refs %s.\n",
                static_cast<const void*>(o), managed_object::raw_type_name(*o), o->ref_count_, o->gc_refs_);
        o->gc_refs_ = o->ref_count_;
        ++counts.objects;
    }
    if (report == collection_report::own_line)
        log(log_level::info, "Collecting garbage, generation %s, %s objects.", g, counts.objects);

    // What remains in gc_refs_ is the number of references from outside the list: an object with
    // ref_count_ 3 that two listed objects refer to keeps 1 and is a root.
    for (managed_object* o = head.prev_; o != &head; o = o->prev_)
        o->visit_references(&subtract_reference);

    for (managed_object* o = head.prev_; o != &head; o = o->prev_) {
        // Zero is not final yet: a root visited later may still lead to this object and mark it
        // reachable.
        if (o->gc_refs_ == 0)
            continue;
        managed_ptr<managed_object> root(o);
        if (o->gc_refs_ <= 0xFFFFFFFDu) {
            o->gc_refs_ = managed_object::reachable;
            mark_stack.push_back(o);
            mark_pending();
        }
    }
    // Counted before the finalization, which frees some of them by counting
    // before the walk reaches them.
    for (const managed_object* o = head.prev_; o != &head; o = o->prev_)
        if (o->gc_refs_ == 0)
            ++counts.unreachable;

    if (head.prev_ != &head) {
        // The cursor holds a reference to the current object, so it survives its own
        // release_references and its links stay readable.
        managed_ptr<managed_object> cursor(head.prev_);
        while (cursor.get() != &head) {
            managed_object* o = cursor.get();
            if (o->gc_refs_ == 0) {
                // Restores the marker first, so an object that outlives the release is left in the
                // state the next collection expects.
                o->gc_refs_ = managed_object::reachable;
                o->release_references();
            }
            // Read after the release, since that may have freed and unlinked the former neighbour,
            // and held before the cursor lets go of the current object.
            managed_ptr<managed_object> previous(o->prev_);
            cursor = previous;
        }
    }
    return counts;
}

void garbage_collector::report_uncollected() const
{
    for (const managed_object& head : generations_)
        for (const managed_object* o = head.prev_; o != &head; o = o->prev_)
            log(log_level::error, "Uncollected object: %s (ref_count = %s)", o->describe(), o->ref_count_);
}

std::size_t garbage_collector::size(int g) const
{
    std::size_t n = 0;
    for (const managed_object* o = generations_[g].next_; o != &generations_[g]; o = o->next_)
        ++n;
    return n;
}

} // namespace corvane
