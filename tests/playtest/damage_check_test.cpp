// tools/damage-check on the built game, with a short script in place of the
// journey (the intro skipped, a new game, her first steps and a jump, the
// window closed) and two members emptied: one line for the undamaged run and
// one for each member and damage, in order, each run in a folder of its own. A
// member the run never reads changes nothing; the sound of her jump ("step"),
// emptied, shows in its line's first error. A run that outlasts the time limit is stopped,
// reported as "timeout", and the check goes on.

#include "child_process.hpp"
#include "files.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

struct check_row {
    std::string member, damage, status, ended, error;
};

struct check_run {
    int status = -1;
    std::string console;
    std::vector<check_row> rows;
    std::string summary;
};

// Runs the tool with the arguments, its output read back as rows below the
// header and the summary line after them.
check_run damage_check(const std::string& name, const std::vector<std::string>& args)
{
    const std::string tool = std::string(CORVANE_SOURCE_DIR) + "/tools/damage-check";
    std::vector<std::string> argv{tool, "--build", CORVANE_BINARY_DIR, "--no-build", "--width", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    const bfs::path output = bfs::current_path() / (name + ".out");
    const test::run_result result = test::run_program(tool, argv, bfs::current_path() / name, [&output] {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, 1);
    });
    check_run r;
    r.status = result.status;
    r.console = result.console;
    std::istringstream lines(test::read_file(output));
    const std::regex row(R"(^(\S+)  +(\S+)  +(\S+(?: \d+)?)  +(yes|no)  +(.*)$)");
    std::string line;
    if (std::getline(lines, line)) {
        EXPECT_EQ(line.substr(0, 6), "member") << "the header";
    }
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            r.rows.push_back({m[1], m[2], m[3], m[4], m[5]});
        else
            r.summary += line;
    }
    return r;
}

TEST(DamageCheck, OneLineForEachMemberAndDamage)
{
    test::write_file("short.txt", "20 tap Escape\n60 tap Return\n110 tap Return\n190 tap Return\n235 text Ada\n"
                                  "240 tap Return\n280 tap Return\n360 tap Return\n430 tap Left Alt\n"
                                  "450 tap Left Alt\n470 press Right\n539 release Right\n545 press Left Ctrl\n"
                                  "560 release Left Ctrl\n600 close\n");
    const std::vector<std::string> choice{"--script",  (bfs::current_path() / "short.txt").string(),
                                          "--members", R"(^(completed\.txt|sounds/step\.opus)$)",
                                          "--damages", "empty",
                                          "-j",        "3"};

    const check_run plain = damage_check("plain", choice);
    ASSERT_EQ(plain.status, 0) << plain.console;
    ASSERT_EQ(plain.rows.size(), 3u) << plain.summary;
    const check_row& undamaged = plain.rows[0];
    EXPECT_EQ(undamaged.member + " " + undamaged.damage + " " + undamaged.status + " " + undamaged.ended,
              "(none) - 0 no");
    const check_row& unread = plain.rows[1];
    EXPECT_EQ(unread.member + " " + unread.damage + " " + unread.status + " " + unread.ended + " " + unread.error,
              "completed.txt empty 0 no -");
    const check_row& steps = plain.rows[2];
    EXPECT_EQ(steps.member + " " + steps.damage + " " + steps.ended, "sounds/step.opus empty no");
    EXPECT_NE(steps.error, "-") << "the emptied sound left no line in the error log";
    EXPECT_EQ(plain.summary.rfind("2 runs of 2 members x 1 damages in ", 0), 0u) << plain.summary;

    const std::vector<std::string> hurried = [&choice] {
        std::vector<std::string> v = choice;
        v.insert(v.end(), {"--timeout", "0.2"});
        return v;
    }();
    const check_run stopped = damage_check("stopped", hurried);
    ASSERT_EQ(stopped.status, 0) << stopped.console;
    ASSERT_EQ(stopped.rows.size(), 3u) << stopped.summary;
    EXPECT_EQ(stopped.rows[0].status, "0") << "the undamaged run is not held to the damaged runs' limit";
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(stopped.rows[i].status, "timeout") << stopped.rows[i].member;
        EXPECT_EQ(stopped.rows[i].ended, "no") << stopped.rows[i].member;
    }
    EXPECT_NE(stopped.summary.find("2 with a status other than 0 (2 timeouts"), std::string::npos) << stopped.summary;

    // A bad choice is refused before anything runs.
    const check_run refused = damage_check("refused", {"--damages", "burnt"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.console.find("damage-check: no damage 'burnt'"), std::string::npos) << refused.console;
    EXPECT_TRUE(refused.rows.empty());
}

} // namespace
} // namespace corvane
