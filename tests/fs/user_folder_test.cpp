// The user folder and the resource search path are chosen once per process, so
// every case runs its checks in a child process (a death test that must exit 0).

#include "child_process.hpp"
#include "fs_test_support.hpp"

#include "runtime/user_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;
using fs::testing::missing_name;
using fs::testing::read_file;
using fs::testing::write_file;
using test::log_capture;

using test::enter_scratch;
using test::require;
using test::require_eq;

class UserFolder : public ::testing::Test {
protected:
    // In this style the child starts the test program afresh and runs the test body again up to
    // the death test, so it inherits no folder already chosen in the parent. Whatever stands
    // before EXPECT_EXIT therefore runs in both processes.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(UserFolder, ThePreferenceFolderIsChosenAndCreated)
{
    // The block has to end in std::exit(0): a child that runs off its end counts as a failure. The
    // folder is asked for first, since that call chooses and creates it; the file-system form is
    // then ROOT followed by the native path. The expected log text drops the first slash because
    // the writer names the file relative to ROOT.
    EXPECT_EXIT(
        {
            const bfs::path scratch = enter_scratch("user-folder");
            setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
            log_capture rec;
            const bfs::path folder = user_data_os_directory();
            const bfs::path expected = scratch / "xdg/Corvane/Tessarin Vale";
            require(bfs::equivalent(folder, expected), "os folder is " + folder.string());
            require(bfs::is_directory(expected), "folder created");
            const std::string text = "ROOT" + expected.string();
            require_eq(user_data_directory().str(), text, "file-system form");
            require_eq(shared_data_directory().str(), text + "/shared", "shared folder");
            require(!platform_service_active(), "no storefront");

            (user_data_directory() / "config").write("[general]\n");
            fs::flush_all();
            require_eq(read_file(expected / "config"), "[general]\n", "written through the path");
            require(rec.lines().size() == 1 &&
                        rec.count("Writing file (asynchronously): '" + (expected / "config").string().substr(1) + "'",
                                  0) == 1,
                    "only the writer's line is logged, naming the file under ROOT");
            bfs::remove_all(scratch);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A home whose name is no UTF-8 is still the user's: both forms name the folder
// by its bytes; what is logged of it shows U+FFFD instead.
TEST_F(UserFolder, AFolderNamedByBytesThatAreNoUtf8IsUsed)
{
    // E9 followed by a slash is not valid UTF-8. The file must be reachable natively and through
    // the path, so the byte has to survive both conversions unchanged; only the log line replaces
    // it, by EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EXIT(
        {
            const bfs::path scratch = enter_scratch("user-folder");
            setenv("XDG_DATA_HOME", (scratch / "caf\xE9").c_str(), 1);
            log_capture rec;
            const bfs::path expected = scratch / "caf\xE9/Corvane/Tessarin Vale";
            require(bfs::equivalent(user_data_os_directory(), expected),
                    "os folder is " + user_data_os_directory().string());
            require(bfs::is_directory(expected), "folder created");
            require_eq(user_data_directory().str(), "ROOT" + expected.string(), "file-system form");
            (user_data_directory() / "config").write("[general]\n");
            fs::flush_all();
            require_eq(read_file(expected / "config"), "[general]\n", "written through the path");
            require_eq((user_data_directory() / "config").read(), "[general]\n", "read through the path");
            const std::string shown = scratch.string().substr(1) + "/caf\xEF\xBF\xBD/Corvane/Tessarin Vale/config";
            require(rec.lines().size() == 1 && rec.count("Writing file (asynchronously): '" + shown + "'", 0) == 1,
                    "only the writer's line, readable");
            bfs::remove_all(scratch);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UserFolder, WithoutAPreferenceFolderTheStartUpDirectoryIsUsed)
{
    // Both variables must go, because without XDG_DATA_HOME the preference folder would be looked
    // for under HOME. The result is then the directory Boost recorded at the first call of
    // initial_path, and this is not worth a warning.
    EXPECT_EXIT(
        {
            const bfs::path scratch = enter_scratch("user-folder");
            unsetenv("XDG_DATA_HOME");
            unsetenv("HOME");
            log_capture rec;
            require(user_data_os_directory() == bfs::initial_path(), "start-up directory");
            require_eq(user_data_directory().str(), "ROOT" + bfs::initial_path().string(), "file-system form");
            require(rec.lines().empty(), "nothing logged");
            bfs::remove_all(scratch);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UserFolder, AFolderThatCannotBeCreatedFallsBackQuietly)
{
    // The parent of the wanted folder is a regular file, so nothing can be created below it. No
    // preference folder is obtained at all, which is handled as silently as a missing home. The
    // next test differs: there the folders above exist and only the last name is taken, and that
    // is logged.
    EXPECT_EXIT(
        {
            const bfs::path scratch = enter_scratch("user-folder");
            write_file(scratch / "blocker", "a file, not a folder");
            setenv("XDG_DATA_HOME", (scratch / "blocker/xdg").c_str(), 1);
            log_capture rec;
            require(user_data_os_directory() == bfs::initial_path(), "start-up directory");
            require(rec.lines().empty(), "nothing logged");
            bfs::remove_all(scratch);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UserFolder, AFolderNameTakenByAFileOrABrokenLinkFallsBackWithAWarning)
{
    // SDL makes the folders above and accepts the name as it is; the folder itself cannot be made.
    const std::pair<const char*, void (*)(const bfs::path&)> kinds[] = {
        {"a file", [](const bfs::path& p) { write_file(p, "in the way"); }},
        {"a dangling link", [](const bfs::path& p) { bfs::create_symlink(p.parent_path() / "nowhere", p); }},
        {"a link to itself", [](const bfs::path& p) { bfs::create_symlink(p.filename(), p); }},
    };
    // Each kind needs a child of its own, as the folder is chosen once per process. The lambdas
    // capture nothing, which lets them convert to the plain function pointers in the table.
    for (const auto& [kind, make] : kinds) {
        // The three children share one source line, so the trace tells which kind failed.
        SCOPED_TRACE(kind);
        // The parent folders are made first, then make occupies the last name. The self link works
        // because a relative target is resolved from the link's own folder. The warning is matched
        // in two parts, as the reason between the brackets comes from the system; the size check
        // demands that it is not empty. symlink_status looks at the link itself, so a link
        // replaced by a folder would be noticed.
        EXPECT_EXIT(
            {
                const bfs::path scratch = enter_scratch("user-folder");
                setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
                const bfs::path taken = scratch / "xdg/Corvane/Tessarin Vale";
                bfs::create_directories(taken.parent_path());
                make(taken);
                log_capture rec;
                require(user_data_os_directory() == bfs::initial_path(), "start-up directory");
                const std::vector<std::string> texts = rec.texts();
                const std::string start = "User data folder '" + taken.string() + "/' cannot be made (";
                const std::string end = "); using the start-up folder.";
                require(texts.size() == 1 && rec.with(2).size() == 1, "one warning");
                require(texts[0].rfind(start, 0) == 0 && texts[0].size() > start.size() + end.size() &&
                            texts[0].compare(texts[0].size() - end.size(), end.size(), end) == 0,
                        "warning: " + texts[0]);
                require(bfs::symlink_status(taken).type() != bfs::directory_file, "name left as it was");
                bfs::remove_all(scratch);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(UserFolder, TheFileSystemFormIsCapturedOnce)
{
    // user_data_directory does not choose the folder; it turns whatever is chosen so far into text
    // and keeps that for the rest of the process. Asked too early, it stays at the start-up
    // directory even after user_data_os_directory has settled on another folder, and the two then
    // disagree. Code that wants the preference folder must call user_data_os_directory first.
    EXPECT_EXIT(
        {
            const bfs::path scratch = enter_scratch("user-folder");
            setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
            // Asked before anything chose the folder: the empty form, i.e. the start-up directory.
            const std::string early = user_data_directory().str();
            require_eq(early, "ROOT" + bfs::initial_path().string(), "captured early");
            require(bfs::equivalent(user_data_os_directory(), scratch / "xdg/Corvane/Tessarin Vale"), "chosen later");
            require_eq(user_data_directory().str(), early, "kept");
            bfs::remove_all(scratch);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Goes through the life of the search path in one child, because each stage depends on the state
// left by the one before: empty, set up, then extended.
TEST_F(UserFolder, TheResourceSearchPathIsTheProductsProjectPath)
{
    // Before the set-up the path has no nodes, so lookups fail and a write reports an empty name.
    // BASE is the scratch folder here, not the /opt/game of the program path. With game.txt in
    // both loose folders the data copy wins, and writes land there too. Registered entries go to
    // the end, so they are searched last. A missing file is logged but refused, while a folder is
    // added without having to exist. The working directory moves to / before the scratch folder is
    // deleted.
    EXPECT_EXIT(
        {
            const bfs::path scratch = enter_scratch("search-path");
            require(!resource_exists("game.txt"), "empty path has nothing");
            require_eq(missing_name([] { write_resource("x", "y"); }), "", "writing to the empty path");

            log_capture rec;
            init_resource_search_path("/opt/game/tessarinvale");
            const std::string expected =
                "BASE/data/tessarinvale|BASE/intermediate/data/tessarinvale|BASE/res/tessarinvale.duskwing";
            require_eq(resource_search_path().str(), expected, "search path");
            require(rec.count("Initializing project path: tessarinvale", 1) == 1, "info line");
            require(rec.count("No dependencies.txt.", 2) == 1, "warning line");

            // Set up once: a second call changes nothing even when there is more to find.
            write_file(scratch / "data/tessarinvale/dependencies.txt", "core\n");
            init_resource_search_path("/opt/game/tessarinvale");
            require_eq(get_resource_search_path().str(), expected, "unchanged");

            write_file(scratch / "intermediate/data/tessarinvale/game.txt", "dev\r\ncopy");
            write_file(scratch / "data/tessarinvale/game.txt", "shipped\r\ncopy");
            std::string out;
            read_resource("game.txt", out);
            require_eq(out, "shipped\r\ncopy", "read order");
            read_resource_text("game.txt", out);
            require_eq(out, "shipped\ncopy", "read as text");
            require(resource_exists("game.txt"), "exists");
            require_eq(missing_name([&] { read_resource("none.txt", out); }),
                       "BASE/data/tessarinvale/none.txt|BASE/intermediate/data/tessarinvale/none.txt|"
                       "BASE/res/tessarinvale.duskwing/none.txt",
                       "missing resource");

            write_resource("saved.txt", "new");
            fs::flush_all();
            require_eq(read_file(scratch / "data/tessarinvale/saved.txt"), "new", "written to the first folder");

            rec.clear();
            require(!register_resource_file((scratch / "none.duskwing").string()), "missing file");
            require_eq(resource_search_path().str(), expected, "unchanged by a missing file");
            require(rec.count("Registering resource file: " + (scratch / "none.duskwing").string(), 1) == 1,
                    "file line");
            write_file(scratch / "extra.duskwing", "bytes");
            require(register_resource_file((scratch / "extra.duskwing").string()), "present file");
            register_resource_directory((scratch / "no/such/folder").string());
            require(rec.count("Registering directory: ", 1) == 1, "folder line");
            require_eq(resource_search_path().str(),
                       expected + "|ROOT" + (scratch / "extra.duskwing").string() + "|ROOT" +
                           (scratch / "no/such/folder").string(),
                       "appended");
            bfs::current_path("/");
            bfs::remove_all(scratch);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UserFolder, AnEmptyProgramPathLeavesTheSetUpOpen)
{
    // An empty program path builds the search path but does not mark the set-up as done, so the
    // second call builds it again. It replaces the old path instead of adding to it: 3 nodes
    // first, then 5 with the two folders of core, not 8. The project name does not come from the
    // argument, since both calls use tessarinvale.
    EXPECT_EXIT(
        {
            const bfs::path scratch = enter_scratch("search-path");
            init_resource_search_path("");
            require(resource_search_path().nodes().size() == 3, "first set-up");
            write_file(scratch / "data/tessarinvale/dependencies.txt", "core\n");
            init_resource_search_path("prog");
            require(resource_search_path().nodes().size() == 5, "set up again with the dependency");
            bfs::current_path("/");
            bfs::remove_all(scratch);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UserFolder, FlushAllPutsQueuedWritesOnDiskBeforeExit)
{
    // The child runs this body again up to the death test: the folder must not be random.
    const bfs::path scratch = bfs::current_path() / "flush-all";
    // Runs in parent and child alike, and does not fail when the folder is already there.
    bfs::create_directories(scratch);
    // Only the child asks for the user folder, so the parent makes no choice of its own and merely
    // looks at the files afterwards.
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    // 4 MiB, so the eight saves queue 32 MiB and a flush that returned early would probably leave
    // files missing or short.
    const std::string big(4 << 20, 'z');
    // The first call chooses the folder before its text form is captured; without it the saves
    // would go to the start-up directory. Since std::_Exit skips destructors and exit handlers,
    // flush_all is the last chance for queued bytes to reach the disk.
    EXPECT_EXIT(
        {
            user_data_os_directory();
            for (int i = 0; i < 8; ++i)
                (user_data_directory() / ("save" + std::to_string(i))).write(big);
            fs::flush_all(); // what the start-up wrapper's exit guard does
            std::_Exit(0);   // no destructors, no further flushing
        },
        ::testing::ExitedWithCode(0), "");
    // Checked in the parent, after the child has ended: each file must have its full 4194304
    // bytes, so a write cut short is caught as well as a missing one.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(read_file(scratch / "Corvane/Tessarin Vale" / ("save" + std::to_string(i))).size(), big.size());
    // Reached by the parent alone, because the child leaves inside the death test.
    bfs::remove_all(scratch);
}

} // namespace
} // namespace corvane
