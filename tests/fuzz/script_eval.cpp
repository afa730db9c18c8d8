// Compiles arbitrary bytes as a script and runs it under a step limit against a
// context with a few cheap built-ins and globals. Only the language's own errors
// (parse_error, scripting_error) and the run-time errors objects raise
// (std::out_of_range, std::runtime_error) may escape; a text past the bound of
// faults is refused by the lexer.
//
// The cycle collector runs, as in the game: lists that hold each other (a list
// appended to itself) are tracked and collected while scripts run. Once the run
// is over and a last collection has run, the script memory account must be
// back where it was: every string and list the script made is freed, cycles
// included, and counted back exactly.

#include "core/auto_init.hpp"
#include "engine/script/cycle_collection.hpp"
#include "engine/script/function.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/token_stream.hpp"
#include "fuzz_refusal.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdlib>

namespace fuzz_script_eval {

using namespace corvane::quorvin;

SymbolTable make_table(bool object_context)
{
    SymbolTable table(object_context);
    table.add_symbol("rand", false, 1, 1);
    table.add_symbol("arg", true, 0, 0);
    table.add_symbol("f", false, 0, 100);
    table.add_symbol("items", false, 0, 0);
    table.add_method(corvane::qstring("hp"));
    return table;
}

class fuzz_context : public ExecutionContext {
public:
    explicit fuzz_context(object_ref<object> self) : ExecutionContext(std::move(self)) {}
    value set_builtin_variable(std::int32_t, const value& v) override { return arg_ = v; }
    value call_builtin(std::int32_t id, const std::vector<value>& arguments) override
    {
        switch (id) {
        case 0: return value(arguments.empty() ? 0 : arguments[0].to_int() % 7);
        case 1: return arg_;
        case 2: return value(static_cast<std::int32_t>(arguments.size()));
        case 3: return value(new list_object({value(1), value("two"), value(3)}));
        default: return value();
        }
    }
    value get_global(const std::string& name) override
    {
        const auto found = globals_.find(name);
        return found == globals_.end() ? value() : found->second;
    }
    value set_global(const std::string& name, const value& v) override { return globals_[name] = v; }

private:
    value arg_;
    std::map<std::string, value> globals_;
};

} // namespace fuzz_script_eval

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_script_eval;
    static const SymbolTable plain = make_table(false);
    static const SymbolTable with_self = make_table(true);
    const std::string text(reinterpret_cast<const char*>(data), size);
    token_vector tokens;
    try {
        tokenize(text, "fuzz.txt", tokens);
    } catch (const corvane::data_error& e) {
        fuzz_refusal::require_text_refusal(e, "fuzz.txt");
        return 0;
    }
    const bool object_context = size > 0 && (data[0] & 1);
    compiled_function f;
    try {
        f = compile_function(object_context ? with_self : plain, tokens.data(), tokens.data() + tokens.size() - 1,
                             {corvane::qstring("x"), corvane::qstring("y")});
    } catch (const parse_error&) {
        return 0;
    }
    static const bool collector_started = [] {
        corvane::auto_init::init_all();
        return true;
    }();
    (void)collector_started;
    const std::int64_t before = script_memory_used();
    {
        step_limit limit(5000);
        fuzz_context context(object_context ? object_ref<object>(new list_object()) : object_ref<object>());
        try {
            call_function(f, context, {value(3), value("y")});
        } catch (const scripting_error&) {
        } catch (const std::out_of_range&) {
        } catch (const std::runtime_error&) {
        }
    }
    // The function's own literals stay with it: only what the run made must go.
    collect_script_cycles();
    if (script_memory_used() != before)
        std::abort();
    return 0;
}
