/*
 * Turns full names into shared nodes and finds, on first use, the archive that holds each one's
 * file. Getting a node opens nothing beyond the roots; resolving it works down from the nearest
 * resolved ancestor, trying each parent as a packed archive, and file operations then go to the
 * container under the inner path. The cache holds weak pointers, so a node lives through its users
 * and its children, while the root table keeps the roots alive. The cache, roots and opener are
 * unlocked process-wide state.
 */
#include "util/fs/node.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/fs/dir_archive.hpp"
#include "util/fs/res_archive.hpp"
#include "util/text.hpp"

#include <SDL_error.h>
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>
#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>
#include <unordered_map>

namespace corvane::fs {

namespace {

using node_cache_t = std::unordered_map<std::string, std::weak_ptr<node>>;

// Entries of dead nodes stay here until get() makes the same name again and overwrites them, so a
// hit must still be locked and tested.
node_cache_t& node_cache()
{
    static node_cache_t cache;
    return cache;
}

packed_archive_opener default_opener()
{
    return [](std::unique_ptr<std::streambuf> buffer) -> std::shared_ptr<archive> {
        auto packed = std::make_shared<res_archive>(std::move(buffer));
        if (packed->is_open())
            return packed;
        return nullptr;
    };
}

packed_archive_opener& opener()
{
    static packed_archive_opener current = default_opener();
    return current;
}

// The program's folder as SDL reports it (its bytes, UTF-8 or not); the
// start-up folder when SDL cannot tell.
std::string program_folder()
{
    char* base = SDL_GetBasePath();
    if (!base) {
        boost::system::error_code ec;
        const std::string fallback = from_path(boost::filesystem::current_path(ec));
        log(log_level::warning, "Program folder unknown (%s); using '%s'.", std::string(SDL_GetError()),
            readable_text(fallback));
        return fallback;
    }
    std::string folder(base);
    SDL_free(base);
    return folder;
}

} // namespace

// Makes the root nodes, which have no parent and are resolved and probed from the start.
class root_builder {
public:
    // With both flags set, a root is never looked up in a container: it has none, so reading it
    // throws file_not_found. Its children take its own archive as theirs.
    static std::shared_ptr<node> make(const std::string& name, std::shared_ptr<archive> own)
    {
        std::shared_ptr<node> root(new node());
        root->name_ = name;
        root->full_name_ = name;
        root->own_archive_ = std::move(own);
        root->resolved_ = true;
        root->probed_ = true;
        return root;
    }
};

namespace {

struct root_table_t {
    bool built = false;
    std::unordered_map<std::string, std::shared_ptr<node>> roots;
};

root_table_t& root_table()
{
    static root_table_t table;
    if (!table.built) {
        table.built = true;
        try {
            table.roots["ROOT"] = root_builder::make("ROOT", std::make_shared<dir_archive>("/"));
            table.roots["PWD"] = root_builder::make("PWD", std::make_shared<dir_archive>(""));
            table.roots["BASE"] = root_builder::make("BASE", open_base_archive(program_folder()));
        } catch (...) {
            // Never leave a half-built table behind: the next lookup tries again.
            table.roots.clear();
            table.built = false;
            throw;
        }
        for (const auto& [name, root] : table.roots)
            node_cache()[name] = root;
    }
    return table;
}

std::shared_ptr<node> find_root(const std::string& name)
{
    const root_table_t& table = root_table();
    const auto it = table.roots.find(name);
    return it == table.roots.end() ? nullptr : it->second;
}

} // namespace

std::shared_ptr<archive> open_base_archive(const std::string& program_folder)
{
    auto folder = std::make_shared<dir_archive>(program_folder);
    if (!folder->exists("base_dir.txt"))
        return folder;
    std::string redirect = folder->read_text_string("base_dir.txt");
    // Only one line feed is dropped: "data\n" gives "data", while a second one would stay in the
    // folder name.
    if (!redirect.empty() && redirect.back() == '\n')
        redirect.pop_back();
    return std::make_shared<dir_archive>(redirect);
}

std::shared_ptr<node> node::get(const std::string& full_name)
{
    if (full_name.empty())
        return nullptr;
    node_cache_t& cache = node_cache();
    if (const auto it = cache.find(full_name); it != cache.end()) {
        if (std::shared_ptr<node> live = it->second.lock())
            return live;
    }
    std::size_t end = full_name.rfind('/');
    if (end == std::string::npos)
        return find_root(full_name);

    // Walk up to the nearest live ancestor (or a root), then make the missing nodes
    // from the top down, so every prefix is cached.
    std::vector<std::size_t> missing{full_name.size()};
    std::shared_ptr<node> top;
    // Collects the end of every prefix still to be made, longest first. For "BASE/res/a" with only
    // BASE live, missing holds 10 and 8, and the loop below makes "BASE/res", then "BASE/res/a".
    while (end > 0) {
        const std::string prefix = full_name.substr(0, end);
        if (const auto it = cache.find(prefix); it != cache.end()) {
            if ((top = it->second.lock()))
                break;
        }
        const std::size_t slash = prefix.rfind('/');
        if (slash == std::string::npos) {
            top = find_root(prefix);
            break;
        }
        missing.push_back(end);
        end = slash;
    }
    // This is empty when the first part names no root. The nodes are still made, but they find no
    // container, so exists() is false and read() throws.
    std::shared_ptr<node> parent = std::move(top);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::string name = full_name.substr(0, *it);
        std::shared_ptr<node> made(new node());
        made->parent_ = std::move(parent);
        made->name_ = name.substr(name.rfind('/') + 1);
        made->full_name_ = std::move(name);
        cache[made->full_name_] = made;
        parent = std::move(made);
    }
    return parent;
}

node::~node()
{
    // Release a long chain of otherwise unowned parents without recursion.
    std::shared_ptr<node> up = std::move(parent_);
    // A count of 1 means only this loop holds the ancestor. Its parent is moved out before it is
    // dropped, so its own destructor finds nothing to release; the loop stops at the first
    // ancestor held elsewhere.
    while (up && up.use_count() == 1) {
        std::shared_ptr<node> next = std::move(up->parent_);
        up = std::move(next);
    }
}

void node::resolve()
{
    if (resolved_)
        return;
    std::vector<node*> chain;
    for (node* n = this; n && !n->resolved_; n = n->parent_.get())
        chain.push_back(n);
    // Topmost first, because resolve_self reads the parent's container and inner path. It also
    // keeps the recursion shallow, as each parent is already resolved when it is probed.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->resolve_self();
}

void node::resolve_self()
{
    if (parent_) {
        parent_->open_as_archive();
        // Below an archive the path starts afresh. If "BASE/res/x.duskwing" opens as one, "areas"
        // under it gets the inner path "areas", and "a.txt" below that, in the same container,
        // gets "areas/a.txt".
        if (parent_->own_archive_) {
            container_ = parent_->own_archive_;
            inner_path_ = name_;
        } else {
            container_ = parent_->container_;
            inner_path_ = parent_->inner_path_ + "/" + name_;
        }
    }
    resolved_ = true;
}

void node::open_as_archive()
{
    if (probed_)
        return;
    resolve();
    probe_self();
}

void node::probe_self()
{
    if (container_) {
        try {
            // A file_not_found still ends with the node marked as probed, so an archive written
            // there later goes unnoticed until reset(). Any other exception skips the mark, and
            // the next use tries again.
            std::unique_ptr<std::streambuf> buffer = container_->open_streambuf(inner_path_, open_mode::read);
            if (const packed_archive_opener& open = opener())
                own_archive_ = open(std::move(buffer));
        } catch (const file_not_found&) {
        }
    }
    probed_ = true;
}

std::string node::read()
{
    resolve();
    if (!container_)
        BOOST_THROW_EXCEPTION(file_not_found(full_name_));
    return container_->read_string(inner_path_);
}

void node::write(const std::string& data)
{
    resolve();
    if (!container_)
        BOOST_THROW_EXCEPTION(file_not_found(full_name_));
    container_->write(inner_path_, data);
}

bool node::exists()
{
    resolve();
    // No container simply means false here, where read(), write() and open_streambuf() throw.
    return container_ && container_->exists(inner_path_);
}

void node::remove()
{
    resolve();
    if (container_)
        container_->remove(inner_path_);
}

std::unique_ptr<std::streambuf> node::open_streambuf(std::uint8_t mode)
{
    resolve();
    if (!container_)
        BOOST_THROW_EXCEPTION(file_not_found(full_name_));
    return container_->open_streambuf(inner_path_, mode);
}

std::vector<std::string> node::list()
{
    // Probing comes first because a packed archive lists its own content from its top, not as a
    // path in its container.
    open_as_archive();
    if (own_archive_)
        return own_archive_->list("");
    if (container_)
        return container_->list(inner_path_);
    return {};
}

void node::flush()
{
    if (own_archive_)
        own_archive_->flush();
}

void node::reset()
{
    if (!parent_)
        return;
    // Descendants already resolved keep their own container and path, and with them the old
    // archive, so they need a reset of their own.
    resolved_ = false;
    probed_ = false;
    inner_path_.clear();
    container_.reset();
    own_archive_.reset();
}

void flush_all()
{
    // Dropping the last reference to a node here is fine for the iteration, since the destructor
    // leaves the cache alone.
    for (const auto& [name, weak] : node_cache()) {
        if (const std::shared_ptr<node> live = weak.lock())
            live->flush();
    }
}

// Nodes already probed keep their result until reset. An empty replacement makes probing find no
// archives.
packed_archive_opener set_packed_archive_opener(packed_archive_opener replacement)
{
    packed_archive_opener previous = std::move(opener());
    opener() = std::move(replacement);
    return previous;
}

} // namespace corvane::fs
