#pragma once
// A decoder's memory of the strings it interned last: texts that come again
// (member names, repeated words) find their qstring here without the global
// intern table and its lock. Direct-mapped by a hash of the text; a string
// that was found again keeps its slot against a few new ones, so that a run of
// texts that never repeat does not push the repeated ones out.

#include "util/qstring.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::serialization_detail {

class intern_cache {
public:
    intern_cache() : slots_(slot_count) {}

    // The interned string of the text.
    qstring intern(std::string_view text);

private:
    static constexpr std::size_t slot_count = 4096;
    // Longer texts are rarely repeated; they go straight to the table.
    static constexpr std::size_t max_length = 32;

    struct slot {
        std::uint64_t hash = 0;
        // Raised by each hit, lowered by each miss; the slot is taken over at 0.
        std::uint32_t credit = 0;
        qstring text;
    };
    std::vector<slot> slots_;
};

} // namespace corvane::serialization_detail
