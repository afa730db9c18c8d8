#pragma once
// Shared fixtures of the file-system tests: an in-memory archive,
// a stand-in packed-archive opener and a per-test working folder.

#include "core/error.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "util/fs/archive.hpp"
#include "util/fs/node.hpp"

#include <boost/filesystem.hpp>
#include <boost/throw_exception.hpp>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace corvane::fs::testing {

// A read-only archive over a map of names to contents.
class memory_archive : public archive {
public:
    explicit memory_archive(std::map<std::string, std::string> files) : files(std::move(files)) {}
    memory_archive(std::initializer_list<std::pair<const std::string, std::string>> init) : files(init) {}
    void read(const std::string& name, std::string& out) override
    {
        const auto it = files.find(name);
        if (it == files.end())
            BOOST_THROW_EXCEPTION(file_not_found(name));
        if (it->second == "<damaged>")
            BOOST_THROW_EXCEPTION(data_error("Invalid sha512 checksum on file %s", name));
        out = it->second;
    }
    bool exists(const std::string& name) override { return files.count(name) != 0; }
    std::vector<std::string> list_prefixed(const std::string& prefix) override
    {
        std::vector<std::string> names;
        for (auto it = files.lower_bound(prefix); it != files.end() && it->first.rfind(prefix, 0) == 0; ++it)
            names.push_back(it->first);
        return names;
    }
    std::map<std::string, std::string> files;
};

// Stand-in for the packed format: "PACK\n" followed by "name=content" lines.
inline std::shared_ptr<archive> open_fake_pack(std::unique_ptr<std::streambuf> owned)
{
    if (!owned)
        return nullptr;
    std::string bytes{std::istreambuf_iterator<char>(owned.get()), std::istreambuf_iterator<char>()};
    if (bytes.rfind("BROKEN", 0) == 0)
        BOOST_THROW_EXCEPTION(data_error("broken pack"));
    if (bytes.rfind("PACK\n", 0) != 0)
        return nullptr;
    std::map<std::string, std::string> files;
    std::istringstream lines(bytes.substr(5));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            files[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return std::make_shared<memory_archive>(std::move(files));
}

// Installs the stand-in opener for the test's lifetime.
class fake_packs {
public:
    fake_packs() : previous_(set_packed_archive_opener(&open_fake_pack)) {}
    ~fake_packs() { set_packed_archive_opener(std::move(previous_)); }

private:
    packed_archive_opener previous_;
};

using corvane::test::read_file;
using corvane::test::write_file;

// The file name a file_not_found thrown by `f` carries; "<no error>" when f returns.
inline std::string missing_name(const std::function<void()>& f)
{
    try {
        f();
    } catch (const file_not_found& e) {
        return *boost::get_error_info<file_name_info>(e);
    }
    return "<no error>";
}

// Runs each test in a fresh folder below the working directory, which is also
// BASE (the test program's "base_dir.txt" is empty) and PWD.
class fs_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        outer_ = boost::filesystem::current_path();
        dir_ = outer_ / (std::string(info->test_suite_name()) + "." + info->name());
        boost::filesystem::remove_all(dir_);
        boost::filesystem::create_directories(dir_);
        boost::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        flush_all();
        boost::filesystem::current_path(outer_);
    }
    // The absolute folder of the test.
    const boost::filesystem::path& dir() const { return dir_; }

private:
    boost::filesystem::path outer_;
    boost::filesystem::path dir_;
};

} // namespace corvane::fs::testing
