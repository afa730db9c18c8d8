#pragma once
// Plural and ordinal forms by language code. A code is recognised by the identity
// of its interned string among the well-known identifiers ("en", "ru", ...), so a
// code with a region suffix ("en_GB") counts as an unlisted language. The rules
// are a fixed table: nothing from a catalogue is evaluated.

#include "util/qstring.hpp"

#include <cstdint>
#include <iosfwd>

namespace corvane {

// The index of the plural alternative for the count n in the language (the plural
// forms published for GNU gettext; 0 for unlisted languages).
unsigned plural_index(std::uint64_t n, const qstring& language);

// An ordinal number as an ordinal directive writes it.
struct ordinal {
    std::uint64_t number = 0;
    qstring language;
    // Only "f" (feminine) has a meaning.
    qstring gender;
};

// "en": 1st, 2nd, 3rd, 4th, 11th; "fr": 1er/1re, 2e; "nl": e; "es", "pt", "gl",
// "it": a feminine or masculine ordinal indicator; "ga": u with an acute accent;
// "sv": :e; others: the number and a full stop.
std::ostream& operator<<(std::ostream& out, const ordinal& o);

} // namespace corvane
