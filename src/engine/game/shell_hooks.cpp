/*
 * Keeps one process-wide set of callbacks, replaced whole by the setter or the reset; callers test
 * a callback before running it, because an empty std::function throws when called.
 */
#include "engine/game/shell_hooks.hpp"

namespace corvane::quorvin {

namespace {

shell_hooks& hooks()
{
    static shell_hooks h;
    return h;
}

} // namespace

void set_shell_hooks(shell_hooks h) { hooks() = std::move(h); }

void reset_shell_hooks() { hooks() = shell_hooks{}; }

void run_options_menu_hook()
{
    if (hooks().run_options_menu)
        hooks().run_options_menu();
}

void show_help_hook()
{
    if (hooks().show_help)
        hooks().show_help();
}

int max_chapter_hook() { return hooks().max_chapter ? hooks().max_chapter() : 0; }

} // namespace corvane::quorvin
