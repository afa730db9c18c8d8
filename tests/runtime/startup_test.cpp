// Runs a probe program built on the start-up wrapper in child processes and checks
// their exit status, console and log files. (The game's own start-up, which needs
// its data, is tested in tests/app.)

#include "child_process.hpp"
#include "files.hpp"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace bfs = boost::filesystem;

struct entry {
    std::string tag;
    std::string text;
};

using corvane::test::read_file;
using corvane::test::run_program;
using corvane::test::run_result;
using corvane::test::write_file;

run_result run(const std::string& program, const std::vector<std::string>& argv, const bfs::path& dir)
{
    return run_program(program, argv, dir);
}

const std::regex line_start(
    R"(\[\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} \d{2}:\d{2}:\d{2} (dbg|nfo|wrn|err|crt)\] (.*))");

// Splits a log into its entries; a line without the "[time tag] " prefix continues
// the entry before it (texts that hold newlines, such as diagnostic texts).
std::vector<entry> entries(const std::string& log)
{
    std::vector<entry> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, line_start))
            out.push_back({m[2], m[3]});
        else if (!out.empty())
            out.back().text += "\n" + line;
        else
            ADD_FAILURE() << "log starts without a prefix: " << line;
    }
    if (!log.empty()) {
        EXPECT_EQ(log.back(), '\n');
    }
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    return out;
}

std::vector<std::string> texts(const std::vector<entry>& log)
{
    std::vector<std::string> out;
    for (const entry& e : log)
        out.push_back(e.text);
    return out;
}

std::vector<entry> errors(const std::vector<entry>& log)
{
    std::vector<entry> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out), [](const entry& e) { return e.tag == "err"; });
    return out;
}

using strings = std::vector<std::string>;

// The texts of the warning lines on a console.
strings warnings(const std::string& console)
{
    strings out;
    for (const entry& e : entries(console))
        if (e.tag == "wrn")
            out.push_back(e.text);
    return out;
}

std::ptrdiff_t position(const std::vector<std::string>& texts, const std::string& text)
{
    const auto found = std::find(texts.begin(), texts.end(), text);
    return found == texts.end() ? -1 : found - texts.begin();
}

bfs::path user_folder() { return bfs::path(std::getenv("XDG_DATA_HOME")) / "Corvane" / "Tessarin Vale"; }

struct logs {
    std::vector<entry> startup, user, error;
};

logs read_logs(const bfs::path& dir)
{
    EXPECT_TRUE(bfs::is_regular_file(dir / "log.txt"));
    EXPECT_TRUE(bfs::is_regular_file(user_folder() / "log.txt"));
    EXPECT_TRUE(bfs::is_regular_file(user_folder() / "error_log.txt"));
    return {entries(read_file(dir / "log.txt")), entries(read_file(user_folder() / "log.txt")),
            entries(read_file(user_folder() / "error_log.txt"))};
}

// The modules' lines in the order they must appear around the game's main function.
void expect_run_order(const std::vector<std::string>& log)
{
    std::vector<std::string> started;
    std::vector<std::string> stopped;
    for (const std::string& t : log) {
        std::smatch m;
        if (std::regex_match(t, m, std::regex("Initializing (.*)\\.\\.\\.")) && m[1] != "project path: tessarinvale")
            started.push_back(m[1]);
        else if (std::regex_match(t, m, std::regex("Uninitializing (.*)\\.\\.\\.")))
            stopped.insert(stopped.begin(), m[1]);
    }
    EXPECT_EQ(started, stopped);
    const auto initialized = position(log, "All systems initialized.\n");
    const auto in_main = position(log, "In main");
    const auto shut_down = position(log, "All systems shut down.\n");
    ASSERT_GE(initialized, 0);
    EXPECT_GT(in_main, initialized);
    EXPECT_GT(shut_down, in_main);
    if (!started.empty()) {
        EXPECT_LT(position(log, "Initializing " + started.back() + "..."), initialized);
        EXPECT_GT(position(log, "Uninitializing " + started.front() + "..."), in_main);
        EXPECT_LT(position(log, "Uninitializing " + started.front() + "..."), shut_down);
    }
}

TEST(Game, RunsInsideTheWrapperAndWritesItsThreeLogs)
{
    const bfs::path dir = bfs::current_path() / "run";
    const run_result r = run(STARTUP_PROBE, {STARTUP_PROBE}, dir);
    EXPECT_EQ(r.status, 0) << r.console;
    const logs l = read_logs(dir);

    expect_run_order(texts(l.startup));
    expect_run_order(texts(l.user));
    EXPECT_TRUE(l.error.empty());
    // The user log opens after the search path is set up, so it starts with the modules.
    ASSERT_FALSE(l.user.empty());
    EXPECT_TRUE(l.user.front().text.rfind("Initializing ", 0) == 0 ||
                l.user.front().text == "All systems initialized.\n");
    for (const entry& e : l.user)
        EXPECT_EQ(e.tag, "nfo") << e.text;

    // The console is a file here: plain lines, no colour codes.
    EXPECT_NE(r.console.find("nfo] In main\n"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find('\x1b'), std::string::npos) << r.console;
}

// Runs `program` in `dir` on a pseudo-terminal and returns everything it wrote there.
run_result run_on_terminal(const std::string& program, const bfs::path& dir)
{
    bfs::create_directories(dir);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        char* args[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), args, environ);
        _exit(127);
    }
    run_result r;
    if (pid < 0)
        return r;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the child has closed its side
        r.console.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return r;
}

TEST(Game, TerminalConsoleGetsColourWithTheResetBeforeTheNewline)
{
    const run_result r = run_on_terminal(STARTUP_PROBE, bfs::current_path() / "run");
    EXPECT_EQ(r.status, 0) << r.console;
    // The terminal turns "\n" into "\r\n".
    EXPECT_NE(r.console.find("\x1b[36m["), std::string::npos) << r.console;
    // The reset ends the line, so the next line starts with its own colour.
    EXPECT_NE(r.console.find("nfo] In main\x1b[0m\r\n\x1b[36m["), std::string::npos) << r.console;
}

TEST(Game, OldLogContentIsReplaced)
{
    const bfs::path dir = bfs::current_path() / "run";
    bfs::create_directories(dir);
    bfs::create_directories(user_folder());
    bfs::ofstream(dir / "log.txt") << "old start-up log\n";
    bfs::ofstream(user_folder() / "error_log.txt") << "old error\n";
    EXPECT_EQ(run(STARTUP_PROBE, {"tessarinvale"}, dir).status, 0);
    EXPECT_EQ(read_file(dir / "log.txt").find("old"), std::string::npos);
    EXPECT_EQ(read_file(user_folder() / "error_log.txt"), "");
}

TEST(Game, InvalidDateIsLoggedEverywhereAndTheRunGoesOn)
{
    const bfs::path dir = bfs::current_path() / "run";
    const run_result r = run(STARTUP_PROBE, {"tessarinvale", "--date=2019-02-29"}, dir);
    EXPECT_EQ(r.status, 0);
    const logs l = read_logs(dir);
    for (const auto* log : {&l.startup, &l.user, &l.error}) {
        const auto e = errors(*log);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].text.rfind("Invalid date: '", 0), 0u) << e[0].text;
    }
    EXPECT_LT(position(texts(l.user), l.error[0].text), position(texts(l.user), "All systems initialized.\n"));
}

TEST(Game, EmptyArgvRuns)
{
    const bfs::path dir = bfs::current_path() / "run";
    const run_result r = run(STARTUP_PROBE, {}, dir);
    EXPECT_EQ(r.status, 0) << r.console;
    expect_run_order(texts(read_logs(dir).user));
}

TEST(Game, InvalidUtf8ArgumentEndsTheRunWithAReportOnTheConsoleOnly)
{
    const bfs::path dir = bfs::current_path() / "run";
    const run_result r = run(STARTUP_PROBE, {"tessarinvale", "bad\xff"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("Invalid UTF-8 in command-line argument 1"), std::string::npos) << r.console;
    EXPECT_EQ(read_file(dir / "log.txt").find("Invalid UTF-8"), std::string::npos);
    EXPECT_EQ(r.console.find("In main"), std::string::npos);
}

TEST(Game, UnwritableStartUpLogIsAWarningOnly)
{
    const bfs::path dir = bfs::current_path() / "run";
    bfs::create_directories(dir / "log.txt");
    const run_result r = run(STARTUP_PROBE, {"tessarinvale"}, dir);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("wrn]"), std::string::npos) << r.console;
    EXPECT_TRUE(bfs::is_directory(dir / "log.txt"));
    expect_run_order(texts(entries(read_file(user_folder() / "log.txt"))));
}

TEST(Game, WithoutAUserFolderTheLogsGoToTheStartUpFolderOnce)
{
    const bfs::path dir = bfs::current_path() / "run";
    // A file where SDL's preference folder would go: the folder cannot be made.
    bfs::create_directories(user_folder().parent_path().parent_path());
    bfs::ofstream(user_folder().parent_path()) << "in the way";
    const run_result r = run(STARTUP_PROBE, {"tessarinvale", "--date=bad"}, dir);
    EXPECT_EQ(r.status, 0) << r.console;
    const auto startup = entries(read_file(dir / "log.txt"));
    expect_run_order(texts(startup));
    const auto t = texts(startup);
    EXPECT_EQ(std::count(t.begin(), t.end(), "In main"), 1);
    const auto error_log = entries(read_file(dir / "error_log.txt"));
    ASSERT_EQ(error_log.size(), 1u);
    EXPECT_EQ(error_log[0].text.rfind("Invalid date: 'bad", 0), 0u) << error_log[0].text;
}

// Started with the standard descriptors closed ("2>&-"): the first file opened
// must not become standard error, or every console line, colour codes included,
// would land in it beside its own plain copy.
TEST(Game, ClosedStandardDescriptorsKeepTheLogsClean)
{
    const bfs::path dir = bfs::current_path() / "run";
    const run_result r = run_program(STARTUP_PROBE, {"tessarinvale"}, dir, [] {
        ::close(0);
        ::close(1);
        ::close(2);
    });
    EXPECT_EQ(r.status, 0);
    const logs l = read_logs(dir);
    for (const auto* log : {&l.startup, &l.user}) {
        const auto t = texts(*log);
        EXPECT_EQ(std::count(t.begin(), t.end(), "In main"), 1);
    }
    EXPECT_TRUE(l.error.empty());
}

// Folders whose names are no UTF-8 (the system names files by bytes) are used
// by their bytes: the start-up folder keeps its log, the program's folder is
// the program's, the user's folder gets the user's logs. Only the program's
// path, an argument, becomes text, with U+FFFD and a warning.
TEST(Game, FoldersThatAreNoUtf8AreUsedByTheirBytes)
{
    const bfs::path top = bfs::current_path();
    const bfs::path start = top / "start\xE9";
    const run_result in_start = run(STARTUP_PROBE, {"tessarinvale"}, start);
    EXPECT_EQ(in_start.status, 0) << in_start.console;
    EXPECT_EQ(warnings(in_start.console), strings{"No dependencies.txt."}) << in_start.console;
    expect_run_order(texts(read_logs(start).startup));

    // The project path is read from the program's own folder.
    const bfs::path program = top / "caf\xE9" / "probe";
    write_file(program.parent_path() / "data/tessarinvale/dependencies.txt", "extra\n");
    bfs::copy_file(STARTUP_PROBE, program);
    bfs::permissions(program, bfs::owner_all);
    const bfs::path user = top / "d\xE9";
    const bfs::path dir = top / "run";
    const run_result r =
        run_program(program.string(), {program.string()}, dir, [&] { ::setenv("XDG_DATA_HOME", user.c_str(), 1); });
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(warnings(r.console),
              strings{"Program path '" + top.string() +
                      "/caf\xEF\xBF\xBD/probe' is not valid UTF-8; its invalid bytes are replaced."})
        << r.console;
    EXPECT_NE(r.console.find("nfo] Adding to project path: extra"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("err]"), std::string::npos) << r.console;
    const bfs::path user_folder = user / "Corvane" / "Tessarin Vale";
    expect_run_order(texts(entries(read_file(dir / "log.txt"))));
    expect_run_order(texts(entries(read_file(user_folder / "log.txt"))));
    EXPECT_TRUE(bfs::is_regular_file(user_folder / "error_log.txt"));
    EXPECT_FALSE(bfs::exists(dir / "error_log.txt"));
}

// Started in a folder deleted since: the start-up log cannot be made there,
// which is a warning as for any log that cannot be created.
TEST(Game, ADeletedWorkingFolderLosesOnlyTheStartUpLog)
{
    const bfs::path dir = bfs::current_path() / "run";
    const run_result r = run_program(STARTUP_PROBE, {"tessarinvale"}, dir, [] {
        if (::mkdir("gone", 0700) != 0 || ::chdir("gone") != 0 || ::rmdir("../gone") != 0)
            _exit(125);
    });
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("wrn]"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("err]"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("current_path"), std::string::npos) << r.console;
    expect_run_order(texts(entries(read_file(user_folder() / "log.txt"))));
    EXPECT_EQ(read_file(user_folder() / "error_log.txt"), "");
}

// How the probe's game main function ends, and what the run must show for it.
struct ending {
    const char* mode;
    int status;
    const char* error_text; // a part of the one reported error line, or null for none
    bool main_runs;
    bool modules_stop;
};

void PrintTo(const ending& e, std::ostream* os) { *os << (*e.mode ? e.mode : "normal"); }

class Ending : public ::testing::TestWithParam<ending> {};

TEST_P(Ending, ExitStatusAndReport)
{
    const ending& c = GetParam();
    const bfs::path dir = bfs::current_path() / "run";
    const run_result r = run(STARTUP_PROBE, {STARTUP_PROBE, c.mode}, dir);
    EXPECT_EQ(r.status, c.status) << r.console;
    const logs l = read_logs(dir);
    const auto startup = texts(l.startup);

    EXPECT_EQ(position(startup, "In main") >= 0, c.main_runs);
    EXPECT_EQ(position(startup, "Initializing first module...") >= 0, true);
    EXPECT_EQ(position(startup, "Uninitializing first module...") >= 0, c.modules_stop);
    EXPECT_EQ(position(startup, "All systems shut down.\n") >= 0, c.modules_stop);

    const auto reported = errors(l.startup);
    if (c.error_text == nullptr) {
        EXPECT_TRUE(reported.empty()) << reported.front().text;
        EXPECT_EQ(r.console.find("err]"), std::string::npos) << r.console;
    } else {
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_NE(reported[0].text.find(c.error_text), std::string::npos) << reported[0].text;
        // The report is the last line, written after the user data folder's logs closed.
        EXPECT_EQ(l.startup.back().text, reported[0].text);
        EXPECT_TRUE(errors(l.user).empty());
        EXPECT_TRUE(l.error.empty());
        EXPECT_NE(r.console.find(c.error_text), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Probe, Ending,
                         ::testing::Values(ending{"", 0, nullptr, true, true},
                                           ending{"return-1", 1, nullptr, true, true},
                                           ending{"quit", 0, nullptr, true, true},
                                           ending{"runtime-error", 1, "disk full", true, true},
                                           ending{"file-not-found", 1, "maps/missing.quorvin_map", true, true},
                                           ending{"boost-exception", 1, "plain framework exception", true, true},
                                           ending{"int", 1, "<unknown exception>", true, true},
                                           ending{"module-throws", 1, "second module failed", false, false},
                                           ending{"flush-throws", 0, "flush failed", true, true}));

TEST(Probe, FileNotFoundReportCarriesTheDiagnosticText)
{
    const bfs::path dir = bfs::current_path() / "run";
    EXPECT_EQ(run(STARTUP_PROBE, {STARTUP_PROBE, "file-not-found"}, dir).status, 1);
    const auto reported = errors(read_logs(dir).startup);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].text.find("file_name_info_tag"), std::string::npos) << reported[0].text;
    EXPECT_NE(reported[0].text.find("Throw in function"), std::string::npos) << reported[0].text;
}

TEST(Probe, FailedModuleStartStopsNothing)
{
    const bfs::path dir = bfs::current_path() / "run";
    EXPECT_EQ(run(STARTUP_PROBE, {STARTUP_PROBE, "module-throws"}, dir).status, 1);
    const auto startup = texts(read_logs(dir).startup);
    EXPECT_GE(position(startup, "Initializing second module..."), 0);
    EXPECT_EQ(position(startup, "All systems initialized.\n"), -1);
    EXPECT_TRUE(std::none_of(startup.begin(), startup.end(),
                             [](const std::string& t) { return t.rfind("Uninitializing", 0) == 0; }));
}

TEST(Probe, ErrorLinesReachTheErrorLogAlone)
{
    const bfs::path dir = bfs::current_path() / "run";
    EXPECT_EQ(run(STARTUP_PROBE, {STARTUP_PROBE, "log-error"}, dir).status, 0);
    const logs l = read_logs(dir);
    ASSERT_EQ(l.error.size(), 1u);
    EXPECT_EQ(l.error[0].tag, "err");
    EXPECT_EQ(l.error[0].text, "an error line");
    EXPECT_EQ(errors(l.user).size(), 1u);
    EXPECT_EQ(errors(l.startup).size(), 1u);
}

TEST(Probe, FlushFailureIsReportedAfterTheUserLogsClosed)
{
    const bfs::path dir = bfs::current_path() / "run";
    EXPECT_EQ(run(STARTUP_PROBE, {STARTUP_PROBE, "flush-throws"}, dir).status, 0);
    const logs l = read_logs(dir);
    const auto startup = texts(l.startup);
    EXPECT_GT(position(startup, "flush failed"), position(startup, "All systems shut down.\n"));
    EXPECT_TRUE(errors(l.user).empty());
}

} // namespace
