#pragma once
// Interned strings: every distinct live text has one shared, counted node, so
// equality is a pointer comparison and the hash and id are stored values. The
// table interns the well-known identifiers first (util/static_strings.hpp), so
// their ids are fixed; every later new text takes the next id.

#include "util/static_strings.hpp"

#include <boost/container/vector.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/operators.hpp>
#include <boost/unordered_map.hpp>
#include <utf8.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

namespace corvane {

class qstring;
class qstring_table;

// The hash stored in every node: Boost's hash_combine step over the bytes taken as
// signed chars, starting from 0.
std::uint64_t qstring_hash(const std::string& text) noexcept;

// The shared record behind a qstring; made only by interning, never changed, and
// removed from its table when the last reference goes.
class qstring_node {
public:
    qstring_node(const qstring_node&) = delete;
    qstring_node& operator=(const qstring_node&) = delete;
    ~qstring_node() = default;

    const std::string& text() const noexcept { return text_; }
    std::uint64_t hash() const noexcept { return hash_; }
    std::int32_t id() const noexcept { return id_; }
    // The number of qstring handles on the node (a snapshot).
    std::int32_t use_count() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    friend class qstring_table;
    friend qstring intern(qstring_table& table, const std::string& text);
    friend void intrusive_ptr_add_ref(const qstring_node* node) noexcept;
    friend void intrusive_ptr_release(const qstring_node* node) noexcept;

    qstring_node(qstring_table& table, const std::string& text, std::uint64_t hash, std::int32_t id);

    mutable std::atomic<std::int32_t> count_{0};
    const std::string text_;
    const std::uint64_t hash_;
    const std::int32_t id_;
    qstring_table& table_;
};

void intrusive_ptr_add_ref(const qstring_node* node) noexcept;
// Drops one reference; the last one erases the node from its table (under the table's
// lock, so that no concurrent interning can pick the node up again) and frees it.
void intrusive_ptr_release(const qstring_node* node) noexcept;

// An immutable interned string. A moved-from qstring holds no node and may only be
// destroyed or assigned to.
class qstring : boost::totally_ordered1<qstring> {
public:
    // Code-point iterator over the UTF-8 text (checked decoding).
    using const_iterator = utf8::iterator<std::string::const_iterator>;

    // The empty string, static id 0.
    qstring();
    qstring(const std::string& text);
    // A null pointer gives the empty string; otherwise the bytes up to the first NUL.
    qstring(const char* text);

    const std::string& str() const noexcept { return node_->text(); }
    const std::string& text() const noexcept { return node_->text(); }
    std::size_t size() const noexcept { return node_->text().size(); }
    // The byte at a position below size().
    char operator[](std::size_t position) const noexcept;
    const_iterator begin() const;
    const_iterator end() const;
    std::uint64_t hash() const noexcept { return node_->hash(); }
    std::int32_t id() const noexcept { return node_->id(); }
    bool empty() const noexcept { return node_->id() == 0; }
    const qstring_node* node() const noexcept { return node_.get(); }

    friend bool operator==(const qstring& a, const qstring& b) noexcept { return a.node_ == b.node_; }
    // Bytewise text order; false for the same node.
    friend bool operator<(const qstring& a, const qstring& b) noexcept;

private:
    friend class qstring_table;
    friend qstring intern(qstring_table& table, const std::string& text);
    explicit qstring(boost::intrusive_ptr<qstring_node> node) noexcept : node_(std::move(node)) {}

    boost::intrusive_ptr<qstring_node> node_;
};

// Boost's hash of a qstring: the stored hash.
inline std::size_t hash_value(const qstring& s) noexcept { return static_cast<std::size_t>(s.hash()); }

// Writes the text's bytes unchanged.
std::ostream& operator<<(std::ostream& out, const qstring& s);

// a followed by b; an empty operand gives the other operand's node.
qstring operator+(const qstring& a, const qstring& b);

// The text of a, "_" and the text of b.
qstring join_with_underscore(const qstring& a, const qstring& b);

// The text between two quote characters with escapes the core lexer reads back:
// a backslash is doubled, the quote character is escaped, a line feed becomes \n.
// In byte mode every other byte outside 0x20..0x7e is written \Xhh; otherwise the
// text is decoded as UTF-8 (utfcpp's errors propagate) and written with \xhh,
// \uhhhh or \Uhhhhhhhh.
qstring quote(const qstring& s, char quote_char, bool byte_mode);

// Interns a text: the existing node if the text is live, otherwise a new node with
// the next id. Safe to call from several threads.
qstring intern(qstring_table& table, const std::string& text);

// The well-known identifier with an id from 0 to 1138, without hashing.
qstring static_qstring(static_string_id id);

// The process's one intern table, created on first use and never destroyed.
class qstring_table {
public:
    qstring_table(const qstring_table&) = delete;
    qstring_table& operator=(const qstring_table&) = delete;

    static qstring_table& instance();

    // The number of live nodes.
    std::size_t size() const;
    // The id the next new node receives.
    std::int32_t next_id() const;
    const qstring& static_string(static_string_id id) const noexcept { return static_strings_[id]; }

private:
    friend qstring intern(qstring_table& table, const std::string& text);
    friend void intrusive_ptr_release(const qstring_node* node) noexcept;

    struct identity_hash {
        std::size_t operator()(std::size_t key) const noexcept { return key; }
    };

    qstring_table();
    ~qstring_table() = default;
    // Erases the node's entry; the caller holds the lock.
    void erase(const qstring_node* node) noexcept;

    mutable std::mutex mutex_;
    boost::unordered_multimap<std::size_t, qstring_node*, identity_hash> by_hash_;
    boost::container::vector<qstring> static_strings_;
    std::int32_t next_id_ = 0;
};

} // namespace corvane

template <> struct std::hash<corvane::qstring> {
    std::size_t operator()(const corvane::qstring& s) const noexcept { return corvane::hash_value(s); }
};
