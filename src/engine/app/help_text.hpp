#pragma once
// The text of the help pages: key placeholders and the cyan runs. Main thread
// only (it asks the input bindings for key names).

#include <string>

namespace corvane::quorvin {

// A page text ready for its text block: "$" and a letter become the named key
// of an action in braces ("$f" becomes "{fire key (Left Alt)}"; l, r, u, d,
// f, j, s and m name left, right, up, down, fire, jump, inventory and menu),
// "$" with any other character and a final "$" vanish, and every "{" then
// opens a cyan run ("{00ffff:").
std::string prepare_help_text(const std::string& text);

} // namespace corvane::quorvin
