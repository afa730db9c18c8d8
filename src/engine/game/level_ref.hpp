#pragma once
// Where a door, an exit or a transfer point leads: a level name ("area/room")
// and an entry number 0..15 of that level.

#include <cstdint>
#include <string>

namespace corvane::quorvin {

struct level_ref {
    // Empty: leads nowhere.
    std::string level_name;
    std::int32_t entry = 0;
    friend bool operator==(const level_ref&, const level_ref&) = default;
};

} // namespace corvane::quorvin
