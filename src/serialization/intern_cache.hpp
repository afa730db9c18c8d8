#pragma once
// A decoder's memory of the strings it interned last: texts that come again
// (member names, repeated words) find their qstring here without the global
// intern table and its lock. Direct-mapped by a hash of the text; a string
// that was found again keeps its slot against a few new ones, so that a run of
// texts that never repeat does not push the repeated ones out.

#include "util/qstring.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::serialization_detail {

class intern_cache {
public:
    // The memory grows with the text it serves: a short text gets a few slots.
    explicit intern_cache(std::size_t text_size);

    // The interned string of the text.
    qstring intern(std::string_view text);

private:
    static constexpr std::size_t min_slots = 16;
    static constexpr std::size_t max_slots = 2048;
    // Longer texts are rarely repeated; they go straight to the table.
    static constexpr std::size_t max_length = 32;

    // The text is kept beside its hash, so a look-up touches one slot only.
    struct slot {
        std::uint64_t hash = 0;
        // Raised by each hit, lowered by each miss; the slot is taken over at 0.
        std::uint32_t credit = 0;
        std::uint32_t length = 0;
        char bytes[max_length] = {};
        qstring text;
    };
    // The interned string of a text, through scratch_ (no allocation once it is large enough).
    qstring intern_text(std::string_view text);

    // Its size is a power of two.
    std::vector<slot> slots_;
    std::string scratch_;
};

} // namespace corvane::serialization_detail
