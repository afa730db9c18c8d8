#include "serialization/garbage_collector.hpp"
#include "serialization/managed_ptr.hpp"
#include "test_support.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace corvane {
namespace {

using test::node;
using strings = std::vector<std::string>;

class GarbageCollector : public ::testing::Test {
protected:
    void SetUp() override
    {
        node::alive = 0;
        node::destroyed.clear();
    }
    void TearDown() override
    {
        gc.reset();
        reset_garbage_collector_environment();
        EXPECT_FALSE(garbage_collector::collecting);
        EXPECT_EQ(node::alive, 0);
    }

    // A new tracked node held by `holder` (tracking consumes the creator's reference).
    node* tracked(const std::string& name, managed_ptr<node>& holder)
    {
        auto* n = new node(name);
        holder = n;
        collector->track(n);
        return n;
    }
    // Two tracked nodes that only reference each other.
    std::pair<node*, node*> tracked_cycle(const std::string& a_name, const std::string& b_name)
    {
        auto* a = new node(a_name);
        auto* b = new node(b_name);
        a->link(b);
        b->link(a);
        collector->track(a);
        collector->track(b);
        return {a, b};
    }
    strings collection_lines() const { return log.with(1, "Collecting garbage"); }

    test::log_capture log;
    std::unique_ptr<garbage_collector> gc = std::make_unique<garbage_collector>();
    // Still valid while `gc` is being destroyed, for finalizers run by its shutdown.
    garbage_collector* collector = gc.get();
};

TEST_F(GarbageCollector, TrackingConsumesTheCreatorsReferenceAndAppendsToGenerationZero)
{
    managed_ptr<node> h1, h2;
    node* a = tracked("a", h1);
    node* b = tracked("b", h2);
    EXPECT_EQ(a->ref_count(), 1u);
    EXPECT_EQ(a->gc_refs(), 0xFFFFFFFEu);
    EXPECT_EQ(a->registered_pointer_count(), 0u);
    EXPECT_EQ(gc->head(0).next(), a);
    EXPECT_EQ(a->next(), b);
    EXPECT_EQ(gc->head(0).prev(), b);
    EXPECT_EQ(gc->counter(0), 2);

    // Pointers to a tracked object no longer register.
    managed_ptr<node> extra(a);
    EXPECT_EQ(a->registered_pointer_count(), 0u);
    EXPECT_EQ(a->ref_count(), 2u);
}

// Held by its counted holders alone, as the script's values are: it starts
// without a creator's reference, at count 0.
class held : public managed_object {
public:
    held() : managed_object(no_creator_reference{}) { ++alive; }
    ~held() override { --alive; }
    void visit_references(reference_visitor visitor) override
    {
        for (managed_object*& r : refs)
            visitor(&r);
    }
    // Takes a counted reference.
    void hold(managed_object* o)
    {
        o->retain();
        refs.push_back(o);
    }

    std::vector<managed_object*> refs;
    static inline int alive = 0;
};

TEST_F(GarbageCollector, AHeldObjectIsTrackedAsItIsAndJoinsAfterTheCollectionItsTrackingCauses)
{
    // 511 objects that hold only themselves.
    for (int i = 0; i < 511; ++i) {
        auto* o = new held();
        EXPECT_EQ(o->ref_count(), 0u);
        o->hold(o);
        collector->track_held(o);
        EXPECT_EQ(o->ref_count(), 1u) << "no creator's reference to consume";
    }
    EXPECT_EQ(held::alive, 511);
    EXPECT_EQ(gc->counter(0), 511);
    EXPECT_TRUE(collection_lines().empty());

    // The 512th, still being made (count 0), causes a collection that it
    // stays out of: the others are freed, it is not.
    auto* made = new held();
    collector->track_held(made);
    EXPECT_EQ(gc->totals().collections[0], 1u);
    EXPECT_EQ(gc->totals().objects, 511u);
    EXPECT_EQ(gc->totals().unreachable, 511u);
    EXPECT_EQ(held::alive, 1);
    EXPECT_EQ(made->ref_count(), 0u);
    EXPECT_EQ(made->gc_refs(), 0xFFFFFFFEu);
    EXPECT_EQ(gc->head(0).next(), made);
    EXPECT_EQ(gc->size(1), 0u);

    // Its last holder's release frees it, and it leaves its list.
    managed_ptr<held> holder(made);
    EXPECT_EQ(made->ref_count(), 1u);
    holder.reset();
    EXPECT_EQ(held::alive, 0);
    EXPECT_EQ(gc->size(0), 0u);
}

TEST_F(GarbageCollector, ACycleIsFinalizedAndFreedExactlyOnce)
{
    tracked_cycle("a", "b");
    EXPECT_TRUE(gc->collect_generation(0));
    EXPECT_EQ(collection_lines(), strings{"Collecting garbage, generation 0, 2 objects."});
    EXPECT_EQ(node::alive, 0);
    std::sort(node::destroyed.begin(), node::destroyed.end());
    EXPECT_EQ(node::destroyed, (strings{"a", "b"}));
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(gc->size(g), 0u);
    EXPECT_FALSE(gc->collect());
}

TEST_F(GarbageCollector, RootsAndWhatTheyReachSurviveAndMoveOlder)
{
    managed_ptr<node> root;
    node* r = tracked("root", root);
    auto [a, b] = tracked_cycle("a", "b");
    r->link(a);
    tracked_cycle("x", "y");

    EXPECT_TRUE(gc->collect_generation(0));
    EXPECT_EQ(collection_lines(), strings{"Collecting garbage, generation 0, 5 objects."});
    EXPECT_EQ(node::alive, 3);
    EXPECT_EQ(gc->size(0), 0u);
    EXPECT_EQ(gc->size(1), 3u);
    for (node* n : {r, a, b})
        EXPECT_EQ(n->gc_refs(), 0xFFFFFFFEu);

    EXPECT_FALSE(gc->collect_generation(1));
    EXPECT_EQ(gc->size(2), 3u);
    EXPECT_FALSE(gc->collect_generation(2));
    EXPECT_FALSE(gc->collect());
    EXPECT_EQ(gc->size(3), 3u); // the oldest generation keeps its survivors
}

TEST_F(GarbageCollector, ObjectsFreedByCountingLeaveTheirLists)
{
    managed_ptr<node> root(new node("root"));
    root->release();
    auto* a = new node("a");
    auto* b = new node("b");
    root->link(a);
    a->link(b);
    gc->track(a);
    gc->track(b);
    for (int g = 0; g < 4; ++g)
        EXPECT_FALSE(gc->collect_generation(g));
    EXPECT_EQ(gc->size(3), 2u);

    root->refs.clear();
    EXPECT_EQ(node::destroyed, (strings{"b", "a"}));
    EXPECT_EQ(gc->size(3), 0u);
    EXPECT_EQ(gc->head(3).next(), &gc->head(3));
}

TEST_F(GarbageCollector, OlderGenerationsAndUntrackedObjectsActAsRoots)
{
    managed_ptr<node> old_holder; // the outside reference that keeps "old" alive
    node* old = tracked("old", old_holder);
    gc->collect_generation(0);
    ASSERT_EQ(gc->size(1), 1u);

    auto [a, b] = tracked_cycle("a", "b");
    old->link(a); // older generation → young cycle
    managed_ptr<node> untracked_holder(new node("untracked"));
    untracked_holder->release();
    auto [x, y] = tracked_cycle("x", "y");
    untracked_holder->link(x);

    EXPECT_FALSE(gc->collect_generation(0));
    EXPECT_EQ(node::alive, 6);
    EXPECT_EQ(gc->size(1), 5u);

    old->refs.clear();
    untracked_holder->refs.clear();
    EXPECT_TRUE(gc->collect_generation(1));
    EXPECT_EQ(collection_lines().back(), "Collecting garbage, generation 1, 5 objects.");
    EXPECT_EQ(node::alive, 2);
    old_holder.reset();
    EXPECT_EQ(node::alive, 1);
}

TEST_F(GarbageCollector, MergedListsKeepTheirOrderYoungestLast)
{
    managed_ptr<node> h[4];

    tracked("g3", h[0]);
    gc->collect_generation(2); // g3 moves to generation 3
    tracked("g2", h[1]);
    gc->collect_generation(1);
    tracked("g1", h[2]);
    gc->collect_generation(0);
    tracked("g0", h[3]);
    ASSERT_EQ(gc->size(0), 1u);
    ASSERT_EQ(gc->size(1), 1u);
    ASSERT_EQ(gc->size(2), 1u);
    ASSERT_EQ(gc->size(3), 1u);

    EXPECT_FALSE(gc->collect());
    EXPECT_EQ(collection_lines().back(), "Collecting garbage, generation 3, 4 objects.");
    const managed_object* o = gc->head(3).next();
    for (const char* expected : {"g2", "g1", "g0", "g3"}) {
        EXPECT_EQ(static_cast<const node*>(o)->name, expected);
        o = o->next();
    }
    EXPECT_EQ(o, &gc->head(3));
}

TEST_F(GarbageCollector, AnEmptyGenerationLogsItsLineAndCollectsNothing)
{
    EXPECT_FALSE(gc->collect_generation(0));
    EXPECT_EQ(collection_lines(), strings{"Collecting garbage, generation 0, 0 objects."});
}

TEST_F(GarbageCollector, EveryFiveHundredTwelfthTrackCollects)
{
    std::vector<managed_ptr<node>> holders(1100);
    for (int i = 0; i < 511; ++i)
        tracked("n", holders[i]);
    EXPECT_EQ(gc->totals().collections[0], 0u);
    tracked("n", holders[511]);
    EXPECT_EQ(gc->totals().collections[0], 1u);
    EXPECT_EQ(gc->totals().objects, 512u);
    EXPECT_EQ(gc->counter(0), 0);
    EXPECT_EQ(gc->counter(1), 1);
    EXPECT_EQ(gc->size(1), 512u);

    for (int i = 512; i < 1023; ++i)
        tracked("n", holders[i]);
    EXPECT_EQ(gc->totals().collections[0], 1u);
    tracked("n", holders[1023]);
    EXPECT_EQ(gc->totals().collections[0], 2u);
    EXPECT_EQ(gc->counter(1), 2);
    // Collections that tracking starts are routine: no line of their own.
    EXPECT_TRUE(collection_lines().empty());
}

// An object whose storage is kept for the next one, for runs of millions.
struct recycled : managed_object {
    static void* operator new(std::size_t size)
    {
        void* p = spare ? spare : ::operator new(size);
        spare = nullptr;
        return p;
    }
    static void operator delete(void* p)
    {
        drain();
        spare = p;
    }
    static void drain()
    {
        ::operator delete(spare);
        spare = nullptr;
    }
    static inline void* spare = nullptr;
};

TEST_F(GarbageCollector, EverySixteenthCollectionIsOneGenerationOlder)
{
    // Objects that counting frees at once keep the lists empty, so only the
    // schedule is exercised. 4096 collections of 512 tracked objects each.
    const int collections = 4096;
    std::vector<int> generations; // of the k-th collection at [k - 1]
    for (int k = 1; k <= collections; ++k) {
        const collection_counts before = gc->totals();
        for (int i = 0; i < 512; ++i) {
            auto* n = new recycled;
            n->retain();
            collector->track(n);
            n->release();
        }
        int generation = -1;
        for (int g = 0; g < garbage_collector::generation_count; ++g)
            if (gc->totals().collections[g] != before.collections[g])
                generation = g;
        generations.push_back(generation);
    }
    recycled::drain();
    EXPECT_EQ(generations[1 - 1], 0);
    EXPECT_EQ(generations[15 - 1], 0);
    EXPECT_EQ(generations[16 - 1], 1);
    EXPECT_EQ(generations[17 - 1], 0);
    EXPECT_EQ(generations[32 - 1], 1);
    EXPECT_EQ(generations[255 - 1], 0);
    EXPECT_EQ(generations[256 - 1], 2);
    EXPECT_EQ(generations[4095 - 1], 0);
    EXPECT_EQ(generations[4096 - 1], 3);
    const std::uint64_t* per_generation = gc->totals().collections;
    EXPECT_EQ(per_generation[0], 4096u - 256u);
    EXPECT_EQ(per_generation[1], 256u - 16u);
    EXPECT_EQ(per_generation[2], 15u);
    EXPECT_EQ(per_generation[3], 1u);
    EXPECT_TRUE(collection_lines().empty());
}

// A clock that a test moves by hand.
struct hand_clock {
    std::chrono::steady_clock::time_point at{};
    void install()
    {
        set_garbage_collector_environment({[this] { return at; }});
    }
};

TEST_F(GarbageCollector, RoutineCollectionsAreToldInASummaryAtMostOnceAMinute)
{
    hand_clock clock;
    clock.install();
    gc = std::make_unique<garbage_collector>();
    collector = gc.get();
    log.clear();
    const auto summaries = [&] { return log.with(1, "Collected garbage"); };

    // A thousand routine full collections within the minute, each freeing a
    // cycle: no line at all.
    for (int i = 0; i < 1000; ++i) {
        tracked_cycle("a", "b");
        EXPECT_TRUE(gc->collect(collection_report::summary));
        clock.at += std::chrono::milliseconds(59);
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(gc->totals().collections[3], 1000u);
    EXPECT_EQ(gc->totals().unreachable, 2000u);

    // Once the minute is past, the next one tells them all in one line.
    clock.at += std::chrono::seconds(1);
    managed_ptr<node> root;
    tracked("root", root);
    EXPECT_FALSE(gc->collect_generation(0, collection_report::summary));
    EXPECT_EQ(summaries(), strings{"Collected garbage 1001 times in the last 60 s, 1000 of them full: "
                                   "2001 objects examined, 2000 freed."});
    EXPECT_TRUE(collection_lines().empty());

    // One asked for by name logs its own line and is not counted again.
    EXPECT_FALSE(gc->collect());
    EXPECT_EQ(collection_lines(), strings{"Collecting garbage, generation 3, 1 objects."});
    clock.at += std::chrono::seconds(30);
    tracked_cycle("c", "d"); // collected with the root
    EXPECT_TRUE(gc->collect(collection_report::summary));
    EXPECT_EQ(summaries().size(), 1u) << "half a minute after the last summary";

    // Shutdown tells what is left untold before its own collections.
    root.reset();
    log.clear();
    clock.at += std::chrono::seconds(5);
    gc.reset();
    EXPECT_EQ(log.texts_from(1), (strings{"Collected garbage 1 times in the last 35 s, 1 of them full: "
                                          "3 objects examined, 2 freed.",
                                          "Collecting garbage, generation 3, 0 objects."}));
}

TEST_F(GarbageCollector, ACollectionStartedByAFinalizerIsRefused)
{
    std::vector<managed_ptr<node>> kept(512);
    auto [a, b] = tracked_cycle("a", "b");
    a->on_finalize = [&](node& n) {
        if (n.finalized == 1)
            for (auto& k : kept)
                tracked("young", k); // the 512th reaches the threshold
    };
    EXPECT_TRUE(gc->collect_generation(0));
    EXPECT_EQ(collection_lines().size(), 1u);
    EXPECT_EQ(gc->counter(1), 1); // the cascade counted the refused collection
    EXPECT_EQ(gc->counter(0), 512);
    EXPECT_EQ(node::alive, 512);
    // Tracked during the walk, the young objects were promoted with the survivors.
    EXPECT_EQ(gc->size(0), 0u);
    EXPECT_EQ(gc->size(1), 512u);
    EXPECT_FALSE(garbage_collector::collecting);
}

TEST_F(GarbageCollector, ResurrectionByAFinalizerKeepsTheObjectSilently)
{
    managed_ptr<node> keeper;
    auto [a, b] = tracked_cycle("a", "b");
    // b, the last of the list, is the one the collector finalizes itself.
    b->on_finalize = [&](node& n) {
        if (n.finalized == 1)
            keeper = &n;
    };
    EXPECT_TRUE(gc->collect_generation(0));
    EXPECT_EQ(node::alive, 1);
    EXPECT_EQ(keeper.get(), b);
    EXPECT_EQ(b->refs.at(0), nullptr);
    EXPECT_EQ(b->gc_refs(), 0xFFFFFFFEu);
    EXPECT_EQ(gc->size(1), 1u);
    EXPECT_TRUE(log.with(2).empty());
    keeper.reset();
}

TEST_F(GarbageCollector, LongChainsAreMarkedWithoutDeepRecursion)
{
    const int length = 100000;
    std::vector<node*> chain;
    managed_ptr<node> root;
    chain.push_back(tracked("0", root));
    for (int i = 1; i < length; ++i) {
        auto* n = new node;
        chain.back()->link(n);
        gc->track(n);
        chain.push_back(n);
    }
    gc->collect_generation(3);
    EXPECT_EQ(node::alive, length);
    // Released from the head: the whole chain goes by counting.
    root.reset();
    EXPECT_EQ(node::alive, 0);
}

TEST_F(GarbageCollector, AnInterruptedCollectionLeavesTheCollectorUsable)
{
    auto [a, b] = tracked_cycle("a", "b");
    a->throw_on_visit = true;
    EXPECT_THROW(gc->collect_generation(0), std::runtime_error);
    EXPECT_FALSE(garbage_collector::collecting);
    // Every object of the interrupted list is tracked again, not left with a working count.
    EXPECT_EQ(a->gc_refs(), managed_object::reachable);
    EXPECT_EQ(b->gc_refs(), managed_object::reachable);

    // The next collection finds nothing amiss and collects them like the others.
    EXPECT_TRUE(gc->collect());
    EXPECT_TRUE(log.with(4).empty());
    EXPECT_EQ(node::alive, 0);
}

// An exception inside a collection of generation 1 once left x with the working
// count 0; the next collection of generation 0 counted it down to 0xFFFFFFFF
// (untracked), and pointers then registered with it and were never cleared.
TEST_F(GarbageCollector, AnInterruptedOlderCollectionDoesNotSpoilTheNextYoungerOne)
{
    managed_ptr<node> holder;
    node* a = tracked("a", holder);
    auto* b = new node("b");
    auto* x = new node("x");
    a->link(b);
    b->link(a);
    b->link(x);
    gc->track(b);
    gc->track(x);
    EXPECT_FALSE(gc->collect_generation(0));
    ASSERT_EQ(gc->size(1), 3u);

    // Walked from the last: x, then b (which counts x down to 0), then a throws.
    a->throw_on_visit = true;
    EXPECT_THROW(gc->collect_generation(1), std::runtime_error);
    for (const managed_object* o = gc->head(1).next(); o != &gc->head(1); o = o->next())
        EXPECT_EQ(o->gc_refs(), managed_object::reachable) << o->describe();

    managed_ptr<node> young_holder;
    node* y = tracked("y", young_holder);
    y->link(x);
    EXPECT_FALSE(gc->collect_generation(0));
    EXPECT_TRUE(x->is_tracked());
    EXPECT_EQ(x->gc_refs(), managed_object::reachable);
    managed_ptr<node> later(x);
    EXPECT_EQ(x->registered_pointer_count(), 0u);
    EXPECT_TRUE(log.with(4).empty());
}

// Collecting the ring finalizes one object, whose release finalizes the next,
// and so on round the ring: plain recursion would be a million frames deep.
TEST_F(GarbageCollector, ARingOfAMillionIsCollected)
{
    using test::link_object;
    const int length = 1000000;
    link_object::alive = 0;
    std::vector<link_object*> ring(length);
    for (auto& o : ring)
        o = new link_object;
    for (int i = 0; i < length; ++i)
        ring[i]->point_at(ring[(i + 1) % length]);
    for (link_object* o : ring)
        gc->track(o);
    ring.clear();
    ASSERT_EQ(link_object::alive, length);
    EXPECT_TRUE(gc->collect());
    EXPECT_EQ(link_object::alive, 0);
    for (int g = 0; g < garbage_collector::generation_count; ++g)
        EXPECT_EQ(gc->size(g), 0u) << g;
}

TEST_F(GarbageCollector, ShutdownWithNothingTrackedLogsOneEmptyCollection)
{
    gc.reset();
    EXPECT_EQ(collection_lines(), strings{"Collecting garbage, generation 3, 0 objects."});
    EXPECT_TRUE(log.with(3).empty());
}

TEST_F(GarbageCollector, ShutdownCollectsUntilNothingIsFreed)
{
    tracked_cycle("a", "b");
    managed_ptr<node> root;
    tracked("root", root);
    gc.reset();
    EXPECT_EQ(collection_lines(), (strings{"Collecting garbage, generation 3, 3 objects.",
                                           "Collecting garbage, generation 3, 1 objects."}));
    // The survivor is reported, and stays allocated with its list gone.
    const strings report = log.with(3);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0], "Uncollected object: " + root->describe() + " (ref_count = 1)");
    EXPECT_EQ(root->next(), root.get());
    EXPECT_EQ(root->prev(), root.get());
    EXPECT_EQ(node::alive, 1);
    root.reset();
}

TEST_F(GarbageCollector, ShutdownStopsAfterSixteenCollectionsAndReportsTheRest)
{
    // Every collected cycle leaves a new one behind.
    std::function<void(node&)> breed;
    std::vector<node*> latest;
    breed = [&](node& n) {
        if (n.finalized != 1)
            return;
        auto [a, b] = tracked_cycle("a", "b");
        a->on_finalize = breed;
        latest = {a, b};
    };
    auto [a, b] = tracked_cycle("a", "b");
    a->on_finalize = breed;

    gc.reset();
    EXPECT_EQ(collection_lines().size(), 16u);
    const strings report = log.with(3);
    ASSERT_EQ(report.size(), 2u);
    // Reported from the list's last object to its first.
    EXPECT_EQ(report[0], "Uncollected object: " + latest[1]->describe() + " (ref_count = 1)");
    EXPECT_EQ(report[1], "Uncollected object: " + latest[0]->describe() + " (ref_count = 1)");
    EXPECT_EQ(node::alive, 2);

    // Free the leftover cycle by hand.
    latest[0]->on_finalize = nullptr;
    managed_ptr<node> hold(latest[0]);
    latest[0]->release_references();
    hold.reset();
}

} // namespace
} // namespace corvane
