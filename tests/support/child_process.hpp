#pragma once
// Running code in child processes: whole programs (the game, probes, tools) with
// their console captured, code that might hang, and checks inside a death-test
// child that end it with a message (process-wide once-only state is tested there).

#include "files.hpp"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane::test {

// How a child program ended: its exit status (1000 + the signal when a signal
// ended it) and everything it wrote to standard error.
struct run_result {
    int status = -1;
    std::string console;
};

// Runs `program` with exactly `argv` in the folder `dir` (created first), standard
// error going to a file beside the folder. `before_exec` runs in the child just
// before the program starts (to close descriptors, change folders and the like).
inline run_result run_program(const std::string& program, const std::vector<std::string>& argv,
                              const boost::filesystem::path& dir, const std::function<void()>& before_exec = {})
{
    boost::filesystem::create_directories(dir);
    const boost::filesystem::path console = dir.parent_path() / (dir.filename().string() + ".console");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, 2);
        if (before_exec)
            before_exec();
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execve(program.c_str(), args.data(), environ);
        _exit(127);
    }
    run_result r;
    if (pid < 0)
        return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    r.console = read_file(console);
    return r;
}

// Runs `body` in a forked child (which then ends with status 0, or through
// require's message and status 1) and waits for it at most `limit`: for code that
// might block for good. The child's status as in run_result, or -1 when it was
// still running at the limit and had to be killed. Give a limit far beyond the
// body's usual time: it only decides how long a hang takes to fail.
inline int run_in_child(const std::function<void()>& body, std::chrono::milliseconds limit)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    if (pid < 0)
        return -2;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Ends a death-test child with a message when a check fails.
inline void require(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
}

inline void require_eq(const std::string& got, const std::string& want, const std::string& what)
{
    require(got == want, what + ": got '" + got + "', want '" + want + "'");
}

// A fresh folder for a child, which becomes its working directory.
inline boost::filesystem::path enter_scratch(const std::string& name)
{
    const boost::filesystem::path scratch =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path(name + "-%%%%-%%%%");
    boost::filesystem::create_directories(scratch);
    boost::filesystem::current_path(scratch);
    return scratch;
}

} // namespace corvane::test
