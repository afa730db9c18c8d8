#include "serialization/managed_object.hpp"
#include "serialization/managed_ptr.hpp"
#include "serialization/weak_handle.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace corvane {
namespace {

using test::node;

class ManagedObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        node::alive = 0;
        node::destroyed.clear();
    }
    void TearDown() override { EXPECT_EQ(node::alive, 0); }
    test::log_capture log;
};

TEST_F(ManagedObject, StartsUntrackedWithTheCreatorsReferenceAndInNoList)
{
    auto* o = new node("o");
    EXPECT_EQ(o->ref_count(), 1u);
    EXPECT_EQ(o->gc_refs(), 0xFFFFFFFFu);
    EXPECT_FALSE(o->is_tracked());
    EXPECT_EQ(o->next(), o);
    EXPECT_EQ(o->prev(), o);
    EXPECT_EQ(o->weak_block(), nullptr);
    EXPECT_EQ(o->registered_pointer_count(), 0u);
    o->release();
}

TEST_F(ManagedObject, ReleaseAtZeroFinalizesOnceThenFreesSilently)
{
    auto* o = new node("o");
    int finalized_before_destruction = -1;
    o->on_finalize = [&](node& n) { finalized_before_destruction = n.finalized; };
    o->retain();
    o->release();
    EXPECT_EQ(o->ref_count(), 1u);
    EXPECT_EQ(o->finalized, 0);
    EXPECT_EQ(node::alive, 1);
    o->release();
    EXPECT_EQ(finalized_before_destruction, 1);
    EXPECT_EQ(node::destroyed, std::vector<std::string>{"o"});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ManagedObject, FinalizationDropsEveryReferenceTransitively)
{
    auto* a = new node("a");
    auto* b = new node("b");
    auto* c = new node("c");
    a->link(b);
    a->link(c);
    b->link(c);
    b->release();
    c->release();
    EXPECT_EQ(c->ref_count(), 2u);
    a->release();
    // b goes while a is being finalized; c when a drops its own reference.
    EXPECT_EQ(node::destroyed, (std::vector<std::string>{"b", "c", "a"}));
}

// Each release of a link finalizes the next one: plain recursion would take a
// stack frame chain a million deep.
TEST_F(ManagedObject, AMillionLinksAreReleasedFromTheHead)
{
    using test::link_object;
    const int length = 1000000;
    link_object::alive = 0;
    auto* head = new link_object;
    link_object* last = head;
    for (int i = 1; i < length; ++i) {
        auto* next = new link_object;
        last->point_at(next);
        next->release(); // the creator's reference: only the link holds it now
        last = next;
    }
    ASSERT_EQ(link_object::alive, length);
    EXPECT_EQ(last->ref_count(), 1u);
    head->release();
    EXPECT_EQ(link_object::alive, 0);
}

// Below the nesting bound releases keep plain recursion's order (finalized
// children go before their parent); beyond it every object still goes once.
TEST_F(ManagedObject, DeepChainsOfNodesFreeEveryNodeOnce)
{
    for (const int length : {3, 64, 65, 200}) {
        node::destroyed.clear();
        auto* head = new node("0");
        node* last = head;
        for (int i = 1; i < length; ++i) {
            auto* next = new node(std::to_string(i));
            last->link(next);
            next->release();
            last = next;
        }
        head->release();
        ASSERT_EQ(node::destroyed.size(), std::size_t(length)) << length;
        EXPECT_EQ(node::alive, 0) << length;
        std::vector<std::string> sorted = node::destroyed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << length;
        if (length <= 64) {
            EXPECT_EQ(node::destroyed.front(), std::to_string(length - 1)) << length;
            EXPECT_EQ(node::destroyed.back(), "0") << length;
        }
    }
}

TEST_F(ManagedObject, ResurrectionInFinalizeIsReportedAndKeepsTheObject)
{
    managed_ptr<node> keeper;
    auto* o = new node("phoenix");
    o->on_finalize = [&](node& n) {
        if (n.finalized == 1)
            keeper = &n;
    };
    const std::string description = o->describe();
    o->release();

    ASSERT_EQ(node::alive, 1);
    EXPECT_EQ(keeper.get(), o);
    EXPECT_EQ(o->ref_count(), 1u);
    EXPECT_EQ(log.entries(), (std::vector<std::pair<int, std::string>>{
                                 {2, "Object ressurected in finalize function: " + description}}));

    // The second end is an ordinary one: finalized again, freed, no warning.
    keeper.reset();
    EXPECT_EQ(node::alive, 0);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(ManagedObject, DescribeGivesAddressAndRawTypeName)
{
    managed_object plain;
    std::ostringstream address;
    address << static_cast<const void*>(&plain);
    EXPECT_EQ(address.str().substr(0, 2), "0x");
    EXPECT_EQ(plain.describe(), address.str() + " of type N7corvane14managed_objectE");
    EXPECT_EQ(managed_object::raw_type_name(plain), "N7corvane14managed_objectE");

    node derived;
    EXPECT_EQ(derived.describe().substr(derived.describe().find(" of type ")),
              std::string(" of type ") + typeid(node).name());
}

TEST_F(ManagedObject, PointersRegisterWithAnUntrackedTargetAndCountOnce)
{
    auto* o = new node("o");
    {
        managed_ptr<node> p1(o);
        managed_ptr<node> p2 = p1;
        EXPECT_EQ(o->ref_count(), 3u);
        EXPECT_EQ(o->registered_pointer_count(), 2u);
        EXPECT_TRUE(o->is_registered(p1.slot()));
        EXPECT_TRUE(o->is_registered(p2.slot()));

        p1 = o; // the target it already holds
        EXPECT_EQ(o->ref_count(), 3u);
        EXPECT_EQ(o->registered_pointer_count(), 2u);
        EXPECT_TRUE(o->is_registered(p1.slot()));

        managed_ptr<node> moved(std::move(p2));
        EXPECT_EQ(p2, nullptr);
        EXPECT_EQ(o->ref_count(), 3u);
        EXPECT_FALSE(o->is_registered(p2.slot()));
        EXPECT_TRUE(o->is_registered(moved.slot()));

        p1 = nullptr;
        EXPECT_EQ(o->ref_count(), 2u);
        EXPECT_EQ(o->registered_pointer_count(), 1u);
    }
    EXPECT_EQ(o->ref_count(), 1u);
    EXPECT_EQ(o->registered_pointer_count(), 0u);
    o->release();
}

TEST_F(ManagedObject, DestroyingDirectlyEmptiesEveryPointerStillAimingAtIt)
{
    managed_ptr<managed_object> p1, p2;
    auto* weak_target = new node("w");
    {
        // The owner keeps the creator's reference and destroys the object itself,
        // as the collector does with its list heads.
        std::optional<node> owned(std::in_place, "owned");
        p1 = &*owned;
        p2 = &*owned;
        owned->link(weak_target); // the object's own references are not its pointers
        EXPECT_EQ(owned->ref_count(), 3u);
        owned.reset();
    }
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(p2, nullptr);
    // The owned node was destroyed without finalization: its reference to w is
    // released by its members' destruction.
    EXPECT_EQ(node::destroyed, (std::vector<std::string>{"owned"}));
    weak_target->release();
}

TEST_F(ManagedObject, AssignmentHoldsTheNewTargetBeforeDroppingTheOld)
{
    auto* outer = new node("outer");
    auto* inner = new node("inner");
    outer->link(inner);
    inner->release(); // only outer holds inner now
    managed_ptr<node> p(outer);
    outer->release();

    p = p->refs[0].get(); // inner is reachable only through the object being dropped
    ASSERT_EQ(node::alive, 1);
    EXPECT_EQ(p->name, "inner");
    EXPECT_EQ(p->ref_count(), 1u);
    EXPECT_EQ(p->registered_pointer_count(), 1u);
}

TEST_F(ManagedObject, FinalizationCutsTheWeakBlockForItsHandles)
{
    auto* o = new node("o");
    weak_handle w(o);
    const weak_handle_block* block = w.block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, 2);
    EXPECT_EQ(w.get(), o);
    {
        weak_handle copy = w;
        EXPECT_EQ(block->count, 3);
    }
    o->release();
    EXPECT_EQ(block->count, 1);
    EXPECT_EQ(block->target, nullptr);
    EXPECT_EQ(w.get(), nullptr);
}

TEST_F(ManagedObject, AWeakBlockWithoutHandlesGoesWithTheObject)
{
    // Both ends: the block freed by the object's finalization, and by its destructor.
    auto* finalized = new node("f");
    {
        weak_handle w(finalized);
    }
    EXPECT_EQ(finalized->weak_block()->count, 1);
    finalized->release();

    std::optional<node> destroyed(std::in_place, "d");
    weak_handle w(&*destroyed);
    destroyed.reset();
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_EQ(w.block()->count, 1);
}

} // namespace
} // namespace corvane
