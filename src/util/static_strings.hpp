#pragma once
// The fixed table of well-known identifiers. The intern table interns them first,
// in this order, so each one's id is its position; code elsewhere switches on these ids.
// The list itself is static_strings.def, expanded here and in static_strings.cpp.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

enum static_string_id : std::int32_t {
#define CORVANE_STATIC_STRING(id, text) id,
#include "util/static_strings.def"
#undef CORVANE_STATIC_STRING
    static_string_id_end
};

inline constexpr std::size_t static_string_count = static_string_id_end;

// The well-known texts, indexed by id.
extern const std::string_view static_strings[static_string_count];

} // namespace corvane
