// The budgets of what the game's data costs: the work one tick may spend on
// reads, the claims of reads that waited, the data's memory (the caches'
// registry), and the reads the player waits for.

#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/heap_meter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

// An entry of a cache holding `bytes`, in use or not.
class held_bytes : public cached_base {
public:
    explicit held_bytes(std::size_t bytes) { set_cached_bytes(bytes); }
    bool in_use = true;

private:
    bool release_cache() override { return !in_use; }
};

class DataBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_budget::reset();
        data_budget::set_tick_budget(100);
        cached_base::set_budget(1000);
    }
    void TearDown() override
    {
        data_budget::reset();
        cached_base::reset_budget();
    }
};

TEST_F(DataBudget, ATickAdmitsReadsUntilItsBudgetIsSpentAndTheNextTickStartsAfresh)
{
    // (cost asked, what comes of it, spent after)
    struct row {
        load_cost cost;
        admission result;
        load_cost spent;
    };
    const std::vector<row> rows = {
        {40, admission::admitted, 40}, {60, admission::admitted, 100},          {1, admission::past_tick_budget, 100},
        {0, admission::admitted, 100}, {101, admission::past_tick_budget, 100},
    };
    data_budget::new_tick();
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(n);
        EXPECT_EQ(data_budget::admit("file" + std::to_string(n++), r.cost, 0), r.result);
        EXPECT_EQ(data_budget::spent(), r.spent);
    }
    data_budget::new_tick();
    EXPECT_EQ(data_budget::spent(), 0u);
    EXPECT_EQ(data_budget::admit("later", 30, 0), admission::admitted);
}

TEST_F(DataBudget, AReadThatWaitedHasTheFirstClaimOnTheNextTick)
{
    data_budget::new_tick();
    ASSERT_EQ(data_budget::admit("busy", 50, 0), admission::admitted);
    // The level a door leads to waits for the next tick...
    ASSERT_EQ(data_budget::admit("areas/next.txt", 80, 0), admission::past_tick_budget);
    data_budget::new_tick();
    // ...where what others read every tick cannot take its share,
    EXPECT_EQ(data_budget::admit("busy", 50, 0), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("small", 20, 0), admission::admitted);
    // and it is read, whatever came first.
    EXPECT_EQ(data_budget::admit("areas/next.txt", 80, 0), admission::admitted);
    EXPECT_EQ(data_budget::spent(), 100u);
    // A claim lasts one tick: one not taken up is gone after it.
    ASSERT_EQ(data_budget::admit("gone", 90, 0), admission::past_tick_budget);
    data_budget::new_tick();
    data_budget::new_tick();
    EXPECT_EQ(data_budget::admit("other", 100, 0), admission::admitted);
}

TEST_F(DataBudget, ClaimsTogetherNeverPassATicksBudget)
{
    data_budget::new_tick();
    ASSERT_EQ(data_budget::admit("full", 100, 0), admission::admitted);
    // Many reads wait in one tick: the first that fit in a tick claim it.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(data_budget::admit("wait" + std::to_string(i), 40, 0), admission::past_tick_budget);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::admit("wait0", 40, 0), admission::admitted);
    EXPECT_EQ(data_budget::admit("wait1", 40, 0), admission::admitted);
    // Its claims are spent: the last 20 are anyone's.
    EXPECT_EQ(data_budget::admit("wait2", 40, 0), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("any", 20, 0), admission::admitted);
}

TEST_F(DataBudget, AReadThatWouldPassTheMemoryWhatIsInUseFillsWaitsAndWhatIsNotInUseMakesRoom)
{
    data_budget::new_tick();
    held_bytes used(600);
    held_bytes idle(300);
    idle.in_use = false;
    // Room is made by letting go of what is not in use.
    EXPECT_EQ(data_budget::admit("a", 1, 350), admission::admitted);
    EXPECT_EQ(idle.cached_bytes(), 0u);
    // What is in use alone leaves no room for more: the read waits, uncharged.
    EXPECT_EQ(data_budget::admit("b", 1, 401), admission::past_memory_bound);
    EXPECT_EQ(data_budget::spent(), 1u);
    EXPECT_EQ(data_budget::admit("c", 1, 400), admission::admitted);
    // Once out of use, what was used makes room too.
    used.in_use = false;
    EXPECT_EQ(data_budget::admit("b", 1, 1000), admission::admitted);
    EXPECT_EQ(cached_base::total_bytes(), 0u);
}

TEST_F(DataBudget, TheReadsThePlayerWaitsForAreChargedButNeverRefused)
{
    data_budget::new_tick();
    held_bytes used(900);
    {
        const reads_the_player_waits_for waiting;
        const reads_the_player_waits_for nested;
        EXPECT_TRUE(reads_the_player_waits_for::active());
        EXPECT_EQ(data_budget::admit("savegame's level", 500, 500), admission::admitted);
    }
    EXPECT_FALSE(reads_the_player_waits_for::active());
    EXPECT_EQ(data_budget::spent(), 500u);
    EXPECT_EQ(data_budget::admit("then", 1, 0), admission::past_tick_budget);
}

TEST(DataBudgetCosts, AMembersReadCostFollowsWhatInflatingOrCopyingIt)
{
    // Barely compressible bytes cost their inflating; raw bytes their copy.
    EXPECT_EQ(member_read_cost(1000, 1000, false), 1000 * load_rates::raw_per_byte);
    EXPECT_EQ(member_read_cost(1000, 990, true),
              990 * load_rates::inflate_per_stored_byte + 1000 * load_rates::inflate_per_byte);
    EXPECT_LT(member_read_cost(1000, 10, true), member_read_cost(1000, 990, true));
    // A large picture's file (2048 x 2048 pixels) stored raw is read well
    // within a tick, as is a well packed one of the same size; either with
    // its pixels made.
    const std::uint64_t picture = std::uint64_t{16} << 20;
    const load_cost pixels = picture / 4 * load_rates::pixel;
    EXPECT_LT(member_read_cost(picture, picture, false), most_file_load_cost / 3);
    EXPECT_LT(member_read_cost(picture, picture, false) + pixels, most_file_load_cost);
    EXPECT_LT(member_read_cost(picture, 1'900'000, true) + pixels, most_file_load_cost);
}

TEST(HeapMeter, MeasuresWhatABuildKeeps)
{
    const heap_meter meter;
    auto kept = std::make_unique<std::vector<char>>(std::size_t{4} << 20, 'x');
    EXPECT_GE(meter.gained(), std::size_t{4} << 20);
    EXPECT_LT(meter.gained(), std::size_t{5} << 20);
    kept.reset();
    EXPECT_LT(meter.gained(), std::size_t{1} << 20);
}

} // namespace
} // namespace corvane
