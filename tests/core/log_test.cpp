/*
 * Pins the logger's behaviour apart from value formatting: the shape of a line, what reaches the
 * console and the sinks, indentation, level none, and use from several threads. The console is
 * stderr, read back through gtest's capture, while sinks are log_capture objects or small logger
 * subclasses local to a test. Those subclasses pair register_sink with unregister_sink, since a
 * registered sink is called from whichever thread logs. The threaded tests join their threads
 * before comparing results, so that plain strings and vectors can be read without a lock.
 */
#include "core/log.hpp"
#include "core/log_sink.hpp"
#include "log_capture.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <thread>

namespace corvane {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Checks only the shape, as in "2030-Jan-01 12:00:00", so that the tests do not depend on the
// clock.
const std::string time_pattern = R"(\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} \d{2}:\d{2}:\d{2})";

TEST(Log, LineFormatHasTimeTagAndTextWithOneNewline)
{
    // The index is the numeric level, so tags[3], "err", belongs to log_level::error.
    const char* tags[] = {"dbg", "nfo", "wrn", "err", "crt"};
    test::log_capture sink;
    for (int level = 0; level < 5; ++level)
        log(static_cast<log_level>(level), "Disk low");
    ASSERT_EQ(sink.lines().size(), 5u);
    for (int level = 0; level < 5; ++level) {
        EXPECT_EQ(sink.lines()[level].first, level);
        // regex_match must cover the whole string, so a second newline or stray text after the
        // first would fail.
        const std::regex expected("\\[" + time_pattern + " " + tags[level] + "\\] Disk low\n");
        EXPECT_TRUE(std::regex_match(sink.lines()[level].second, expected)) << sink.lines()[level].second;
    }
}

TEST(Log, TextIsNeverReadAsAFormat)
{
    test::log_capture sink;
    // With no values given, percent sequences are plain text and need no escaping by the caller.
    log(log_level::info, "100% done %s %1%");
    log(log_level::info, "");
    log(log_level::info, "two\nlines");
    const auto texts = sink.texts();
    EXPECT_EQ(texts[0], "100% done %s %1%");
    EXPECT_EQ(texts[1], "");
    // Empty text still produces a complete line: the tag, one space and the newline.
    EXPECT_TRUE(std::regex_match(sink.lines()[1].second, std::regex("\\[" + time_pattern + " nfo\\] \n")));
    EXPECT_EQ(texts[2], "two\nlines");
}

// The console here is not a terminal (the test captures it): plain lines, no
// colour codes. A terminal gets colour; the start-up tests run the program
// under a pseudo-terminal to see it.
TEST(Log, ConsoleThatIsNotATerminalGetsPlainLines)
{
    const char* colours[] = {"\x1b[32m", "\x1b[36m", "\x1b[33;1m", "\x1b[31;1m", "\x1b[30;41m"};
    for (int level = 0; level < 5; ++level) {
        test::log_capture sink;
        // gtest allows one stderr capture at a time, so each CaptureStderr needs its
        // GetCapturedStderr before the next round.
        CaptureStderr();
        log(static_cast<log_level>(level), "hello");
        const std::string console = GetCapturedStderr();
        ASSERT_EQ(sink.lines().size(), 1u);
        EXPECT_EQ(console, sink.lines()[0].second) << level;
        EXPECT_EQ(sink.lines()[0].second.find('\x1b'), std::string::npos);
        // The captured console shows no colour, so the codes are checked by asking for them
        // directly.
        EXPECT_STREQ(log_detail::colour(static_cast<log_level>(level)), colours[level]);
    }
    EXPECT_STREQ(log_detail::colour(log_level::none), "");
    EXPECT_STREQ(log_detail::tag(log_level::none), "nul");
}

TEST(Log, ConsoleLevelKeepsLowerLinesOffTheConsoleOnly)
{
    test::log_capture sink;
    // The setter returns the level it replaces. That value is needed to restore the console for
    // later tests, and the restoring call in turn confirms that error was in force.
    const log_level before = set_console_level(log_level::error);
    CaptureStderr();
    log(log_level::warning, "quiet");
    log(log_level::error, "loud");
    const std::string console = GetCapturedStderr();
    EXPECT_EQ(set_console_level(before), log_level::error);
    // Holds only while no earlier test in the same process has left the console level changed.
    EXPECT_EQ(before, log_level::debug);
    EXPECT_EQ(console.find("quiet"), std::string::npos) << console;
    EXPECT_NE(console.find("err] loud\n"), std::string::npos) << console;
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"quiet", "loud"}));
}

TEST(Log, LevelNoneWritesNothingAnywhere)
{
    test::log_capture sink;
    CaptureStderr();
    log(log_level::none, "nothing");
    log(log_level::none, "nothing %s", 1);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(sink.lines().empty());
}

TEST(Log, SinksReceiveLinesInRegistrationOrderAndLeaveOnDestruction)
{
    std::vector<std::string> order;
    struct named_sink : logger {
        named_sink(std::vector<std::string>& order, std::string name) : order_(order), name_(std::move(name))
        {
            register_sink();
        }
        ~named_sink() override { unregister_sink(); }
        void log(log_level, const std::string&) override { order_.push_back(name_); }
        std::vector<std::string>& order_;
        std::string name_;
    };
    // Held by pointer so that A can be destroyed before B, which is declared after it. The first
    // line reaches A then B, the second only B, giving A, B, B.
    auto a = std::make_unique<named_sink>(order, "A");
    named_sink b(order, "B");
    log(log_level::info, "one");
    a.reset();
    log(log_level::info, "two");
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "B"}));
}

TEST(Log, DeferredRegistrationReceivesOnlyLinesAfterRegistering)
{
    struct deferred : logger {
        void start() { register_sink(); }
        void stop() { unregister_sink(); }
        void log(log_level, const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    } sink;
    log(log_level::info, "before");
    sink.start();
    // Registering again must not deliver a line twice, and the second stop below must do no harm;
    // the single captured line shows both.
    sink.start();
    log(log_level::info, "during");
    sink.stop();
    sink.stop();
    log(log_level::info, "after");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_NE(sink.lines[0].find("during"), std::string::npos);
}

TEST(Log, ThrowingSinkStopsDeliveryAndReleasesTheMutex)
{
    test::log_capture first;
    struct throwing : logger {
        throwing() { register_sink(); }
        ~throwing() override { unregister_sink(); }
        void log(log_level, const std::string&) override { throw std::runtime_error("full"); }
    };
    // Held by pointer so that it can be removed before the second call, which would otherwise
    // throw again.
    auto bad = std::make_unique<throwing>();
    test::log_capture last;
    // The sink's exception reaches the caller of log, and delivery ends there: the sink ahead has
    // the line, the one behind does not.
    EXPECT_THROW(log(log_level::info, "x"), std::runtime_error);
    EXPECT_EQ(first.lines().size(), 1u);
    EXPECT_TRUE(last.lines().empty());
    bad.reset();
    // Had the exception left the logger's mutex locked, this call could not get through.
    log(log_level::info, "y");
    EXPECT_EQ(last.lines().size(), 1u);
}

TEST(Log, IndentScopesIndentTheirLevelsAndBelow)
{
    test::log_capture sink;
    {
        // Nested scopes add up at two spaces each, and critical is the highest level, so all five
        // lines get four spaces.
        log_indent outer(log_level::critical);
        log_indent inner(log_level::critical);
        for (int level = 0; level < 5; ++level)
            log(static_cast<log_level>(level), "x");
    }
    {
        log_indent debug_only(log_level::debug);
        log(log_level::debug, "d");
        log(log_level::info, "i");
    }
    {
        // Only levels up to the scope's own are indented: info is, warning is not.
        log_indent info(log_level::info);
        log(log_level::info, "Loading");
        log(log_level::warning, "w");
    }
    {
        // A level below debug covers no line, so "n" stays unindented.
        log_indent negative(static_cast<log_level>(-1));
        log(log_level::debug, "n");
    }
    log(log_level::debug, "after");
    // Entries 0 to 4 come from the nested scopes; the rest follow in call order.
    const auto texts = sink.texts();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(texts[i], "    x");
    EXPECT_EQ(texts[5], "  d");
    EXPECT_EQ(texts[6], "i");
    EXPECT_EQ(texts[7], "  Loading");
    EXPECT_EQ(texts[8], "w");
    EXPECT_EQ(texts[9], "n");
    EXPECT_EQ(texts[10], "after");
}

// A sink that writes a line byte by byte, yielding in between: lines only come
// out whole if the logger serialises the calls.
struct slow_sink : logger {
    slow_sink() { register_sink(); }
    ~slow_sink() override { unregister_sink(); }
    void log(log_level, const std::string& line) override
    {
        for (char c : line) {
            text.push_back(c);
            std::this_thread::yield();
        }
    }
    // Has no lock of its own: it relies on the logger calling one sink at a time, and is read only
    // after the writers have been joined.
    std::string text;
};

TEST(Log, TwoThreadsWriteWholeLinesInTheSameOrderEverywhere)
{
    slow_sink first;
    test::log_capture second;
    CaptureStderr();
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 200; ++i)
            log(log_level::info, text);
    };
    // Forty equal letters per line make any mixing visible, as the pattern below accepts only
    // forty a's or forty b's.
    std::thread a(writer, std::string(40, 'a'));
    std::thread b(writer, std::string(40, 'b'));
    a.join();
    b.join();
    const std::string console = GetCapturedStderr();

    // The order in which the threads interleave is unpredictable, so one sink's lines serve as the
    // reference for the other sink and the console.
    std::string expected;
    std::string expected_console;
    for (const auto& [level, line] : second.lines()) {
        expected += line;
        expected_console += line;
    }
    EXPECT_EQ(second.lines().size(), 400u);
    EXPECT_EQ(first.text, expected);
    EXPECT_EQ(console, expected_console);
    const std::regex whole("\\[" + time_pattern + " nfo\\] (a{40}|b{40})\n");
    for (const auto& [level, line] : second.lines())
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(Log, SinkDestroyedWhileAnotherThreadLogsNeverGetsAHalfDestroyedCall)
{
    // Holds every line a little, so that the writer thread is inside the logger
    // while the sinks below are being destroyed.
    struct slow : logger {
        slow() { register_sink(); }
        ~slow() override { unregister_sink(); }
        void log(log_level, const std::string&) override
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } first;
    // Unregisters first thing in its destructor, then marks itself dead: a line
    // delivered after that is a call into a half-destroyed sink.
    std::atomic<int> delivered{0};
    std::atomic<int> after_death{0};
    struct counting : logger {
        counting(std::atomic<int>& n, std::atomic<int>& late) : n_(n), late_(late) { register_sink(); }
        ~counting() override
        {
            // Must come before the flag is cleared. If it returned while a delivery was still
            // running, that call could find alive_ false and be counted in late_.
            unregister_sink();
            alive_ = false;
        }
        void log(log_level, const std::string&) override { ++(alive_ ? n_ : late_); }
        std::atomic<int>& n_;
        std::atomic<int>& late_;
        // Atomic because the writer thread reads it while this thread's destructor writes it.
        std::atomic<bool> alive_{true};
    };
    std::atomic<bool> stop{false};
    CaptureStderr();
    std::thread writer([&] {
        while (!stop)
            log(log_level::debug, "x");
    });
    // At least 200 rounds, and more until a line has reached a sink: on a busy
    // machine the writer may not have started within the first 200.
    for (int i = 0; i < 200 || delivered.load() == 0; ++i) {
        // Lives for about 50 microseconds while the slow sink holds each line for 200 or more, so
        // destruction often falls in the middle of a delivery.
        counting sink(delivered, after_death);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    stop = true;
    writer.join();
    // Ends the capture and drops the writer's output.
    GetCapturedStderr();
    EXPECT_GT(delivered.load(), 0);
    EXPECT_EQ(after_death.load(), 0);
}

TEST(Log, LevelNoneDoesNotWaitForTheMutex)
{
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    struct blocking : logger {
        std::mutex& m;
        std::condition_variable& cv;
        bool& entered;
        bool& release;
        blocking(std::mutex& m, std::condition_variable& cv, bool& e, bool& r) : m(m), cv(cv), entered(e), release(r)
        {
            register_sink();
        }
        ~blocking() override { unregister_sink(); }
        void log(log_level, const std::string&) override
        {
            std::unique_lock lock(m);
            entered = true;
            cv.notify_all();
            // Waiting gives up m, so the test can take it to set release, but the call stays
            // inside the logger until then.
            cv.wait(lock, [&] { return release; });
        }
    } sink(m, cv, entered, release);

    std::thread holder([] { log(log_level::info, "holding the logger"); });
    {
        std::unique_lock lock(m);
        // The predicate covers the case where the sink has signalled before this wait begins.
        cv.wait(lock, [&] { return entered; });
    }
    // The logger's mutex is held by `holder` until we release it: a call at level
    // none that waited for it would never finish before that. The bound is only
    // how long such a fault takes to show; a correct call needs microseconds.
    auto none_call = std::async(std::launch::async, [] { log(log_level::none, "returns at once"); });
    // Kept for a check at the end, because the holder must be released and joined first: leaving
    // with a joinable thread would terminate the program.
    const bool finished = none_call.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    none_call.wait();
    EXPECT_TRUE(finished);
}

} // namespace
} // namespace corvane
