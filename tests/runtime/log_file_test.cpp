/*
 * Checks the log sink that writes to a file: which levels it accepts, how it opens its file and
 * what happens when it cannot. A log_file receives messages from construction until destruction,
 * so most tests put it in an inner block and read the file once the block has closed it. Where the
 * order or the warnings matter, a log_capture created earlier records the same messages for
 * comparison.
 */
#include "core/log.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "runtime/log_file.hpp"
#include "util/fs/path.hpp"

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

using test::read_file;

// Drops the "[time tag] " prefix, whose time differs from run to run. Every line must hold "] ";
// the first one ends the prefix, so a later one in the message is kept.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line.substr(line.find("] ") + 2));
    return out;
}

TEST(LogFile, ThresholdSelectsTheLevels)
{
    {
        log_file all("all.txt", log_level::debug);
        log_file errors(std::string("errors.txt"), log_level::error);
        // Runs one past the highest level, 4. Level 5 is expected in neither file, although it
        // lies above both thresholds.
        for (int level = 0; level <= 5; ++level)
            log(static_cast<log_level>(level), "level " + std::to_string(level));
        log_debug("debug %s", 1);
        log_error("error %s", 2);
    }
    EXPECT_EQ(lines_of(read_file("all.txt")),
              (std::vector<std::string>{"level 0", "level 1", "level 2", "level 3", "level 4", "debug 1", "error 2"}));
    EXPECT_EQ(lines_of(read_file("errors.txt")), (std::vector<std::string>{"level 3", "level 4", "error 2"}));
}

TEST(LogFile, EachLineIsOnDiskWhenLogReturns)
{
    log_file file("live.txt", log_level::debug);
    log(log_level::warning, "Disk low");
    // The file object is still alive here, so the text must have been flushed by the log call and
    // not by closing.
    const std::string content = read_file("live.txt");
    // The pattern must match the whole content, which also proves that exactly one line was
    // written.
    EXPECT_TRUE(std::regex_match(content, std::regex(R"(\[\d{4}-\w{3}-\d{2} \d{2}:\d{2}:\d{2} wrn\] Disk low\n)")))
        << content;
}

TEST(LogFile, EveryKindOfFileNameOpensTheSameWay)
{
    const bfs::path here = bfs::current_path();
    {
        // The four sinks are open together and receive the same single message, so any difference
        // between the files comes from how the name was given: string, literal, Boost path or the
        // program's own path type.
        log_file a(std::string("a.txt"), log_level::debug);
        log_file b("b.txt", log_level::debug);
        log_file c(here / "c.txt", log_level::debug);
        log_file d(fs::path_from_native(here / "d.txt"), log_level::debug);
        log(log_level::info, "x");
    }
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        EXPECT_EQ(lines_of(read_file(here / name)), std::vector<std::string>{"x"}) << name;
}

TEST(LogFile, OpeningTruncatesAndCreatesMissingFolders)
{
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the sink opens the file.
    bfs::ofstream("old.txt") << "old line\nolder line\n";
    {
        log_file old("old.txt", log_level::debug);
        log_file nested("deep/er/log.txt", log_level::debug);
        log(log_level::info, "new");
    }
    EXPECT_EQ(lines_of(read_file("old.txt")), std::vector<std::string>{"new"});
    EXPECT_EQ(lines_of(read_file("deep/er/log.txt")), std::vector<std::string>{"new"});
}

TEST(LogFile, FolderInTheWayGivesAWarningAndASilentSink)
{
    bfs::create_directory("taken");
    // Must exist before the blocked sink is built, since the warning is logged during that
    // construction.
    test::log_capture earlier;
    {
        log_file blocked("taken", log_level::debug);
        log_file good("good.txt", log_level::debug);
        log(log_level::info, "after");
    }
    // The warning comes first and "after" follows, hence at least two lines.
    ASSERT_GE(earlier.lines().size(), 2u);
    EXPECT_EQ(earlier.lines()[0].first, 2);
    EXPECT_NE(earlier.lines()[0].second.find("taken"), std::string::npos) << earlier.lines()[0].second;
    EXPECT_TRUE(bfs::is_directory("taken"));
    EXPECT_EQ(lines_of(read_file("good.txt")), std::vector<std::string>{"after"});
}

TEST(LogFile, FailedOpeningWarningNeverReachesTheSinkBeingBuilt)
{
    bfs::create_directory("taken");
    // Stays alive during the next call, so a message is also sent while the failed sink exists.
    log_file blocked("taken", log_level::debug);
    log(log_level::info, "next");
    // A sink that received its own warning while half-built would have crashed or
    // written somewhere; the folder stays a folder with nothing in it.
    EXPECT_TRUE(bfs::is_empty("taken"));
}

TEST(LogFile, ClosedFileReceivesNothingMore)
{
    {
        log_file file("closed.txt", log_level::debug);
        log(log_level::info, "kept");
    }
    // Logged after the destructor has run; the file must not be reopened or extended.
    log(log_level::info, "dropped");
    EXPECT_EQ(lines_of(read_file("closed.txt")), std::vector<std::string>{"kept"});
}

TEST(LogFile, TwoThreadsWriteWholeLinesInTheSameOrderAsTheOtherSinks)
{
    // Declared outside the block so that its lines can still be read after the file sink has
    // closed.
    test::log_capture capture;
    {
        log_file file("threads.txt", log_level::debug);
        auto writer = [](char c) {
            for (int i = 0; i < 300; ++i)
                log(log_level::info, std::string(60, c));
        };
        std::thread a(writer, 'a');
        std::thread b(writer, 'b');
        // Both threads must end before the block does, or they would log while the file sink is
        // being destroyed.
        a.join();
        b.join();
    }
    std::string expected;
    // The captured lines are complete, with prefix and line feed, so joined together they must
    // equal the file byte for byte. That proves the same order in both sinks, whichever way the
    // threads interleaved.
    for (const auto& [level, line] : capture.lines())
        expected += line;
    const std::string content = read_file("threads.txt");
    EXPECT_EQ(content, expected);
    for (const std::string& text : lines_of(content))
        EXPECT_TRUE(text == std::string(60, 'a') || text == std::string(60, 'b')) << text;
    // Two threads with 300 messages each.
    EXPECT_EQ(lines_of(content).size(), 600u);
}

} // namespace
} // namespace corvane
