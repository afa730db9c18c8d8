#pragma once
// A folder archive that counts the reads of each member: how often its bytes
// were given out (a name the folder lacks is no read). For tests of what the
// engine reads again.

#include "util/fs/dir_archive.hpp"

#include <map>
#include <memory>
#include <string>

namespace corvane::test {

class counting_archive : public fs::archive {
public:
    explicit counting_archive(const std::string& root) : folder_(root) {}

    void read(const std::string& name, std::string& out) override
    {
        folder_.read(name, out);
        ++reads_[name];
    }
    bool exists(const std::string& name) override { return folder_.exists(name); }
    // The folder's own facts, which read nothing (the base class reads the member).
    std::optional<fs::member_facts> facts(const std::string& name) override { return folder_.facts(name); }
    std::vector<std::string> list_prefixed(const std::string& prefix) override { return folder_.list_prefixed(prefix); }
    std::unique_ptr<std::streambuf> open_streambuf(const std::string& name, std::uint8_t mode) override
    {
        auto buffer = folder_.open_streambuf(name, mode);
        if (buffer)
            ++reads_[name];
        return buffer;
    }

    // The reads of the member so far.
    int reads(const std::string& name) const
    {
        const auto found = reads_.find(name);
        return found == reads_.end() ? 0 : found->second;
    }

private:
    fs::dir_archive folder_;
    std::map<std::string, int> reads_;
};

} // namespace corvane::test
