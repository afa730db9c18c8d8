#include "runtime/startup.hpp"

#include "core/auto_init.hpp"
#include "core/error.hpp"
#include "core/log_level.hpp"
#include "core/told_once.hpp"
#include "runtime/command_line.hpp"
#include "runtime/date_override.hpp"
#include "runtime/log_file.hpp"
#include "runtime/user_folder.hpp"
#include "util/fs/node.hpp"
#include "util/text.hpp"

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

// Runs its body when the enclosing block is left, by return or by exception.
template <typename F> class scope_guard {
public:
    explicit scope_guard(F body) : body_(std::move(body)) {}
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;
    ~scope_guard() { body_(); }

private:
    F body_;
};

// Starts the modules; stops them only if every one of them started.
class module_scope {
public:
    module_scope() { auto_init::init_all(); }
    module_scope(const module_scope&) = delete;
    module_scope& operator=(const module_scope&) = delete;
    ~module_scope() { auto_init::shutdown_all(); }
};

int report_result() { return top_level_report() ? 1 : 0; }

// Opens each closed standard descriptor (0 to 2) on /dev/null. Otherwise the
// first file the program opens becomes its standard error (started with
// "2>&-") and receives every console line, colour codes included.
void open_standard_descriptors() noexcept
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Whether both names lead to one existing file.
bool same_file(const boost::filesystem::path& a, const boost::filesystem::path& b)
{
    boost::system::error_code ec;
    return boost::filesystem::equivalent(a, b, ec) && !ec;
}

template <typename F> int do_run_main(const F& main)
{
    open_standard_descriptors();
    try {
        const boost::filesystem::path startup_log_name = to_path("log.txt");
        const log_file startup_log(startup_log_name, log_level::debug);

        // An empty argument list has no program path; the search path is then set
        // up from the empty text.
        const std::vector<std::string>& arguments = command_line_arguments();
        init_resource_search_path(arguments.empty() ? std::string() : arguments.front());

        const scope_guard exit_guard([] {
            try {
                fs::flush_all();
            } catch (...) {
                try {
                    top_level_report();
                } catch (...) {
                }
            }
        });

        int result = 0;
        try {
            // When the user data folder falls back to the start-up folder, the
            // start-up log already is the user log; a second stream on the same
            // file would write over its lines.
            const boost::filesystem::path user_log_name = user_data_os_directory() / "log.txt";
            std::optional<log_file> user_log;
            if (!same_file(user_log_name, startup_log_name))
                user_log.emplace(user_log_name, log_level::debug);
            const log_file error_log(user_data_os_directory() / "error_log.txt", log_level::error);
            date_override();
            // The lines left out as repeats are told once more, before the logs close.
            const scope_guard tell_left_out([] {
                try {
                    tell_left_out_lines();
                } catch (...) {
                }
            });
            const module_scope modules;
            result = main();
        } catch (...) {
            result = report_result();
        }
        return result;
    } catch (...) {
        // A report that fails itself still ends the run as a failure.
        try {
            return report_result();
        } catch (...) {
            return 1;
        }
    }
}

} // namespace

int run_main(int argc, char** argv, int (*main)())
{
    set_main_arguments(argc, argv);
    return do_run_main(main);
}

int run_main(int argc, char** argv, int (*main)(int, char**))
{
    set_main_arguments(argc, argv);
    return do_run_main([&] { return main(argc, argv); });
}

int run_main(int (*main)()) { return do_run_main(main); }

} // namespace corvane
