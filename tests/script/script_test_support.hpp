#pragma once
// Helpers of the script tests: token lists in a compact form, a printer of syntax
// trees, a symbol table with a few built-ins and a context that records what a
// script does through its hooks.

#include "core/told_once.hpp"
#include "engine/script/code.hpp"
#include "engine/script/execution_context.hpp"
#include "engine/script/function.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/string_object.hpp"
#include "engine/script/symbol_table.hpp"

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::quorvin::test {

// The tokens of the text, read as the file's first reading (a file's errors
// are told once for the program's life: core/text_errors.hpp).
inline token_vector lex(const std::string& text, const std::string& file = "t.txt")
{
    forget_all_told_places();
    token_vector tokens;
    tokenize(text, file, tokens);
    return tokens;
}

// "WORD:x SYMBOL:= WORD:1 NEWLINE EOF": kinds, with the text of symbols, words and strings.
inline std::string kinds(const token_vector& tokens)
{
    std::string out;
    for (const token& t : tokens) {
        if (!out.empty())
            out += ' ';
        out += token_type_name(t.kind);
        if (t.kind == token_type::SYMBOL || t.kind == token_type::WORD || t.kind == token_type::STRING)
            out += ":" + t.text;
    }
    return out;
}

inline std::string kinds(const std::string& text) { return kinds(lex(text)); }

// "KIND@line:column" of every token.
inline std::string positions(const token_vector& tokens)
{
    std::string out;
    for (const token& t : tokens) {
        if (!out.empty())
            out += ' ';
        out += std::string(token_type_name(t.kind)) + "@" + std::to_string(t.line) + ":" + std::to_string(t.column);
    }
    return out;
}

// The built-ins of the tests, with their ids in this order: rand (1 argument),
// arg (an assignable variable), f (any number of arguments), g (0 or 1), items (none).
inline SymbolTable make_symbols(bool object_context = false)
{
    SymbolTable table(object_context);
    table.add_symbol("rand", false, 1, 1);
    table.add_symbol("arg", true, 0, 0);
    table.add_symbol("f", false, 0, 100);
    table.add_symbol("g", false, 0, 1);
    table.add_symbol("items", false, 0, 0);
    return table;
}

const char* operator_text(binary_operation operation);

// The tree as text: numbers, "strings", [lists], L<slot> for locals, $name for
// globals, name(args) for built-ins, t.name(args) and @name(args) for methods,
// (a op b) for operators, a[i] for indexing, (target = value) for assignments,
// if(c, t[, e]), for(L<slot>, sequence, body), return(v), {a; b} for statement lists.
inline std::string print(const Code* node, const SymbolTable* symbols = nullptr);

inline std::string print_arguments(const argument_list& list, const SymbolTable* symbols)
{
    std::string out = "(";
    for (std::size_t i = 0; i < list.arguments.size(); ++i)
        out += (i ? ", " : "") + print(list.arguments[i].get(), symbols);
    if (list.spread)
        out += std::string(list.arguments.empty() ? "" : ", ") + "*" + print(list.spread.get(), symbols);
    return out + ")";
}

inline const char* operator_text(binary_operation operation)
{
    if (operation == op_multiply)
        return "*";
    if (operation == op_divide)
        return "/";
    if (operation == op_modulo)
        return "%";
    if (operation == op_add)
        return "+";
    if (operation == op_subtract)
        return "-";
    if (operation == op_less)
        return "<";
    if (operation == op_greater)
        return ">";
    if (operation == op_equal)
        return "==";
    if (operation == op_not_equal)
        return "!=";
    if (operation == op_less_equal)
        return "<=";
    if (operation == op_greater_equal)
        return ">=";
    return "?";
}

inline std::string print(const Code* node, const SymbolTable* symbols)
{
    if (!node)
        return "null";
    if (auto n = dynamic_cast<const Literal*>(node)) {
        if (n->stored.is_object())
            return "\"" + n->stored.to_string() + "\"";
        return n->stored.to_string();
    }
    if (auto n = dynamic_cast<const ListExpression*>(node)) {
        std::string out = "[";
        for (std::size_t i = 0; i < n->items.size(); ++i)
            out += (i ? ", " : "") + print(n->items[i].get(), symbols);
        return out + "]";
    }
    if (auto n = dynamic_cast<const LocalVariable*>(node))
        return "L" + std::to_string(n->slot);
    if (auto n = dynamic_cast<const GlobalVariable*>(node))
        return "$" + n->name;
    if (dynamic_cast<const SelfNode*>(node))
        return "self";
    if (auto n = dynamic_cast<const FuncCall*>(node))
        return (symbols ? symbols->name_of(n->id) : "#" + std::to_string(n->id)) +
               print_arguments(n->arguments, symbols);
    if (auto n = dynamic_cast<const MethodCall*>(node))
        return print(n->target.get(), symbols) + "." + n->name.str() + print_arguments(n->arguments, symbols);
    if (auto n = dynamic_cast<const SelfMethodCall*>(node))
        return "@" + n->name.str() + print_arguments(n->arguments, symbols);
    if (auto n = dynamic_cast<const UnaryExpression*>(node))
        return std::string(n->operation == op_not ? "(not " : "(-") + print(n->operand.get(), symbols) + ")";
    if (auto n = dynamic_cast<const BinaryExpression*>(node)) {
        if (n->operation == op_index)
            return print(n->left.get(), symbols) + "[" + print(n->right.get(), symbols) + "]";
        return "(" + print(n->left.get(), symbols) + " " + operator_text(n->operation) + " " +
               print(n->right.get(), symbols) + ")";
    }
    if (auto n = dynamic_cast<const AndExpression*>(node))
        return "(" + print(n->left.get(), symbols) + " and " + print(n->right.get(), symbols) + ")";
    if (auto n = dynamic_cast<const OrExpression*>(node))
        return "(" + print(n->left.get(), symbols) + " or " + print(n->right.get(), symbols) + ")";
    if (auto n = dynamic_cast<const Assignment*>(node))
        return "(" + (symbols ? symbols->name_of(n->id) : "#" + std::to_string(n->id)) + " = " +
               print(n->value_code.get(), symbols) + ")";
    if (auto n = dynamic_cast<const AttributeAssignment*>(node))
        return "(" + print(n->target.get(), symbols) + "." + n->name.str() + " = " +
               print(n->value_code.get(), symbols) + ")";
    if (auto n = dynamic_cast<const SelfAttributeAssignment*>(node))
        return "(@" + n->name.str() + " = " + print(n->value_code.get(), symbols) + ")";
    if (auto n = dynamic_cast<const LocalAssignment*>(node))
        return "(L" + std::to_string(n->slot) + " = " + print(n->value_code.get(), symbols) + ")";
    if (auto n = dynamic_cast<const GlobalAssignment*>(node))
        return "($" + n->name + " = " + print(n->value_code.get(), symbols) + ")";
    if (auto n = dynamic_cast<const IfStatement*>(node))
        return "if(" + print(n->condition.get(), symbols) + ", " + print(n->then_branch.get(), symbols) +
               (n->else_branch ? ", " + print(n->else_branch.get(), symbols) : "") + ")";
    if (auto n = dynamic_cast<const ForStatement*>(node))
        return "for(L" + std::to_string(n->slot) + ", " + print(n->sequence.get(), symbols) + ", " +
               print(n->body.get(), symbols) + ")";
    if (auto n = dynamic_cast<const ReturnStatement*>(node))
        return "return(" + print(n->value_code.get(), symbols) + ")";
    if (auto n = dynamic_cast<const MultiStatement*>(node)) {
        std::string out = "{";
        for (std::size_t i = 0; i < n->statements.size(); ++i)
            out += (i ? "; " : "") + print(n->statements[i].get(), symbols);
        return out + "}";
    }
    return "<unknown node>";
}

// Tokens and the function compiled from them; the tokens outlive nothing here,
// since a compiled tree keeps no pointer into them.
inline compiled_function compile(const std::string& source, const SymbolTable& symbols,
                                 const std::vector<qstring>& parameters = {})
{
    const token_vector tokens = lex(source);
    return compile_function(symbols, tokens.data(), tokens.data() + tokens.size() - 1, parameters);
}

// A context whose built-ins record their calls: rand(n) gives n * 10, arg is a
// variable, f(...) gives the count of its arguments, g(x) gives x, items() gives
// the list `items`; globals live in a map.
class test_context : public ExecutionContext {
public:
    test_context() = default;
    explicit test_context(object_ref<object> self) : ExecutionContext(std::move(self)) {}

    value set_builtin_variable(std::int32_t id, const value& v) override
    {
        calls.push_back("set#" + std::to_string(id) + "=" + v.to_string());
        if (id == 1)
            arg = v;
        return v;
    }
    value call_builtin(std::int32_t id, const std::vector<value>& arguments) override
    {
        std::string call = "call#" + std::to_string(id) + "(";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            call += (i ? "," : "") + arguments[i].to_string();
        calls.push_back(call + ")");
        switch (id) {
        case 0: return value(arguments.empty() ? 0 : arguments[0].to_int() * 10);
        case 1: return arg;
        case 2: return value(static_cast<std::int32_t>(arguments.size()));
        case 3: return arguments.empty() ? value() : arguments[0];
        case 4: return items;
        default: return value();
        }
    }
    value get_global(const std::string& name) override
    {
        calls.push_back("get$" + name);
        return globals[name];
    }
    value set_global(const std::string& name, const value& v) override
    {
        calls.push_back("set$" + name + "=" + v.to_string());
        return globals[name] = v;
    }

    std::vector<std::string> calls;
    std::map<std::string, value> globals;
    value arg;
    value items = value(new list_object());
};

// Branches "elif x == i: y = i" for i from `first` to `last`, at column `at`.
inline std::string elifs(int first, int last, int at = 0)
{
    std::string out;
    for (int i = first; i <= last; ++i)
        out += std::string(static_cast<std::size_t>(at), ' ') + "elif x == " + std::to_string(i) +
               ": y = " + std::to_string(i) + "\n";
    return out;
}

// "if x == 0: y = 0", `n` elif branches and "else: y = -1", at column `at`.
inline std::string elif_chain(int n, int at = 0)
{
    const std::string indent(static_cast<std::size_t>(at), ' ');
    return indent + "if x == 0: y = 0\n" + elifs(1, n, at) + indent + "else: y = -1\n";
}

} // namespace corvane::quorvin::test
