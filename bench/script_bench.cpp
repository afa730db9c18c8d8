// The script language against Lua 5.4. script/compile/ours tokenises and compiles a
// generated 200 KB script (MB/s). The run-time cases run the same small program
// over a list of 1,000,000 numbers in both languages:
//   script/loop/IMPL          arithmetic and a comparison per item
//   script/builtin_call/IMPL  one call of a native function per item
//   script/list_append/IMPL   building a list item by item
//   script/method/IMPL        an attribute assignment and a method call on an object per item
// and two more show what growing lists costs in page faults (10,000,000 appends each):
//   script/list_append_10m/IMPL   one list of 10,000,000 items
//   script/list_append_1k/IMPL    a list of 1,000 items built 10,000 times
// Ours runs through compile_function and call_function with a context whose
// built-ins give the lists and the native function; Lua runs a chunk loaded once.
// The counter page_faults is the minor page faults per run of the program.

#include "bench_size.hpp"
#include "engine/script/function.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/list_object.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <sys/resource.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace corvane::quorvin;

// Times small script programs against Lua programs that do the same work, and compiling on its own
// for ours. bench_symbols gives each built-in name its id at compile time and bench_context
// answers that id at run time, so the two must change together. run_ours and run_lua do their
// set-up (compiling or loading, building the lists) before the timed loop, which then only calls
// the ready program and checks its answer against a sum or count worked out in C++. The two
// sources of a pair must stay equivalent, because they share that answer and the item count.
const int item_count = corvane::bench::sized(1000000, 10000);
// The outer and inner loops of script/list_append_1k.
const int short_list_count = corvane::bench::sized(10000, 100), short_list_length = 1000;

// Minor page faults of this process so far.
std::int64_t page_faults()
{
    // The figure covers the whole process since it started, all threads included, so callers
    // subtract a reading taken just before their loop.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A generated script of mixed statements, about `bytes` long.
std::string generated_script(std::size_t bytes)
{
    std::string text;
    // Adds whole blocks until the size is reached, so the text runs over `bytes` by less than one
    // block. Names repeat after 97 blocks: i = 100 works on a3 again.
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i % 97);
        text += "a" + n + " = rand(" + n + ") + b * 3 - (c % 7) / 2\n";
        text += "if a" + n + " > 10 and not done or $flag_" + n + " == 2:\n";
        text += "    say(\"Hello, traveller number \" + a" + n + ", [1, 2, 3], *items)\n";
        text += "    total = total + a" + n + "\n";
        text += "elif a" + n + " <= 0:\n    done = 1\nelse:\n    items.append(a" + n + ")\n";
        text += "for it in items:\n    if it != 0x1F: total = total + it * 2\n";
        text += "arg = c ? total : -total; $score = $score + 1\n";
    }
    return text;
}

// A symbol's id is its place in this list, counted from 0: rand is 0, items 3, f 4 and thousand 8.
// bench_context::call_builtin switches on these numbers, so a name inserted in the middle shifts
// every case after it. rand, say and arg occur only in the generated script, which is compiled but
// not run.
SymbolTable bench_symbols()
{
    SymbolTable table(false);
    table.add_symbol("rand", false, 1, 1);
    table.add_symbol("say", false, 0, 100);
    // The only name here with the flag set, and the only one of them that the generated script
    // assigns to.
    table.add_symbol("arg", true, 0, 0);
    table.add_symbol("items", false, 0, 0);
    table.add_symbol("f", false, 1, 1);
    table.add_symbol("obj", false, 0, 0);
    table.add_symbol("ten", false, 0, 0);
    table.add_symbol("rows", false, 0, 0);
    table.add_symbol("thousand", false, 0, 0);
    return table;
}

// The text and the symbols are made once, outside the loop. The tokens and the compiled function
// are created and destroyed inside it, so their allocation and release are part of the time.
void compile_ours(benchmark::State& state)
{
    const std::string text = generated_script(200 * 1024);
    const SymbolTable symbols = bench_symbols();
    for (auto _ : state) {
        token_vector tokens;
        tokenize(text, "areas/bench.txt", tokens);
        // The end pointer is at the last token, not past it, so tokens must hold at least one.
        // run_ours passes the same range.
        compiled_function f = compile_function(symbols, tokens.data(), tokens.data() + tokens.size() - 1, {});
        benchmark::DoNotOptimize(f.body.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// An object with the attribute "value" and the method "get".
class counter : public object {
public:
    // The script's o.get arrives here although it is written without parentheses. Names other than
    // "get" go on to the base class.
    value call_method(const corvane::qstring& name, const std::vector<value>& arguments) override
    {
        if (name == get_name())
            return value(value_);
        return object::call_method(name, arguments);
    }
    void set_attribute(const corvane::qstring& name, const value& v) override
    {
        if (name != value_name())
            object::set_attribute(name, v);
        value_ = v.to_int();
    }

private:
    static const corvane::qstring& get_name()
    {
        // Built on the first call and reused, so a call in the timed loop compares names without
        // making a new string.
        static const corvane::qstring name("get");
        return name;
    }
    static const corvane::qstring& value_name()
    {
        static const corvane::qstring name("value");
        return name;
    }
    std::int32_t value_ = 0;
};

// Holds the data that the scripts reach through built-in names. The lists are built in the
// constructor, so a context made before the timed loop keeps their cost out of the measurement.
class bench_context : public ExecutionContext {
public:
    bench_context()
        : items_(numbers(item_count)),
          counter_(new counter()),
          ten_(numbers(10)),
          rows_(numbers(short_list_count)),
          thousand_(numbers(short_list_length))
    {}
    // The programs that run_ours executes assign to no built-in and use no $ names, so neither
    // this nor the two global functions below affect a result.
    value set_builtin_variable(std::int32_t, const value& v) override { return v; }
    value call_builtin(std::int32_t id, const std::vector<value>& arguments) override
    {
        // A bare name such as items comes through here too, as a call without arguments. Ids 0 to
        // 2 fall to the default.
        switch (id) {
        case 3: return items_;
        // Reads arguments[0] without checking the size, so f must be called with an argument, as
        // in f(x). x = 41 gives 42.
        case 4: return value(arguments[0].to_int() + 1);
        case 5: return counter_;
        case 6: return ten_;
        case 7: return rows_;
        case 8: return thousand_;
        default: return value();
        }
    }
    value get_global(const std::string&) override { return value(); }
    value set_global(const std::string&, const value& v) override { return v; }

private:
    // A list of the numbers 0 .. count - 1.
    static value numbers(int count)
    {
        value_vector items;
        // Reserving first means the list does not regrow while it is filled. count must not be
        // negative, as the cast would turn it into a huge size.
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            items.emplace_back(i);
        return value(new list_object(std::move(items)));
    }

    value items_;
    value counter_;
    value ten_;
    value rows_;
    value thousand_;
};

// Indentation marks the blocks, so the spaces inside these literals are part of the program. Items
// 0 .. 9 would give 0 + 3 + 6 + 9 = 18.
const char* const loop_ours = "s = 0\n"
                              "for x in items:\n"
                              "    if x % 3 == 0:\n"
                              "        s = s + x\n"
                              "return s\n";
const char* const builtin_call_ours = "s = 0\n"
                                      "for x in items:\n"
                                      "    s = s + f(x)\n"
                                      "return s\n";
// Returns the length and not the list, so that run_ours can check the result as a number.
const char* const list_append_ours = "l = []\n"
                                     "for x in items:\n"
                                     "    l.append(x)\n"
                                     "return l.length\n";
// ten only drives the repetition. l is made outside both loops and keeps growing, to 10 *
// item_count items.
const char* const list_append_10m_ours = "l = []\n"
                                         "for r in ten:\n"
                                         "    for x in items:\n"
                                         "        l.append(x)\n"
                                         "return l.length\n";
// l = [] stands inside the outer loop, so every row starts again from an empty list; n adds up the
// lengths as the check.
const char* const list_append_1k_ours = "n = 0\n"
                                        "for r in rows:\n"
                                        "    l = []\n"
                                        "    for x in thousand:\n"
                                        "        l.append(x)\n"
                                        "    n = n + l.length\n"
                                        "return n\n";
// obj is fetched once into o, so the loop measures the attribute and the method without a built-in
// call per item.
const char* const method_ours = "s = 0\n"
                                "o = obj\n"
                                "for x in items:\n"
                                "    o.value = x\n"
                                "    s = s + o.get\n"
                                "return s\n";

// `expected` is compared as a 32-bit number, which is why sums go through wrapped() first. `items`
// is the number of inner steps in one run; a nested program must pass its own, as the default
// suits a single pass over items.
void run_ours(benchmark::State& state, const char* source, std::int64_t expected, std::int64_t items = item_count)
{
    const SymbolTable symbols = bench_symbols();
    token_vector tokens;
    tokenize(source, "bench.txt", tokens);
    const compiled_function f = compile_function(symbols, tokens.data(), tokens.data() + tokens.size() - 1, {});
    bench_context context;
    // Read after the context has built its lists, so their faults are not counted.
    const std::int64_t faults_before = page_faults();
    for (auto _ : state) {
        const value result = call_function(f, context, {});
        if (result.to_int() != static_cast<std::int32_t>(expected))
            state.SkipWithError("wrong result");
    }
    // An average over the iterations: 5,000 faults in 20 iterations show as 250, even if most of
    // them fell in the first.
    state.counters["page_faults"] =
        static_cast<double>(page_faults() - faults_before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * items);
}

const char* const loop_lua = "local t = ...\n"
                             "local s = 0\n"
                             "for _, x in ipairs(t) do\n"
                             "  if x % 3 == 0 then s = s + x end\n"
                             "end\n"
                             "return s\n";
// local f = f copies the global into a local, which spares the loop a look-up in the global table
// per call.
const char* const builtin_call_lua = "local t = ...\n"
                                     "local f = f\n"
                                     "local s = 0\n"
                                     "for _, x in ipairs(t) do\n"
                                     "  s = s + f(x)\n"
                                     "end\n"
                                     "return s\n";
// #l + 1 is the next free index: an empty table has length 0, so the first number goes to l[1].
const char* const list_append_lua = "local t = ...\n"
                                    "local l = {}\n"
                                    "for _, x in ipairs(t) do\n"
                                    "  l[#l + 1] = x\n"
                                    "end\n"
                                    "return #l\n";
const char* const list_append_10m_lua = "local t = ...\n"
                                        "local l = {}\n"
                                        "for _ in ipairs(ten) do\n"
                                        "  for _, x in ipairs(t) do\n"
                                        "    l[#l + 1] = x\n"
                                        "  end\n"
                                        "end\n"
                                        "return #l\n";
// Takes both lists from globals and leaves unread the argument that run_lua passes to every chunk.
const char* const list_append_1k_lua = "local n = 0\n"
                                       "for _ in ipairs(rows) do\n"
                                       "  local l = {}\n"
                                       "  for _, x in ipairs(thousand) do\n"
                                       "    l[#l + 1] = x\n"
                                       "  end\n"
                                       "  n = n + #l\n"
                                       "end\n"
                                       "return n\n";
const char* const method_lua = "local t = ...\n"
                               "local o = obj\n"
                               "local s = 0\n"
                               "for _, x in ipairs(t) do\n"
                               "  o.value = x\n"
                               "  s = s + o:get()\n"
                               "end\n"
                               "return s\n";

// The counterpart of our built-in f. The return value tells Lua how many results were pushed. A
// non-integer argument raises a Lua error, which ends up at the lua_pcall in run_lua.
int lua_f(lua_State* L)
{
    lua_pushinteger(L, luaL_checkinteger(L, 1) + 1);
    return 1;
}

// Sets the global `name` to a table of the numbers 0 .. count - 1.
void set_numbers(lua_State* L, const char* name, int count)
{
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, i);
        // Pops the number and stores it in the table below it. Lua lists start at index 1, so the
        // value 0 goes to index 1.
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, name);
}

// Expected sums are passed unwrapped here, since Lua 5.4 integers have 64 bits by default.
// std::runtime_error copies its message, so the text outlives the state that owner closes while
// the exception leaves.
void run_lua(benchmark::State& state, const char* source, std::int64_t expected, std::int64_t items = item_count)
{
    std::unique_ptr<lua_State, decltype(&lua_close)> owner(luaL_newstate(), &lua_close);
    lua_State* L = owner.get();
    luaL_openlibs(L);
    lua_register(L, "f", lua_f);
    // The field value exists from the start, so o.value = x in the loop replaces an entry and does
    // not add one.
    if (luaL_dostring(L, "obj = { value = 0, get = function(self) return self.value end }") != LUA_OK)
        throw std::runtime_error(lua_tostring(L, -1));
    lua_createtable(L, item_count, 0);
    for (int i = 0; i < item_count; ++i) {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i + 1);
    }
    // luaL_ref pops the table and keeps it in the registry, where the collector cannot take it
    // while it is off the stack.
    const int list = luaL_ref(L, LUA_REGISTRYINDEX);
    set_numbers(L, "ten", 10);
    set_numbers(L, "rows", short_list_count);
    set_numbers(L, "thousand", short_list_length);
    if (luaL_loadstring(L, source) != LUA_OK)
        throw std::runtime_error(lua_tostring(L, -1));
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::int64_t faults_before = page_faults();
    for (auto _ : state) {
        // The function must be pushed before its argument; lua_pcall removes both and leaves one
        // result.
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_rawgeti(L, LUA_REGISTRYINDEX, list);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
        if (lua_tointeger(L, -1) != expected)
            state.SkipWithError("wrong result");
        // Without this the stack would grow by one slot per iteration.
        lua_pop(L, 1);
    }
    state.counters["page_faults"] =
        static_cast<double>(page_faults() - faults_before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * items);
}

// The expected results, computed here in plain C++ (sums wrap like the script's integers).
std::int64_t wrapped(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// Steps over the multiples of three directly instead of testing each item. For 1,000,000 items it
// adds 0, 3, .. 999,999 and gives 166,666,833,333.
std::int64_t sum_of_thirds()
{
    std::int64_t s = 0;
    for (int i = 0; i < item_count; i += 3)
        s += i;
    return s;
}
// f adds 1 to each item, so this is the sum of 1 .. item_count. The first factor makes the product
// 64 bits wide; 1,000,000 * 1,000,001 would overflow an int.
std::int64_t sum_plus_one() { return std::int64_t{item_count} * (item_count + 1) / 2; }
// The sum of 0 .. item_count - 1: for 1,000,000 items 499,999,500,000, which wrapped() turns into
// 1,783,293,664.
std::int64_t sum_all() { return std::int64_t{item_count} * (item_count - 1) / 2; }

} // namespace

BENCHMARK(compile_ours)->Name("script/compile/ours")->Unit(benchmark::kMillisecond);
// The macro places the arguments inside the registered function, so the expected sum is worked out
// when the case runs, ahead of the timed loop.
BENCHMARK_CAPTURE(run_ours, loop, loop_ours, wrapped(sum_of_thirds()))
    ->Name("script/loop/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_lua, loop, loop_lua, sum_of_thirds())->Name("script/loop/lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_ours, builtin_call, builtin_call_ours, wrapped(sum_plus_one()))
    ->Name("script/builtin_call/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_lua, builtin_call, builtin_call_lua, sum_plus_one())
    ->Name("script/builtin_call/lua")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_ours, list_append, list_append_ours, item_count)
    ->Name("script/list_append/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_lua, list_append, list_append_lua, item_count)
    ->Name("script/list_append/lua")
    ->Unit(benchmark::kMillisecond);
// 10 * item_count appears twice: as the expected length, and as the items per run in place of the
// default.
BENCHMARK_CAPTURE(run_ours, list_append_10m, list_append_10m_ours, 10 * item_count, 10 * item_count)
    ->Name("script/list_append_10m/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_lua, list_append_10m, list_append_10m_lua, 10 * item_count, 10 * item_count)
    ->Name("script/list_append_10m/lua")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_ours, list_append_1k, list_append_1k_ours, short_list_count* short_list_length,
                  short_list_count* short_list_length)
    ->Name("script/list_append_1k/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_lua, list_append_1k, list_append_1k_lua, short_list_count* short_list_length,
                  short_list_count* short_list_length)
    ->Name("script/list_append_1k/lua")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_ours, method, method_ours, wrapped(sum_all()))
    ->Name("script/method/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_lua, method, method_lua, sum_all())->Name("script/method/lua")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
