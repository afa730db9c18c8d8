#pragma once
// Running code in child processes: whole programs (the game, probes, tools) with
// their console captured, and checks inside a death-test child that end it with a
// message (process-wide once-only state is tested there).

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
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
    std::ifstream in(console.string(), std::ios::binary);
    r.console.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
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
