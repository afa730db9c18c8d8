#pragma once
// What the game asks of the program shell above it, which fills these hooks at
// start-up (the world library sits below the shell and cannot call it
// directly). Unset hooks do nothing (max_chapter: 0). Main thread only.

#include <functional>

namespace corvane::quorvin {

struct shell_hooks {
    // The options menu ("Settings").
    std::function<void()> run_options_menu;
    // The help screen from its first page ("Instructions", F1).
    std::function<void()> show_help;
    // The highest chapter reached, 0..8.
    std::function<int()> max_chapter;
};

void set_shell_hooks(shell_hooks hooks);
// Unset hooks again (tests).
void reset_shell_hooks();

// Calls through the hooks.
void run_options_menu_hook();
void show_help_hook();
int max_chapter_hook();

} // namespace corvane::quorvin
