#include "core/log.hpp"
#include "log_capture.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <thread>

namespace corvane {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const std::string time_pattern = R"(\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} \d{2}:\d{2}:\d{2})";

TEST(Log, LineFormatHasTimeTagAndTextWithOneNewline)
{
    const char* tags[] = {"dbg", "nfo", "wrn", "err", "crt"};
    test::log_capture sink;
    for (int level = 0; level < 5; ++level)
        log(level, "Disk low");
    ASSERT_EQ(sink.lines.size(), 5u);
    for (int level = 0; level < 5; ++level) {
        EXPECT_EQ(sink.lines[level].first, level);
        const std::regex expected("\\[" + time_pattern + " " + tags[level] + "\\] Disk low\n");
        EXPECT_TRUE(std::regex_match(sink.lines[level].second, expected)) << sink.lines[level].second;
    }
}

TEST(Log, TextIsNeverReadAsAFormat)
{
    test::log_capture sink;
    log(1, "100% done %s %1%");
    log(1, "");
    log(1, "two\nlines");
    const auto texts = sink.texts();
    EXPECT_EQ(texts[0], "100% done %s %1%");
    EXPECT_EQ(texts[1], "");
    EXPECT_TRUE(std::regex_match(sink.lines[1].second, std::regex("\\[" + time_pattern + " nfo\\] \n")));
    EXPECT_EQ(texts[2], "two\nlines");
}

TEST(Log, ConsoleGetsColourLineAndResetPerLevel)
{
    const char* colours[] = {"\x1b[32m", "\x1b[36m", "\x1b[33;1m", "\x1b[31;1m", "\x1b[30;41m"};
    for (int level = 0; level < 5; ++level) {
        test::log_capture sink;
        CaptureStderr();
        log(level, "hello");
        const std::string console = GetCapturedStderr();
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(console, colours[level] + sink.lines[0].second + "\x1b[0m") << level;
        EXPECT_EQ(sink.lines[0].second.find('\x1b'), std::string::npos);
        EXPECT_STREQ(log_detail::colour(level), colours[level]);
    }
    EXPECT_STREQ(log_detail::colour(5), "");
    EXPECT_STREQ(log_detail::tag(5), "nul");
}

TEST(Log, LevelNoneWritesNothingAnywhere)
{
    test::log_capture sink;
    CaptureStderr();
    log(5, "nothing");
    log(none, "nothing %s", 1);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(sink.lines.empty());
}

TEST(Log, SinksReceiveLinesInRegistrationOrderAndLeaveOnDestruction)
{
    std::vector<std::string> order;
    struct named_sink : logger {
        named_sink(std::vector<std::string>& order, std::string name) : order_(order), name_(std::move(name)) {}
        void log(int, const std::string&) override { order_.push_back(name_); }
        std::vector<std::string>& order_;
        std::string name_;
    };
    auto a = std::make_unique<named_sink>(order, "A");
    named_sink b(order, "B");
    log(1, "one");
    a.reset();
    log(1, "two");
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "B"}));
}

TEST(Log, DeferredRegistrationReceivesOnlyLinesAfterRegistering)
{
    struct deferred : logger {
        deferred() : logger(false) {}
        void start() { register_sink(); }
        void stop() { unregister_sink(); }
        void log(int, const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    } sink;
    log(1, "before");
    sink.start();
    sink.start();
    log(1, "during");
    sink.stop();
    sink.stop();
    log(1, "after");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_NE(sink.lines[0].find("during"), std::string::npos);
}

TEST(Log, ThrowingSinkStopsDeliveryAndReleasesTheMutex)
{
    test::log_capture first;
    struct throwing : logger {
        void log(int, const std::string&) override { throw std::runtime_error("full"); }
    };
    auto bad = std::make_unique<throwing>();
    test::log_capture last;
    EXPECT_THROW(log(1, "x"), std::runtime_error);
    EXPECT_EQ(first.lines.size(), 1u);
    EXPECT_TRUE(last.lines.empty());
    bad.reset();
    log(1, "y");
    EXPECT_EQ(last.lines.size(), 1u);
}

TEST(Log, IndentScopesIndentTheirLevelsAndBelow)
{
    test::log_capture sink;
    {
        log_indent outer(4);
        log_indent inner(4);
        for (int level = 0; level < 5; ++level)
            log(level, "x");
    }
    {
        log_indent debug_only(0);
        log(0, "d");
        log(1, "i");
    }
    {
        log_indent info(1);
        log(1, "Loading");
        log(2, "w");
    }
    {
        log_indent negative(-1);
        log(0, "n");
    }
    log(0, "after");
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
    void log(int, const std::string& line) override
    {
        for (char c : line) {
            text.push_back(c);
            std::this_thread::yield();
        }
    }
    std::string text;
};

TEST(Log, TwoThreadsWriteWholeLinesInTheSameOrderEverywhere)
{
    slow_sink first;
    test::log_capture second;
    CaptureStderr();
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 200; ++i)
            log(1, text);
    };
    std::thread a(writer, std::string(40, 'a'));
    std::thread b(writer, std::string(40, 'b'));
    a.join();
    b.join();
    const std::string console = GetCapturedStderr();

    std::string expected;
    std::string expected_console;
    for (const auto& [level, line] : second.lines) {
        expected += line;
        expected_console += std::string("\x1b[36m") + line + "\x1b[0m";
    }
    EXPECT_EQ(second.lines.size(), 400u);
    EXPECT_EQ(first.text, expected);
    EXPECT_EQ(console, expected_console);
    const std::regex whole("\\[" + time_pattern + " nfo\\] (a{40}|b{40})\n");
    for (const auto& [level, line] : second.lines)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(Log, SinkDestroyedWhileAnotherThreadLogsNeverGetsAHalfDestroyedCall)
{
    // Holds every line a little, so that the writer thread is inside the logger
    // while the sink below is being destroyed.
    struct slow : logger {
        void log(int, const std::string&) override { std::this_thread::sleep_for(std::chrono::microseconds(200)); }
    } first;
    std::atomic<int> delivered{0};
    // Leaves the logger only in the base destructor, like a sink that does not
    // unregister itself first.
    struct counting : logger {
        explicit counting(std::atomic<int>& n) : n_(n) {}
        void log(int, const std::string&) override { ++n_; }
        std::atomic<int>& n_;
    };
    std::atomic<bool> stop{false};
    CaptureStderr();
    std::thread writer([&] {
        while (!stop)
            log(0, "x");
    });
    for (int i = 0; i < 200; ++i) {
        counting sink(delivered);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    stop = true;
    writer.join();
    GetCapturedStderr();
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
        blocking(std::mutex& m, std::condition_variable& cv, bool& e, bool& r) : m(m), cv(cv), entered(e), release(r) {}
        void log(int, const std::string&) override
        {
            std::unique_lock lock(m);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
    } sink(m, cv, entered, release);

    std::thread holder([] { log(1, "holding the logger"); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    log(5, "returns at once");
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
}

} // namespace
} // namespace corvane
