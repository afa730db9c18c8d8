/*
 * Answers an archive's queries out of exists, read and list_prefixed. Sizes, heads, strings and
 * stream buffers all come from reading the member whole into memory, so even asking for a size
 * costs a full read here. Requests to change the archive are logged as errors and do nothing more,
 * without throwing.
 */
#include "util/fs/archive.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

#include <memory>
#include <sstream>

namespace corvane::fs {

namespace {

// The member's bytes as text; a fault in them names the member.
std::string member_text(const std::string& name, const std::string& bytes)
{
    try {
        return normalize_text(bytes);
    } catch (exception& e) {
        // The bytes carry no name, so it is put on the exception caught by reference, and the bare
        // throw sends that same object on with its type kept.
        name_file(e, name);
        throw;
    }
}

} // namespace

archive::~archive() = default;

void archive::write(const std::string& name, const std::string&)
{
    log(log_level::error, "Cannot write file '%s': archive not configured for writing.", name);
}

void archive::remove(const std::string& name)
{
    log(log_level::error, "Cannot remove file '%s': archive not configured for writing.", name);
}

void archive::rename(const std::string& from, const std::string& to)
{
    log(log_level::error, "Cannot rename file '%s' to '%s': archive not configured for writing.", from, to);
}

std::vector<std::string> archive::list(const std::string& dir)
{
    // The slash keeps "maps" from matching "maps2/a"; the cut of 4 + 1 characters then turns
    // "maps/a/b" into "a/b".
    std::vector<std::string> names = list_prefixed(dir + "/");
    const std::size_t cut = dir.size() + 1;
    for (std::string& n : names)
        n.erase(0, cut);
    return names;
}

void archive::flush() {}

std::optional<member_facts> archive::facts(const std::string& name)
{
    if (!exists(name))
        return std::nullopt;
    std::string content;
    try {
        read(name, content);
    } catch (const file_not_found&) {
        // A member gone between exists and read counts as absent too; other faults of read reach
        // the caller.
        return std::nullopt;
    }
    return member_facts{content.size(), content.size(), false};
}

head_bytes archive::read_head(const std::string& name, std::uint64_t bytes)
{
    head_bytes head;
    read(name, head.bytes);
    // Taken before the cut: of a 5000-byte member asked for 100, stored is 5000 and bytes holds
    // 100.
    head.stored = head.bytes.size();
    if (head.bytes.size() > bytes)
        head.bytes.resize(static_cast<std::size_t>(bytes));
    return head;
}

void archive::walk(const std::string&) {}

std::optional<member_facts> archive::walked_facts(const std::string& name)
{
    walk(name);
    return facts(name);
}

std::uint64_t archive::size_of(const std::string& name)
{
    if (const std::optional<member_facts> found = facts(name))
        return found->size;
    BOOST_THROW_EXCEPTION(file_not_found(cut_text(name)));
}

std::unique_ptr<std::streambuf> archive::open_streambuf(const std::string& name, std::uint8_t mode)
{
    // Only logged: the buffer still opens, over its own copy, so what is written there never
    // reaches the archive.
    if (mode & open_mode::write)
        log(log_level::error, "Cannot open file '%s' for writing: archive not configured for writing.", name);
    std::string content;
    read(name, content);
    if (mode & open_mode::text)
        content = member_text(name, content);
    return std::make_unique<std::stringbuf>(std::move(content), std::ios_base::in | std::ios_base::out);
}

std::string archive::read_string(const std::string& name)
{
    std::string out;
    read(name, out);
    return out;
}

std::string archive::read_text_string(const std::string& name) { return member_text(name, read_string(name)); }

void archive::read_text(const std::string& name, std::string& out)
{
    read(name, out);
    // If this throws, out is left holding the raw bytes.
    out = member_text(name, out);
}

} // namespace corvane::fs
