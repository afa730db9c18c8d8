// The cached-objects registry: registration order, the purge of the least
// recently marked half, removal on destruction, and the byte budget that
// bounds what all registered objects hold beyond what is in use.

#include "util/cached.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corvane::cached_base;

// Records every release request in a shared journal.
class probe : public cached_base {
public:
    probe(std::string name, std::vector<std::string>& journal, bool releases = true)
        : name_(std::move(name)), journal_(journal), releases_(releases)
    {}
    ~probe() override = default;

    bool throws = false;

private:
    bool release_cache() override
    {
        journal_.push_back(name_);
        if (throws)
            throw std::runtime_error("release failed");
        return releases_;
    }
    bool in_use() const override { return !releases_; }

    std::string name_;
    std::vector<std::string>& journal_;
    bool releases_;
};

TEST(CachedObjects, PurgeWithNothingRegisteredAsksNobody)
{
    std::vector<std::string> journal;
    probe idle("idle", journal);
    EXPECT_FALSE(cached_base::purge());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(cached_base::registered_count(), 0u);
}

TEST(CachedObjects, PurgeAsksTheOlderHalf)
{
    // (registered objects, which release, who is asked, result)
    struct row {
        std::vector<bool> releases;
        std::vector<std::string> asked;
        bool result;
    };
    const std::vector<row> rows = {
        {{true}, {"0"}, true},
        {{true, true}, {"0"}, true},
        {{true, true, true}, {"0", "1"}, true},
        {{false, true, true}, {"0", "1", "2"}, true},
        {{false, false, false}, {"0", "1", "2"}, false},
        {{true, false, false, true}, {"0", "1", "2", "3"}, true},
        {{true, true, true, true, true}, {"0", "1", "2"}, true},
    };
    for (const row& r : rows) {
        std::vector<std::string> journal;
        std::vector<std::unique_ptr<probe>> objects;
        for (std::size_t i = 0; i < r.releases.size(); ++i) {
            objects.push_back(std::make_unique<probe>(std::to_string(i), journal, r.releases[i]));
            objects.back()->set_cached(true);
        }
        SCOPED_TRACE(r.releases.size());
        EXPECT_EQ(cached_base::purge(), r.result);
        EXPECT_EQ(journal, r.asked);
        // Purging leaves every object registered.
        EXPECT_EQ(cached_base::registered_count(), r.releases.size());
    }
    EXPECT_EQ(cached_base::registered_count(), 0u);
}

TEST(CachedObjects, MarkingMovesToTheBackAndUnmarkingRemoves)
{
    std::vector<std::string> journal;
    probe x("x", journal), y("y", journal), z("z", journal);
    x.set_cached(true);
    y.set_cached(true);
    z.set_cached(true);
    x.set_cached(true); // order y, z, x
    EXPECT_TRUE(cached_base::purge());
    EXPECT_EQ(journal, (std::vector<std::string>{"y", "z"}));

    journal.clear();
    y.set_cached(false); // z, x
    EXPECT_FALSE(y.is_cached());
    EXPECT_TRUE(cached_base::purge());
    EXPECT_EQ(journal, (std::vector<std::string>{"z"}));

    // Unmarking an object that is not registered changes nothing.
    y.set_cached(false);
    EXPECT_EQ(cached_base::registered_count(), 2u);
}

TEST(CachedObjects, DestroyingARegisteredObjectRemovesIt)
{
    std::vector<std::string> journal;
    probe z("z", journal);
    {
        probe x("x", journal);
        x.set_cached(true);
        z.set_cached(true);
        EXPECT_EQ(cached_base::registered_count(), 2u);
    }
    EXPECT_EQ(cached_base::registered_count(), 1u);
    EXPECT_TRUE(cached_base::purge());
    EXPECT_EQ(journal, (std::vector<std::string>{"z"}));
}

// Deleting a derived object through its base runs the derived destructor and
// unregisters it (under ASan a missing virtual destructor shows as a bad delete).
TEST(CachedObjects, DeletingThroughTheBaseUnregisters)
{
    class owner_probe : public cached_base {
    public:
        explicit owner_probe(bool& destroyed) : destroyed_(destroyed), payload_(std::make_unique<int>(7)) {}
        ~owner_probe() override { destroyed_ = true; }

    private:
        bool release_cache() override { return true; }
        bool in_use() const override { return false; }
        bool& destroyed_;
        std::unique_ptr<int> payload_;
    };
    static_assert(std::has_virtual_destructor_v<cached_base>);
    bool destroyed = false;
    auto* object = new owner_probe(destroyed);
    object->set_cached(true);
    std::unique_ptr<cached_base> base(object);
    base.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(cached_base::registered_count(), 0u);
}

TEST(CachedObjects, AReleaseThatThrowsLeavesTheRegistryUsable)
{
    std::vector<std::string> journal;
    probe x("x", journal), y("y", journal);
    x.set_cached(true);
    y.set_cached(true);
    x.throws = true;
    EXPECT_THROW(cached_base::purge(), std::runtime_error);
    // The lock was released: the registry still works.
    x.throws = false;
    y.set_cached(false);
    EXPECT_TRUE(cached_base::purge());
    EXPECT_EQ(journal, (std::vector<std::string>{"x", "x"}));
}

// An object holding `bytes` that lets go unless in use.
class weighed : public cached_base {
public:
    weighed(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    void use(std::size_t bytes) { set_cached_bytes(bytes); }
    bool busy = false;
    bool held = true;
    // Discarded (destroyed after the registry's lock) when let go.
    std::shared_ptr<const void> payload;
    // How often the registry asked whether it is in use: a walk of the
    // registry asks every object.
    mutable int looked_at = 0;

private:
    bool in_use() const override
    {
        ++looked_at;
        return busy;
    }
    bool release_cache() override
    {
        journal_.push_back(name_);
        if (busy)
            return false;
        held = false;
        if (payload)
            discard_later(std::move(payload));
        payload.reset();
        return true;
    }

    std::string name_;
    std::vector<std::string>& journal_;
};

class CachedBudget : public ::testing::Test {
protected:
    void TearDown() override { cached_base::reset_budget(); }
};

TEST_F(CachedBudget, PastTheBudgetTheLeastRecentlyUsedNotInUseLetGoUntilWhatIsNotInUseFits)
{
    // (bytes marked in turn by a..e, which are in use, the budget; who is asked,
    // the total after)
    struct row {
        std::vector<std::size_t> bytes;
        std::vector<bool> in_use;
        std::size_t budget;
        std::vector<std::string> asked;
        std::size_t total;
    };
    const std::vector<row> rows = {
        // Within the budget nobody is asked.
        {{10, 10, 10}, {false, false, false}, 30, {}, 30},
        // One past: the oldest goes, enough for the newest.
        {{10, 10, 10, 10}, {false, false, false, false}, 30, {"a"}, 30},
        // A large newcomer lets several go, oldest first; it is never asked.
        {{10, 10, 10, 25}, {false, false, false, false}, 30, {"a", "b", "c"}, 25},
        // What is in use counts nothing against the budget: the rest fits.
        {{10, 10, 10, 10}, {true, false, false, false}, 30, {}, 40},
        {{10, 10, 10, 10}, {true, true, true, false}, 30, {}, 40},
        // One in use is never asked; the next not in use goes.
        {{10, 10, 10, 10}, {true, false, false, false}, 20, {"b"}, 30},
        // In use past the budget alone (a room's pictures), what is not in
        // use still keeps the budget's worth.
        {{40, 10, 10, 10, 15}, {true, false, false, false, false}, 30, {"b", "c"}, 65},
        // The newest alone past the budget: kept, everything else let go.
        {{10, 10, 50}, {false, false, false}, 30, {"a", "b"}, 50},
    };
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.bytes) + " budget " + std::to_string(r.budget));
        cached_base::set_budget(r.budget);
        std::vector<std::string> journal;
        std::vector<std::unique_ptr<weighed>> objects;
        for (std::size_t i = 0; i < r.bytes.size(); ++i) {
            objects.push_back(std::make_unique<weighed>(names[i], journal));
            objects.back()->busy = r.in_use[i];
            objects.back()->use(r.bytes[i]);
        }
        EXPECT_EQ(journal, r.asked);
        EXPECT_EQ(cached_base::total_bytes(), r.total);
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(objects[i]->cached_bytes() == 0, !objects[i]->held) << names[i];
        objects.clear();
        EXPECT_EQ(cached_base::total_bytes(), 0u);
    }
}

TEST_F(CachedBudget, UsingAnObjectAgainMakesItTheMostRecentAndUpdatesItsBytes)
{
    std::vector<std::string> journal;
    weighed a("a", journal), b("b", journal), c("c", journal);
    cached_base::set_budget(30);
    a.use(10);
    b.use(10);
    c.use(5);
    a.use(10); // order b, c, a
    c.use(15); // grows: b goes, c is the newest
    EXPECT_EQ(journal, (std::vector<std::string>{"b"}));
    EXPECT_EQ(cached_base::total_bytes(), 25u);
    EXPECT_TRUE(a.held);
    // Unmarking takes the bytes out.
    a.set_cached(false);
    EXPECT_EQ(cached_base::total_bytes(), 15u);
    // A smaller budget applies at once.
    cached_base::set_budget(0);
    EXPECT_FALSE(c.held);
    EXPECT_EQ(cached_base::total_bytes(), 0u);
}

// Past the budget by what is in use, marking again what is kept walks
// nothing (a sprite's tileset is asked for at every frame), nor do marks that
// add less than the room the last look left; what came out of use since
// goes at the next look, and meanwhile the total stays within what was in
// use then and the budget.
TEST_F(CachedBudget, MarksLookAtWhatIsInUseOnlyOnceTheyAddMoreThanTheLastLookLeftRoomFor)
{
    std::vector<std::string> journal;
    weighed pictures("pictures", journal), effect("effect", journal), step("step", journal);
    cached_base::set_budget(10);
    pictures.busy = true;
    pictures.use(30);
    effect.use(4);
    step.use(2);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(effect.held);
    const int looks = pictures.looked_at;
    for (int i = 0; i < 20; ++i)
        step.use(2);
    step.use(5);
    EXPECT_EQ(pictures.looked_at, looks) << "marks walked the registry";
    // Out of use: found at the look that the next marks make.
    pictures.busy = false;
    step.use(5);
    EXPECT_TRUE(pictures.held);
    EXPECT_LE(cached_base::total_bytes(), 30u + 10u);
    step.use(8);
    EXPECT_GT(pictures.looked_at, looks);
    EXPECT_EQ(journal, (std::vector<std::string>{"pictures", "effect"}));
    EXPECT_EQ(cached_base::total_bytes(), 8u);
}

// Whatever is marked, in whatever order, while nothing comes out of use
// between two looks: what is not in use never passes the budget after a
// mark, nothing in use is ever let go, and a mark that adds no bytes asks
// nobody. Counted here from the objects themselves, not from the registry.
TEST_F(CachedBudget, WhatIsNotInUseStaysWithinTheBudgetWhateverIsMarked)
{
    constexpr std::size_t budget = 30;
    cached_base::set_budget(budget);
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<weighed>> objects;
    for (int i = 0; i < 12; ++i)
        objects.push_back(std::make_unique<weighed>(std::to_string(i), journal));
    std::mt19937 random(20261218);
    const auto idle_bytes = [&] {
        std::size_t idle = 0;
        for (const auto& o : objects)
            if (!o->busy)
                idle += o->cached_bytes();
        return idle;
    };
    std::size_t asked_before = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        weighed& marked = *objects[random() % objects.size()];
        const int what = int(random() % 10);
        if (what == 0) {
            // Some come out of use: the next look finds them.
            for (const auto& o : objects)
                if (random() % 3 == 0)
                    o->busy = false;
            cached_base::trim_to_budget();
        } else if (what == 1) {
            marked.busy = true;
        } else if (what == 2) {
            const std::size_t asked = journal.size();
            if (marked.held)
                marked.use(marked.cached_bytes());
            EXPECT_EQ(journal.size(), asked);
        } else {
            marked.held = true;
            marked.use(random() % (budget + 1));
        }
        EXPECT_LE(idle_bytes(), budget);
        // Whom this step asked to let go: none in use (an object comes into
        // use only without a mark, and out of use only before a look).
        for (; asked_before < journal.size(); ++asked_before)
            EXPECT_FALSE(objects[std::stoul(journal[asked_before])]->busy) << "asked in use: " << journal[asked_before];
    }
    EXPECT_GT(journal.size(), 100u) << "the walk let go of something";
}

// What is shown (a picture drawn, a sound played) stays through the frame
// after the one it was shown in, whoever holds it between its draws: past
// the budget it is neither let go nor purged, and counts as in use; two
// frames unshown, it goes as anything not in use does.
TEST_F(CachedBudget, WhatWasShownInThisFrameOrTheOneBeforeIsKeptPastTheBudget)
{
    std::vector<std::string> journal;
    weighed drawn("drawn", journal), other("other", journal);
    cached_base::set_budget(20);
    drawn.set_shown();
    drawn.use(15);
    other.use(15);
    // Over the budget, the shown one is not asked to let go.
    EXPECT_TRUE(drawn.held);
    EXPECT_TRUE(drawn.shown_lately());
    EXPECT_EQ(cached_base::bytes_in_use(), 15u);
    // A purge passes it over for the other.
    EXPECT_TRUE(cached_base::purge());
    EXPECT_TRUE(drawn.held);
    EXPECT_FALSE(other.held);
    other.use(15);

    // Drawn again in the next frame, it stays; a frame without its draw is
    // still the frame after one it was shown in.
    cached_base::new_frame();
    drawn.set_shown();
    cached_base::new_frame();
    other.use(16);
    EXPECT_TRUE(drawn.held);
    EXPECT_TRUE(drawn.shown_lately());

    // Two frames unshown: let go at the next look, as anything not in use.
    cached_base::new_frame();
    EXPECT_FALSE(drawn.shown_lately());
    EXPECT_EQ(cached_base::bytes_in_use(), 0u);
    other.use(17);
    EXPECT_EQ(cached_base::trim_to_budget(), 0u);
    EXPECT_FALSE(drawn.held);
    EXPECT_EQ(cached_base::total_bytes(), 17u);
    EXPECT_EQ(journal, (std::vector<std::string>{"other", "drawn"}));
}

// What a release lets go is destroyed once the lock is released: a payload
// that holds another cached object can be freed (under the lock its
// destructor would wait for the lock for ever), and what it kept in use is
// let go in a further round.
TEST_F(CachedBudget, WhatAReleaseDiscardsIsFreedOutsideTheLockAndFreesWhatItHeld)
{
    std::vector<std::string> journal;
    weighed inner("inner", journal);
    inner.busy = true;
    inner.use(10);
    // outer's payload keeps inner in use and owns a cached object of its own.
    struct holder {
        explicit holder(weighed& kept, std::vector<std::string>& journal)
            : inner(kept), owned(std::make_unique<weighed>("owned", journal))
        {
            owned->set_cached(true);
        }
        holder(const holder&) = delete;
        holder& operator=(const holder&) = delete;
        ~holder() { inner.busy = false; }
        weighed& inner;
        std::unique_ptr<weighed> owned;
    };
    weighed outer("outer", journal);
    outer.payload = std::make_shared<holder>(inner, journal);
    outer.use(10);
    EXPECT_EQ(cached_base::registered_count(), 3u);
    cached_base::set_budget(5);
    EXPECT_EQ(journal, (std::vector<std::string>{"outer", "inner"}));
    EXPECT_EQ(cached_base::total_bytes(), 0u);
    EXPECT_FALSE(inner.held);
    EXPECT_EQ(cached_base::registered_count(), 2u);
}

TEST_F(CachedBudget, ACachedValueIsLetGoOnlyWhenTheEntryAloneHoldsIt)
{
    cached_base::set_budget(50);
    corvane::cached_value<std::string> shown, hidden, newest;
    auto held = std::make_shared<std::string>("shown");
    shown.hold(held, 60);
    hidden.hold(std::make_shared<std::string>("hidden"), 30);
    newest.hold(std::make_shared<std::string>("newest"), 30);
    EXPECT_EQ(shown.value(), held);
    EXPECT_EQ(hidden.value(), nullptr);
    EXPECT_EQ(hidden.cached_bytes(), 0u);
    EXPECT_EQ(cached_base::total_bytes(), 90u);
    // Let go by its user, the value goes at the next pass of the budget,
    // and so does what it left room for beside the newest.
    held.reset();
    hidden.hold(std::make_shared<std::string>("hidden"), 30);
    EXPECT_EQ(shown.value(), nullptr);
    EXPECT_EQ(newest.value(), nullptr);
    EXPECT_NE(hidden.value(), nullptr);
    EXPECT_EQ(cached_base::total_bytes(), 30u);
}

} // namespace
