#include "engine/script/function.hpp"

#include "core/log.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/parser.hpp"

#include <algorithm>

namespace corvane::quorvin {

namespace {

thread_local int call_depth = 0;

} // namespace

ExecutionContext::~ExecutionContext() = default;

compiled_function compile_function(const SymbolTable& symbols, const token* first, const token* last,
                                   const std::vector<qstring>& parameter_names)
{
    ParsingContext context(token_stream(first, last), symbols);
    for (const qstring& name : parameter_names)
        context.locals.push_back(ParsingContext::local{name.str(), true});
    compiled_function result;
    result.body = parse_statement_list(context);
    for (const ParsingContext::local& local : context.locals)
        if (!local.assigned)
            log(log_level::error, "Unassigned local var: '%s'", local.name);
    result.parameter_count = static_cast<std::int32_t>(parameter_names.size());
    result.local_count = static_cast<std::int32_t>(context.locals.size());
    return result;
}

value call_function(const compiled_function& function, ExecutionContext& context, const std::vector<value>& arguments)
{
    if (call_depth >= max_call_depth)
        throw scripting_error("Script calls nested too deeply (more than 64)");
    // A call made on a context that is already running (a built-in running another
    // script on it) keeps the outer call's locals and return state apart.
    struct call_scope {
        ExecutionContext& context;
        std::vector<value> outer_locals;
        bool nested;
        explicit call_scope(ExecutionContext& c) : context(c), nested(c.running_calls > 0)
        {
            ++call_depth;
            ++context.running_calls;
            if (nested)
                outer_locals.swap(context.locals);
        }
        ~call_scope()
        {
            --call_depth;
            --context.running_calls;
            context.returning = false;
            if (nested)
                outer_locals.swap(context.locals);
        }
    } scope(context);

    // Arguments beyond the parameters are dropped, so that the body's own locals start empty.
    const std::size_t given = std::min(arguments.size(), static_cast<std::size_t>(function.parameter_count));
    context.locals.assign(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(given));
    context.locals.resize(static_cast<std::size_t>(function.local_count));
    context.returning = false;
    function.body->evaluate(context);
    value result;
    if (context.returning)
        result = std::move(context.return_value);
    context.return_value = value();
    return result;
}

} // namespace corvane::quorvin
