#pragma once
// File-system nodes: one per full name such as "BASE/res/x.duskwing/areas/a.txt",
// whose first part is a named root ("ROOT", "PWD" or "BASE"). Nodes are shared,
// cached by full name, and resolved once to the archive holding their file; a
// file that is a packed archive acts as a folder for the names below it.
// Nodes, the node cache and the root table belong to the main thread.

#include "util/fs/archive.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace corvane::fs {

class root_builder;

class node {
public:
    // The live node of a full name, made (with every prefix) when missing. Empty for
    // the empty name and for a name without "/" that names no root.
    static std::shared_ptr<node> get(const std::string& full_name);

    node(const node&) = delete;
    node& operator=(const node&) = delete;
    ~node();

    // Whole content; file_not_found carrying full_name when nothing holds the node.
    std::string read();
    // Replaces the file (queued when a folder on disk holds it).
    void write(const std::string& data);
    bool exists();
    // Nothing when no archive holds the node.
    void remove();
    // A new stream buffer; mode is an open_mode bit set.
    std::unique_ptr<std::streambuf> open_streambuf(std::uint8_t mode);
    // Every file below the node, relative to it.
    std::vector<std::string> list();

    // Finds the container and inner path (once).
    void resolve();
    // Tries the node's own file as a packed archive (once); file_not_found on the way
    // is swallowed, other errors leave the node unprobed.
    void open_as_archive();
    // The own archive's flush, when the node is an archive.
    void flush();
    // Forgets resolution and probing (not for roots), so the next use starts anew.
    void reset();

    const std::shared_ptr<node>& parent() const { return parent_; }
    const std::string& name() const { return name_; }
    const std::string& full_name() const { return full_name_; }
    bool resolved() const { return resolved_; }
    bool probed() const { return probed_; }
    const std::shared_ptr<archive>& own_archive() const { return own_archive_; }
    const std::shared_ptr<archive>& container() const { return container_; }
    const std::string& inner_path() const { return inner_path_; }

private:
    node() = default;
    void resolve_self();
    void probe_self();

    std::shared_ptr<node> parent_;
    std::string name_;
    std::string full_name_;
    bool resolved_ = false;
    bool probed_ = false;
    std::shared_ptr<archive> own_archive_;
    std::shared_ptr<archive> container_;
    std::string inner_path_;

    friend class root_builder;
};

// The archive of the root "BASE" for a program folder: a directory archive on the
// folder, or on the folder named by its "base_dir.txt" (normalised text less one
// final line feed; "/" gives root mode, an empty text the current directory).
std::shared_ptr<archive> open_base_archive(const std::string& program_folder);

// Flushes the own archive of every live node (the roots' queued writes reach the
// disk). Called on every way out of the start-up wrapper.
void flush_all();

// Tries a stream buffer as a packed archive: the archive when it opened, else
// empty. Node probing uses it for every regular file.
using packed_archive_opener = std::function<std::shared_ptr<archive>(std::unique_ptr<std::streambuf>)>;

// Replaces the opener used by node probing and returns the previous one
// (the default opens a res_archive).
packed_archive_opener set_packed_archive_opener(packed_archive_opener opener);

} // namespace corvane::fs
