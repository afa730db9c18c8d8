// The interaction stack and the fixed-tick runner, on an injected clock and
// window state: tick pacing and the 8-update cap, tick fractions, nested runs,
// exceptions, an inactive window, the frame counter, and presenting through a
// recording display driver.

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/display.hpp"
#include "mirrorpane/display_impl.hpp"
#include "util/data_budget.hpp"

#include <SDL.h>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::quorvin {
namespace {

constexpr int active = mirrorpane::window_shown | mirrorpane::window_input_focus;

// A screen whose drawing and updating the test scripts; it records the tick
// fractions it was drawn with and the stack it saw.
struct scripted : Interaction {
    using Interaction::draw;
    std::function<void(std::int32_t)> on_draw;
    std::function<std::int32_t()> on_update;
    std::vector<std::int32_t> fractions;
    int updates = 0;

    void draw(std::int32_t fraction) override
    {
        fractions.push_back(fraction);
        if (on_draw)
            on_draw(fraction);
    }
    std::int32_t update() override
    {
        ++updates;
        return on_update ? on_update() : 0;
    }
};

class Runner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        config::reset();
        set_user_data_dir(boost::filesystem::current_path());
        reset_runner();
        set_runner_environment({.ticks = [this] { return now; }, .window_state = [this] { return window_state(); }});
    }
    void TearDown() override
    {
        data_budget::set_read_observer({});
        data_budget::reset();
        reset_runner();
        set_frame_counter_drawer({});
        config::reset();
        reset_user_data_dir();
        reset_audio_state();
        SDL_Quit();
    }

    // From now on counts what is charged between two pictures shown: each
    // picture's reads go to between_pictures, what was read after the last
    // one stays in since_picture; `each_read` sees every file read.
    void count_reads_between_pictures(std::function<void(std::string_view)> each_read = {})
    {
        since_picture = 0;
        between_pictures.clear();
        data_budget::set_read_observer([this, each_read](std::string_view file, load_cost charged) {
            if (each_read)
                each_read(file);
            since_picture += charged;
        });
        set_runner_environment({.ticks = [this] { return now; },
                                .window_state = [this] { return window_state(); },
                                .frame_drawn =
                                    [this] {
                                        between_pictures.push_back(since_picture);
                                        since_picture = 0;
                                    }});
    }

    std::uint32_t now = 100000;
    std::function<int()> window_state = [] { return active; };
    load_cost since_picture = 0;
    std::vector<load_cost> between_pictures;
};

// What runs between two pictures shown, the updates and then the draw of the
// next picture, reads the game's data within one hang guard: a world whose
// update asks for more files than a frame may read, and whose draw asks for
// the rest (as it measures or shows what the update made), keeps the player
// from a new picture no longer than a guard's reads. What waits is read by a
// later pass, each file once, none dropped; where the draw only shows, its
// reads have a tick's budget of their own.
TEST_F(Runner, TheReadsBetweenTwoPicturesMeetOneHangGuard)
{
    constexpr load_cost guard = 1000;
    constexpr load_cost tick_budget = 600;
    constexpr load_cost cost = 300;
    constexpr int files = 12;
    struct reads_case {
        const char* name;
        read_need update;
        read_need draw;
    };
    const reads_case cases[] = {
        {"both for the state", read_need::state, read_need::state},
        {"the draw only shows", read_need::state, read_need::shown},
        {"both only show", read_need::shown, read_need::shown},
    };
    for (const reads_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_runner();
        data_budget::reset();
        data_budget::set_hang_guard(guard);
        data_budget::set_tick_budget(tick_budget);
        std::map<std::string, int> read;
        count_reads_between_pictures([&](std::string_view file) { ++read[std::string(file)]; });
        // The files asked for, in order: the update asks first, at its first
        // tick, and whatever pass comes next asks for what waits.
        int next = 0;
        bool asked = false;
        const auto read_waiting = [&](read_need need) {
            while (asked && next < files &&
                   data_budget::admit("f" + std::to_string(next), cost, 0, need) == admission::admitted)
                ++next;
        };
        scripted screen;
        screen.on_draw = [&](std::int32_t) {
            now += tick_milliseconds;
            read_waiting(c.draw);
        };
        screen.on_update = [&] {
            asked = true;
            read_waiting(c.update);
            return screen.updates == 20 ? 1 : 0;
        };
        EXPECT_EQ(run_interaction(screen), 1);
        EXPECT_EQ(next, files) << "every file read";
        EXPECT_EQ(read.size(), std::size_t(files));
        for (const auto& [file, times] : read)
            EXPECT_EQ(times, 1) << file;
        ASSERT_FALSE(between_pictures.empty());
        for (std::size_t i = 0; i < between_pictures.size(); ++i)
            EXPECT_LE(between_pictures[i], guard) << "before picture " << i;
        EXPECT_EQ(since_picture, 0u) << "nothing read after the last picture";
    }
}

// A picture the draw asks for behind updates that fill the hang guard every
// frame is not left waiting for good: the frame after it waited reads it
// whole whatever the updates read, one picture a frame where several wait,
// so that a new picture costs the player at most the guard's reads and one
// picture's.
TEST_F(Runner, APictureBehindUpdatesThatFillTheGuardEveryFrameIsDrawnAFrameLate)
{
    constexpr load_cost guard = 1000;
    struct fill_case {
        const char* name;
        // What each of the update's reads costs; it reads until the frame's
        // guard is full (a read past it would hold the world for a frame).
        load_cost update_read;
    };
    const fill_case cases[] = {
        {"one file the guard's size", guard},
        {"many files up to the guard", 250},
    };
    const std::vector<load_cost> pictures = {300, 400, 200};
    for (const fill_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_runner();
        data_budget::reset();
        data_budget::set_hang_guard(guard);
        count_reads_between_pictures();
        int update_files = 0;
        std::vector<int> drawn_at(pictures.size(), -1);
        int draws_since_asked = 0;
        scripted screen;
        screen.on_draw = [&](std::int32_t) {
            now += tick_milliseconds;
            if (screen.updates == 0)
                return;
            ++draws_since_asked;
            // Every picture not yet read is asked for at every draw, in order.
            for (std::size_t p = 0; p < pictures.size(); ++p)
                if (drawn_at[p] < 0 && data_budget::admit("sprites/p" + std::to_string(p), pictures[p], 0,
                                                          read_need::shown) == admission::admitted)
                    drawn_at[p] = draws_since_asked;
        };
        screen.on_update = [&] {
            const int before = update_files;
            while (data_budget::spent() + c.update_read <= guard &&
                   data_budget::admit("monsters/m" + std::to_string(update_files) + ".txt", c.update_read, 0,
                                      read_need::state) == admission::admitted)
                ++update_files;
            EXPECT_GT(update_files, before) << "the update read at update " << screen.updates;
            EXPECT_EQ(data_budget::spent(), guard) << "the update filled the guard at update " << screen.updates;
            return screen.updates == 12 ? 1 : 0;
        };
        EXPECT_EQ(run_interaction(screen), 1);
        // The first draw after the updates began finds the frame full: each
        // later draw reads the oldest picture that waited, in turn.
        EXPECT_EQ(drawn_at, (std::vector<int>{2, 3, 4}));
        for (std::size_t i = 0; i < between_pictures.size(); ++i)
            EXPECT_LE(between_pictures[i], guard + 400) << "before picture " << i;
    }
}

TEST_F(Runner, AResultOnTheFirstTickEndsTheRunAfterOneFrame)
{
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += 20; };
    screen.on_update = [&] {
        EXPECT_EQ(interaction_stack(), std::vector<Interaction*>{&screen});
        return 5;
    };
    EXPECT_EQ(run_interaction(screen), 5);
    EXPECT_EQ(screen.fractions, std::vector<std::int32_t>{0});
    EXPECT_EQ(screen.updates, 1);
    EXPECT_TRUE(interaction_stack().empty());
}

TEST_F(Runner, FramesEveryFiveMillisecondsInterpolateBetweenTicks)
{
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += 5; };
    screen.on_update = [&] { return screen.updates == 3 ? 1 : 0; };
    EXPECT_EQ(run_interaction(screen), 1);
    EXPECT_EQ(screen.fractions, (std::vector<std::int32_t>{0, 64, 128, 192, 0, 64, 128, 192, 0, 64, 128, 192}));
}

TEST_F(Runner, TheFirstFrameAfterAnUpdateIsObservedOnce)
{
    // Four frames are drawn before the first tick is due; the fifth is the
    // first to show an update. Later frames and a second run call nothing.
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += 5; };
    screen.on_update = [&] { return screen.updates == 3 ? 1 : 0; };
    std::vector<std::pair<std::size_t, int>> seen; // (frames drawn, updates) when called
    after_first_updated_frame([&] { seen.emplace_back(screen.fractions.size(), screen.updates); });
    EXPECT_EQ(run_interaction(screen), 1);
    screen.updates = 0;
    EXPECT_EQ(run_interaction(screen), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, int>>{{5, 1}}));

    // Reset forgets an observer never called.
    after_first_updated_frame([&] { seen.emplace_back(0, 0); });
    reset_runner();
    set_runner_environment({.ticks = [this] { return now; }, .window_state = [this] { return window_state(); }});
    screen.updates = 0;
    run_interaction(screen);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Runner, TicksAreCountedAcrossTheClocksWrap)
{
    // 2^32 ms after the start of SDL's clock the count wraps to 0; ticks keep coming
    // every 20 ms.
    now = 0xFFFFFFF0u;
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += 5; };
    screen.on_update = [&] { return screen.updates == 4 ? 1 : 0; };
    EXPECT_EQ(run_interaction(screen), 1);
    EXPECT_EQ(screen.fractions.size(), 16u);
    for (std::size_t i = 0; i < screen.fractions.size(); ++i)
        EXPECT_EQ(screen.fractions[i], static_cast<std::int32_t>(i % 4) * 64) << i;
    EXPECT_EQ(tick_clock(), 0xFFFFFFF0u + 80);
}

TEST_F(Runner, ASlowFrameRunsEightUpdatesAndDropsTheBacklog)
{
    scripted screen;
    std::vector<int> updates_before_frame;
    screen.on_draw = [&](std::int32_t) {
        updates_before_frame.push_back(screen.updates);
        // The third frame takes 300 ms (15 ticks); the others 5 ms.
        now += screen.fractions.size() == 3 ? 300 : 5;
    };
    screen.on_update = [&] { return screen.updates == 13 ? 1 : 0; };
    EXPECT_EQ(run_interaction(screen), 1);
    // 8 updates after the slow frame, then none until a whole tick has passed again.
    EXPECT_EQ(updates_before_frame,
              (std::vector<int>{0, 0, 0, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12}));
    EXPECT_EQ(screen.fractions[3], 0);
}

TEST_F(Runner, AfterEightUpdatesTheClockRestartsEvenWithoutANinthTickDue)
{
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += screen.fractions.size() == 1 ? 170 : 5; };
    screen.on_update = [&] { return screen.updates == 9 ? 1 : 0; };
    EXPECT_EQ(run_interaction(screen), 1);
    // 170 ms hold 8 whole ticks and 10 ms more; those 10 ms are dropped too (the
    // second frame would otherwise show 128).
    EXPECT_EQ(screen.fractions, (std::vector<std::int32_t>{0, 0, 64, 128, 192}));
}

TEST_F(Runner, TheFractionNeverPassesAWholeTick)
{
    scripted screen;
    interaction_stack().push_back(&screen);
    tick_clock() = now;
    now += 10;
    render_frame();
    now += 10;
    render_frame();
    now += 5000;
    render_frame();
    interaction_stack().pop_back();
    EXPECT_EQ(screen.fractions, (std::vector<std::int32_t>{128, 256, 256}));
}

TEST_F(Runner, NestedRunsReturnTheirResults)
{
    scripted outer, inner;
    std::vector<std::int32_t> inner_results;
    outer.on_draw = [&](std::int32_t) { now += 20; };
    inner.on_draw = [&](std::int32_t) {
        now += 20;
        EXPECT_EQ(interaction_stack(), (std::vector<Interaction*>{&outer, &inner}));
    };
    inner.on_update = [&] { return inner.updates == 3 ? 7 : 0; };
    outer.on_update = [&]() -> std::int32_t {
        if (outer.updates == 2) {
            inner_results.push_back(run_interaction(inner));
            EXPECT_EQ(interaction_stack(), std::vector<Interaction*>{&outer});
            return 0;
        }
        return outer.updates == 3 ? 100 + inner_results.at(0) : 0;
    };
    EXPECT_EQ(run_interaction(outer), 107);
    EXPECT_EQ(inner.updates, 3);
    EXPECT_EQ(inner.fractions.size(), 3u); // drawn alone while it runs
    // Before each of its updates: after the inner run the outer one goes on from
    // the clock the inner run left, so its next tick is a whole tick later.
    EXPECT_EQ(outer.fractions.size(), 3u);
    EXPECT_TRUE(interaction_stack().empty());
}

TEST_F(Runner, AnExceptionPopsEveryRunItPassesAndReachesTheCaller)
{
    scripted outer, inner, below;
    interaction_stack().push_back(&below); // an entry that no run of this test owns
    for (scripted* s : {&outer, &inner})
        s->on_draw = [&](std::int32_t) { now += 20; };
    inner.on_update = [&]() -> std::int32_t {
        EXPECT_EQ(interaction_stack().size(), 3u);
        throw std::runtime_error("broken screen");
    };
    outer.on_update = [&] { return run_interaction(inner); };
    EXPECT_THROW(run_interaction(outer), std::runtime_error);
    EXPECT_EQ(interaction_stack(), std::vector<Interaction*>{&below});

    // From drawing, before the first update.
    scripted faulty;
    faulty.on_draw = [](std::int32_t) { throw std::logic_error("cannot draw"); };
    EXPECT_THROW(run_interaction(faulty), std::logic_error);
    EXPECT_EQ(faulty.updates, 0);
    EXPECT_EQ(interaction_stack(), std::vector<Interaction*>{&below});
    interaction_stack().pop_back();
}

TEST_F(Runner, AQuitRequestUnwindsEveryNestedRun)
{
    scripted outer, inner;
    for (scripted* s : {&outer, &inner})
        s->on_draw = [&](std::int32_t) { now += 20; };
    inner.on_update = [&] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
    };
    outer.on_update = [&] { return run_interaction(inner); };
    EXPECT_THROW(run_interaction(outer), quit_exception);
    EXPECT_EQ(inner.updates, 1);
    EXPECT_TRUE(interaction_stack().empty());
}

// Pushes the window's close, as SDL queues it.
void push_quit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// Whether SDL's queue holds a close not yet pumped.
bool quit_queued() { return SDL_HasEvent(SDL_QUIT) == SDL_TRUE; }

// A close while a level's read holds the game (the window closed as the
// first frame of the reading is shown, the screen below drawn) waits for the
// change the hold is for: the read goes on to its end, the frames after the
// close only show the screen (nothing pumped: a window minimised meanwhile is
// not waited for), and the first pump after the hold raises it, once. So it
// does when the read ends with an error, and when the level is read in a
// frame past a tick's budget, so that one frame more passes before the
// change.
TEST_F(Runner, AQuitWhileALevelIsReadWaitsForTheChangeAndComesAtTheNextPump)
{
    const struct {
        const char* what;
        // The attempts of the read that wait for the next frame.
        int waits;
        bool fails_at_the_end;
        bool past_the_tick_budget;
    } cases[] = {
        {"read over four frames", 3, false, false},
        {"read over four frames, then failed", 3, true, false},
        {"read over two frames, past a tick's budget at the end", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_runner();
        data_budget::reset();
        set_runner_environment({.ticks = [this] { return now; }, .window_state = [this] { return window_state(); }});
        scripted below;
        int frames = 0;
        bool closed = false;
        bool asked_after_the_close = false;
        below.on_draw = [&](std::int32_t) {
            now += tick_milliseconds;
            if (++frames == 1) {
                push_quit();
                closed = true;
            }
        };
        window_state = [&] {
            asked_after_the_close = asked_after_the_close || (closed && !quit_queued());
            return active;
        };
        interaction_stack().push_back(&below);
        int attempts = 0;
        const auto read = [&] {
            if (attempts++ < c.waits)
                throw data_waits("the level waits");
            if (c.fails_at_the_end)
                throw std::runtime_error("the level cannot be had");
            if (c.past_the_tick_budget)
                data_budget::charge(data_budget::tick_budget() + 1);
        };
        if (c.fails_at_the_end)
            EXPECT_THROW(read_over_ticks(read), std::runtime_error);
        else
            EXPECT_NO_THROW(read_over_ticks(read));
        interaction_stack().pop_back();
        EXPECT_EQ(attempts, c.waits + 1) << "read to its end";
        EXPECT_EQ(frames, c.waits + (c.past_the_tick_budget ? 1 : 0)) << "a picture for each frame passed";
        EXPECT_FALSE(asked_after_the_close) << "a frame after the close was run as a tick";
        EXPECT_FALSE(quit_queued());
        EXPECT_THROW(pump_events(nullptr, false), quit_exception) << "the close, at the pump after the hold";
        EXPECT_NO_THROW(pump_events(nullptr, false)) << "raised once";
    }
    window_state = [] { return active; };
}

// The frame passed before a change, after a read that cost more than a
// tick's budget, is a tick in front of the player that reads nothing only
// seen or heard, whatever the frame had left (what its draw asks for waits,
// as the audio's tick does), and a close in it is put off to the first pump
// after the change.
TEST_F(Runner, TheFramePassedBeforeAChangeReadsNothingShownAndPutsOffAClose)
{
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the window closed in it" : "nothing else");
        data_budget::reset();
        scripted below;
        std::vector<admission> pictures;
        below.on_draw = [&](std::int32_t) {
            now += tick_milliseconds;
            pictures.push_back(data_budget::admit("sprites/p", 1, 0, read_need::shown));
            if (closed)
                push_quit();
        };
        interaction_stack().push_back(&below);
        const std::uint64_t updates = interaction_updates();
        EXPECT_NO_THROW(read_over_ticks([] { data_budget::charge(data_budget::tick_budget() + 1); }));
        interaction_stack().pop_back();
        EXPECT_EQ(pictures, std::vector<admission>{admission::past_tick_budget});
        if (closed) {
            EXPECT_THROW(pump_events(nullptr, false), quit_exception) << "the close, at the pump after the hold";
        } else {
            EXPECT_EQ(interaction_updates(), updates + 1) << "a tick in front of the player";
        }
        EXPECT_NO_THROW(pump_events(nullptr, false));
        // Outside that frame the picture is read.
        EXPECT_EQ(data_budget::admit("sprites/p", 1, 0, read_need::shown), admission::admitted);
    }
}

// A screen asked to run from inside a frame's drawing (what a monster's draw
// event that shows a story box does) would draw the screen below it, which
// would ask again without end: it is refused before it is stacked, the screen
// that was drawing goes on, and once the frame is drawn screens run again.
TEST_F(Runner, NoScreenRunsWhileAFrameIsDrawn)
{
    scripted outer, inner;
    int refused = 0;
    outer.on_draw = [&](std::int32_t) {
        now += 20;
        EXPECT_TRUE(drawing_frame());
        try {
            run_interaction(inner);
        } catch (const wait_while_drawing&) {
            ++refused;
        }
        EXPECT_EQ(interaction_stack(), std::vector<Interaction*>{&outer});
    };
    outer.on_update = [&] { return outer.updates == 3 ? 1 : 0; };
    EXPECT_EQ(run_interaction(outer), 1);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(inner.updates, 0);
    EXPECT_TRUE(inner.fractions.empty());
    EXPECT_FALSE(drawing_frame());

    // Drawn outside the runner (the game's own drawing): the same.
    {
        const frame_drawing drawing;
        EXPECT_THROW(run_interaction(inner), wait_while_drawing);
    }
    inner.on_draw = [&](std::int32_t) { now += 20; };
    inner.on_update = [] { return 2; };
    EXPECT_EQ(run_interaction(inner), 2);
}

TEST_F(Runner, AnInactiveWindowPausesAudioAndResumesWithoutCatchingUp)
{
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += 5; };
    int inactive_reports = 0;
    std::vector<bool> paused_while_inactive;
    bool minimised = false;
    window_state = [&] {
        if (!minimised)
            return active;
        paused_while_inactive.push_back(audio_device().paused());
        if (++inactive_reports == 4) {
            minimised = false;
            return active;
        }
        // The window is away for a minute; each call sees one window event arrive.
        now += 60000;
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
        return mirrorpane::window_shown | mirrorpane::window_minimised;
    };
    std::vector<std::uint32_t> update_times;
    screen.on_update = [&] {
        update_times.push_back(now);
        EXPECT_FALSE(audio_device().paused());
        if (screen.updates == 2)
            minimised = true;
        return screen.updates == 5 ? 1 : 0;
    };
    EXPECT_EQ(run_interaction(screen), 1);
    // Paused from the first inactive report on; resumed before the next update.
    EXPECT_EQ(paused_while_inactive, (std::vector<bool>{false, true, true, true}));
    EXPECT_FALSE(audio_device().paused());
    // The third update follows the three minutes away at once; after it, one
    // update per 20 ms again: no burst of catch-up.
    ASSERT_EQ(update_times.size(), 5u);
    EXPECT_EQ(update_times[1] - update_times[0], 20u);
    EXPECT_EQ(update_times[2] - update_times[1], 20u + 180000u);
    EXPECT_EQ(update_times[3] - update_times[2], 20u);
    EXPECT_EQ(update_times[4] - update_times[3], 20u);
}

TEST_F(Runner, ANeverShownWindowWaitsForEvents)
{
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += 20; };
    int calls = 0;
    window_state = [&] {
        if (++calls < 3) {
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            SDL_PushEvent(&e);
            return 0;
        }
        return active | mirrorpane::window_mouse_focus | mirrorpane::window_maximised;
    };
    screen.on_update = [] { return 1; };
    EXPECT_EQ(run_interaction(screen), 1);
    EXPECT_EQ(calls, 3);
}

TEST_F(Runner, FramesPerSecondCountsTheLastWholeSecond)
{
    scripted screen;
    interaction_stack().push_back(&screen);
    std::vector<std::int32_t> counts;
    const auto frames_at = [&](std::uint32_t second, int frames) {
        for (int i = 0; i < frames; ++i) {
            now = second * 1000 + static_cast<std::uint32_t>(i) * 7;
            render_frame();
            counts.push_back(frames_per_second());
        }
    };
    frames_at(5, 3);
    frames_at(6, 2);
    frames_at(8, 1); // a second without frames in between
    interaction_stack().pop_back();
    EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 0, 0, 3, 3, 2}));
    // With an empty stack the frame is counted and presented, and nothing drawn.
    now = 9000;
    render_frame();
    EXPECT_EQ(frames_per_second(), 1);
    EXPECT_EQ(screen.fractions.size(), 6u);
}

TEST_F(Runner, TheCounterIsDrawnOnlyWhenShowFpsIsOn)
{
    scripted screen;
    interaction_stack().push_back(&screen);
    std::vector<std::int32_t> drawn;
    set_frame_counter_drawer([&](std::int32_t frames) { drawn.push_back(frames); });
    config::settings_section& display = config::section("display");
    for (const char* value : {"", "On", "on ", "off", "on"}) {
        config::set(display, "show_fps", value);
        now += 1000;
        render_frame();
    }
    interaction_stack().pop_back();
    EXPECT_EQ(drawn, std::vector<std::int32_t>{1});
}

// A display driver that records what reaches it.
std::vector<std::string>* recorded = nullptr;

class recording_driver : public mirrorpane::display_impl {
public:
    explicit recording_driver(const mirrorpane::display_settings& s) : display_impl(s)
    {
        window_ = settings_.create_window(0);
        if (window_ == nullptr)
            throw std::runtime_error(SDL_GetError());
    }
    std::unique_ptr<mirrorpane::native_bitmap> create_native_bitmap(mirrorpane::bitmap&) override { return {}; }
    void fill(const mirrorpane::rect& r, std::uint32_t colour, const mirrorpane::draw_state&) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "fill %08x %dx%d", colour, r.x1 - r.x0, r.y1 - r.y0);
        recorded->push_back(text);
    }
    void draw_quad(const mirrorpane::quad&, mirrorpane::native_bitmap*, const mirrorpane::draw_state&) override {}
    void present() override { recorded->push_back("present"); }
    void clear(const mirrorpane::clear_flags&) override {}
};

std::unique_ptr<mirrorpane::display_impl> make_recording(const mirrorpane::display_settings& s)
{
    return std::make_unique<recording_driver>(s);
}

TEST_F(Runner, PresentingShowsTheFrameAndStartsTheNextOneBlack)
{
    std::vector<std::string> calls;
    recorded = &calls;
    mirrorpane::display_driver node;
    mirrorpane::display_driver* const saved = mirrorpane::display_driver_registry::head();
    mirrorpane::display_driver_registry::add(node, make_recording, "recording", 100);
    {
        mirrorpane::display_settings settings(64, 48);
        settings.driver = "recording";
        mirrorpane::display shown(settings);
        point_render_contexts_at(shown);
        scripted screen;
        screen.on_draw = [&](std::int32_t) {
            now += 20;
            calls.push_back("draw");
            game_context.fill(0x00FF0000);
        };
        screen.on_update = [] { return 1; };
        int counters = 0;
        set_frame_counter_drawer([&](std::int32_t) {
            ++counters;
            calls.push_back("counter");
        });
        config::set(config::section("display"), "show_fps", "on");
        window_state = [] { return mirrorpane::display::current()->window_state() | active; };
        set_runner_environment({.ticks = [this] { return now; },
                                .window_state = [this] { return window_state(); },
                                .frame_drawn = [&] { calls.push_back("drawn"); }});
        EXPECT_EQ(run_interaction(screen), 1);
        EXPECT_EQ(calls, (std::vector<std::string>{"draw", "fill 00ff0000 64x48", "counter", "drawn", "present",
                                                   "fill 00000000 64x48"}));
        EXPECT_EQ(counters, 1);
        point_render_contexts_at(mirrorpane::null_target);
    }
    mirrorpane::display_driver_registry::head() = saved;
    recorded = nullptr;
}

TEST_F(Runner, TheProgramsClockAndWaitsGoThroughTheEnvironment)
{
    std::vector<std::uint32_t> waits;
    set_runner_environment({.ticks = [this] { return now; },
                            .delay =
                                [&](std::uint32_t ms) {
                                    waits.push_back(ms);
                                    now += ms;
                                }});
    EXPECT_EQ(runner_ticks(), 100000u);
    runner_delay(100);
    EXPECT_EQ(waits, std::vector<std::uint32_t>{100});
    EXPECT_EQ(runner_ticks(), 100100u);
    // The defaults: SDL's clock and a real wait.
    reset_runner();
    const std::uint32_t before = SDL_GetTicks();
    runner_delay(30);
    EXPECT_GE(runner_ticks() - before, 30u);
}

TEST_F(Runner, TheCapturedFrameIsTheGamesPictureWithoutTheBordersAroundIt)
{
    EXPECT_TRUE(capture_frame().empty()) << "no display";
    struct row {
        mirrorpane::point size;
        bool full_screen;
    };
    // The dummy desktop is 1024 x 768: a full-screen window puts borders around
    // the display's picture, a larger display puts them around the game's.
    for (const row r : {row{{640, 480}, false}, row{{640, 480}, true}, row{{1024, 768}, false}}) {
        SCOPED_TRACE(testing::Message() << r.size.x << " x " << r.size.y << (r.full_screen ? " full screen" : ""));
        mirrorpane::display_settings settings(r.size);
        settings.driver = "software";
        settings.full_screen = r.full_screen;
        mirrorpane::display shown(settings);
        point_render_contexts_at(shown);
        screen_context.fill(0x00ffffffu);
        fill_rect(0, 0, logical_width, logical_height, 0x000000ffu);
        fill_rect(10, 20, 5, 3, 0x00ff0000u);
        fill_rect(logical_width - 1, logical_height - 1, 1, 1, 0x0000ff00u);
        const mirrorpane::bitmap frame = capture_frame();
        ASSERT_EQ(frame.width(), logical_width);
        ASSERT_EQ(frame.height(), logical_height);
        int wrong = 0;
        for (int y = 0; y < logical_height; ++y)
            for (int x = 0; x < logical_width; ++x) {
                const bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
                const bool corner = x == logical_width - 1 && y == logical_height - 1;
                wrong += frame.pixel({x, y}) != (inside ? 0x00ff0000u : corner ? 0x0000ff00u : 0x000000ffu);
            }
        EXPECT_EQ(wrong, 0);
        point_render_contexts_at(mirrorpane::null_target);
    }
}

TEST_F(Runner, WithoutADisplayTheRunWaitsOnTheEventQueue)
{
    // The default window state: 0 without a display, so no update runs and the
    // run blocks until an event (here a quit request) comes.
    set_runner_environment({.ticks = [this] { return now; }});
    ASSERT_EQ(mirrorpane::display::current(), nullptr);
    scripted screen;
    screen.on_draw = [&](std::int32_t) { now += 20; };
    std::thread quitter([] {
        SDL_Delay(50);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    EXPECT_THROW(run_interaction(screen), quit_exception);
    quitter.join();
    EXPECT_EQ(screen.updates, 0);
    EXPECT_TRUE(interaction_stack().empty());
}

struct draws_words : Interaction {
    int words = 0;
    using Interaction::draw;
    void draw() override { ++words; }
    std::int32_t update() override { return 1; }
};

struct draws_fractions : Interaction {
    std::vector<std::int32_t> fractions;
    using Interaction::draw;
    void draw(std::int32_t fraction) override { fractions.push_back(fraction); }
    std::int32_t update() override { return 1; }
};

struct draws_nothing : Interaction {
    std::int32_t update() override { return 1; }
};

TEST(Interaction, EachDrawDefaultsToTheOther)
{
    draws_words w;
    static_cast<Interaction&>(w).draw(77);
    EXPECT_EQ(w.words, 1);
    draws_fractions f;
    static_cast<Interaction&>(f).draw();
    EXPECT_EQ(f.fractions, std::vector<std::int32_t>{0});
    // Neither overridden: nothing is drawn, and the defaults do not call each other forever.
    draws_nothing n;
    static_cast<Interaction&>(n).draw();
    static_cast<Interaction&>(n).draw(5);
    n.on_input('a', 0);
}

} // namespace
} // namespace corvane::quorvin
