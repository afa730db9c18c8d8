#pragma once
// The translations of one language, read from a GNU gettext .mo stream, with the
// language code that selects the plural and ordinal rules.
//
// .mo layout (four-byte fields in the file's byte order, told by the magic):
//   0   magic 0x950412DE (stored DE 12 04 95: little-endian; 95 04 12 DE: big-endian)
//   4   revision, 0
//   8   N, number of string pairs
//   12  O, offset of the source-string descriptors
//   16  T, offset of the translation descriptors
//   20  hash-table size and offset (not read)
//   O + 8i  length and offset of source string i
//   T + 8i  length and offset of translation i
// Offsets count from the start of the stream; the zero byte after each string is
// not part of it.

#include "util/bin_istream.hpp"
#include "util/qstring.hpp"

#include <boost/unordered_map.hpp>
#include <string>

namespace corvane {

class string_table {
public:
    // No entries, empty language.
    string_table() = default;
    // Keeps the code and reads the .mo data from the start of the stream. A bad
    // magic, revision, or a count, offset or length that does not fit the stream
    // is logged as an error and leaves the table empty; it never throws for them.
    string_table(const qstring& language, const bin_istream& in);

    // The translation of the key, or the key itself (always for the empty key).
    const qstring& translate(const qstring& key) const;
    // The same; the count does not change the result.
    const qstring& translate(const qstring& key, std::uint32_t count) const;
    // The text of the translation of the interned text, or the text itself.
    std::string translate(const std::string& text) const;

    const qstring& language() const { return language_; }
    const boost::unordered_map<qstring, qstring>& entries() const { return entries_; }

private:
    boost::unordered_map<qstring, qstring> entries_;
    qstring language_;
};

} // namespace corvane
