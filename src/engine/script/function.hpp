#pragma once
// Compiling a block of script into a function with numbered local slots, and
// calling it in an execution context, plainly or under the limits that every
// script from the game's data runs under.

#include "engine/script/code.hpp"
#include "engine/script/execution_context.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/symbol_table.hpp"
#include "engine/script/token.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::quorvin {

// A guarded run going on (function.cpp).
struct guarded_run;

struct compiled_function {
    // Shared by every copy.
    code_ptr body;
    // Parameters take the slots 0 .. parameter_count - 1.
    std::int32_t parameter_count = 0;
    // All slots, parameters included.
    std::int32_t local_count = 0;
    // Where the block begins, for messages: the file given to the lexer and the line.
    qstring file;
    std::int32_t line = 0;
};

// About the bytes a function's code keeps (each node of its tree with the
// handle that holds it), for the caches of what is read from the data.
std::size_t compiled_bytes(const compiled_function& function);

// Compiles the tokens from `first` up to the end token `last` (a block stream of
// token_stream::read_block) against the table. Compile errors are parse_errors;
// a local that is read but never set logs "Unassigned local var: 'NAME'".
compiled_function compile_function(const SymbolTable& symbols, const token* first, const token* last,
                                   const std::vector<qstring>& parameter_names);

// Runs the function: the arguments fill the parameter slots (extra ones are
// dropped, missing ones start empty), every other slot starts empty, and the
// result is the value of the "return" that ended it (0 without one). A "return"
// travels back through the enclosing statements, not as an exception. Run-time errors pass to the caller. Calls nest at most max_call_depth deep;
// beyond that the scripting error "Script calls nested too deeply" is raised.
value call_function(const compiled_function& function, ExecutionContext& context, const std::vector<value>& arguments);

// Runs the function as call_function does, under the limits for scripts from
// the game's data (limits.hpp): the run's step budget (script_run_steps, or what
// the open step_pool or a step_limit in force has left when that is less; the
// steps used are taken from them) and the memory limit. A run made by a
// built-in of a guarded run shares the outer run's budget. A run costs the
// nodes of its body.
// A run that meets a limit (steps, memory, string size, call depth) is stopped
// and gives the empty value; one error line names the script, with its file,
// first line and `event` ("update", "map_code 130"), and for a run inside
// another the outermost one too: "Script stopped (FILE line N, event 'EVENT'):
// REASON". A limit stops the runs around it too. A run-time error (any
// std::exception but the quit request, a built-in's failure included) ends
// the run in which it arose, which gives the empty value to the one that made
// it: "Script error (FILE line N, event 'EVENT'): TEXT", or the line that
// `tell_error` logs, given the error's TEXT, for scripts whose errors are told
// in their owner's words. A stop is logged once per script and event; an
// error once per place and text: the file, the line of the statement that
// failed, the event, and the error's text (at most 16 different texts at one
// place, and 4,096 places and stops told in all), until reset_guarded_scripts,
// which the end of a game calls, so that a script that fails every tick is
// told once per game. What is not told again costs the run no message, and
// an error costs the run script_error_steps beside its steps, so that runs
// that fail at once end with the tick's pool as runs that work do; a run that
// what is left of its budget cannot begin is stopped without running.
// The quit request passes to the caller.
using guarded_error_teller = std::function<void(const std::string& text)>;
value call_guarded(const compiled_function& function, ExecutionContext& context, const std::vector<value>& arguments,
                   std::string_view event, const guarded_error_teller& tell_error = {});
// Whether a guarded run is going on.
bool in_guarded_run() noexcept;
// The place of the innermost guarded run ("FILE:LINE:EVENT"), for the engine's
// lines told once per place; empty when none is going on.
std::string guarded_run_place();
// The place of an engine's line told once (core/told_once.hpp) about what a
// script may ask for: the guarded run going on, or outside one `otherwise`
// (the name or number the line gives), so that a script that asks every tick
// is told once, and so is each name that data or a savegame brings.
std::string told_place(std::string_view otherwise);

// While alive, the guarded runs going on wait, without limits: runs made
// meanwhile start afresh, as outermost runs with budgets of their own. For a
// built-in that waits for the player (a story box, a menu, a cutscene) while
// the game draws and ticks behind it.
class guarded_runs_paused {
public:
    guarded_runs_paused();
    guarded_runs_paused(const guarded_runs_paused&) = delete;
    guarded_runs_paused& operator=(const guarded_runs_paused&) = delete;
    ~guarded_runs_paused();

private:
    std::vector<guarded_run> runs_;
    bool budget_from_pool_;
    step_limit steps_;
    script_memory_limit memory_;
};
// Forgets which places were logged (the end of a game, tests).
void reset_guarded_scripts();

} // namespace corvane::quorvin
