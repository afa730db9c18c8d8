// The game executable, run as a child process: the framework's modules must
// have registered themselves through static linking and start and stop with it.

#include "files.hpp"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace bfs = boost::filesystem;

// The program's console output, with its colour sequences removed. The game
// shows its title screen until its window closes: once its log tells the start
// mode, SIGTERM (which SDL turns into a quit request) closes it.
std::string run_game()
{
    const bfs::path console = bfs::current_path() / "console.txt";
    const bfs::path log = bfs::current_path() / "log.txt";
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/tessarinvale";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return {};
    // However long the game takes to get there: a game that hangs meets the
    // test's own time limit instead.
    int status = 0;
    bool ended = false;
    while (!ended && corvane::test::read_file(log).find("Start mode") == std::string::npos) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    const std::string out = corvane::test::read_file(console);
    std::string plain;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b') {
            while (i < out.size() && out[i] != 'm')
                ++i;
            continue;
        }
        plain += out[i];
    }
    return plain;
}

TEST(GameStartup, TheCollectorAndTheSerializerStartFirstAndStopLast)
{
    const std::string out = run_game();
    const char* const in_order[] = {
        "Initializing garbage collector...\n",
        "Initializing serializer...\n",
        "All systems initialized.\n",
        "Uninitializing serializer...\n",
        "Uninitializing garbage collector...\n",
        "Collecting garbage, generation 3, 0 objects.\n",
        "All systems shut down.\n",
    };
    std::size_t at = 0;
    for (const char* line : in_order) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found + 1;
    }
    // Nothing was tracked, so the collector's shutdown reports nothing left over.
    EXPECT_EQ(out.find("Uncollected object"), std::string::npos) << out;
    EXPECT_EQ(out.find("Initializing garbage collector...", out.find("Initializing garbage collector...") + 1),
              std::string::npos)
        << out;
}

} // namespace
