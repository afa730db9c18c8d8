// The budgets of what the game's data costs: the hang guard of a frame's
// reads, the work one tick may spend on what is only seen or heard, a level
// read whole, and the data's memory (the caches' registry) with its guard,
// the view's reads and the room of the world being left.

#include "core/error.hpp"
#include "held_bytes.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/file_cost.hpp"
#include "util/heap_meter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using test::held_bytes;

class DataBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_budget::reset();
        data_budget::set_tick_budget(100);
        data_budget::set_hang_guard(500);
        data_budget::set_memory_guard(2000);
        // The guard and the caches' budget together, as by default.
        data_budget::set_memory_hard_bound(3000);
        cached_base::set_budget(1000);
        data_budget::new_frame();
    }
    void TearDown() override
    {
        data_budget::set_memory_end(nullptr);
        data_budget::reset();
        cached_base::reset_budget();
    }
};

// One read asked for and what the budget answers; a null file begins a new
// frame instead.
struct read_step {
    const char* file;
    load_cost cost;
    read_need need;
    admission result;
};

// Asks for each read in turn; gives what each frame spent.
std::vector<load_cost> ask_in_turn(const std::vector<read_step>& steps)
{
    std::vector<load_cost> spent;
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(n);
        const read_step& s = steps[n];
        if (s.file == nullptr) {
            spent.push_back(data_budget::spent());
            data_budget::new_frame();
            continue;
        }
        EXPECT_EQ(data_budget::admit(s.file, s.cost, 0, s.need), s.result);
    }
    spent.push_back(data_budget::spent());
    return spent;
}

TEST_F(DataBudget, WhatTheStateNeedsIsReadAtOnceUpToTheFramesHangGuardWhateverTheTicks)
{
    // (need, cost asked, what comes of it, the frame's spending after)
    struct row {
        read_need need;
        load_cost cost;
        admission result;
        load_cost spent;
    };
    const std::vector<row> rows = {
        // Past a tick's budget for what is shown: what the state needs is read.
        {read_need::state, 300, admission::admitted, 300},
        {read_need::state, 150, admission::admitted, 450},
        // Ticks pass within the frame: its guard holds them all.
        {read_need::state, 51, admission::past_hang_guard, 450},
        {read_need::state, 50, admission::admitted, 500},
        {read_need::state, 1, admission::past_hang_guard, 500},
        {read_need::shown, 1, admission::past_hang_guard, 500},
        {read_need::state, 0, admission::admitted, 500},
    };
    for (std::size_t n = 0; n < rows.size(); ++n) {
        SCOPED_TRACE(n);
        if (n == 2)
            data_budget::new_tick();
        const row& r = rows[n];
        EXPECT_EQ(data_budget::admit("file" + std::to_string(n), r.cost, 0, r.need), r.result);
        EXPECT_EQ(data_budget::spent(), r.spent);
    }
    // Nothing is carried: a new frame reads as the first did.
    data_budget::new_frame();
    EXPECT_EQ(data_budget::spent(), 0u);
    EXPECT_EQ(data_budget::admit("again", 500, 0, read_need::state), admission::admitted);
}

// A read admitted in parts (a text's bytes, then its tokens; a tileset's
// pixels, then its images, once its header tells them): a frame's first file
// is read whole, whatever the guard, so that every wait for it ends.
TEST_F(DataBudget, AFramesFirstFileIsReadWholeItsFurtherWorkIncluded)
{
    EXPECT_EQ(data_budget::admit("monsters/dense.txt", 450, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("monsters/dense.txt", 400, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("monsters/other.txt", 1, 0, read_need::state), admission::past_hang_guard);
    EXPECT_EQ(data_budget::spent(), 850u);
    data_budget::new_frame();
    // One file alone past the guard (a reader refuses one past what a file
    // may cost; a test's small guard): read, since the frame read nothing.
    EXPECT_EQ(data_budget::admit("tilesets/large", 900, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("tilesets/large", 100, 0, read_need::shown), admission::admitted);
}

// The first file read again once another file was charged (the caches let
// it go meanwhile, and a draw asks for it again) is a read as any other: it
// meets the frame's guard, and what is shown the tick's budget, so that a
// frame's reads pass its guard only by its first file alone.
TEST_F(DataBudget, AFramesFirstFileReadAgainAfterAnotherMeetsTheGuard)
{
    const std::vector<read_step> steps = {
        {"tilesets/a", 300, read_need::state, admission::admitted},
        // Nothing charged of another file yet: still a's first read.
        {"tilesets/b", 0, read_need::state, admission::admitted},
        {"tilesets/a", 100, read_need::state, admission::admitted},
        {"tilesets/b", 50, read_need::state, admission::admitted},
        {"tilesets/a", 300, read_need::state, admission::past_hang_guard},
        {"tilesets/a", 50, read_need::state, admission::admitted},
    };
    EXPECT_EQ(ask_in_turn(steps), (std::vector<load_cost>{500}));

    // A tick's first shown file is read whole, its further work with it;
    // read again after another, it meets the tick's budget.
    data_budget::new_frame();
    data_budget::set_hang_guard(1000);
    EXPECT_EQ(data_budget::admit("sounds/a.opus", 150, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("sounds/b.opus", 10, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("sounds/a.opus", 50, 0, read_need::shown), admission::admitted);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::admit("sounds/b.opus", 60, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("sounds/c.opus", 10, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("sounds/b.opus", 60, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::spent(), 270u);
}

// The oldest file only shown that a frame left waiting for its guard (a
// picture of the draw, the draw being the frame's last pass) is read whole by
// the next frame, whatever it read before and past the tick's budget, its
// further work with it; a state's read that waited is not, and the file is
// owed for that one frame, until another file is charged after it. Those
// that waited behind it are owed in turn by the frames after.
TEST_F(DataBudget, TheOldestPictureAFrameLeftWaitingForItsGuardIsReadWholeByTheNext)
{
    const std::vector<read_step> steps = {
        {"monsters/a.txt", 500, read_need::state, admission::admitted},
        {"sprites/p", 50, read_need::shown, admission::past_hang_guard},
        {"sprites/q", 60, read_need::shown, admission::past_hang_guard},
        {"monsters/b.txt", 200, read_need::state, admission::past_hang_guard},
        {nullptr, 0, read_need::state, admission::admitted},
        // The oldest picture that waited is owed; the state's wait never is.
        {"monsters/c.txt", 300, read_need::state, admission::admitted},
        {"monsters/b.txt", 201, read_need::state, admission::past_hang_guard},
        {"sprites/q", 201, read_need::shown, admission::past_hang_guard},
        {"sprites/p", 300, read_need::shown, admission::admitted},
        {"sprites/p", 100, read_need::shown, admission::admitted},
        {nullptr, 0, read_need::state, admission::admitted},
        // Owed for one frame: p is a read as any other again, and q, which
        // waited on, is owed now.
        {"monsters/d.txt", 500, read_need::state, admission::admitted},
        {"sprites/p", 1, read_need::shown, admission::past_hang_guard},
        {"sprites/q", 50, read_need::shown, admission::admitted},
        {nullptr, 0, read_need::state, admission::admitted},
        // Read with room, then again once another file was charged after it:
        // the further read meets the guard.
        {"monsters/e.txt", 100, read_need::state, admission::admitted},
        {"sprites/p", 100, read_need::shown, admission::admitted},
        {"monsters/f.txt", 250, read_need::state, admission::admitted},
        {"sprites/p", 100, read_need::shown, admission::past_hang_guard},
    };
    EXPECT_EQ(ask_in_turn(steps), (std::vector<load_cost>{500, 700, 550, 450}));
}

// What waits is read in turn, the oldest wait first, whatever else the ticks
// ask: pictures asked again at every tick (let go and drawn again) that fill
// each tick's budget in the order they are asked never keep those asked
// after them waiting for good. Each tick, a read is admitted before older
// waits only where the budget holds them too, and the oldest wait takes the
// tick's first place.
TEST_F(DataBudget, WhatWaitsIsReadInTurnTheOldestFirstWhateverElseTheTicksAsk)
{
    // Four sheets of 45 each, asked in this order at every tick (the budget,
    // 100, holds two), and a large picture of 150, asked last, that only a
    // tick's first place can read.
    const std::vector<std::pair<std::string, load_cost>> asked = {{"tilesets/heroine", 45},
                                                                  {"tilesets/boss1", 45},
                                                                  {"tilesets/boss2", 45},
                                                                  {"tilesets/boss3", 45},
                                                                  {"tilesets/painted", 150}};
    data_budget::set_hang_guard(100'000);
    std::map<std::string, std::vector<int>> read_at;
    for (int tick = 0; tick < 12; ++tick) {
        if (tick % 4 == 0)
            data_budget::new_frame();
        else
            data_budget::new_tick();
        for (const auto& [file, cost] : asked)
            if (data_budget::admit(file, cost, 0, read_need::shown) == admission::admitted)
                read_at[file].push_back(tick);
    }
    // Each is read within a few ticks of its first ask, and again in turn.
    for (const auto& [file, cost] : asked) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(read_at[file].empty());
        EXPECT_LE(read_at[file].front(), 3);
        for (std::size_t n = 1; n < read_at[file].size(); ++n)
            EXPECT_LE(read_at[file][n] - read_at[file][n - 1], 4);
        EXPECT_GE(read_at[file].size(), 3u);
    }
    EXPECT_EQ(read_at["tilesets/heroine"].front(), 0);
    EXPECT_EQ(read_at["tilesets/boss1"].front(), 0);
    // The waits of the first tick come first, oldest first, the large
    // picture alone at its tick's first place.
    EXPECT_EQ(read_at["tilesets/boss2"].front(), 1);
    EXPECT_EQ(read_at["tilesets/boss3"].front(), 1);
    EXPECT_EQ(read_at["tilesets/painted"].front(), 2);
}

// A wait lasts while its asker asks: one that nobody asks for in three
// frames in a row (a monster gone) ends then, and keeps nothing back from
// the reads after it; a wait for the data's memory keeps its place but
// keeps nothing back.
TEST_F(DataBudget, AWaitNobodyAsksForInThreeFramesEnds)
{
    EXPECT_EQ(data_budget::admit("sounds/a.opus", 100, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("tilesets/gone", 90, 0, read_need::shown), admission::past_tick_budget);
    // Kept back in the three frames after: 20 more does not fit beside its 90.
    for (int frame = 1; frame <= 3; ++frame) {
        data_budget::new_frame();
        EXPECT_EQ(data_budget::admit("tilesets/after", 20, 0, read_need::shown), admission::past_tick_budget) << frame;
    }
    data_budget::new_frame();
    EXPECT_EQ(data_budget::admit("tilesets/after", 20, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("tilesets/fresh", 80, 0, read_need::shown), admission::admitted);

    held_bytes used(1900);
    data_budget::new_frame();
    EXPECT_EQ(data_budget::admit("tilesets/first", 10, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("tilesets/big", 10, 500, read_need::shown), admission::past_memory_guard);
    EXPECT_EQ(data_budget::admit("tilesets/small", 90, 0, read_need::shown), admission::admitted);
}

// A picture drawn every other frame (a sprite that blinks), or every third,
// keeps its wait's place in line: a picture that began to wait after it,
// drawn at every frame and asking first, is read after it. One drawn every
// fourth frame has ended its wait between two draws, and waits anew, last.
TEST_F(DataBudget, AWaitAskedForAgainWithinThreeFramesKeepsItsPlace)
{
    struct row {
        int every;
        bool blinking_read_first;
    };
    for (const row r : {row{1, true}, row{2, true}, row{3, true}, row{4, false}}) {
        SCOPED_TRACE(r.every);
        data_budget::reset();
        data_budget::set_tick_budget(100);
        data_budget::new_frame();
        // A read fills the first tick: both wait, the blinking one first.
        ASSERT_EQ(data_budget::admit("tilesets/first", 100, 0, read_need::shown), admission::admitted);
        ASSERT_EQ(data_budget::admit("tilesets/blinking", 60, 0, read_need::shown), admission::past_tick_budget);
        ASSERT_EQ(data_budget::admit("tilesets/steady", 60, 0, read_need::shown), admission::past_tick_budget);
        int blinking_read = 0, steady_read = 0;
        for (int frame = 1; frame <= 12 && (blinking_read == 0 || steady_read == 0); ++frame) {
            data_budget::new_frame();
            if (steady_read == 0 &&
                data_budget::admit("tilesets/steady", 60, 0, read_need::shown) == admission::admitted)
                steady_read = frame;
            if (blinking_read == 0 && frame % r.every == 0 &&
                data_budget::admit("tilesets/blinking", 60, 0, read_need::shown) == admission::admitted)
                blinking_read = frame;
        }
        ASSERT_NE(blinking_read, 0);
        ASSERT_NE(steady_read, 0);
        EXPECT_EQ(blinking_read < steady_read, r.blinking_read_first)
            << "blinking read in frame " << blinking_read << ", steady in " << steady_read;
        // Each read within a frame of its turn: the other's read, or its own
        // next draw.
        if (r.blinking_read_first) {
            EXPECT_EQ(blinking_read, r.every);
            EXPECT_EQ(steady_read, blinking_read + 1);
        } else {
            EXPECT_EQ(steady_read, r.every);
        }
    }
}

TEST_F(DataBudget, WhatIsOnlyShownWaitsForATickWithRoomWhichTheStatesReadsNeverTake)
{
    // The state's reads of the tick take nothing of what is shown.
    ASSERT_EQ(data_budget::admit("monsters/neighbour.txt", 200, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("sounds/a.opus", 60, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("sounds/a.opus", 40, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("sounds/b.opus", 1, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("sounds/b.opus", 0, 0, read_need::shown), admission::admitted);
    // A new tick of the same frame: a song larger than a tick's budget is
    // read alone at a tick while the frame has room for it.
    data_budget::new_tick();
    EXPECT_EQ(data_budget::admit("music/long.it", 120, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("sounds/b.opus", 1, 0, read_need::shown), admission::past_tick_budget);
    data_budget::new_tick();
    EXPECT_EQ(data_budget::admit("tilesets/painted", 81, 0, read_need::shown), admission::past_hang_guard);
    EXPECT_EQ(data_budget::spent(), 420u);
    // The next frame's draw reads it first.
    data_budget::new_frame();
    EXPECT_EQ(data_budget::admit("tilesets/painted", 81, 0, read_need::shown), admission::admitted);
}

TEST_F(DataBudget, ALevelReadWholeReadsUpToTheGuardWhateverItsReadsAreForAndWaitsForTheNextFrame)
{
    EXPECT_FALSE(level_reading::active());
    {
        const level_reading reading;
        EXPECT_TRUE(level_reading::active());
        // No tick's budget: the game is held, and each frame reads its guard.
        EXPECT_EQ(data_budget::admit("areas/zz.txt", 200, 0, read_need::state), admission::admitted);
        EXPECT_EQ(data_budget::admit("tilesets/a", 200, 0, read_need::shown), admission::admitted);
        EXPECT_EQ(data_budget::admit("tilesets/b", 101, 0, read_need::state), admission::past_hang_guard);
        data_budget::new_frame();
        EXPECT_EQ(data_budget::admit("tilesets/b", 101, 0, read_need::state), admission::admitted);
    }
    EXPECT_FALSE(level_reading::active());
}

// The caches' budget (1000 here) bounds what they hold beyond what is in
// use, however much is in use; the memory guard (2000) bounds what is in
// use alone for what is only shown, so that the data keeps no more than both
// together (what the game's state needs: the next case).
TEST_F(DataBudget, WhatIsNotInUseIsLetGoPastTheCachesBudgetAndWhatIsInUseIsRefusedOnlyPastTheGuard)
{
    // In use past the caches' budget: a room's pictures.
    held_bytes used(1500);
    held_bytes older(300);
    older.busy = false;
    held_bytes newer(800);
    newer.busy = false;
    EXPECT_EQ(cached_base::bytes_in_use(), 1500u);
    // What is not in use, 1100, passes the budget: the oldest of it goes,
    // and the rest stays beside what is in use.
    EXPECT_EQ(data_budget::admit("a", 1, 100, read_need::state), admission::admitted);
    EXPECT_EQ(older.cached_bytes(), 0u);
    EXPECT_EQ(newer.cached_bytes(), 800u);
    held_bytes a(100);
    // What is in use may pass the caches' budget, up to the memory guard,
    // whatever is kept besides. What is marked counts against the budget as
    // it is marked, as its user may let it go at once: the oldest not in use
    // goes for it.
    EXPECT_EQ(data_budget::admit("b", 1, 400, read_need::state), admission::admitted);
    held_bytes b(400);
    EXPECT_EQ(newer.cached_bytes(), 0u);
    EXPECT_EQ(cached_base::total_bytes(), 2000u);
    EXPECT_EQ(data_budget::admit("c", 1, 1, read_need::shown), admission::past_memory_guard);
    EXPECT_FALSE(data_budget::make_room(1));
    // A read refused is not charged.
    EXPECT_EQ(data_budget::spent(), 2u);
    // The heroine, her bars and the interface are read all the same.
    {
        const reads_for_the_view view;
        EXPECT_EQ(data_budget::admit("tilesets/heroine", 1, 200, read_need::shown), admission::admitted);
        EXPECT_TRUE(data_budget::make_room(5000));
    }
    // Once out of use, what was used makes room under the guard, and counts
    // against the caches' budget, which holds it.
    b.busy = false;
    EXPECT_EQ(data_budget::admit("c", 1, 400, read_need::state), admission::admitted);
    EXPECT_EQ(b.cached_bytes(), 400u);
    EXPECT_EQ(cached_base::bytes_in_use(), 1600u);
    EXPECT_EQ(cached_base::total_bytes(), 2000u);
}

// Past the memory guard (2000 here), what is only shown waits; what the
// game's state needs is read up to the hard bound (3000), the caches letting
// go of what is not in use first, the oldest first, so that the data keeps
// no more than the bound. Past it, the game ends, told why, and the read is
// refused, not charged; a level read whole waits there instead, nothing of
// its change made, and nothing ends. The view's reads pass both.
TEST_F(DataBudget, WhatTheStateNeedsIsReadPastTheMemoryGuardUpToTheHardBoundTheCachesLettingGoFirst)
{
    std::vector<std::string> ends;
    data_budget::set_memory_end([&ends](const std::string& why) { ends.push_back(why); });
    held_bytes used(1900);
    held_bytes older(300);
    older.busy = false;
    held_bytes newer(300);
    newer.busy = false;
    EXPECT_EQ(data_budget::admit("tilesets/shown", 1, 200, read_need::shown), admission::past_memory_guard);
    EXPECT_FALSE(data_budget::make_room(200));
    EXPECT_EQ(data_budget::make_room("tilesets/shown", 200, read_need::shown), admission::past_memory_guard);
    // 1900 in use and 600 more leave 500 of the bound for what is not in use.
    EXPECT_EQ(data_budget::admit("monsters/boss.txt", 1, 600, read_need::state), admission::admitted);
    EXPECT_EQ(older.cached_bytes(), 0u) << "the oldest not in use let go first";
    EXPECT_EQ(newer.cached_bytes(), 300u);
    held_bytes boss(600);
    EXPECT_EQ(cached_base::total_bytes(), 2800u);
    // Up to the bound whole: what is not in use all goes.
    EXPECT_EQ(data_budget::make_room("monsters/more.txt", 500, read_need::state), admission::admitted);
    EXPECT_EQ(newer.cached_bytes(), 0u);
    held_bytes more(500);
    EXPECT_TRUE(ends.empty());
    const load_cost spent = data_budget::spent();
    EXPECT_EQ(data_budget::admit("monsters/last.txt", 7, 64, read_need::state), admission::past_memory_guard);
    EXPECT_EQ(data_budget::spent(), spent) << "a read refused is not charged";
    EXPECT_EQ(ends, std::vector<std::string>{"The memory of the game's data is spent: monsters/last.txt would keep 64 "
                                             "bytes more, past its hard bound of 3000 bytes with 3000 in use"});
    {
        const level_reading reading;
        EXPECT_EQ(data_budget::admit("areas/next.txt", 1, 64, read_need::state), admission::past_memory_guard);
    }
    EXPECT_EQ(ends.size(), 1u) << "a level read whole ends nothing";
    {
        const reads_for_the_view view;
        EXPECT_EQ(data_budget::admit("tilesets/heroine", 1, 500, read_need::shown), admission::admitted);
    }
    // Once out of use, what was used makes room under the guard again.
    boss.busy = false;
    more.busy = false;
    EXPECT_EQ(data_budget::admit("tilesets/shown", 1, 100, read_need::shown), admission::admitted);
    EXPECT_EQ(boss.cached_bytes(), 0u) << "past the caches' budget, the oldest not in use";
}

// What the caches cannot let go of by itself, not in use (a table that goes
// only with the entries that hold it), stays past any trim: it counts
// against the hard bound beside what is in use, and a read it leaves no room
// for is refused as one past the bound is.
TEST_F(DataBudget, WhatTheCachesCannotLetGoCountsAgainstTheHardBound)
{
    std::vector<std::string> ends;
    data_budget::set_memory_end([&ends](const std::string& why) { ends.push_back(why); });
    held_bytes used(1900);
    held_bytes table(800);
    table.busy = false;
    table.lets_go = false;
    EXPECT_EQ(data_budget::make_room("monsters/fits.txt", 300, read_need::state), admission::admitted);
    EXPECT_EQ(table.cached_bytes(), 800u);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(data_budget::make_room("monsters/past.txt", 301, read_need::state), admission::past_memory_guard);
    EXPECT_EQ(cached_base::total_bytes(), 2700u);
    EXPECT_EQ(ends, std::vector<std::string>{"The memory of the game's data is spent: monsters/past.txt would keep 301 "
                                             "bytes more, past its hard bound of 3000 bytes with 2700 in use"});
    // Let go with what holds it, the room is there again.
    table.lets_go = true;
    EXPECT_EQ(data_budget::make_room("monsters/past.txt", 301, read_need::state), admission::admitted);
    EXPECT_EQ(table.cached_bytes(), 0u);
}

// What the world being left keeps counts as free beside the memory guard
// and its hard bound from the reading of the next level until that world is
// erased: for the level's files, then for what its entry makes. Scopes
// nest, their bytes together (a film's level read from the entry).
TEST_F(DataBudget, WhatTheWorldBeingLeftKeepsCountsAsFreeUntilItIsErased)
{
    held_bytes left_level(1500);
    EXPECT_EQ(data_budget::admit("tilesets/next", 1, 1600, read_need::state), admission::past_memory_guard);
    {
        const world_left left(cached_base::bytes_in_use());
        {
            const level_reading reading;
            EXPECT_EQ(data_budget::admit("tilesets/next", 1, 1600, read_need::state), admission::admitted);
        }
        held_bytes next(1600);
        // The reading over, the entry's monsters have the room.
        EXPECT_EQ(data_budget::admit("monsters/boss.txt", 1, 1400, read_need::state), admission::admitted);
        {
            const world_left film_level(200);
            EXPECT_EQ(data_budget::admit("tilesets/more", 1, 1600, read_need::state), admission::admitted);
        }
        // The next level's own files are bounded all the same.
        EXPECT_EQ(data_budget::admit("tilesets/more", 1, 1401, read_need::state), admission::past_memory_guard);
        // What is only shown, by the guard beside it.
        EXPECT_EQ(data_budget::admit("tilesets/shown", 1, 401, read_need::shown), admission::past_memory_guard);
        EXPECT_EQ(data_budget::admit("tilesets/shown", 1, 400, read_need::shown), admission::admitted);
    }
    EXPECT_EQ(data_budget::admit("tilesets/next", 1, 1600, read_need::state), admission::past_memory_guard);
}

TEST_F(DataBudget, WhatTheCachesTakeWhileALevelIsReadIsHeldUntilTheReadingEnds)
{
    cached_base::set_budget(50);
    cached_value<std::string> before;
    before.hold(std::make_shared<std::string>("let go"), 80);
    cached_value<std::string> area;
    cached_value<std::string> map;
    {
        const level_reading reading;
        area.hold(std::make_shared<std::string>("area"), 80);
        map.hold(std::make_shared<std::string>("map"), 80);
        // Past the caches' budget, what was read before the reading went;
        // what the reading read stays, in use.
        EXPECT_EQ(before.value(), nullptr);
        EXPECT_NE(area.value(), nullptr);
        EXPECT_NE(map.value(), nullptr);
        EXPECT_EQ(cached_base::bytes_in_use(), 160u);
    }
    // Let go as any entry, once the reading ended.
    EXPECT_EQ(cached_base::bytes_in_use(), 0u);
    EXPECT_TRUE(data_budget::make_room(100));
    EXPECT_EQ(area.value(), nullptr);
    EXPECT_EQ(map.value(), nullptr);
    EXPECT_EQ(cached_base::total_bytes(), 0u);
}

TEST_F(DataBudget, TheObserverOfReadsIsToldOfEachReadAdmittedAndOfNoneThatWaits)
{
    std::vector<std::pair<std::string, load_cost>> told;
    data_budget::set_read_observer([&told](std::string_view file, load_cost cost) { told.emplace_back(file, cost); });
    EXPECT_EQ(data_budget::admit("music/a.it", 60, 0, read_need::shown), admission::admitted);
    EXPECT_EQ(data_budget::admit("music/b.it", 60, 0, read_need::shown), admission::past_tick_budget);
    EXPECT_EQ(data_budget::admit("monsters/d.txt", 450, 0, read_need::state), admission::past_hang_guard);
    EXPECT_EQ(data_budget::admit("monsters/e.txt", 300, 0, read_need::state), admission::admitted);
    EXPECT_EQ(data_budget::admit("tilesets/f", 1, 5000, read_need::state), admission::past_memory_guard);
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
    // Charged as coded, as one chunk: 54 ns a stored byte and 17 more as it
    // weighs (all of it where xz keeps 80% or more), 10 a byte given, and
    // the inflater's set-up, 80 us.
    EXPECT_EQ(member_read_cost(1000, 990, true), load_cost{160'290});
    EXPECT_LT(member_read_cost(1000, 10, true), member_read_cost(1000, 990, true));
    // An xz member by what its stream holds, worked by hand at the rates (8
    // ns a stored byte read, 80 us set-up, 3 a byte given, and past those,
    // of its coded chunks, 7 a byte given, 46 a stored byte and 17 a byte
    // weighed): 1,000 bytes in stored chunks of 1,003 stored bytes are a
    // copy, 8,024 + 80,000 + 3,000 and 3 * 63 for the bytes past the chunks;
    // of 2,000 bytes, 1,000 stored and 1,000 coded into 500 (50%, which
    // weighs 125 as one chunk): 12,000 + 80,000 + 6,000 + 7,000 + 23,000 +
    // 2,125, 73,179 less than charged as coded; its chunks weighing 100, 425
    // less again.
    EXPECT_EQ(member_read_cost(1000, 1003, true, 1000), load_cost{91'213});
    EXPECT_EQ(member_read_cost(2000, 1500, true, 1000), load_cost{130'125});
    EXPECT_EQ(member_read_cost(2000, 1500, true), load_cost{203'304});
    EXPECT_EQ(member_read_cost(2000, 1500, true, 1000, 100), load_cost{129'700});
    // More copied than stored or given is no more than either; weighing more
    // than they store, no more than what they store.
    EXPECT_EQ(member_read_cost(1000, 900, true, 5000), member_read_cost(1000, 900, true, 900));
    EXPECT_EQ(member_read_cost(1000, 900, true, 0, 5000), member_read_cost(1000, 900, true, 0, 900));
    // A chunk weighs nothing at 40% kept, all from 80%, in proportion
    // between; whatever its size, without overflow.
    const struct {
        std::uint64_t gives, holds, weighed;
    } chunks[] = {
        {1000, 400, 0},     {1000, 600, 300}, {1000, 800, 800},
        {1000, 1200, 1200}, {0, 7, 7},        {std::uint64_t{1} << 40, std::uint64_t{1} << 39, std::uint64_t{1} << 37},
    };
    for (const auto& c : chunks)
        EXPECT_EQ(xz_chunk_weighed(c.gives, c.holds), c.weighed) << c.gives << " " << c.holds;
    // The facts charge what the walk told; the walk itself is charged once,
    // when made, apart from the reads, and judged with the file (its reads
    // together): 30 us of it here.
    EXPECT_EQ((fs::member_facts{1000, 1003, true, 1000, weighed_unknown, 30'000}.read_cost()), load_cost{91'213});
    EXPECT_EQ((fs::member_facts{2000, 1500, true, 1000, 100, 30'000}.read_cost()), load_cost{129'700});
    EXPECT_EQ((fs::member_facts{1000, 1000, false}.read_cost()), load_cost{8'000});
    EXPECT_EQ((fs::file_cost{fs::member_facts{2000, 1500, true, 1000, 100, 30'000}, 5}.as_stored()),
              load_cost{129'700 + 30'000 + 5});
    // A large picture's file (2048 x 2048 pixels) stored raw is read well
    // within a tick, as is a well packed one of the same size; either with
    // its pixels made.
    const std::uint64_t picture = std::uint64_t{16} << 20;
    const load_cost pixels = picture / 4 * load_rates::pixel;
    EXPECT_LT(member_read_cost(picture, picture, false), most_file_load_cost / 3);
    EXPECT_LT(member_read_cost(picture, picture, false) + pixels, most_file_load_cost);
    EXPECT_LT(member_read_cost(picture, 1'900'000, true) + pixels, most_file_load_cost);
}

// One file's reads together against what one file may cost, each case
// worked by hand at the rates (71 ns a stored byte and 10 a byte given to
// inflate where xz keeps 80% or more, 54 and 10 where it keeps 40% or less,
// 80 us to set the inflater up; 8 a byte raw): within it, nothing; past it,
// the figures and what would read it.
TEST(FileCost, AFileIsRefusedOnlyPastWhatOneFileMayCostWithWhatWouldReadIt)
{
    const auto raw = [](std::uint64_t size) { return fs::member_facts{size, size, false}; };
    const auto xz = [](std::uint64_t size, std::uint64_t stored) { return fs::member_facts{size, stored, true}; };
    const struct {
        const char* label;
        fs::file_cost cost;
        // The fault told; empty when within.
        std::string fault;
    } rows[] = {
        {"raw at the most: 8 ms read, 992 of work", {raw(1'000'000), 992'000'000}, ""},
        {"raw, a nanosecond past",
         {raw(1'000'000), 992'000'001},
         "f: costs more than one file may to read (1000000001 ns of work stored raw, at most 1000000000)"},
        // 10.04 MB inflated: 712.84 ms, 100 for what it gives and 0.08 the
        // set-up; raw 80.
        {"xz that cannot shrink it, read raw as mkres packs it",
         {xz(10'000'000, 10'040'000), 300'000'000},
         "f: costs more than one file may to read (1112920000 ns of work stored as xz, at most 1000000000; "
         "380000000 stored raw, as mkres packs it)"},
        // Kept at a tenth: 5.4 ms, 10 and 0.08, which mkres keeps as xz.
        {"xz that mkres keeps, read raw only",
         {xz(1'000'000, 100'000), 990'000'000},
         "f: costs more than one file may to read (1005480000 ns of work stored as xz, at most 1000000000; "
         "998000000 stored raw, as mkres pack --no-compress stores it)"},
        {"xz, read no way",
         {xz(1'000'000, 1'000'000), 995'000'000},
         "f: costs more than one file may to read (1076080000 ns of work stored as xz, at most 1000000000; "
         "1003000000 stored raw)"},
        {"work of no file within", {std::nullopt, 1'000'000'000}, ""},
        {"work of no file past",
         {std::nullopt, 1'000'000'001},
         "f: costs more than one file may (1000000001 ns of work, at most 1000000000)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        try {
            fs::refuse_past_one_file(r.cost, "f");
            EXPECT_EQ(r.fault, "");
        } catch (const data_error& e) {
            const std::string* text = boost::get_error_info<error_description_info>(e);
            ASSERT_TRUE(text);
            EXPECT_EQ(*text, r.fault);
        }
    }
    EXPECT_THROW(fs::refuse_past_one_file({raw(0), 1'000'000'001}), data_error);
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

// A measure is its thread's: what another thread makes while this one
// builds (64 MiB, as a savegame's writer or the audio might), and what it
// frees of it afterwards, never moves it.
TEST(HeapMeter, NoOtherThreadMovesAMeasure)
{
    const heap_meter meter;
    std::vector<std::unique_ptr<std::vector<char>>> made;
    std::thread maker([&made] {
        for (int i = 0; i < 64; ++i)
            made.push_back(std::make_unique<std::vector<char>>(std::size_t{1} << 20, 'y'));
    });
    auto kept = std::make_unique<std::vector<char>>(std::size_t{4} << 20, 'x');
    maker.join();
    EXPECT_GE(meter.gained(), std::size_t{4} << 20);
    EXPECT_LT(meter.gained(), std::size_t{5} << 20);
    std::thread freer([&made] { made.clear(); });
    freer.join();
    EXPECT_GE(meter.gained(), std::size_t{4} << 20);
    EXPECT_LT(meter.gained(), std::size_t{5} << 20);
}

} // namespace
} // namespace corvane
