#include "engine/script/function.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/log_sink.hpp"
#include "core/text_errors.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/parser.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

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
// player, cost no run anything. Debug lines are the engine's own chatter,
// which the settings and the machine decide (a sound device open, effects on):
// they cost no run anything either, and the work they tell of is charged at a
// fixed rate where it is asked for (sound_played_steps), so that what a run is
// charged is the same on every machine.
class run_log_charge final : public logger {
public:
    run_log_charge() { register_sink(); }
    ~run_log_charge() override { unregister_sink(); }
    void log(log_level level, const std::string& line) override
    {
        if (!guarded_runs.empty() && level != log_level::debug)
            charge_steps_deferred(logged_line_steps + static_cast<std::int64_t>(line.size()));
    }
};
// The places already told, each kept as a digest of what names it: a stop by
// the script's file, first line and event; an error by the file, the line of
// the statement that failed, the event and the error's text. A script that
// fails every tick is told once; the game's end forgets them. The digest is
// made of what the run holds already, without a text made for it, so that a
// failure that is not told again costs little more than the run did.
thread_local std::unordered_set<std::uint64_t> places_told;
// Per place of an error (file, line, event): the different texts told there.
thread_local std::unordered_map<std::uint64_t, std::int32_t> texts_told_at;
// The most places kept until the game's end, and the most different texts of
// errors told at one place: a loop of errors that each name another thing
// tells a few of them, and no table grows with the names a script makes up.
constexpr std::size_t max_places_told = 4096;
constexpr std::int32_t max_texts_told_at_place = 16;
// Whether the places told have filled their table (and that was told).
thread_local bool places_told_full = false;

// The line of the statement that the call that ended last was running: where
// a failing run failed.
thread_local std::int32_t ended_call_line = 0;

// Thrown by a guarded run inside another once it was stopped and reported, to
// end the runs around it. It is no std::exception, so that the places between
// them that catch a script's errors (a monster's event) let it pass.
struct run_stopped {};

std::string describe(const guarded_run& f)
{
    return f.function->file.str() + " line " + std::to_string(f.function->line) + ", event '" + std::string(f.event) +
           "'";
}

std::uint64_t mixed(std::uint64_t digest, std::uint64_t part)
{
    return (digest ^ (part + 0x9e3779b97f4a7c15ull + (digest << 6) + (digest >> 2))) * 0xff51afd7ed558ccdull;
}

std::uint64_t text_digest(std::string_view text) { return std::hash<std::string_view>{}(text); }

template <typename Info> std::uint64_t detail_digest(std::uint64_t digest, const corvane::exception& e)
{
    if (const auto* detail = boost::get_error_info<Info>(e)) {
        if constexpr (std::is_same_v<typename Info::value_type, std::string>)
            return mixed(mixed(digest, 1), text_digest(*detail));
        else
            return mixed(mixed(digest, 2), static_cast<std::uint32_t>(*detail));
    }
    return mixed(digest, 0);
}

// A digest of what exception_text gives, made without making the text: a
// framework error's type and the details that its what() names, another
// exception's what().
std::uint64_t exception_digest(const std::exception& e)
{
    const auto* own = dynamic_cast<const corvane::exception*>(&e);
    if (!own)
        return text_digest(e.what());
    std::uint64_t digest = typeid(*own).hash_code();
    digest = detail_digest<error_description_info>(digest, *own);
    digest = detail_digest<file_name_info>(digest, *own);
    digest = detail_digest<line_info>(digest, *own);
    digest = detail_digest<column_info>(digest, *own);
    return detail_digest<stream_pos_info>(digest, *own);
}

// The place of the innermost run at `line`, for a kind of report ('s' a stop, 'e' an error).
std::uint64_t place_digest(char kind, std::int32_t line)
{
    const guarded_run& inner = guarded_runs.back();
    std::uint64_t digest = mixed(static_cast<unsigned char>(kind), text_digest(inner.function->file.str()));
    digest = mixed(digest, static_cast<std::uint32_t>(line));
    return mixed(digest, text_digest(inner.event));
}

// Whether there is room for one more place told; the first time there is
// none, that is told instead.
bool room_to_tell()
{
    if (places_told.size() < max_places_told)
        return true;
    if (!places_told_full) {
        places_told_full = true;
        log(log_level::error, "Script faults at %d places told: no more are told in this game",
            static_cast<int>(max_places_told));
    }
    return false;
}

// Whether `key` is told for the first time (and now remembered).
bool first_told(std::uint64_t key)
{
    if (places_told.count(key) != 0 || !room_to_tell())
        return false;
    places_told.insert(key);
    return true;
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
    if (!first_told(place_digest('s', guarded_runs.back().function->line)))
        return;
    const bool tick = limit_met() == script_limit_kind::steps && run_budget_from_pool;
    const std::string reason = tick ? std::string("Step limit of the tick exceeded") : limit_met_message();
    log(log_level::error, "Script stopped (%s): %s", where_it_ran(), reason);
}

// Logs the error as a run-time error of the innermost run, which failed at
// `line`: once per place and text.
void report_error(const std::exception& e, std::int32_t line)
{
    const std::uint64_t place = place_digest('e', line);
    const std::uint64_t key = mixed(place, exception_digest(e));
    if (places_told.count(key) != 0)
        return;
    const auto at = texts_told_at.find(place);
    if (at != texts_told_at.end() && at->second >= max_texts_told_at_place)
        return;
    if (!first_told(key))
        return;
    ++texts_told_at[place];
    const guarded_error_teller& tell = *guarded_runs.back().tell_error;
    if (tell)
        tell(exception_text(e));
    else
        log(log_level::error, "Script error (%s): %s", where_it_ran(), exception_text(e));
}

// Call inside a handler of a run's error or stop. Reports the exception being
// handled (a limit met, or a run-time error of the innermost run); false when
// it is no failure of the script (a quit request, or no std::exception), which
// must pass on. Catches no exception again, so a failure costs one unwinding.
bool report_failure(const std::exception* e, std::int32_t line)
{
    if (limit_met() != script_limit_kind::none) {
        report_stop();
        return true;
    }
    if (!e || dynamic_cast<const quit_request*>(e))
        return false;
    charge_steps_deferred(script_error_steps);
    report_error(*e, line);
    return true;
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

std::size_t compiled_bytes(const compiled_function& function)
{
    // A node object with its fields and the shared handle's control block.
    constexpr std::size_t node_bytes = 96;
    return function.body
               ? std::size_t(std::min<std::int64_t>(function.body->size(), std::int64_t{1} << 32)) * node_bytes
               : 0;
}

compiled_function compile_function(const SymbolTable& symbols, const token* first, const token* last,
                                   const std::vector<qstring>& parameter_names)
{
    ParsingContext context(token_stream(first, last), symbols);
    for (const qstring& name : parameter_names)
        context.add_parameter(name.str());
    compiled_function result;
    result.file = first->file;
    result.line = first->line;
    result.body = parse_statement_list(context);
    for (const ParsingContext::local& local : context.locals())
        if (!local.assigned)
            tell_text_error("Unassigned local var: '" + local.name + "'");
    result.parameter_count = static_cast<std::int32_t>(parameter_names.size());
    result.local_count = static_cast<std::int32_t>(context.locals().size());
    return result;
}

value call_function(const compiled_function& function, ExecutionContext& context, const std::vector<value>& arguments)
{
    if (call_depth >= max_call_depth)
        call_depth_exceeded();
    // A call made on a context that is already running (a built-in running another
    // script on it) keeps the outer call's locals and return state apart.
    // The line it was running is left for whoever catches an error of the call.
    struct call_scope {
        ExecutionContext& context;
        std::vector<value> outer_locals;
        bool nested;
        std::int32_t outer_line;
        call_scope(ExecutionContext& c, std::int32_t line) : context(c), nested(c.running_calls > 0), outer_line(c.line)
        {
            ++call_depth;
            ++context.running_calls;
            if (nested)
                outer_locals.swap(context.locals);
            context.line = line;
        }
        ~call_scope()
        {
            --call_depth;
            --context.running_calls;
            context.returning = false;
            if (nested)
                outer_locals.swap(context.locals);
            ended_call_line = context.line;
            context.line = outer_line;
        }
    } scope(context, function.line);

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

    ended_call_line = function.line;
    if (!outermost) {
        try {
            charge_steps(function.body->size());
            return call_function(function, context, arguments);
        } catch (const run_stopped&) {
            throw;
        } catch (const std::exception& e) {
            const bool stopped = limit_met() != script_limit_kind::none;
            if (!report_failure(&e, ended_call_line))
                throw;
            if (stopped)
                throw run_stopped{};
            // An error ends this run only: the one that made it goes on.
            return value();
        } catch (...) {
            if (limit_met() == script_limit_kind::none)
                throw;
            report_stop();
            throw run_stopped{};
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
            if (steps_left() < function.body->size()) {
                // What is left (of the tick's pool, say) does not pay for the
                // body: stopped before it begins, as its first step would
                // stop it, without the cost of an exception.
                spend_step_budget();
                report_stop();
                clear_limit_met();
                return value();
            }
            charge_steps(function.body->size());
            result = call_function(function, context, arguments);
        } catch (const run_stopped&) {
            result = value();
        } catch (const std::exception& e) {
            if (!report_failure(&e, ended_call_line))
                throw;
            result = value();
        } catch (...) {
            if (!report_failure(nullptr, ended_call_line))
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

std::string told_place(std::string_view otherwise)
{
    return in_guarded_run() ? guarded_run_place() : std::string(otherwise);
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

void reset_guarded_scripts()
{
    places_told.clear();
    texts_told_at.clear();
    places_told_full = false;
}

} // namespace corvane::quorvin
