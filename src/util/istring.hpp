#pragma once
// Translatable text: a key, whether to translate it, and argument istrings.
// Evaluating one against a string table looks the key up and expands the
// directives of the template:
//   %%        a percent sign
//   %s        the next sequential argument
//   %N?       argument N (from 1); the byte after the digits ends the directive ("%1%")
//   %N#word?  the ordinal of argument N's integer, word = gender ("%1#f%")
//   %&N[ a %| b %| ... %]
//             the alternative that the plural rule of the table's language picks
//             for argument N's integer; choices nest
// Any other byte after "%" is dropped with it. An istring without arguments is
// returned as its template, directives unexpanded.

#include "util/qstring.hpp"

#include <boost/container/vector.hpp>
#include <cstdint>
#include <iosfwd>

namespace corvane {

class string_table;

struct istring {
    // Translated, count 0, no arguments.
    istring(const qstring& key);
    // Interns the text; null gives the empty key.
    istring(const char* key);

    // Appends a copy of the argument; returns this istring for chaining.
    istring& arg(const istring& argument);

    // The evaluation against the table. Throws std::out_of_range ("vector::at out
    // of range") for a directive naming a missing argument, corvane::parse_error
    // when "%&N" is not followed by "[", boost::bad_lexical_cast when a plural or
    // ordinal argument is not a 32-bit integer, and corvane::data_error when the
    // arguments nest deeper than max_depth or the text would grow beyond
    // max_expanded_size bytes.
    qstring operator()(const string_table& table) const;

    qstring key;
    // Look the key up in the table before expanding.
    bool translate = true;
    // Carried along; the lookup's result does not depend on it.
    std::uint32_t count = 0;
    boost::container::vector<istring> args;

    // Bounds of one evaluation, against hostile catalogues and argument trees.
    static constexpr int max_depth = 64;
    static constexpr std::size_t max_expanded_size = std::size_t{1} << 20;
};

// The debug form _("key"), whatever the arguments and the flag.
std::ostream& operator<<(std::ostream& out, const istring& s);

} // namespace corvane
