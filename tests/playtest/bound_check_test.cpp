// tools/bound-check on the built game over a few kinds, with short games and
// small damaged files: one line for each kind and case, in order, and the
// summary. Every game ends with status 0; a minimap picture and a film one
// past their bounds are each told once, by name, and left out; 65 damaged
// minimap pictures named in turn are each told once and the logs stay small.
// Two of the newer cases run on small files (--small): an ordinary version
// line in UTF-16 is used, and 6 corpses naming a tile past their tilesets
// are told once each. Two of the reviewers' cases run on small files and
// meet what they check: every monster of an ordinary room there at its first
// tick, a film's painted level on the screen. The times are not held to the
// bars here (this tree is a sanitizer build).

#include "child_process.hpp"
#include "files.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

struct bound_row {
    std::string kind, kind_case, status;
    double peak_mb = 0, log_kb = 0;
    std::string median_ms, worst_ms;
    int told = -1;
    std::string remark;
};

struct bound_run {
    int status = -1;
    std::string console;
    std::vector<bound_row> rows;
    std::string summary;
};

bound_run bound_check(const std::string& name, const std::vector<std::string>& args)
{
    const std::string tool = std::string(CORVANE_SOURCE_DIR) + "/tools/bound-check";
    std::vector<std::string> argv{tool, "--build", CORVANE_BINARY_DIR, "--no-build"};
    argv.insert(argv.end(), args.begin(), args.end());
    const bfs::path output = bfs::current_path() / (name + ".out");
    const test::run_result result = test::run_program(tool, argv, bfs::current_path() / name, [&output] {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, 1);
    });
    bound_run r;
    r.status = result.status;
    r.console = result.console;
    std::istringstream lines(test::read_file(output));
    const std::regex row(R"(^(\S+)  +(\S+)  +(\S+(?: \d+)?)  +([0-9.]+)  +(\S+)  +(\S+)  +([0-9.]+)  +(\d+)(.*)$)");
    std::string line;
    if (std::getline(lines, line)) {
        EXPECT_EQ(line.substr(0, 4), "kind") << "the header";
    }
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            r.rows.push_back({m[1], m[2], m[3], std::stod(m[4]), std::stod(m[7]), m[5], m[6], std::stoi(m[8]), m[9]});
        else
            r.summary += line;
    }
    return r;
}

TEST(BoundCheck, OneLineForEachKindAndCaseAndFilesPastTheBoundsAreToldOnce)
{
    const bound_run run =
        bound_check("few", {"--kinds", "minimap,film", "--cases", "at_bound,past_bound,65_in_turn", "--ticks", "80",
                            "--damaged-bytes", "4096", "-j", "3", "--timeout", "900"});
    ASSERT_EQ(run.status, 0) << run.console << run.summary;
    ASSERT_EQ(run.rows.size(), 7u) << run.summary;
    const std::vector<std::string> expected{"(none) -",           "minimap at_bound", "minimap past_bound",
                                            "minimap 65_in_turn", "film at_bound",    "film past_bound",
                                            "film 65_in_turn"};
    std::map<std::string, bound_row> by_case;
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        const bound_row& r = run.rows[i];
        EXPECT_EQ(r.kind + " " + r.kind_case, expected[i]);
        by_case[r.kind + " " + r.kind_case] = r;
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(r.status, "0") << "the game ends as the script closes it";
        EXPECT_TRUE(std::regex_match(r.median_ms, std::regex(R"(\d+\.\d\d)"))) << r.median_ms;
        EXPECT_TRUE(std::regex_match(r.worst_ms, std::regex(R"(\d+\.\d)"))) << r.worst_ms;
        EXPECT_GT(r.peak_mb, 0);
        // A few hundred ticks of a game log a few kilobytes; a line for each
        // read of a file, or for each byte of it, would be far more.
        EXPECT_LT(r.log_kb, 64) << "the logs grew with the files";
        EXPECT_EQ(r.remark, "") << "no bars asked for";
    }
    EXPECT_EQ(by_case["minimap at_bound"].told, 0) << "a picture at its bound is read";
    EXPECT_EQ(by_case["film at_bound"].told, 0) << "a film at its bound plays";
    EXPECT_EQ(by_case["minimap past_bound"].told, 1) << "a picture past its bound is told once and left out";
    EXPECT_EQ(by_case["film past_bound"].told, 1) << "a film past its lines in a tick is told once and stopped";
    EXPECT_EQ(by_case["minimap 65_in_turn"].told, 65) << "each damaged picture told once, whatever order";
    EXPECT_EQ(by_case["(none) -"].told, 0);
    EXPECT_EQ(run.summary.rfind("7 runs (the first without a case) in ", 0), 0u) << run.summary;
    EXPECT_NE(run.summary.find(": 0 with a status other than 0;"), std::string::npos) << run.summary;

    // The newer cases, on small files.
    const bound_run newer = bound_check("newer", {"--small", "--kinds", "sprite,version", "--cases",
                                                  "ordinary,many_at_once", "--ticks", "40", "-j", "3", "--bars"});
    ASSERT_EQ(newer.rows.size(), 3u) << newer.console << newer.summary;
    EXPECT_EQ(newer.rows[1].kind + " " + newer.rows[1].kind_case, "sprite many_at_once");
    EXPECT_EQ(newer.rows[2].kind + " " + newer.rows[2].kind_case, "version ordinary");
    for (const bound_row& r : newer.rows)
        EXPECT_EQ(r.status, "0") << r.kind;
    EXPECT_EQ(newer.rows[1].told, 6) << "a tile past its tileset told once for each of the 6";
    EXPECT_EQ(newer.rows[2].told, 0) << "a version line of 36 characters in UTF-16 is used";
    EXPECT_EQ(newer.rows[2].remark.find("told"), std::string::npos) << newer.rows[2].remark;
    EXPECT_EQ(newer.summary.rfind("3 runs (the first without a case) in ", 0), 0u) << newer.summary;

    // Two of the reviewers' cases, on small files, held to what they check
    // (the times are not: a sanitizer build): a door into an ordinary room
    // whose dozen monsters are all there at its first tick, from a room as
    // large; a film that shows a level of painted backdrops.
    const bound_run reviewed = bound_check("reviewed", {"--small", "--kinds", "room,film", "--cases",
                                                        "ordinary,level_shown", "--ticks", "160", "-j", "3", "--bars"});
    ASSERT_EQ(reviewed.rows.size(), 3u) << reviewed.console << reviewed.summary;
    EXPECT_EQ(reviewed.rows[1].kind + " " + reviewed.rows[1].kind_case, "room ordinary");
    EXPECT_EQ(reviewed.rows[2].kind + " " + reviewed.rows[2].kind_case, "film level_shown");
    for (const bound_row& r : reviewed.rows) {
        SCOPED_TRACE(r.kind + " " + r.kind_case);
        EXPECT_EQ(r.status, "0");
        EXPECT_EQ(r.told, 0) << "ordinary content is used";
        EXPECT_EQ(r.remark.find("mark"), std::string::npos) << r.remark;
        EXPECT_EQ(r.remark.find("painting"), std::string::npos) << r.remark;
        EXPECT_EQ(r.remark.find("shot"), std::string::npos) << r.remark;
    }

    // A bad choice is refused before anything runs.
    const bound_run refused = bound_check("refused", {"--kinds", "fonts"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.console.find("bound-check: no kind 'fonts'"), std::string::npos) << refused.console;
    EXPECT_TRUE(refused.rows.empty());
    const bound_run no_case = bound_check("no_case", {"--kinds", "items", "--cases", "many_at_once"});
    EXPECT_EQ(no_case.status, 2);
    EXPECT_NE(no_case.console.find("bound-check: no case of these kinds"), std::string::npos) << no_case.console;
}

} // namespace
} // namespace corvane
