// A program run by the start-up tests: the start-up wrapper around a game main
// function that ends the way the first argument after the program path says.

#include "core/auto_init.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "runtime/command_line.hpp"
#include "runtime/startup.hpp"
#include "util/fs/archive.hpp"
#include "util/fs/node.hpp"
#include "util/fs/path.hpp"

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/throw_exception.hpp>
#include <stdexcept>
#include <string>

namespace {

// Reads the argument list at each call. Index 0 is the program path, so the mode is element 1;
// without it the empty string selects a normal run.
std::string mode()
{
    const auto& arguments = corvane::command_line_arguments();
    return arguments.size() > 1 ? arguments[1] : std::string();
}

class probe_module : public corvane::auto_init {
public:
    probe_module(const char* name, int priority) : auto_init(name, priority) {}
    void init() override
    {
        // The mode is looked up here and not in the constructor, because the modules are built
        // before main has any arguments to store.
        if (std::string(name()) == "second module" && mode() == "module-throws")
            BOOST_THROW_EXCEPTION(corvane::error("second module failed"));
    }
};

// The lower number starts first, so in the "module-throws" mode the first module has already
// started when the second one fails.
probe_module first("first module", 1);
probe_module second("second module", 2);

// An archive whose flush fails, standing for a background writer that could not finish.
class failing_archive : public corvane::fs::archive {
public:
    void read(const std::string& name, std::string&) override { BOOST_THROW_EXCEPTION(corvane::file_not_found(name)); }
    bool exists(const std::string&) override { return false; }
    std::vector<std::string> list_prefixed(const std::string&) override { return {}; }
    void flush() override { throw std::runtime_error("flush failed"); }
};

// Kept at namespace scope so that the node, and the archive opened on it, outlive game_main and
// are still there when the wrapper flushes at the end of the run.
std::shared_ptr<corvane::fs::node> failing_node;

// The opener has to be installed before open_as_archive is called, as that call is what uses it.
// The file must exist to be opened, but its content does not matter: the opener ignores the stream
// and returns the failing archive.
void arm_failing_flush()
{
    boost::filesystem::ofstream("fake.pak") << "not an archive";
    corvane::fs::set_packed_archive_opener(
        [](std::unique_ptr<std::streambuf>) -> std::shared_ptr<corvane::fs::archive> {
            return std::make_shared<failing_archive>();
        });
    failing_node = corvane::fs::path_from_native(boost::filesystem::current_path() / "fake.pak").nodes().at(0);
    failing_node->open_as_archive();
}

// Each mode stands for one way of leaving the main function. A mode not listed here, including the
// empty one and "module-throws", logs its line and returns 0.
int game_main()
{
    const std::string m = mode();
    corvane::log(corvane::log_level::info, "In main");
    if (m == "return-1")
        return 1;
    if (m == "quit")
        BOOST_THROW_EXCEPTION(corvane::quit_exception());
    if (m == "runtime-error")
        throw std::runtime_error("disk full");
    if (m == "file-not-found")
        BOOST_THROW_EXCEPTION(corvane::file_not_found("maps/missing.quorvin_map"));
    if (m == "boost-exception")
        BOOST_THROW_EXCEPTION(corvane::exception() << corvane::error_description_info("plain framework exception"));
    // An int is not derived from std::exception, so only a catch-all handler can report it.
    if (m == "int")
        throw 42;
    if (m == "log-error")
        corvane::log(corvane::log_level::error, "an error line");
    // Nothing fails at this point: game_main still returns 0, and the error arises in the later
    // flush.
    if (m == "flush-throws")
        arm_failing_flush();
    return 0;
}

} // namespace

int main(int argc, char** argv) { return corvane::run_main(argc, argv, game_main); }
