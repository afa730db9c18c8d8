// The script compiler: source -> printed tree, name resolution, local slots and
// every compile-time message.

#include "engine/script/parser.hpp"
#include "log_capture.hpp"
#include "script_test_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace corvane::quorvin {
namespace {

using test::compile;
using test::elif_chain;
using test::elifs;
using test::make_symbols;

std::string tree(const std::string& source, bool object_context = false, const std::vector<qstring>& parameters = {})
{
    const SymbolTable symbols = make_symbols(object_context);
    return test::print(compile(source + "\n", symbols, parameters).body.get(), &symbols);
}

// The message of the compile error ("" when it compiles).
std::string compile_error(const std::string& source, bool object_context = false)
{
    const SymbolTable symbols = make_symbols(object_context);
    try {
        compile(source + "\n", symbols);
    } catch (const parse_error& e) {
        return e.what();
    }
    return "";
}

TEST(ScriptParser, Trees)
{
    corvane::test::log_capture sink; // unassigned locals are logged
    const std::pair<std::string, std::string> cases[] = {
        // Literals and primaries.
        {"5", "5"},
        {"\"a\" \"b\"", "\"ab\""},
        {"0x10", "16"},
        {"2147483647", "2147483647"},
        {"[1, 2,]", "[1, 2]"},
        {"[]", "[]"},
        {"(((1)))", "1"},
        {"x = -5", "(L0 = (-5))"},
        // Each precedence level against its neighbours.
        {"a / b / c", "(L0 / (L1 / L2))"},
        {"a - b - c", "((L0 - L1) - L2)"},
        {"2 * 3 % 2", "(2 * (3 % 2))"},
        {"a - b * c % d", "(L0 - (L1 * (L2 % L3)))"},
        {"a + b * c", "(L0 + (L1 * L2))"},
        {"a * b + c", "((L0 * L1) + L2)"},
        {"a < b < c", "((L0 < L1) < L2)"},
        {"a + 1 == b - 1", "((L0 + 1) == (L1 - 1))"},
        {"a != b <= c >= d > e", "((((L0 != L1) <= L2) >= L3) > L4)"},
        {"a == b and c", "((L0 == L1) and L2)"},
        {"a and b or c and d", "((L0 and L1) or (L2 and L3))"},
        {"a or b or c", "((L0 or L1) or L2)"},
        {"a or b ? c : d", "if((L0 or L1), L2, L3)"},
        {"c ? a : d ? e : h", "if(L0, L1, if(L2, L3, L4))"},
        {"c ? a = 1 : 2", "if(L0, (L1 = 1), 2)"},
        {"not a == b", "((not L0) == L1)"},
        {"- a * b", "((-L0) * L1)"},
        {"not not a", "(not (not L0))"},
        {"-a.b", "(-L0.b())"},
        {"a.b[1].c(2)", "L0.b()[1].c(2)"},
        {"a[i][j]", "L0[L1][L2]"},
        // Assignments.
        {"a = b = c", "(L2 = (L1 = L0))"},
        {"1 + x = 2", "(1 + (L0 = 2))"},
        {"obj.x = 1", "(L0.x = 1)"},
        {"obj.a.b = c + 1", "(L0.a().b = (L1 + 1))"},
        {"$g = $h", "($g = $h)"},
        {"arg = 3", "(arg = 3)"},
        // Calls and built-ins.
        {"f()", "f()"},
        {"f", "f()"},
        {"f(1, 2,)", "f(1, 2)"},
        {"f(1, *items)", "f(1, *items())"},
        {"f(*[1])", "f(*[1])"},
        {"rand(g(1))", "rand(g(1))"},
        {"lst.append(1, 2)", "L0.append(1, 2)"},
        // Keywords are names outside their places.
        {"x = if", "(L1 = L0)"},
        {"x = and", "(L1 = L0)"},
        {"x = 99999999999", "(L1 = L0)"},
        {"0x = 1", "(L0 = 1)"},
        // Statements.
        {"a; b", "{L0; L1}"},
        {"return 1", "return(1)"},
        {"if a: b", "if(L0, L1)"},
        {"if a: b\nelse: c", "if(L0, L1, L2)"},
        {"if a:\n  b\nelif c:\n  d\nelse:\n  e", "if(L0, L1, if(L2, L3, L4))"},
        {"if a: b\nelif c: d\nelif e: h", "if(L0, L1, if(L2, L3, if(L4, L5)))"},
        {"if a: b\nelse:\n  if c: d\n  else: e", "if(L0, L1, if(L2, L3, L4))"},
        {"if a:\n  b\n  c", "if(L0, {L1; L2})"},
        {"for x in items: f(x)", "for(L0, items(), f(L0))"},
        {"for x in [1, 2]:\n  if x: return x", "for(L0, [1, 2], if(L0, return(L0)))"},
        {"", "{}"},
        {"a\nb\nc", "{L0; L1; L2}"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(tree(source), expected) << source;
}

// The lines of the statements an if statement's branches run, the then
// branch of each link of its chain, then its else.
std::vector<std::int32_t> branch_lines(const Code* node)
{
    if (const auto* list = dynamic_cast<const MultiStatement*>(node))
        node = list->statements.back().get();
    std::vector<std::int32_t> lines;
    const auto* link = dynamic_cast<const IfStatement*>(node);
    for (; link; link = dynamic_cast<const IfStatement*>(link->else_branch.get())) {
        lines.push_back(link->then_branch->line());
        if (link->else_branch && !dynamic_cast<const IfStatement*>(link->else_branch.get()))
            lines.push_back(link->else_branch->line());
    }
    return lines;
}

// Each branch's statements are at their own line, which a run's error is
// told at: a one-line suite at the line of its if, elif or else.
TEST(ScriptParser, EachBranchIsAtItsOwnLine)
{
    corvane::test::log_capture sink; // unassigned locals are logged
    const SymbolTable symbols = make_symbols();
    const std::pair<std::string, std::vector<std::int32_t>> cases[] = {
        {"if a: b\nelse: c", {1, 2}},
        {"if a:\n  b\nelse: c", {2, 3}},
        {"if a: b\nelif c: d\nelse: e", {1, 2, 3}},
        {"if a: b\nelif c: d\nelif e: f\nelse: g; h", {1, 2, 3, 4}},
        {"if a:\n  b\nelif c:\n  d\nelse:\n  e", {2, 4, 6}},
        {"x = 0\nif a: b\nelif c:\n  d\nelse: e", {2, 4, 5}},
    };
    for (const auto& [source, lines] : cases)
        EXPECT_EQ(branch_lines(compile(source + "\n", symbols).body.get()), lines) << source;
}

TEST(ScriptParser, ObjectContextNames)
{
    SymbolTable symbols = make_symbols(true);
    symbols.add_method(qstring("hp"));
    const std::pair<std::string, std::string> cases[] = {
        {"self", "self"},       {"@hp()", "@hp()"},       {"@hp", "@hp()"},        {"@speed = 2", "(@speed = 2)"},
        {"hp", "@hp()"},        {"hp(1)", "@hp(1)"},      {"hp = 1", "(@hp = 1)"}, {"self.x = 1", "(@x = 1)"},
        {"self.f(1)", "@f(1)"}, {"self.a.b", "@a().b()"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(test::print(compile(source, symbols).body.get(), &symbols), expected) << source;
    // A method name needs no object context.
    SymbolTable plain = make_symbols(false);
    plain.add_method(qstring("hp"));
    EXPECT_EQ(test::print(compile("hp", plain).body.get(), &plain), "@hp()");
}

TEST(ScriptParser, LocalSlots)
{
    corvane::test::log_capture sink;
    const std::vector<qstring> parameters{qstring("x"), qstring("y"), qstring("flag_id")};
    EXPECT_EQ(tree("z = x + y + flag_id", false, parameters), "(L3 = ((L0 + L1) + L2))");
    // The right side is compiled first: x = x + 1 makes the slot while reading it.
    const SymbolTable symbols = make_symbols();
    const compiled_function f = compile("n = n + 1\nm = k", symbols);
    EXPECT_EQ(test::print(f.body.get(), &symbols), "{(L0 = (L0 + 1)); (L2 = L1)}");
    EXPECT_EQ(f.local_count, 3);
    EXPECT_EQ(f.parameter_count, 0);
    // Only the local that is read and never set is reported.
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"Unassigned local var: 'k'"});
}

// Slots follow the first appearance of each name however many a text holds:
// parameters first (a name given twice is found at its first slot), then
// each local where it is first read or set, the right side of an assignment
// before its target. The reference walks the same names in a table of its own.
TEST(ScriptParser, LocalSlotsAtAnyCount)
{
    corvane::test::log_capture sink;
    EXPECT_EQ(tree("z = x + y\nx = z", false, {qstring("x"), qstring("y"), qstring("x")}),
              "{(L3 = (L0 + L1)); (L0 = L3)}");
    EXPECT_TRUE(sink.texts_from(3).empty());

    // Names met in a scattered order: a_i = c_(i mod 7) + a_(i / 2), then
    // now and again one read long after it was made.
    const int n = 20000;
    std::string source = "a0 = 0\n";
    std::vector<std::string> order{"a0"};
    for (int i = 1; i < n; ++i) {
        const std::string c = "c" + std::to_string(i % 7), earlier = "a" + std::to_string(i / 2);
        const std::string target = "a" + std::to_string(i);
        source += target + " = " + c + " + " + earlier + (i % 1000 == 0 ? " + a1" : "") + "\n";
        order.insert(order.end(), {c, earlier});
        if (i % 1000 == 0)
            order.push_back("a1");
        order.push_back(target);
    }
    std::map<std::string, int> slots;
    std::string expected = "{(L0 = 0)";
    for (const std::string& name : order)
        slots.try_emplace(name, int(slots.size()));
    for (int i = 1; i < n; ++i) {
        const auto slot = [&](const std::string& name) { return "L" + std::to_string(slots.at(name)); };
        std::string value = "(" + slot("c" + std::to_string(i % 7)) + " + " + slot("a" + std::to_string(i / 2)) + ")";
        if (i % 1000 == 0)
            value = "(" + value + " + " + slot("a1") + ")";
        expected += "; (" + slot("a" + std::to_string(i)) + " = " + value + ")";
    }
    expected += "}";
    sink.clear();
    const SymbolTable symbols = make_symbols();
    const compiled_function f = compile(source, symbols);
    EXPECT_EQ(test::print(f.body.get(), &symbols), expected);
    EXPECT_EQ(f.local_count, n + 7);
    EXPECT_EQ(slots.size(), std::size_t(n + 7));
    // The c's are read, never set: told in the order of their slots.
    std::vector<std::string> unassigned;
    for (int k = 1; k <= 7; ++k)
        unassigned.push_back("Unassigned local var: 'c" + std::to_string(k % 7) + "'");
    EXPECT_EQ(sink.texts_from(3), unassigned);
}

TEST(ScriptParser, SymbolLookupsAndArity)
{
    corvane::test::log_capture sink;
    EXPECT_EQ(tree("rand(1, 2)"), "rand(1, 2)");
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"Invalid number of arguments for 'rand'"});
    sink.clear();
    EXPECT_EQ(tree("rand(*items)"), "rand(*items())");
    EXPECT_EQ(tree("rand(5)"), "rand(5)");
    EXPECT_TRUE(sink.texts_from(3).empty());
    EXPECT_EQ(tree("rand"), "rand()");
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"Invalid number of arguments for 'rand'"});
    // A name added twice keeps its first id, flags and counts.
    SymbolTable table(false);
    EXPECT_EQ(table.add_symbol("a", false, 1, 1), 0);
    EXPECT_EQ(table.add_symbol("b", true, 0, 0), 1);
    sink.clear();
    EXPECT_EQ(table.add_symbol("a", true, 0, 5), 0);
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"Symbol 'a' multiply added to symbol table."});
    EXPECT_THROW(table.lookup("a", true, 0), parse_error);
    EXPECT_EQ(table.lookup("b", true, 0), 1);
    EXPECT_EQ(table.lookup("c", false, 0), -1);
}

TEST(ScriptParser, CompileErrorsAreByteExact)
{
    const std::string at = "Parse error on ";
    const std::pair<std::string, std::string> cases[] = {
        {"self", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: 'self' can only be accessed in object context."},
        {"x = @hp",
         at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: Instance attributes can only be accessed in object context."},
        {"@hp = 1",
         at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: Instance attributes can only be accessed in object context."},
        {"$g(1) + 2",
         at + "SYMBOL ('+') [File: 't.txt' Line: 1 Column: 7]: Global variable '$g' cannot be called with arguments."},
        {"x(1)", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: Local variable 'x' cannot be called with arguments."},
        {"self = 1", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: 'self' cannot be the target of an assignment."},
        {"rand = 1", "Parse error: 'rand' cannot be assigned to"},
        {"x = 0xz", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: Illegal hex literal"},
        {"a;", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: expected word"},
        {"[,]", at + "SYMBOL (',') [File: 't.txt' Line: 1 Column: 2]: expected word"},
        {"(1", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: expected symbol ')'"},
        {"a[1", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: expected symbol ']'"},
        {"[1 2]", at + "WORD ('2') [File: 't.txt' Line: 1 Column: 4]: expected symbol ']'"},
        {"f(*a, b)", at + "SYMBOL (',') [File: 't.txt' Line: 1 Column: 5]: expected symbol ')'"},
        {"c ? a d", at + "WORD ('d') [File: 't.txt' Line: 1 Column: 7]: expected symbol ':'"},
        {"if a b", at + "WORD ('b') [File: 't.txt' Line: 1 Column: 6]: expected symbol ':'"},
        {"for x of y: z", at + "WORD ('of') [File: 't.txt' Line: 1 Column: 7]: expected keyword 'in'"},
        {"if a: if b: c", at + "WORD ('b') [File: 't.txt' Line: 1 Column: 10]: expected newline"},
        {"if a:\nb", at + "WORD ('b') [File: 't.txt' Line: 2 Column: 1]: expected indent"},
        {"a.1x = 2", ""},
        {"a.(b)", at + "SYMBOL ('(') [File: 't.txt' Line: 1 Column: 3]: expected word"},
    };
    for (const auto& [source, message] : cases)
        EXPECT_EQ(compile_error(source), message) << source;
    const std::pair<std::string, std::string> in_object[] = {
        {"self(1)", at + "NEWLINE [File: 't.txt' Line: 2 Column: 1]: 'self' cannot be called with argumenmts."},
    };
    for (const auto& [source, message] : in_object)
        EXPECT_EQ(compile_error(source, true), message) << source;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(ScriptParser, NestingIsBounded)
{
    corvane::test::log_capture sink;
    const std::string too_deep = "nesting too deep";
    // Moderate nesting compiles.
    EXPECT_EQ(compile_error(repeat("(", 150) + "1" + repeat(")", 150)), "");
    EXPECT_EQ(compile_error("x = " + repeat("-", 150) + "1"), "");
    EXPECT_EQ(compile_error("x = 1" + repeat(" * 1", 150)), "");
    EXPECT_EQ(compile_error("x = 1" + repeat(" + 1", 150)), "");
    std::string blocks;
    for (int i = 0; i < 60; ++i)
        blocks += std::string(static_cast<std::size_t>(2 * i), ' ') + "if x:\n";
    EXPECT_EQ(compile_error(blocks + std::string(120, ' ') + "y\n"), "");
    // Deep nesting of every kind fails with the language's error, never a crash.
    const std::string deep[] = {
        repeat("(", 5000) + "1" + repeat(")", 5000),
        "x = " + repeat("-", 5000) + "1",
        "x = " + repeat("not ", 5000) + "1",
        "x = 1" + repeat(" * 1", 5000),
        "x = 1" + repeat(" + 1", 5000),
        "x = 1" + repeat(" and 1", 5000),
        "x = a" + repeat(".b", 5000),
        "x = a" + repeat("[1]", 5000),
        "x = " + repeat("c ? 1 : ", 5000) + "2",
        "x = " + repeat("[", 5000) + repeat("]", 5000),
        "x = " + repeat("f(", 5000) + repeat(")", 5000),
        "x = " + repeat("a = ", 5000) + "1",
    };
    for (const std::string& source : deep) {
        const std::string message = compile_error(source);
        EXPECT_NE(message.find(too_deep), std::string::npos) << source.substr(0, 30) << ": " << message;
    }
    std::string deep_blocks;
    for (int i = 0; i < 250; ++i)
        deep_blocks += std::string(static_cast<std::size_t>(i), ' ') + "if x:\n";
    deep_blocks += std::string(250, ' ') + "y\n";
    const std::string message = compile_error(deep_blocks);
    EXPECT_NE(message.find(too_deep), std::string::npos) << message;
    EXPECT_EQ(message.substr(0, 15), "Parse error on ");
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Blocks "if x:" nested `depth` deep, a space deeper each, from column `from` on.
std::string blocks(int depth, int from = 0)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += spaces(from + i) + "if x:\n";
    return out;
}

// An elif chain is as deep as its deepest branch, however long it is; what
// nests for real (blocks, an "if" in an else suite, expressions) still meets
// the limit, with the same error.
TEST(ScriptParser, AnElifChainIsBoundedByItsLengthNotItsDepth)
{
    corvane::test::log_capture sink;
    const SymbolTable symbols = make_symbols();
    const compiled_function one = compile(elif_chain(1), symbols);
    const compiled_function two = compile(elif_chain(2), symbols);
    const std::int64_t branch_nodes = two.body->size() - one.body->size();
    EXPECT_EQ(branch_nodes, 6) << "the link, its comparison of a local and a number, its assignment of a number";
    for (const int n : {200, 1500, 20000}) {
        SCOPED_TRACE(n);
        const compiled_function f = compile(elif_chain(n), symbols);
        EXPECT_EQ(f.body->height(), one.body->height());
        // Every branch is in the tree, and in what a run of it costs.
        EXPECT_EQ(f.body->size(), one.body->size() + (n - 1) * branch_nodes);
    }

    std::string deep_branches = "if x: y = 0\n";
    for (int i = 0; i < 200; ++i)
        deep_branches += "elif x: y = " + repeat("(", 150) + "1" + repeat(")", 150) + "\n";
    // "if x: y" with an else suite holding the next, `depth` deep, around "y".
    const auto ifs_in_else_suites = [](int depth) {
        std::string out;
        for (int i = 0; i < depth; ++i)
            out += spaces(i) + "if x: y\n" + spaces(i) + "else:\n";
        return out + spaces(depth) + "y\n";
    };
    const struct {
        const char* what;
        std::string source;
        bool compiles;
    } cases[] = {
        {"blocks 198 deep", blocks(198) + spaces(198) + "y\n", true},
        {"blocks 199 deep", blocks(199) + spaces(199) + "y\n", false},
        {"an if in each else suite, 198 deep", ifs_in_else_suites(198), true},
        {"an if in each else suite, 199 deep", ifs_in_else_suites(199), false},
        {"200 branches, each 150 parentheses deep", deep_branches, true},
        {"a chain of 1,500 in blocks 150 deep", blocks(150) + elif_chain(1500, 150), true},
        {"blocks 198 deep in the last of 1,500 branches",
         "if x: y = 0\n" + elifs(1, 1499) + "elif x:\n" + blocks(197, 1) + spaces(198) + "y\n", true},
        {"blocks 199 deep in a branch amid 1,500",
         "if x: y = 0\n" + elifs(1, 750) + "elif x:\n" + blocks(198, 1) + spaces(199) + "y\n" + elifs(751, 1500) +
             "else: y = 2\n",
         false},
        {"conditional operators 5,000 deep", "x = " + repeat("c ? 1 : ", 5000) + "2\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = compile_error(c.source);
        if (c.compiles) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_EQ(message.substr(0, 15), "Parse error on ");
            EXPECT_NE(message.find("nesting too deep"), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace corvane::quorvin
