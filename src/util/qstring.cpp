/*
 * Interns strings: equal texts in a table share one reference-counted node, so identity can stand
 * in for comparing text. Building a qstring from text goes through intern, which finds or adds the
 * node under the table's mutex; dropping the last reference takes the same mutex to remove it. The
 * table holds plain pointers that own nothing, so a node must leave it before being deleted. The
 * well-known strings are interned while the table is built and stay referenced by it.
 */
#include "util/qstring.hpp"

#include "core/log.hpp"

#include <boost/format.hpp>

#include <cassert>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>

namespace corvane {

std::uint64_t qstring_hash(const std::string& text) noexcept
{
    std::uint64_t h = 0;
    for (const char c : text) {
        // Going through signed char makes the hash the same whether plain char is signed or not;
        // bytes from 0x80 up are sign-extended, 0xC3 to 0xFFFFFFFFFFFFFFC3.
        const auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(c)));
        h ^= value + 0x9e3779b9u + (h << 6) + (h >> 2);
    }
    return h;
}

qstring_node::qstring_node(qstring_table& table, const std::string& text, std::uint64_t hash, std::int32_t id)
    : text_(text), hash_(hash), id_(id), table_(table)
{}

// Relaxed is enough: the caller already holds a reference or, in intern, the table's lock, so the
// node cannot vanish meanwhile.
void intrusive_ptr_add_ref(const qstring_node* node) noexcept { node->count_.fetch_add(1, std::memory_order_relaxed); }

void intrusive_ptr_release(const qstring_node* node) noexcept
{
    // While others hold references, the count drops without the lock. A failed exchange reloads
    // `count`, so the loop tests the fresh value.
    std::int32_t count = node->count_.load(std::memory_order_relaxed);
    while (count > 1) {
        if (node->count_.compare_exchange_weak(count, count - 1, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
    // Possibly the last reference: only interning can add one now, and it holds the lock.
    qstring_table& table = node->table_;
    {
        std::lock_guard lock(table.mutex_);
        // intern may have found the node while this thread waited for the lock: the count went
        // from 1 to 2, this brings it back to 1, and the node stays.
        if (node->count_.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        table.erase(node);
    }
    // Erased from the table, the node can no longer be found, so it is freed outside the lock.
    delete node;
}

qstring::qstring() : qstring(qstring_table::instance().static_string(ss_empty_text)) {}

qstring::qstring(const std::string& text) : qstring(intern(qstring_table::instance(), text)) {}

qstring::qstring(const char* text)
    : qstring(text ? intern(qstring_table::instance(), std::string(text))
                   : qstring_table::instance().static_string(ss_empty_text))
{}

char qstring::operator[](std::size_t position) const noexcept
{
    assert(position < size());
    return node_->text()[position];
}

qstring::const_iterator qstring::begin() const
{
    // The iterator points into the node's own text, so a qstring must keep that node alive while
    // it is used.
    const std::string& t = node_->text();
    return const_iterator(t.begin(), t.begin(), t.end());
}

qstring::const_iterator qstring::end() const
{
    const std::string& t = node_->text();
    return const_iterator(t.end(), t.begin(), t.end());
}

// The order is that of the texts, not of ids or addresses; the node test just spares comparing a
// string with itself.
bool operator<(const qstring& a, const qstring& b) noexcept { return a.node_ != b.node_ && a.str() < b.str(); }

std::ostream& operator<<(std::ostream& out, const qstring& s)
{
    // Unformatted output: zero bytes are written too, and the stream's width and fill are ignored.
    return out.write(s.str().data(), static_cast<std::streamsize>(s.size()));
}

qstring operator+(const qstring& a, const qstring& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return qstring(a.str() + b.str());
}

qstring join_with_underscore(const qstring& a, const qstring& b) { return qstring(a.str() + "_" + b.str()); }

qstring quote(const qstring& s, char quote_char, bool byte_mode)
{
    const auto q = static_cast<std::uint32_t>(static_cast<std::int32_t>(quote_char));
    std::ostringstream out;
    out << quote_char;
    // Writes what both modes share and returns false for a character that needs a numeric escape.
    // The quote is tested before the printable range, which would write it bare.
    const auto escape = [&](std::uint32_t c) {
        if (c == q)
            out << '\\' << quote_char;
        else if (c == '\\')
            out << "\\\\";
        else if (c == '\n')
            out << "\\n";
        else if (c >= 0x20 && c <= 0x7e)
            out << static_cast<char>(c);
        else
            return false;
        return true;
    };
    if (byte_mode) {
        for (const char byte : s.str()) {
            // Without unsigned char, a byte such as 0xC3 could be sign-extended and print as eight
            // digits.
            const auto c = static_cast<std::uint32_t>(static_cast<unsigned char>(byte));
            if (!escape(c))
                out << boost::format("\\X%02x") % c;
        }
    } else {
        const std::string& text = s.str();
        for (auto it = text.begin(); it != text.end();) {
            // Advances `it` past a whole sequence, hence no increment in the loop. The bytes C3 A9
            // give \xe9 here, but \Xc3\Xa9 in byte mode.
            const std::uint32_t c = utf8::next(it, text.end());
            if (escape(c))
                continue;
            if (c <= 0xff)
                out << boost::format("\\x%02x") % c;
            else if (c <= 0xffff)
                out << boost::format("\\u%04x") % c;
            else
                out << boost::format("\\U%08x") % c;
        }
    }
    out << quote_char;
    return qstring(out.str());
}

qstring intern(qstring_table& table, const std::string& text)
{
    const std::uint64_t hash = qstring_hash(text);
    std::lock_guard lock(table.mutex_);
    const auto [first, last] = table.by_hash_.equal_range(static_cast<std::size_t>(hash));
    for (auto it = first; it != last; ++it) {
        // Different texts can share a hash, so the text decides.
        if (it->second->text_ == text)
            return qstring(boost::intrusive_ptr<qstring_node>(it->second));
    }
    // The unique_ptr frees the node if emplace throws; the id is used up only once the node is in
    // the table.
    std::unique_ptr<qstring_node> node(new qstring_node(table, text, hash, table.next_id_));
    table.by_hash_.emplace(static_cast<std::size_t>(hash), node.get());
    ++table.next_id_;
    return qstring(boost::intrusive_ptr<qstring_node>(node.release()));
}

qstring static_qstring(static_string_id id)
{
    assert(id >= 0 && static_cast<std::size_t>(id) < static_string_count);
    return qstring_table::instance().static_string(id);
}

qstring_table::qstring_table() : by_hash_(17)
{
    by_hash_.max_load_factor(1.0f);
    log(log_level::info, "Initializing static strings...");
    static_strings_.reserve(static_string_count);
    // Passes *this because instance() is still initialising its static here; nothing called from
    // this constructor may go through instance().
    for (const std::string_view text : static_strings)
        static_strings_.push_back(intern(*this, std::string(text)));
}

qstring_table& qstring_table::instance()
{
    // Never destroyed: qstrings may be released during and after static destruction.
    static qstring_table* const table = new qstring_table();
    return *table;
}

std::size_t qstring_table::size() const
{
    std::lock_guard lock(mutex_);
    return by_hash_.size();
}

std::int32_t qstring_table::next_id() const
{
    std::lock_guard lock(mutex_);
    return next_id_;
}

void qstring_table::erase(const qstring_node* node) noexcept
{
    // The caller holds the mutex. Entries are matched by address, as others may share the hash.
    const auto [first, last] = by_hash_.equal_range(static_cast<std::size_t>(node->hash_));
    for (auto it = first; it != last; ++it) {
        if (it->second == node) {
            by_hash_.erase(it);
            return;
        }
    }
}

// Creates the table (and logs its creation) during static initialisation.
qstring static_qstring_holder;

} // namespace corvane
