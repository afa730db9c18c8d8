#pragma once
// Game scripts in the tests: lines compiled against the game's built-ins as a
// script of the file "t.txt", run in a fresh context whose "arg" is 0.

#include "engine/game/game_builtins.hpp"
#include "engine/game/game_state.hpp"
#include "engine/script/function.hpp"
#include "engine/script/lexer.hpp"

#include <string>
#include <string_view>

namespace corvane::quorvin::test {

inline compiled_function compile_game_script(const std::string& source)
{
    token_vector tokens;
    tokenize(source, "t.txt", tokens);
    return compile_function(game::script_symbols(), tokens.data(), tokens.data() + tokens.size() - 1, {});
}

// Runs the lines without limits (call_function).
inline value run_game_script(const std::string& source)
{
    const compiled_function f = compile_game_script(source);
    GenericExecutionContext context({}, value(0));
    return call_function(f, context, {});
}

// Runs the lines as the game runs its data's scripts (call_guarded), naming the event.
inline value run_game_script_guarded(const std::string& source, std::string_view event)
{
    const compiled_function f = compile_game_script(source);
    GenericExecutionContext context({}, value(0));
    return call_guarded(f, context, {}, event);
}

} // namespace corvane::quorvin::test
