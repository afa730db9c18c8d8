#pragma once
// Search paths: an ordered list of file-system nodes written as their full names
// joined by "|" ("BASE/data/p|BASE/res/p.duskwing"). Reading takes the first node
// that has the file, writing and opening for writing go to the first node, and "/"
// extends every node. Adjacent identical nodes are always reduced to one.

#include "util/fs/node.hpp"

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace corvane::fs {

class path {
public:
    path() = default;
    // Parses the text form; empty pieces, and pieces without "/" that name no root, are skipped.
    explicit path(const std::string& text);

    // The nodes' full names joined by "|".
    std::string str() const;
    bool empty() const { return nodes_.empty(); }
    // Text after the last "." of the first node's name (empty for "name." and ".hidden").
    std::string extension() const;

    // Content of the first node that has the file; file_not_found carrying str()
    // when none has it. Errors other than file_not_found pass at once.
    std::string read() const;
    // read, then normalize_text; its error carries the full name of the node that
    // had the file as corvane::file_name_info.
    std::string read_text() const;
    // Writes through the first node; file_not_found for the empty path.
    void write(const std::string& data) const;
    bool exists() const;
    // Removes the file under every node.
    void remove() const;
    // A new stream buffer, or null. Reading tries the nodes in order, writing only
    // the first; a file_not_found is logged as a warning and the next node tried
    // (reading) or null returned.
    std::unique_ptr<std::streambuf> open_streambuf(std::uint8_t mode) const;
    // One node: its listing as it stands; several: the sorted union, each name once.
    std::vector<std::string> list() const;

    // Every node replaced by its child name (which may contain "/").
    path operator/(const std::string& name) const;
    path& operator/=(const std::string& name);
    // The suffix appended to every node's full name.
    path operator+(const std::string& suffix) const;
    path& operator+=(const std::string& suffix);
    // Parents of all nodes; nodes without parent are dropped.
    path parent() const;
    // other's nodes after this path's own (searched later).
    path& append(const path& other);

    const std::vector<std::shared_ptr<node>>& nodes() const { return nodes_; }
    // Reduces each run of adjacent identical nodes to one.
    void unique_nodes();

private:
    // read, and the full name of the node that had the file.
    std::string read_from(std::string& node_name) const;

    std::vector<std::shared_ptr<node>> nodes_;
};

// One-node path under "ROOT" for an operating-system path, made absolute against the
// start-up directory: "/home/u/x" gives "ROOT/home/u/x". A relative path when the
// start-up directory cannot be found (deleted) raises file_not_found carrying it.
path path_from_native(const boost::filesystem::path& p);
// The same for a UTF-8 operating-system path.
path path_from_native_utf8(const std::string& p);

} // namespace corvane::fs
