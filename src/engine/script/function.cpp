#include "engine/script/function.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/parser.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

namespace corvane::quorvin {

// What the error line of a guarded run names.
struct guarded_run {
    const compiled_function* function;
    std::string_view event;
    // Tells a run-time error in the owner's words; empty: the usual line.
    const guarded_error_teller* tell_error;
};

namespace {

thread_local int call_depth = 0;

// The guarded runs going on, outermost first.
thread_local std::vector<guarded_run> guarded_runs;
// Whether the outermost run's budget is what the tick's pool had left.
thread_local bool run_budget_from_pool = false;

// A line logged while a guarded run goes on is its work (a line of its own, a
// refusal or an error the engine logs for it), charged without cutting short
// what logs it. Lines of other threads, and of the time a run waits for the
// player, cost no run anything.
class run_log_charge final : public logger {
public:
    run_log_charge() { register_sink(); }
    ~run_log_charge() override { unregister_sink(); }
    void log(log_level, const std::string& line) override
    {
        if (!guarded_runs.empty())
            charge_steps_deferred(logged_line_steps + static_cast<std::int64_t>(line.size()));
    }
};
// The places already reported: "stop:" or "error:", then "FILE:LINE:EVENT".
// A script that fails every tick is told once; the game's end forgets them.
thread_local std::set<std::string> reported_places;

// Thrown by a guarded run inside another once it was stopped and reported, to
// end the runs around it. It is no std::exception, so that the places between
// them that catch a script's errors (a monster's event) let it pass.
struct run_stopped {};

std::string describe(const guarded_run& f)
{
    return f.function->file.str() + " line " + std::to_string(f.function->line) + ", event '" + std::string(f.event) +
           "'";
}

// Whether the innermost run's place is told of `kind` for the first time.
bool first_report(const char* kind)
{
    const guarded_run& inner = guarded_runs.back();
    return reported_places
        .insert(std::string(kind) + ":" + inner.function->file.str() + ":" + std::to_string(inner.function->line) +
                ":" + std::string(inner.event))
        .second;
}

// The innermost run, and the outermost one when they differ.
std::string where_it_ran()
{
    std::string where = describe(guarded_runs.back());
    if (guarded_runs.size() > 1)
        where += ", run by " + describe(guarded_runs.front());
    return where;
}

// Logs the stop of the innermost run once per place.
void report_stop()
{
    if (!first_report("stop"))
        return;
    const bool tick = limit_met() == script_limit_kind::steps && run_budget_from_pool;
    const std::string reason = tick ? std::string("Step limit of the tick exceeded") : limit_met_message();
    log(log_level::error, "Script stopped (%s): %s", where_it_ran(), reason);
}

// Call inside a handler. Logs the exception being handled as a run-time error
// of the innermost run, once per place; false when it is no error of the
// script (a quit request, or no std::exception), which must pass on.
bool report_error()
{
    try {
        throw;
    } catch (const quit_request&) {
        return false;
    } catch (const std::exception& e) {
        if (!first_report("error"))
            return true;
        const guarded_error_teller& tell = *guarded_runs.back().tell_error;
        if (tell)
            tell(exception_text(e));
        else
            log(log_level::error, "Script error (%s): %s", where_it_ran(), exception_text(e));
        return true;
    } catch (...) {
        return false;
    }
}

// The budget of an outermost guarded run, no more than what a step budget in
// force has left; what the run used is taken from that budget and the pool.
class run_budget {
public:
    explicit run_budget(std::int64_t steps)
        : saved_(limits_detail::steps_left),
          budget_(std::min(steps, std::max<std::int64_t>(saved_, 0))),
          memory_(script_memory_bytes)
    {
        limits_detail::steps_left = budget_;
    }
    run_budget(const run_budget&) = delete;
    run_budget& operator=(const run_budget&) = delete;
    ~run_budget()
    {
        const std::int64_t used = budget_ - std::max<std::int64_t>(limits_detail::steps_left, 0);
        limits_detail::draw_from_pool(used);
        limits_detail::steps_left = saved_ - used;
    }

private:
    std::int64_t saved_;
    std::int64_t budget_;
    script_memory_limit memory_;
};

} // namespace

ExecutionContext::~ExecutionContext() = default;

compiled_function compile_function(const SymbolTable& symbols, const token* first, const token* last,
                                   const std::vector<qstring>& parameter_names)
{
    ParsingContext context(token_stream(first, last), symbols);
    for (const qstring& name : parameter_names)
        context.locals.push_back(ParsingContext::local{name.str(), true});
    compiled_function result;
    result.file = first->file;
    result.line = first->line;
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
        call_depth_exceeded();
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

value call_guarded(const compiled_function& function, ExecutionContext& context, const std::vector<value>& arguments,
                   std::string_view event, const guarded_error_teller& tell_error)
{
    if (!function.body)
        return value();
    const bool outermost = guarded_runs.empty();
    guarded_runs.push_back({&function, event, &tell_error});
    struct pop_frame {
        ~pop_frame() { guarded_runs.pop_back(); }
    } pop;

    if (!outermost) {
        try {
            charge_steps(function.body->size());
            return call_function(function, context, arguments);
        } catch (const run_stopped&) {
            throw;
        } catch (...) {
            if (limit_met() != script_limit_kind::none) {
                report_stop();
                throw run_stopped{};
            }
            // An error ends this run only: the one that made it goes on.
            if (!report_error())
                throw;
            return value();
        }
    }

    static run_log_charge log_charge;
    clear_limit_met();
    std::int64_t steps = script_run_steps;
    const std::int64_t pool = limits_detail::pool_left();
    run_budget_from_pool = pool >= 0 && pool < steps;
    if (run_budget_from_pool)
        steps = pool;
    value result;
    {
        const run_budget budget(steps);
        try {
            charge_steps(function.body->size());
            result = call_function(function, context, arguments);
        } catch (const run_stopped&) {
            result = value();
        } catch (...) {
            if (limit_met() != script_limit_kind::none)
                report_stop();
            else if (!report_error())
                throw;
            result = value();
        }
    }
    clear_limit_met();
    return result;
}

bool in_guarded_run() noexcept { return !guarded_runs.empty(); }

std::string guarded_run_place()
{
    if (guarded_runs.empty())
        return {};
    const guarded_run& inner = guarded_runs.back();
    return inner.function->file.str() + ":" + std::to_string(inner.function->line) + ":" + std::string(inner.event);
}

guarded_runs_paused::guarded_runs_paused()
    : budget_from_pool_(run_budget_from_pool),
      steps_(std::numeric_limits<std::int64_t>::max()),
      memory_(std::numeric_limits<std::int64_t>::max())
{
    runs_.swap(guarded_runs);
}

guarded_runs_paused::~guarded_runs_paused()
{
    runs_.swap(guarded_runs);
    run_budget_from_pool = budget_from_pool_;
}

void reset_guarded_scripts() { reported_places.clear(); }

} // namespace corvane::quorvin
