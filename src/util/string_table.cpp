/*
 * Loads a .mo catalogue into a map of interned strings and looks translations up in it. read_mo
 * measures the stream, takes the byte order from the magic, then checks both descriptor tables and
 * the summed string lengths before it reads any string. The constructor turns faults into log
 * entries; since the map is assigned only after a complete read, a failure halfway leaves no
 * partial entries. Lookups fall back to the key itself.
 */
#include "util/string_table.hpp"

#include "core/log.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

namespace {

constexpr std::uint32_t magic_le = 0x950412DE;
// The same four bytes reversed, which is how a big-endian file's magic appears when read
// unswapped.
constexpr std::uint32_t magic_be = 0xDE120495;

std::uint32_t byte_swap(std::uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// A fault of the stream, described for the log; the table stays empty.
struct mo_fault {
    // Not derived from std::exception, so the constructor needs a handler of its own for it.
    std::string text;
};

class mo_reader {
public:
    explicit mo_reader(std::istream& in) : in_(in) {}

    // The stream's size, found by seeking to its end.
    std::uint64_t measure()
    {
        // Clears an end-of-file or failure state left by earlier use, which would make the
        // measurement fail.
        in_.clear();
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        if (!in_ || end < 0)
            throw mo_fault{"String table stream cannot be measured."};
        in_.seekg(0, std::ios::beg);
        size_ = static_cast<std::uint64_t>(end);
        return size_;
    }

    void seek(std::uint64_t position)
    {
        in_.seekg(static_cast<std::streamoff>(position), std::ios::beg);
        if (!in_)
            throw mo_fault{"String table stream cannot seek to " + std::to_string(position) + "."};
    }

    std::uint32_t raw_word()
    {
        std::uint32_t v = 0;
        read_binary(in_, v);
        if (!in_)
            throw mo_fault{"String table stream ends early."};
        return v;
    }

    std::uint32_t word() { return swap_ ? byte_swap(raw_word()) : raw_word(); }

    // Allocates the full length before reading, so the length must already be checked against the
    // stream's size, as read_descriptors does.
    std::string bytes(std::uint32_t length)
    {
        std::string text(length, '\0');
        in_.read(text.data(), static_cast<std::streamsize>(length));
        if (!in_)
            throw mo_fault{"String table stream ends early."};
        return text;
    }

    void set_swap(bool swap) { swap_ = swap; }

private:
    std::istream& in_;
    std::uint64_t size_ = 0;
    bool swap_ = false;
};

struct descriptor {
    std::uint32_t length;
    std::uint32_t offset;
};

std::string fault_text(const std::string& what, std::uint64_t value, std::uint64_t size)
{
    return "Invalid string table: " + what + " " + std::to_string(value) + " exceeds the stream's " +
           std::to_string(size) + " bytes.";
}

// N descriptors at the offset; every string they name must lie inside the stream.
std::vector<descriptor> read_descriptors(mo_reader& r, std::uint64_t size, std::uint32_t count, std::uint32_t offset,
                                         const char* what)
{
    // Summed in 64 bits: offset 0xFFFFFFF8 with one descriptor ends at 0x100000000, where 32 bits
    // would wrap to 0 and pass the check. It also comes before the vector is sized by count.
    const std::uint64_t end = std::uint64_t{offset} + 8 * std::uint64_t{count};
    if (end > size)
        throw mo_fault{fault_text(std::string("the end of the ") + what + " descriptors", end, size)};
    r.seek(offset);
    std::vector<descriptor> table(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        table[i].length = r.word();
        table[i].offset = r.word();
        const std::uint64_t string_end = std::uint64_t{table[i].offset} + table[i].length;
        if (string_end > size)
            throw mo_fault{
                fault_text("the end of " + std::string(what) + " string " + std::to_string(i), string_end, size)};
    }
    return table;
}

boost::unordered_map<qstring, qstring> read_mo(std::istream& in)
{
    mo_reader r(in);
    const std::uint64_t size = r.measure();
    std::uint32_t magic = 0;
    // A stream too short for the magic leaves it 0, so it is reported as a missing magic number
    // like any other foreign data.
    try {
        magic = r.raw_word();
    } catch (const mo_fault&) {
    }
    if (magic == magic_be)
        r.set_swap(true);
    else if (magic != magic_le)
        throw mo_fault{"String table missing magic number."};
    // From here on words go through word(), which swaps them when the magic was big-endian;
    // raw_word() would misread such a file.
    const std::uint32_t revision = r.word();
    if (revision != 0)
        throw mo_fault{"Unsupported string table version number: " + std::to_string(revision)};
    const std::uint32_t count = r.word();
    const std::uint32_t sources_at = r.word();
    const std::uint32_t translations_at = r.word();
    // Two descriptors of 8 bytes per pair must fit besides the header.
    if (16 * std::uint64_t{count} > size)
        throw mo_fault{fault_text("the string count", count, size)};
    const auto sources = read_descriptors(r, size, count, sources_at, "source");
    const auto translations = read_descriptors(r, size, count, translations_at, "translation");
    // The strings of a well-formed file lie side by side, so together they cannot
    // be longer than the stream; overlapping ones must not multiply its size.
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        total += std::uint64_t{sources[i].length} + translations[i].length;
    if (total > size)
        throw mo_fault{fault_text("the total length of the strings", total, size)};

    boost::unordered_map<qstring, qstring> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        r.seek(sources[i].offset);
        const qstring source(r.bytes(sources[i].length));
        r.seek(translations[i].offset);
        // When a source string occurs twice, the later translation replaces the earlier one.
        entries[source] = qstring(r.bytes(translations[i].length));
    }
    return entries;
}

} // namespace

string_table::string_table(const qstring& language, const bin_istream& in) : language_(language)
{
    try {
        entries_ = read_mo(in.stream());
    } catch (const mo_fault& fault) {
        log(log_level::error, "%s", fault.text);
    } catch (const std::exception& e) {
        log(log_level::error, "Invalid string table: %s", e.what());
    }
}

const qstring& string_table::translate(const qstring& key) const
{
    // In .mo files the translation of the empty string is the catalogue's header, which must not
    // show up as text.
    if (key.empty())
        return key;
    const auto found = entries_.find(key);
    // The result refers to the caller's key or to an entry of this table, so it must not outlive
    // either; a temporary key is gone after the full expression.
    return found == entries_.end() ? key : found->second;
}

const qstring& string_table::translate(const qstring& key, std::uint32_t) const { return translate(key); }

std::string string_table::translate(const std::string& text) const
{
    // The named key keeps the returned reference valid until its text is copied into the result.
    const qstring key(text);
    return translate(key).str();
}

} // namespace corvane
