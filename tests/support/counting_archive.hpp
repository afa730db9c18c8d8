#pragma once
// An archive that counts the reads of each member: how often its bytes were
// given out whole (a name the archive lacks is no read), and how often and
// how many of its first bytes alone were (read_head). Over a folder, or over
// another archive (a packed one, whose xz members a whole read inflates
// whole). For tests of what the engine reads again.

#include "util/fs/dir_archive.hpp"

#include <map>
#include <memory>
#include <string>

namespace corvane::test {

class counting_archive : public fs::archive {
public:
    explicit counting_archive(const std::string& root) : inner_(std::make_shared<fs::dir_archive>(root)) {}
    explicit counting_archive(std::shared_ptr<fs::archive> inner) : inner_(std::move(inner)) {}

    void read(const std::string& name, std::string& out) override
    {
        inner_->read(name, out);
        ++reads_[name];
    }
    fs::head_bytes read_head(const std::string& name, std::uint64_t bytes) override
    {
        fs::head_bytes head = inner_->read_head(name, bytes);
        ++head_reads_[name];
        head_bytes_[name] += head.bytes.size();
        return head;
    }
    bool exists(const std::string& name) override { return inner_->exists(name); }
    // The inner archive's own facts, which read nothing (the base class reads the member).
    std::optional<fs::member_facts> facts(const std::string& name) override { return inner_->facts(name); }
    void walk(const std::string& name) override { inner_->walk(name); }
    std::vector<std::string> list_prefixed(const std::string& prefix) override { return inner_->list_prefixed(prefix); }
    std::unique_ptr<std::streambuf> open_streambuf(const std::string& name, std::uint8_t mode) override
    {
        auto buffer = inner_->open_streambuf(name, mode);
        if (buffer)
            ++reads_[name];
        return buffer;
    }

    // The whole reads of the member so far.
    int reads(const std::string& name) const { return count(reads_, name); }
    // The reads of the member's first bytes alone, and the bytes they gave.
    int head_reads(const std::string& name) const { return count(head_reads_, name); }
    std::uint64_t head_bytes(const std::string& name) const
    {
        const auto found = head_bytes_.find(name);
        return found == head_bytes_.end() ? 0 : found->second;
    }

private:
    static int count(const std::map<std::string, int>& counts, const std::string& name)
    {
        const auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }

    std::shared_ptr<fs::archive> inner_;
    std::map<std::string, int> reads_;
    std::map<std::string, int> head_reads_;
    std::map<std::string, std::uint64_t> head_bytes_;
};

} // namespace corvane::test
