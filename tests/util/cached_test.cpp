// The cached-objects registry: registration order, the purge of the least
// recently marked half, and removal on destruction.

#include "util/cached.hpp"

#include <gtest/gtest.h>

#include <memory>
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

} // namespace
