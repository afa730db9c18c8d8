#pragma once
// Functions to run when the program's SDL session ends, before SDL stops:
// caches that hold SDL- or FreeType-backed objects empty themselves here (the
// font cache registers clear_font_cache on its first font). The shell's SDL
// session calls run_shutdown_hooks. Main thread only.

#include <cstddef>

namespace corvane::quorvin {

using shutdown_hook = void (*)();

// Appends the hook; std::bad_alloc when the list cannot grow.
void add_shutdown_hook(shutdown_hook hook);
// Runs every hook, newest first, and empties the list. A hook that throws is
// logged at error level and the others still run.
void run_shutdown_hooks();
// The hooks waiting to run.
std::size_t shutdown_hook_count();

} // namespace corvane::quorvin
