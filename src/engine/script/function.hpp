#pragma once
// Compiling a block of script into a function with numbered local slots, and
// calling it in an execution context.

#include "engine/script/code.hpp"
#include "engine/script/execution_context.hpp"
#include "engine/script/symbol_table.hpp"
#include "engine/script/token.hpp"

#include <cstdint>
#include <vector>

namespace corvane::quorvin {

struct compiled_function {
    // Shared by every copy.
    code_ptr body;
    // Parameters take the slots 0 .. parameter_count - 1.
    std::int32_t parameter_count = 0;
    // All slots, parameters included.
    std::int32_t local_count = 0;
};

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

} // namespace corvane::quorvin
