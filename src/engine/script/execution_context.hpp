#pragma once
// What a running script sees of the game: its locals and "self", and the hooks
// through which compiled scripts call built-ins by id and reach globals by name.

#include "engine/script/value.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {

class ExecutionContext {
public:
    ExecutionContext() = default;
    explicit ExecutionContext(object_ref<object> self) : self(std::move(self)) {}
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;
    virtual ~ExecutionContext();

    // Assigns a built-in variable (an Assignment node).
    virtual value set_builtin_variable(std::int32_t id, const value& v) = 0;
    // Calls a built-in function, or reads a built-in variable with no arguments (a FuncCall node).
    virtual value call_builtin(std::int32_t id, const std::vector<value>& arguments) = 0;
    virtual value get_global(const std::string& name) = 0;
    virtual value set_global(const std::string& name, const value& v) = 0;

    // One value per local slot of the running function; parameters first.
    std::vector<value> locals;
    // The object the script runs for; empty for scripts without one.
    object_ref<object> self;

    // Evaluator state: a "return" stores its value here and sets the flag, and the
    // enclosing statements stop until call_function takes the value.
    bool returning = false;
    value return_value;
    // The number of call_function calls running on this context.
    int running_calls = 0;
    // The line of the statement running (0: not known), where an error arises.
    std::int32_t line = 0;
};

} // namespace corvane::quorvin
