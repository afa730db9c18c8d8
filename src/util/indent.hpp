#pragma once
// Indenting text by lines.

#include <string>

namespace corvane {

// n spaces before the text and after every line feed but a final one; an empty
// text gives n spaces.
std::string indent(const std::string& text, int n);

} // namespace corvane
