/*
 * Expands the list into constant-initialized texts, ready before any dynamic initializer indexes
 * them.
 */
#include "util/static_strings.hpp"

namespace corvane {

constinit const std::string_view static_strings[static_string_count] = {
#define CORVANE_STATIC_STRING(id, text) text,
#include "util/static_strings.def"
#undef CORVANE_STATIC_STRING
};

} // namespace corvane
