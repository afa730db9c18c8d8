#pragma once
// Several archives layered into one: a name is read from the first member that
// has it, so members added earlier override those added later.

#include "util/fs/archive.hpp"

#include <memory>
#include <string>
#include <vector>

namespace corvane::fs {

class compound_archive : public archive {
public:
    compound_archive();
    ~compound_archive() override;

    // Opens the packed archive at the operating-system path (its bytes as they
    // are: the program's folder need not be UTF-8) and appends it;
    // false when it does not open. Nothing at the path is an optional archive left
    // out (one info line); anything else that does not open has been logged as an
    // error by the archive (no regular file, unreadable, no valid archive).
    bool add_res_archive(const std::string& file_name);
    // Appends a folder archive; the first one added also receives writes.
    void add_dir_archive(const std::string& root);
    // Appends an archive of another kind, read only (tests: one that counts
    // what is read).
    void add_archive(std::shared_ptr<archive> member);
    // Drops every member and the write target (for tests of the global instance).
    void clear();

    void read(const std::string& name, std::string& out) override;
    head_bytes read_head(const std::string& name, std::uint64_t bytes) override;
    void write(const std::string& name, const std::string& data) override;
    bool exists(const std::string& name) override;
    std::optional<member_facts> facts(const std::string& name) override;
    // The walk of the member a read would take.
    void walk(const std::string& name) override;
    // The sorted union of the members' listings, each name once.
    std::vector<std::string> list_prefixed(const std::string& prefix) override;

private:
    std::vector<std::shared_ptr<archive>> members;
    std::shared_ptr<archive> write_target;
};

// The game's data: every data file is read through it. Filled at start-up.
extern compound_archive resource_archive;

} // namespace corvane::fs
