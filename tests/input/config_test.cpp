// The settings file: reading every sort of line, the normalised text written
// back, the current user folder, and the crash-safe replacement of the file.

#include "engine/input/config.hpp"
#include "engine/input/user_data_dir.hpp"
#include "log_capture.hpp"
#include "runtime/user_folder.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace corvane::quorvin {
namespace {

namespace bfs = boost::filesystem;

// Binary mode keeps CR and LF as they are on disk. A file that cannot be opened also gives an
// empty string, so a test that expects an empty file has to check separately that it exists.
std::string read_file(const bfs::path& file)
{
    std::ifstream in(file.native(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Opening follows links and cuts the old content. The stream closes when the function returns, so
// the text can be read by the code under test right after.
void write_file(const bfs::path& file, const std::string& text)
{
    std::ofstream out(file.native(), std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The loaded settings and the user folder outlive a single test, so both are reset around each
// one. SetUp creates the folder but does not empty it: a test that expects no config file relies
// on none being there.
class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        config::reset();
        folder_ = bfs::current_path() / "user";
        bfs::create_directories(folder_);
        set_user_data_dir(folder_);
    }
    void TearDown() override
    {
        config::reset();
        reset_user_data_dir();
    }
    bfs::path file() const { return folder_ / "config"; }

    bfs::path folder_;
};

TEST_F(Config, MissingFileIsCreatedEmpty)
{
    // Loading happens at the first access, not at reset, so the capture has to be in place before
    // the section is asked for.
    test::log_capture sink;
    EXPECT_EQ(config::get(config::section("general"), "controller"), "");
    EXPECT_EQ(sink.tagged(), std::vector<std::string>{"2 Config file not found.  Attempting to create..."});
    // Needed before the comparison below, because read_file returns the same empty string for a
    // missing file.
    ASSERT_TRUE(bfs::exists(file()));
    EXPECT_EQ(read_file(file()), "");
}

TEST_F(Config, ReadsEveryKindOfLineAndWritesTheNormalisedText)
{
    struct row {
        const char* name;
        std::string text;
        std::string written; // the file after loading; the text itself when not rewritten
        std::vector<std::string> invalid;
    };
    // A line is split at its first '='. A header starts with '[' and ends with ']', so "[a=b]]"
    // names the section "a=b]", whereas "[x=1" lacks the closing bracket and is a key "[x".
    // Loading rewrites the file when it held at least one key line; the last two rows have none
    // and keep their bytes, line ends included.
    const row rows[] = {
        {"value with equals, empty value", "[s]\na=b=c\nx=\n", "[s]\na=b=c\nx=\n\n", {}},
        {"blanks belong to keys and values", "[s]\n key = value\n", "[s]\n key = value\n\n", {}},
        {"keys before any header", "k=v\n[s]\na=1\n", "[]\nk=v\n\n[s]\na=1\n\n", {}},
        {"the empty section by name", "[]\nk=v", "[]\nk=v\n\n", {}},
        {"CR LF and lone CR", "[s]\r\na=1\r\nb=2\rc=3\r\n\r\n", "[s]\na=1\nb=2\nc=3\n\n", {}},
        {"last value wins", "[s]\na=1\na=2\n", "[s]\na=2\n\n", {}},
        {"sections and keys in byte order",
         "[general]\nz=1\nB=2\na=3\n[audio]\nm=on\n[display]\nd=x\n",
         "[audio]\nm=on\n\n[display]\nd=x\n\n[general]\nB=2\na=3\nz=1\n\n",
         {}},
        {"a section split in two", "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", "[s]\na=1\nc=3\n\n[t]\nb=2\n\n", {}},
        {"headers without keys vanish", "[empty]\n\n[s]\na=1\n[also empty]", "[s]\na=1\n\n", {}},
        {"a header whose name holds brackets and '='", "[a=b]]\nk=[v]\n", "[a=b]]\nk=[v]\n\n", {}},
        {"a key line that starts with '['", "[s]\n[x=1\nx]=2\n", "[s]\n[x=1\nx]=2\n\n", {}},
        {"invalid lines", "[s\nfoo\n[\n[s]\na=1\n", "[s]\na=1\n\n", {"[s", "foo", "["}},
        {"only a header: not rewritten", "[general]\n", "[general]\n", {}},
        {"only invalid lines: not rewritten", "nothing here\r\n", "nothing here\r\n", {"nothing here"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Forgets the previous row's settings; otherwise the new file would not be read.
        config::reset();
        write_file(file(), r.text);
        test::log_capture sink;
        // Triggers the load. The section "s" that this call may create in memory must not show up
        // in the file, as the rows without an [s] prove.
        config::section("s");
        EXPECT_EQ(read_file(file()), r.written);
        std::vector<std::string> invalid;
        // Cuts off the message with its opening quote and leaves out the closing one: from
        // "Invalid line in config file: '[s'" remains "[s".
        for (const std::string& line : sink.with(3, "Invalid line in config file: "))
            invalid.push_back(line.substr(std::string("Invalid line in config file: '").size(),
                                          line.size() - std::string("Invalid line in config file: ''").size()));
        EXPECT_EQ(invalid, r.invalid);
        // Nothing else may be logged, at whatever level.
        EXPECT_EQ(sink.lines().size(), r.invalid.size());
    }
}

TEST_F(Config, OnlyTheFirstInvalidLinesAreLoggedThenACount)
{
    const std::string first_five[] = {"Invalid line in config file: 'bad 1'", "Invalid line in config file: 'bad 2'",
                                      "Invalid line in config file: 'bad 3'", "Invalid line in config file: 'bad 4'",
                                      "Invalid line in config file: 'bad 5'"};
    const std::vector<std::string> five(std::begin(first_five), std::end(first_five));
    struct row {
        int invalid;
        std::vector<std::string> logged;
    };
    // Five lines are the last number logged in full; from the sixth on, one more message gives the
    // rest, 995 for 1000.
    const row rows[] = {
        {5, five},
        {6, joined(five, {"... and 1 more invalid line(s) in config file."})},
        {1000, joined(five, {"... and 995 more invalid line(s) in config file."})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.invalid);
        std::string text = "[s]\n";
        // A good line follows each bad one, and the last value wins, so "a" holding the final
        // number proves that parsing went on to the end after the logging had stopped.
        for (int i = 1; i <= r.invalid; ++i)
            text += "bad " + std::to_string(i) + "\na=" + std::to_string(i) + "\n";
        test::log_capture sink;
        const config::settings read = config::parse(text);
        EXPECT_EQ(sink.texts(), r.logged);
        EXPECT_EQ(sink.with(3).size(), r.logged.size());
        EXPECT_EQ(read, (config::settings{{"s", {{"a", std::to_string(r.invalid)}}}}));
    }
}

TEST_F(Config, AFileOfTheLargestSizeIsReadAndItsInvalidLinesLoggedBriefly)
{
    // 1 MiB exactly: a key line, then 262142 lines that are not.
    std::string text = "[s]\na=1\n";
    const std::size_t bad_lines = ((1u << 20) - text.size()) / 4;
    for (std::size_t i = 0; i < bad_lines; ++i)
        text += "bad\n";
    ASSERT_EQ(text.size(), 1u << 20);
    write_file(file(), text);
    test::log_capture sink;
    EXPECT_EQ(config::get(config::section("s"), "a"), "1");
    const std::string bad = "Invalid line in config file: 'bad'";
    // Checked first, so that a missing cap stops the test here instead of printing hundreds of
    // thousands of lines in the comparison. The last message counts 262142 - 5 lines.
    ASSERT_EQ(sink.texts().size(), 6u);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{bad, bad, bad, bad, bad,
                                                      "... and 262137 more invalid line(s) in config file."}));
    EXPECT_EQ(read_file(file()), "[s]\na=1\n\n");
}

TEST_F(Config, WhatIsNoRegularFileOfAtMostOneMebibyteIsNotRead)
{
    struct row {
        const char* name;
        std::function<void(const bfs::path&)> make;
        std::string warning;
    };
    const std::string not_regular = "' is not a regular file; ignored.";
    const row rows[] = {
        // Opening a FIFO to read would wait for a writer for good.
        {"a FIFO", [](const bfs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, not_regular},
        // Read to the end, a device that never ends would take all memory.
        {"a link to /dev/zero", [](const bfs::path& f) { bfs::create_symlink("/dev/zero", f); }, not_regular},
        {"a folder", [](const bfs::path& f) { bfs::create_directory(f); }, not_regular},
        {"one byte over 1 MiB",
         [](const bfs::path& f) {
             // "[s]", "a=1" and their line ends are 8 bytes and "b=" is 2 more; with 2^20 - 10
             // letters and the last line end that makes 2^20 + 1.
             const std::string text = "[s]\na=1\nb=" + std::string((1u << 20) - 10, 'x') + "\n";
             ASSERT_EQ(text.size(), (1u << 20) + 1);
             write_file(f, text);
         },
         "' is larger than 1048576 bytes; ignored."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        config::reset();
        // The row before may have left something other than a plain file under the name, so the
        // folder is made afresh.
        bfs::remove_all(folder_);
        bfs::create_directories(folder_);
        r.make(file());
        // Looks at the link itself and not at what it leads to, so that replacing the link would
        // be noticed.
        const bfs::file_status before = bfs::symlink_status(file());
        test::log_capture sink;
        // Counts as no file: the settings start empty, and nothing is made in its place.
        EXPECT_EQ(config::get(config::section("s"), "a"), "");
        EXPECT_EQ(sink.tagged(), std::vector<std::string>{"2 Config file '" + file().string() + r.warning});
        EXPECT_EQ(bfs::symlink_status(file()).type(), before.type());
        // The next change replaces it with a settings file.
        if (r.name != std::string("a folder")) {
            // The folder is left out because a file cannot be renamed over it.
            EXPECT_TRUE(config::set(config::section("s"), "k", "v"));
            EXPECT_EQ(bfs::symlink_status(file()).type(), bfs::regular_file);
            EXPECT_TRUE(read_file(file()) == "[s]\nk=v\n\n");
        }
    }
}

TEST_F(Config, ValuesReadBack)
{
    write_file(file(), "[s]\r\na=b=c\r\nx=\r\n key = value\r\n[t]\r\nn=1\r\nn=2\r\n");
    config::settings_section& s = config::section("s");
    EXPECT_EQ(config::get(s, "a"), "b=c");
    EXPECT_EQ(config::get(s, "x"), "");
    // The line " key = value" is split at '=' with nothing trimmed, so the key is " key " with
    // both blanks and the value begins with one.
    EXPECT_EQ(config::get(s, " key "), " value");
    EXPECT_EQ(config::get(s, "key"), "");
    EXPECT_EQ(config::get(s, "missing"), "");
    EXPECT_EQ(config::get(config::section("t"), "n"), "2");
    // A section asked for is created in memory and written with the next change.
    config::section("new");
    // Changing one section writes them all, even "new", which has no keys yet. A header without
    // keys that comes from the file is dropped on loading instead.
    EXPECT_TRUE(config::set(config::section("t"), "n", "3"));
    EXPECT_EQ(read_file(file()), "[new]\n\n[s]\n key = value\na=b=c\nx=\n\n[t]\nn=3\n\n");
}

TEST_F(Config, EveryChangeRewritesTheWholeFile)
{
    config::settings_section& general = config::section("general");
    EXPECT_TRUE(config::set(general, "controller", "keyboard"));
    EXPECT_EQ(read_file(file()), "[general]\ncontroller=keyboard\n\n");
    // The same value again still writes the file.
    bfs::remove(file());
    EXPECT_TRUE(config::set(general, "controller", "keyboard"));
    EXPECT_EQ(read_file(file()), "[general]\ncontroller=keyboard\n\n");
    // The file is read once per run: edits on disk are not seen, and are replaced.
    write_file(file(), "[general]\nmax_chapter=3\n");
    EXPECT_EQ(config::get(config::section("general"), "max_chapter"), "");
    EXPECT_TRUE(config::set(config::section("audio"), "music", "off"));
    // The section "general" comes from memory: it has the controller set earlier and nothing of
    // the text put on disk in between.
    EXPECT_EQ(read_file(file()), "[audio]\nmusic=off\n\n[general]\ncontroller=keyboard\n\n");
}

TEST_F(Config, SavingBeforeAnyAccessKeepsWhatTheFileHolds)
{
    write_file(file(), "[audio]\nmusic=off\n");
    // Saving has to load first; writing the still empty settings would wipe the file. The blank
    // line at the end of the result shows that it was rewritten.
    EXPECT_TRUE(config::save());
    EXPECT_EQ(read_file(file()), "[audio]\nmusic=off\n\n");
    EXPECT_EQ(config::get(config::section("audio"), "music"), "off");
}

TEST_F(Config, PreviousCopyIsKeptAsBackup)
{
    config::settings_section& s = config::section("s");
    config::set(s, "a", "1");
    // The first change replaced the empty file made at loading.
    EXPECT_EQ(read_file(folder_ / "config.bak"), "");
    // The file written by the change before becomes the backup, so it trails the current file by
    // one change.
    config::set(s, "a", "2");
    EXPECT_EQ(read_file(folder_ / "config.bak"), "[s]\na=1\n\n");
    EXPECT_EQ(read_file(file()), "[s]\na=2\n\n");
    // The temporary name must be gone after a successful change.
    EXPECT_FALSE(bfs::exists(folder_ / "config.new"));
}

TEST_F(Config, LinksUnderTheTemporaryOrBackupNameAreReplacedNeverWrittenThrough)
{
    // A file of the user's that a leftover link under one of the settings'
    // own names leads to keeps its words; the names end as plain files.
    const bfs::path users = bfs::current_path() / "diary.txt";
    // Both names are tried in turn, each with a fresh folder and a fresh load.
    for (const char* name : {"config.new", "config.bak"}) {
        SCOPED_TRACE(name);
        config::reset();
        bfs::remove_all(folder_);
        bfs::create_directories(folder_);
        write_file(users, "the user's own words");
        write_file(file(), "[s]\na=1\n");
        bfs::create_symlink(users, folder_ / name);
        // Loading rewrites the file: a start of the game is enough.
        EXPECT_EQ(config::get(config::section("s"), "a"), "1");
        EXPECT_TRUE(config::set(config::section("s"), "a", "2"));
        // Writing through the link would have put settings into this file.
        EXPECT_EQ(read_file(users), "the user's own words");
        EXPECT_EQ(bfs::symlink_status(file()).type(), bfs::regular_file);
        EXPECT_EQ(read_file(file()), "[s]\na=2\n\n");
        EXPECT_EQ(bfs::symlink_status(folder_ / "config.bak").type(), bfs::regular_file);
        // With plain exists a link whose target is missing would pass for absent, so the entry
        // itself is looked at.
        EXPECT_FALSE(bfs::exists(bfs::symlink_status(folder_ / "config.new")));
    }
}

TEST_F(Config, FileThatCannotBeCreatedLeavesTheSettingsInMemory)
{
    // The temporary beside the file is a folder: nothing can be opened for writing.
    write_file(file(), "[s]\na=1\n");
    bfs::create_directory(folder_ / "config.new");
    test::log_capture sink;
    config::settings_section& s = config::section("s");
    // Loading a file with a key line writes it back, and that attempt is the one counted here,
    // before any change is made.
    EXPECT_EQ(sink.count("Unable to open config file for writing.", 3), 1);
    // The failure is reported, yet the new value stays in memory, as the next line shows.
    EXPECT_FALSE(config::set(s, "a", "2"));
    EXPECT_EQ(config::get(s, "a"), "2");
    // The missing blank line at the end proves that the file is still the original text and not a
    // rewritten one.
    EXPECT_EQ(read_file(file()), "[s]\na=1\n");
}

TEST_F(Config, FailedReplacementKeepsTheOldFile)
{
    // The name of the file is taken by a folder: the finished file cannot be renamed over it.
    bfs::create_directories(file() / "inside");
    test::log_capture sink;
    EXPECT_FALSE(config::set(config::section("s"), "a", "1"));
    EXPECT_EQ(sink.count("Unable to replace config file", 3), 1);
    EXPECT_TRUE(bfs::is_directory(file() / "inside"));
    // The finished temporary must be removed when the rename fails.
    EXPECT_FALSE(bfs::exists(folder_ / "config.new"));
}

TEST_F(Config, WriteCutShortKeepsTheOldFileWhole)
{
    write_file(file(), "[s]\nold=1\n");
    config::settings_section& s = config::section("s");
    // Taken after the load, so it is the normalised text with its closing blank line.
    const std::string before = read_file(file());
    // A file-size limit below the new content makes the write fail part way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Lowers the soft limit and leaves the hard one alone, so that the old value can be set again
    // without privileges.
    small.rlim_cur = 64;
    // With SIGXFSZ ignored, a write past 64 bytes returns an error instead of ending the process.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    test::log_capture sink;
    const bool written = config::set(s, "long", std::string(200, 'x'));
    // Restored before any check, because the limit holds for the whole process and could also cut
    // the output of the test itself.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(sink.count("Unable to write config file", 3), 1);
    EXPECT_EQ(read_file(file()), before);
    EXPECT_FALSE(bfs::exists(folder_ / "config.new"));
    // Once writing works again, the next change writes everything.
    EXPECT_TRUE(config::set(s, "b", "2"));
    // The long value was kept in memory although its write failed, so it reaches the file together
    // with "b".
    EXPECT_EQ(read_file(file()), "[s]\nb=2\nlong=" + std::string(200, 'x') + "\nold=1\n\n");
}

TEST_F(Config, TheCurrentUserFolderChoosesTheFile)
{
    const bfs::path other = bfs::current_path() / "saves";
    bfs::create_directories(other);
    // The '#' is an ordinary character of the value and does not start a comment.
    write_file(other / "config", "[general]\ncontroller=Pad #2\n");
    // Has to come before the first access to the settings, as that is when the file is read.
    set_user_data_dir(other);
    EXPECT_EQ(config::get(config::section("general"), "controller"), "Pad #2");
    config::set(config::section("general"), "max_chapter", "1");
    EXPECT_EQ(read_file(other / "config"), "[general]\ncontroller=Pad #2\nmax_chapter=1\n\n");
    EXPECT_FALSE(bfs::exists(file()));
}

// Needs XDG_DATA_HOME in the environment: the result of getenv goes straight into a std::string,
// which cannot be built from a null pointer. Searching backwards from position 0 tests that the
// path begins with the given text.
TEST_F(Config, DefaultFolderIsTheUserDataFolder)
{
    reset_user_data_dir();
    EXPECT_EQ(user_data_dir(), user_data_os_directory());
    config::set(config::section("display"), "show_fps", "on");
    EXPECT_EQ(read_file(user_data_os_directory() / "config"), "[display]\nshow_fps=on\n\n");
    // The folder of the test's own XDG_DATA_HOME.
    EXPECT_EQ(user_data_os_directory().string().rfind(
                  std::string(std::getenv("XDG_DATA_HOME")) + "/Corvane/Tessarin Vale", 0),
              0u);
}

TEST(ConfigText, ParseAndFormat)
{
    // Starts at -1, a count that parsing cannot give, so a result left unset would be noticed.
    int key_lines = -1;
    const config::settings parsed = config::parse("[b]\nk=1\n[a]\n=empty key\n", &key_lines);
    // Both lines with '=' count, including the one whose key is empty; the headers do not.
    EXPECT_EQ(key_lines, 2);
    const config::settings expected = {{"a", {{"", "empty key"}}}, {"b", {{"k", "1"}}}};
    EXPECT_EQ(parsed, expected);
    EXPECT_EQ(config::format(parsed), "[a]\n=empty key\n\n[b]\nk=1\n\n");
    // Formatting keeps a section without keys, unlike loading, where such headers vanish.
    EXPECT_EQ(config::format({{"lonely", {}}}), "[lonely]\n\n");
    std::ostringstream lines;
    // Writes the sorted key lines alone, without the header and without the closing blank line
    // that format adds.
    config::write_section({{"x", "1"}, {"a", "b=c"}}, lines);
    EXPECT_EQ(lines.str(), "a=b=c\nx=1\n");
}

} // namespace
} // namespace corvane::quorvin
