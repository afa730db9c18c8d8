// Configuration variables: registration, line parsing, and the config file in the
// user data folder (each test case runs in its own temporary data folder).

#include "runtime/config_var.hpp"

#include "files.hpp"
#include "log_capture.hpp"
#include "runtime/command_line.hpp"
#include "runtime/user_folder.hpp"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corvane::config_var_base;
using corvane::test::log_capture;

// A text variable that records where each value came from.
class text_var : public config_var_base {
public:
    // The parameter hides the member of the same name, so the initialiser moves the argument into
    // the member.
    text_var(const char* name, std::string value) : config_var_base(name), value(std::move(value)) {}

    // save_config writes this text after the name and an equals sign: a volume of "80" becomes the
    // line volume=80.
    std::string value_text() const override { return value; }
    void set_from_file(const std::string& v) override
    {
        value = v;
        journal.push_back("file:" + v);
    }
    void set_from_command_line(const std::string& v) override
    {
        value = v;
        journal.push_back("command:" + v);
    }

    std::string value;
    // One entry per setter call in call order, tagged with the source, so a test can check
    // precedence as well as the final value.
    std::vector<std::string> journal;
};

// Follows the links from the list head, so the names come out in list order, newest variable
// first. An empty list gives an empty vector.
std::vector<std::string> registered_names()
{
    std::vector<std::string> names;
    for (config_var_base* v = corvane::config_var_list(); v; v = v->next())
        names.push_back(v->name());
    return names;
}

boost::filesystem::path config_file() { return corvane::user_data_os_directory() / "config"; }

std::string read_config() { return corvane::test::read_file(config_file()); }

void write_config(const std::string& text) { corvane::test::write_file(config_file(), text); }

// The start-up wrapper chooses the user data folder before anything reads the
// config; the tests do the same.
class ConfigFile : public ::testing::Test {
protected:
    // The returned path is not needed here; the call is made for its effect of settling the folder
    // before a test body builds its variables.
    void SetUp() override { corvane::user_data_os_directory(); }
};

TEST(ConfigVars, RegistrationListNewestFirstAndUnlinking)
{
    // The list is shared by the whole program, so this holds only while no other variable is
    // alive. A static variable linked into this test program would break it.
    EXPECT_EQ(corvane::config_var_list(), nullptr);
    auto a = std::make_unique<text_var>("a", "");
    auto b = std::make_unique<text_var>("b", "");
    auto c = std::make_unique<text_var>("c", "");
    auto d = std::make_unique<text_var>("d", "");
    EXPECT_EQ(registered_names(), (std::vector<std::string>{"d", "c", "b", "a"}));
    // The three removals cover the different links to repair. Here d must point on to c and c to
    // a; removing d next moves the head, and removing a last leaves c as the end.
    b.reset(); // middle
    EXPECT_EQ(registered_names(), (std::vector<std::string>{"d", "c", "a"}));
    d.reset(); // head
    EXPECT_EQ(registered_names(), (std::vector<std::string>{"c", "a"}));
    a.reset(); // tail
    EXPECT_EQ(registered_names(), (std::vector<std::string>{"c"}));
    c.reset();
    EXPECT_EQ(corvane::config_var_list(), nullptr);
}

TEST(ConfigVars, RegistryKeepsTheOldestOfASharedNameAndRejectsNullNames)
{
    text_var first("speed", "1");
    text_var second("speed", "2");
    text_var other("alpha", "x");
    // The list yields alpha, the second speed, then the first speed. Three variables give two
    // entries, and the older speed must be kept although the walk meets it last.
    const auto registry = corvane::build_config_registry();
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.at("speed"), &first);
    EXPECT_EQ(registry.begin()->first, "alpha");
    // A null name can be registered without complaint. The error comes when the registry is built,
    // so the constructor stays outside the EXPECT_THROW.
    text_var nameless(nullptr, "");
    EXPECT_THROW(corvane::build_config_registry(), std::logic_error);
}

TEST(ConfigVars, ParseConfigLine)
{
    text_var a("a", "");
    // The trailing blank is part of the name. This variable shows that names are matched exactly,
    // with no trimming around the equals sign.
    text_var a_blank("a ", "");
    const auto registry = corvane::build_config_registry();
    struct row {
        const char* line;
        bool from_command_line;
        // True means that the line held an equals sign, even when the name is unknown; false means
        // that it held none.
        bool result;
        const char* warning; // the unrecognised name, or null
    };
    // The line is split at its first equals sign. "a=b=c" gives name "a" and value "b=c"; "a = b"
    // gives name "a " and value " b"; "=x" gives an empty name, which is looked up like any other
    // and warned about. Lines without an equals sign return false and log nothing here, leaving
    // the report to the caller.
    const row rows[] = {
        {"a=b=c", false, true, nullptr}, {"a=", true, true, nullptr}, {"a = b", false, true, nullptr},
        {"=x", false, true, ""},         {"b=1", true, true, "b"},    {"no equals", false, false, nullptr},
        {"", false, false, nullptr},     {" a=1", false, true, " a"},
    };
    for (const row& r : rows) {
        log_capture sink;
        EXPECT_EQ(corvane::parse_config_line(registry, r.line, r.from_command_line), r.result) << r.line;
        if (r.warning)
            EXPECT_EQ(sink.with(2),
                      std::vector<std::string>{std::string("Unrecognized config variable: '") + r.warning + "'"})
                << r.line;
        else
            EXPECT_TRUE(sink.lines().empty()) << r.line;
    }
    EXPECT_EQ(a.journal, (std::vector<std::string>{"file:b=c", "command:"}));
    EXPECT_EQ(a_blank.journal, (std::vector<std::string>{"file: b"}));
    // Unknown names were looked up but must not have been added as new entries.
    EXPECT_EQ(registry.size(), 2u);
}

TEST_F(ConfigFile, SaveWritesOneLinePerVariableInNameOrder)
{
    text_var volume("volume", "80");
    text_var name("name", "a=b");
    text_var empty("empty", "");
    log_capture sink;
    corvane::save_config();
    // Only the first equals sign separates name from value, so "a=b" is written unquoted and still
    // reads back whole.
    EXPECT_EQ(read_config(), "empty=\nname=a=b\nvolume=80\n");
    EXPECT_EQ(sink.with(0), (std::vector<std::string>{"Saving configuration...", "Really saving configuration..."}));
}

TEST_F(ConfigFile, LoadReadsTheFileThenTheCommandLine)
{
    text_var volume("volume", "80");
    text_var name("name", "none");
    // Mixes both kinds of line ending, blank lines, a repeated variable and a last line without a
    // line feed. Blank lines are skipped silently, and the carriage return is dropped before a
    // value is stored.
    write_config("volume=50\r\n\r\n\nname=x=y\njunk line\r\nunknown=1\nvolume=60");
    // An argument without an equals sign, such as "plain", is ignored silently, whereas the same
    // in the file is reported as illegal. "--date" has one, so it is treated as an unknown
    // variable.
    corvane::command_line_arguments() = {"/usr/games/tessarinvale", "volume=90", "--date=2020-01-01", "plain"};
    log_capture sink;
    corvane::load_config();
    // Both assignments in the file are applied in turn, then the command line, so 90 is the value
    // that remains.
    EXPECT_EQ(volume.journal, (std::vector<std::string>{"file:50", "file:60", "command:90"}));
    EXPECT_EQ(name.journal, (std::vector<std::string>{"file:x=y"}));
    EXPECT_EQ(sink.with(2), (std::vector<std::string>{"Illegal line in config file: 'junk line'",
                                                      "Unrecognized config variable: 'unknown'",
                                                      "Unrecognized config variable: '--date'"}));
    // Reading does not rewrite the file.
    EXPECT_EQ(read_config(), "volume=50\r\n\r\n\nname=x=y\njunk line\r\nunknown=1\nvolume=60");
}

TEST_F(ConfigFile, LoadWithoutAFileCreatesIt)
{
    text_var volume("volume", "80");
    ASSERT_FALSE(boost::filesystem::exists(config_file()));
    corvane::command_line_arguments() = {"program"};
    corvane::load_config();
    EXPECT_EQ(read_config(), "volume=80\n");
    // The file just created is not read back in the same call, so no setter ran.
    EXPECT_TRUE(volume.journal.empty());
}

TEST_F(ConfigFile, WithNoVariablesEveryLineWithEqualsIsUnrecognised)
{
    // Saving with no variables still creates the file, with no content.
    corvane::save_config();
    EXPECT_EQ(read_config(), "");
    write_config("a=1\nb\n=2\n");
    corvane::command_line_arguments() = {"program", "c=3"};
    log_capture sink;
    corvane::load_config();
    EXPECT_EQ(sink.with(2),
              (std::vector<std::string>{"Unrecognized config variable: 'a'", "Illegal line in config file: 'b'",
                                        "Unrecognized config variable: ''", "Unrecognized config variable: 'c'"}));
}

TEST_F(ConfigFile, AFileThatCannotBeWrittenIsLeftAlone)
{
    text_var volume("volume", "80");
    // A folder where the file should be: opening it for writing fails.
    boost::filesystem::create_directories(config_file());
    log_capture sink;
    corvane::save_config();
    EXPECT_EQ(sink.count("Saving configuration..."), 1);
    // The second message appears only once the file has been opened, which is how a failed save
    // can be told from a finished one.
    EXPECT_EQ(sink.count("Really saving configuration..."), 0);
    EXPECT_TRUE(boost::filesystem::is_directory(config_file()));
}

TEST_F(ConfigFile, AValueWithALineFeedReadsBackAsTwoLines)
{
    // Values are written without escaping, so a line feed ends the line early. Only "one" returns
    // to the variable, and the rest is parsed as a line of its own.
    text_var note("note", "one\ntwo=2");
    corvane::save_config();
    EXPECT_EQ(read_config(), "note=one\ntwo=2\n");
    log_capture sink;
    corvane::command_line_arguments() = {"program"};
    corvane::load_config();
    EXPECT_EQ(note.journal, (std::vector<std::string>{"file:one"}));
    EXPECT_EQ(sink.with(2), std::vector<std::string>{"Unrecognized config variable: 'two'"});
}

} // namespace
