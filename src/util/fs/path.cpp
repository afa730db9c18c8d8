/*
 * Answers each request by delegating to an ordered list of nodes. Parsing and extending a path
 * both go through node::get, and text that yields no node is left out, so a path can shrink or
 * become empty without an error. The steps that build or change the list end with unique_nodes,
 * and both reading calls share read_from, which answers file_not_found from one node by trying the
 * next.
 */
#include "util/fs/path.hpp"

#include "core/error.hpp"
#include "core/log_level.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>
#include <set>

namespace corvane::fs {

path::path(const std::string& text)
{
    // The end of the text acts as a last bar: for "a|b", bar is 1 and then 3, start becomes 4,
    // past the size of 3, and the loop ends.
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        if (bar > start) {
            if (std::shared_ptr<node> n = node::get(text.substr(start, bar - start)))
                nodes_.push_back(std::move(n));
        }
        start = bar + 1;
    }
    unique_nodes();
}

std::string path::str() const
{
    std::string text;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (i > 0)
            text += '|';
        text += nodes_[i]->full_name();
    }
    return text;
}

std::string path::extension() const
{
    if (nodes_.empty())
        return {};
    const std::string& name = nodes_.front()->name();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

std::string path::read() const
{
    std::string node_name;
    return read_from(node_name);
}

std::string path::read_from(std::string& node_name) const
{
    for (const auto& n : nodes_) {
        try {
            std::string content = n->read();
            // Set only once the read has succeeded, so on failure the caller's string stays as it
            // was.
            node_name = n->full_name();
            return content;
        } catch (const file_not_found&) {
        }
    }
    BOOST_THROW_EXCEPTION(file_not_found(str()));
}

std::string path::read_text() const
{
    std::string node_name;
    const std::string bytes = read_from(node_name);
    try {
        return normalize_text(bytes);
    } catch (exception& e) {
        // Caught by non-const reference and rethrown with a bare throw, so the caller receives the
        // same exception object with the name attached.
        name_file(e, node_name);
        throw;
    }
}

void path::write(const std::string& data) const
{
    if (nodes_.empty())
        BOOST_THROW_EXCEPTION(file_not_found(str()));
    nodes_.front()->write(data);
}

bool path::exists() const
{
    return std::any_of(nodes_.begin(), nodes_.end(), [](const auto& n) { return n->exists(); });
}

void path::remove() const
{
    for (const auto& n : nodes_)
        n->remove();
}

std::unique_ptr<std::streambuf> path::open_streambuf(std::uint8_t mode) const
{
    for (const auto& n : nodes_) {
        try {
            return n->open_streambuf(mode);
        } catch (const file_not_found& e) {
            log_exception(e, log_level::warning);
            // A failed open for writing must not fall through to a later node: write() uses the
            // first one alone, and data put further back could be hidden by an earlier node.
            if (mode & open_mode::write)
                return nullptr;
        }
    }
    return nullptr;
}

std::vector<std::string> path::list() const
{
    if (nodes_.empty())
        return {};
    if (nodes_.size() == 1)
        return nodes_.front()->list();
    std::set<std::string> names;
    for (const auto& n : nodes_) {
        for (std::string& name : n->list())
            names.insert(std::move(name));
    }
    return {names.begin(), names.end()};
}

path path::operator/(const std::string& name) const
{
    path result(*this);
    result /= name;
    return result;
}

path& path::operator/=(const std::string& name) { return *this += "/" + name; }

path path::operator+(const std::string& suffix) const
{
    path result(*this);
    result += suffix;
    return result;
}

path& path::operator+=(const std::string& suffix)
{
    // Built aside, so an exception from node::get leaves the path unchanged.
    std::vector<std::shared_ptr<node>> changed;
    changed.reserve(nodes_.size());
    for (const auto& n : nodes_) {
        if (std::shared_ptr<node> child = node::get(n->full_name() + suffix))
            changed.push_back(std::move(child));
    }
    nodes_ = std::move(changed);
    unique_nodes();
    return *this;
}

path path::parent() const
{
    path result;
    for (const auto& n : nodes_) {
        if (n->parent())
            result.nodes_.push_back(n->parent());
    }
    result.unique_nodes();
    return result;
}

path& path::append(const path& other)
{
    nodes_.insert(nodes_.end(), other.nodes_.begin(), other.nodes_.end());
    unique_nodes();
    return *this;
}

// Compares pointers, not names, and only neighbours: A, A, B becomes A, B, while A, B, A stays, so
// the search order is kept.
void path::unique_nodes() { nodes_.erase(std::unique(nodes_.begin(), nodes_.end()), nodes_.end()); }

path path_from_native(const boost::filesystem::path& p)
{
    boost::filesystem::path full = p;
    if (!p.is_absolute()) {
        // Only a relative path needs the start-up folder, which may be unknown
        // (the program was started in a folder deleted since).
        try {
            // Boost remembers the folder of the first initial_path call, so a later change of
            // directory does not move what relative names refer to.
            full = boost::filesystem::absolute(p, boost::filesystem::initial_path());
        } catch (const boost::filesystem::filesystem_error&) {
            BOOST_THROW_EXCEPTION(file_not_found(from_path(p)));
        }
    }
    std::string text = from_path(full);
    if (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    // A folder's trailing separator names nothing more ("/home/u/" is "/home/u").
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    // Nothing is left of "/", which gives ROOT itself. Other text is joined with the operator, not
    // parsed, so a '|' in a file name does not split it into two nodes.
    return text.empty() ? path("ROOT") : path("ROOT") / text;
}

path path_from_native_utf8(const std::string& p) { return path_from_native(to_path(p)); }

} // namespace corvane::fs
