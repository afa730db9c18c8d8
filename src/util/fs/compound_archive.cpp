/*
 * Lookups ask the members in the order they were added and stop at the first that answers: read
 * and read_head go on at file_not_found, facts and walk at an empty result. Writes bypass that
 * order and go to a single folder member, held both in the list and as write_target. No lock
 * guards either, so adding members or clearing must not overlap with other calls.
 */
#include "util/fs/compound_archive.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/fs/dir_archive.hpp"
#include "util/fs/res_archive.hpp"
#include "util/text.hpp"

#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <exception>
#include <iterator>

namespace corvane::fs {

namespace {

// Nothing at all is at the path (the system's name, byte for byte). A dangling
// link or a folder that cannot be searched is there but unreadable.
bool absent(const std::string& file_name)
{
    boost::system::error_code ec;
    // The link itself is examined, not its target, so a dangling link still has a type. With ec
    // passed, a lookup that fails for another reason gives another type instead of throwing.
    return boost::filesystem::symlink_status(path_t(file_name), ec).type() == boost::filesystem::file_not_found;
}

} // namespace

compound_archive resource_archive;

compound_archive::compound_archive() = default;

compound_archive::~compound_archive()
{
    // The folder member is held twice; once both references are gone its destructor flushes, which
    // waits for its queued writes.
    write_target.reset();
    members.clear();
}

bool compound_archive::add_res_archive(const std::string& file_name)
{
    if (absent(file_name)) {
        log(log_level::info, "res_archive: No file '%s', skipped", readable_text(file_name));
        return false;
    }
    auto member = std::make_shared<res_archive>(file_name);
    if (!member->is_open())
        return false;
    members.push_back(std::move(member));
    return true;
}

void compound_archive::add_dir_archive(const std::string& root)
{
    auto member = std::make_shared<dir_archive>(root);
    // Copied, not moved, since the pointer may be needed again below. With folders A then B added,
    // both are read but writes go to A.
    members.push_back(member);
    if (!write_target)
        write_target = std::move(member);
}

void compound_archive::add_archive(std::shared_ptr<archive> member) { members.push_back(std::move(member)); }

void compound_archive::clear()
{
    // Otherwise writes would still go to a folder that is no longer read, and a folder added later
    // would not become the target.
    write_target.reset();
    members.clear();
}

void compound_archive::read(const std::string& name, std::string& out)
{
    for (const auto& member : members) {
        try {
            // Any other exception ends the search, so a damaged file is reported rather than
            // replaced by a later member's copy.
            member->read(name, out);
            return;
        } catch (const file_not_found&) {
            // the next member may have it
        }
    }
    // The name may be made by a script, as long as a string: the error names its start.
    BOOST_THROW_EXCEPTION(file_not_found(cut_text(name)));
}

head_bytes compound_archive::read_head(const std::string& name, std::uint64_t bytes)
{
    for (const auto& member : members) {
        try {
            return member->read_head(name, bytes);
        } catch (const file_not_found&) {
            // the next member may have it
        }
    }
    BOOST_THROW_EXCEPTION(file_not_found(cut_text(name)));
}

void compound_archive::write(const std::string& name, const std::string& data)
{
    // What is written is read back through this archive only if no member ahead of the target has
    // the name.
    if (write_target)
        write_target->write(name, data);
    else
        archive::write(name, data);
}

bool compound_archive::exists(const std::string& name)
{
    return std::any_of(members.begin(), members.end(), [&](const auto& member) { return member->exists(name); });
}

std::optional<member_facts> compound_archive::facts(const std::string& name)
{
    // The member a read would take: the first that has the name.
    for (const auto& member : members)
        if (std::optional<member_facts> found = member->facts(name))
            return found;
    return std::nullopt;
}

void compound_archive::walk(const std::string& name)
{
    // walk is silent about a missing name, so facts must pick the member first.
    for (const auto& member : members)
        if (member->facts(name)) {
            member->walk(name);
            return;
        }
}

std::vector<std::string> compound_archive::list_prefixed(const std::string& prefix)
{
    std::vector<std::string> result;
    for (const auto& member : members) {
        std::vector<std::string> names = member->list_prefixed(prefix);
        std::vector<std::string> merged;
        merged.reserve(result.size() + names.size());
        // Both inputs must be sorted byte-wise. Listings {a, c} and {b, c} merge to {a, b, c, c};
        // duplicates end up adjacent, which the unique below needs to leave {a, b, c}.
        std::merge(std::make_move_iterator(result.begin()), std::make_move_iterator(result.end()),
                   std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()),
                   std::back_inserter(merged));
        result = std::move(merged);
    }
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace corvane::fs
