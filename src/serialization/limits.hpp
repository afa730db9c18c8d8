#pragma once
// Limits that every decoder of the framework applies to untrusted input.

namespace corvane {

// Containers, nested objects and nested items deeper than this fail to read
// with a parse_error carrying the message below; no reader recurses further.
constexpr int max_nesting_depth = 256;
constexpr const char* nesting_too_deep_message = "Nesting deeper than 256 levels.";

} // namespace corvane
