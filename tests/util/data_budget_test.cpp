// The budgets of what the game's data costs: the work one tick may spend on
// what can wait, what the state's reads owe past it, the hang line, the claims
// of reads that waited, and the data's memory (the caches' registry) with the
// view's share of it and the room of a level being left.

#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/heap_meter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

// An entry of a cache holding `bytes`, in use or not.
class held_bytes : public cached_base {
public:
    explicit held_bytes(std::size_t bytes) { set_cached_bytes(bytes); }
    bool busy = true;

private:
    bool in_use() const override { return busy; }
    bool release_cache() override { return !busy; }
};

class DataBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_budget::reset();
        data_budget::set_tick_budget(100);
        data_budget::set_hang_line(500);
        cached_base::set_budget(1000);
        data_budget::new_tick();
    }
    void TearDown() override
    {
        data_budget::reset();
        cached_base::reset_budget();
    }
};

TEST_F(DataBudget, WhatIsOnlyShownIsReadUntilTheTicksBudgetIsSpentAndTheNextTickStartsAfresh)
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
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(n);
        EXPECT_EQ(data_budget::admit("file" + std::to_string(n++), r.cost, 0, read_need::shown), r.result);
        EXPECT_EQ(data_budget::spent(), r.spent);
    }
    data_budget::new_tick();
    EXPECT_EQ(data_budget::spent(), 0u);
    EXPECT_EQ(data_budget::admit("later", 30, 0, read_need::shown_once), admission::admitted);
}

TEST_F(DataBudget, WhatTheStateNeedsIsReadWhateverTheTickReadAndWhatCanWaitPaysForItAfter)
{
    ASSERT_EQ(data_budget::admit("sprite", 90, 0, read_need::shown), admission::admitted);
    // A description, a level's files: read when asked, past the budget.
    EXPECT_EQ(data_budget::admit("monsters/boss.txt", 200, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("areas/zz.txt", 60, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::spent(), 350u);
    // What is only shown waits while the ticks owe what they read past their
    // budget: 250 here, paid at 100 a tick.
    data_budget::new_tick();
    EXPECT_EQ(data_budget::owed(), 250u);
    EXPECT_EQ(data_budget::admit("song", 1, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("monsters/helper.txt", 10, 0, read_need::state), admission::admitted);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::owed(), 160u);
    EXPECT_EQ(data_budget::admit("song", 1, 0, read_need::shown), admission::past_tick_budget);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::owed(), 60u);
    EXPECT_EQ(data_budget::admit("song", 40, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("more", 1, 0, read_need::shown_once), admission::past_tick_budget);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::owed(), 0u);
    // What is owed is bounded: a tick of hostile reads holds back a few at most.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(data_budget::admit("big" + std::to_string(i), 499, 0, read_need::state), admission::admitted);
        data_budget::new_tick();
    }
    EXPECT_LE(data_budget::owed(), most_carried_load_cost);
}

TEST_F(DataBudget, NoTicksReadsPassTheHangLineButAFreshTickReadsOneFileAtLeast)
{
    EXPECT_EQ(data_budget::admit("a", 300, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("b", 200, 0, read_need::state), admission::admitted);
    // The hang line reached: nothing more is read in this tick, whatever its need.
    EXPECT_EQ(data_budget::admit("c", 1, 0, read_need::state), admission::past_hang_line);
    EXPECT_EQ(data_budget::spent(), 500u);
    data_budget::new_tick();
    // One file alone past it (a reader refuses such a file as past its
    // bounds; a test's small hang line): read, since the tick read nothing.
    EXPECT_EQ(data_budget::admit("d", 800, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("e", 1, 0, read_need::state), admission::past_hang_line);
}

// A read admitted in parts (a text's bytes, then its tokens; a tileset's
// pixels, then its images, once its header tells them): the first file of a
// tick is read whole whatever the hang line, so that a wait for it ends.
TEST_F(DataBudget, ATicksFirstFileIsReadWholeWhateverTheHangLine)
{
    data_budget::set_hang_line(10);
    EXPECT_EQ(data_budget::admit("monsters/dense.txt", 30, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("monsters/dense.txt", 40, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("monsters/other.txt", 1, 0, read_need::state), admission::past_hang_line);
    EXPECT_EQ(data_budget::spent(), 70u);
}

TEST_F(DataBudget, AShownFileLargerThanATicksBudgetIsReadAloneAtATickThatOwesNothing)
{
    // A painted background drawn only: waits while the tick has read.
    ASSERT_EQ(data_budget::admit("small", 1, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("backdrop", 300, 0, read_need::shown), admission::past_tick_budget);
    data_budget::new_tick();
    // Its claim holds back the rest of the next tick, where it is read first.
    EXPECT_EQ(data_budget::admit("small", 1, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("backdrop", 300, 0, read_need::shown), admission::admitted);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::owed(), 200u);
}

TEST_F(DataBudget, AShownReadThatWaitedHasTheFirstClaimOnTheNextTickAndAnEffectsPlayClaimsNothing)
{
    ASSERT_EQ(data_budget::admit("busy", 50, 0, read_need::shown), admission::admitted);
    // A tileset drawn at every frame waits for the next tick...
    ASSERT_EQ(data_budget::admit("tilesets/next", 80, 0, read_need::shown), admission::past_tick_budget);
    // ...as does an effect's play, which is not asked for again.
    ASSERT_EQ(data_budget::admit("sounds/once.opus", 60, 0, read_need::shown_once), admission::past_tick_budget);
    data_budget::new_tick();
    // ...where what others read every tick cannot take its share,
    EXPECT_EQ(data_budget::admit("busy", 50, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("small", 20, 0, read_need::shown), admission::admitted);
    // and it is read, whatever came first.
    EXPECT_EQ(data_budget::admit("tilesets/next", 80, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::spent(), 100u);
    // A claim lasts one tick: one not taken up is gone after it.
    ASSERT_EQ(data_budget::admit("gone", 90, 0, read_need::shown), admission::past_tick_budget);
    data_budget::new_tick();
    data_budget::new_tick();
    EXPECT_EQ(data_budget::admit("other", 100, 0, read_need::shown), admission::admitted);
}

TEST_F(DataBudget, ClaimsTogetherNeverPassATicksBudget)
{
    ASSERT_EQ(data_budget::admit("full", 100, 0, read_need::shown), admission::admitted);
    // Many reads wait in one tick: the first that fit in a tick claim it.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(data_budget::admit("wait" + std::to_string(i), 40, 0, read_need::shown), admission::past_tick_budget);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::admit("wait0", 40, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("wait1", 40, 0, read_need::shown), admission::admitted);
    // Its claims are spent: the last 20 are anyone's.
    EXPECT_EQ(data_budget::admit("wait2", 40, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("any", 20, 0, read_need::shown), admission::admitted);
}

TEST_F(DataBudget, AReadThatWouldPassTheMemoryWhatIsInUseFillsIsRefusedAndWhatIsNotInUseMakesRoom)
{
    held_bytes used(400);
    held_bytes idle(300);
    idle.busy = false;
    EXPECT_EQ(cached_base::bytes_in_use(), 400u);
    // Room is made by letting go of what is not in use.
    EXPECT_EQ(data_budget::admit("a", 1, 350, read_need::state), admission::admitted);
    EXPECT_EQ(idle.cached_bytes(), 0u);
    // What is in use leaves no room for more of the rest of the data than
    // three quarters of the bound: the read is refused, uncharged.
    EXPECT_EQ(data_budget::admit("b", 1, 351, read_need::state), admission::past_memory_bound);
    EXPECT_EQ(data_budget::spent(), 1u);
    EXPECT_EQ(data_budget::admit("c", 1, 350, read_need::shown), admission::admitted);
    // Once out of use, what was used makes room too.
    used.busy = false;
    EXPECT_EQ(data_budget::admit("b", 1, 750, read_need::state), admission::admitted);
    EXPECT_EQ(cached_base::total_bytes(), 0u);
}

TEST_F(DataBudget, WhatThePlayerSeesHasAQuarterOfTheMemoryTheRestCannotTake)
{
    // Monsters' descriptions in use fill what the rest of the data may.
    held_bytes descriptions(750);
    EXPECT_EQ(data_budget::admit("monsters/more.txt", 1, 1, read_need::state), admission::past_memory_bound);
    EXPECT_FALSE(data_budget::make_room(1));
    // The heroine, her bars, her room and the interface are read all the same.
    const reads_for_the_view view;
    EXPECT_TRUE(reads_for_the_view::active());
    EXPECT_EQ(data_budget::admit("tilesets/heroine", 1, 200, read_need::shown), admission::admitted);
    held_bytes heroine(200);
    EXPECT_TRUE(data_budget::make_room(50));
    EXPECT_FALSE(data_budget::make_room(51));
}

TEST_F(DataBudget, WhatALevelBeingLeftHoldsCountsAsFreeForTheLevelEntered)
{
    held_bytes left_level(900);
    const reads_for_the_view view;
    EXPECT_EQ(data_budget::admit("tilesets/next", 1, 200, read_need::state), admission::past_memory_bound);
    {
        const room_of_what_is_left room(cached_base::bytes_in_use());
        EXPECT_EQ(cached_base::allowance(), 900u);
        EXPECT_EQ(data_budget::admit("tilesets/next", 1, 200, read_need::state), admission::admitted);
        held_bytes next(200);
        // The next level's own files are bounded all the same.
        EXPECT_EQ(data_budget::admit("tilesets/more", 1, 801, read_need::state), admission::past_memory_bound);
        EXPECT_EQ(data_budget::admit("tilesets/more", 1, 800, read_need::state), admission::admitted);
    }
    EXPECT_EQ(cached_base::allowance(), 0u);
}

TEST_F(DataBudget, TheObserverOfReadsIsToldOfEachReadAdmittedAndOfNoneThatWaits)
{
    std::vector<std::pair<std::string, load_cost>> told;
    data_budget::set_read_observer([&told](std::string_view file, load_cost cost) { told.emplace_back(file, cost); });
    EXPECT_EQ(data_budget::admit("music/a.it", 60, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("music/b.it", 60, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("sounds/c.opus", 41, 0, read_need::shown_once), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("monsters/d.txt", 450, 0, read_need::state), admission::past_hang_line);
    EXPECT_EQ(data_budget::admit("monsters/e.txt", 300, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("tilesets/f", 1, 2000, read_need::state), admission::past_memory_bound);
    // A reset of the budgets keeps it; an empty one tells nobody.
    data_budget::reset();
    EXPECT_EQ(data_budget::admit("music/g.it", 5, 0, read_need::shown), admission::admitted);
    data_budget::set_read_observer(nullptr);
    EXPECT_EQ(data_budget::admit("music/h.it", 5, 0, read_need::shown), admission::admitted);
    const std::vector<std::pair<std::string, load_cost>> expected{
        {"music/a.it", 60}, {"monsters/e.txt", 300}, {"music/g.it", 5}};
    EXPECT_EQ(told, expected);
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
