#pragma once
// The two-way table between SDL keyboard scancodes and their short upper-case
// names ("A", "RETURN", "KP_ENTER"), which give raw keys their text form. A
// scancode without a name is written "_" and its decimal number, which reads back
// to the same scancode.

#include "util/qstring.hpp"

#include <cstdint>

namespace corvane::quorvin {

// The scancode's name, or its escape form ("_285", "_-7") after an error-level
// log line when it has none. Never throws for any code.
qstring scancode_name(std::int32_t scancode);

// The scancode of a name (exact, case-sensitive) or of an escape form; 0 for no
// scancode, after an error-level log line unless the text was an escape form.
// The name "UNKNOWN" (code 0) counts as not found.
std::int32_t scancode_from_name(const qstring& name);

} // namespace corvane::quorvin
