#pragma once
// The script compiler's recursive descent: tokens of one block to a syntax tree.
// Names are resolved here: locals to slots, built-ins to symbol ids, methods,
// attributes and globals by name. Errors are parse_errors naming the current token.

#include "engine/script/code.hpp"
#include "engine/script/symbol_table.hpp"
#include "engine/script/token_stream.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane::quorvin {

class ParsingContext {
public:
    struct local {
        std::string name;
        bool assigned;
    };

    ParsingContext(token_stream tokens, const SymbolTable& symbols)
        : tokens(tokens), symbols(&symbols), object_context(symbols.object_context())
    {}

    // The slot of a local: an existing name's (marked assigned for an assignment),
    // or a new slot at the end.
    std::int32_t local_index(const std::string& name, bool assignment);
    // A parameter takes the next slot, assigned; a name given twice is found
    // at its first slot.
    void add_parameter(const std::string& name);
    // Every slot in order of its first appearance, parameters first.
    const std::vector<local>& locals() const noexcept { return locals_; }

    token_stream tokens;
    const SymbolTable* symbols;
    bool object_context;
    // How deeply the parse functions are nested right now.
    int nesting = 0;
    // The line of the statement being parsed: every node made meanwhile belongs to it.
    std::int32_t line = 0;

private:
    std::vector<local> locals_;
    // The slot of each name, so that a lookup costs a few comparisons however
    // many locals a text names (a description may name tens of thousands).
    // Ordered, not hashed: no choice of names, however hostile, makes its
    // lookups slower (names that collide in a hash would).
    std::map<std::string, std::int32_t, std::less<>> slots_;
};

code_ptr parse_statement_list(ParsingContext& context);
code_ptr parse_statement(ParsingContext& context);
// The else-part after an "if" suite, or null.
code_ptr parse_else(ParsingContext& context);
code_ptr parse_suite(ParsingContext& context);
code_ptr parse_statement_line(ParsingContext& context);
code_ptr parse_simple_statement(ParsingContext& context);
code_ptr parse_expression(ParsingContext& context);
code_ptr parse_or(ParsingContext& context);
code_ptr parse_and(ParsingContext& context);
code_ptr parse_comparison(ParsingContext& context);
code_ptr parse_additive(ParsingContext& context);
code_ptr parse_multiplicative(ParsingContext& context);
code_ptr parse_unary(ParsingContext& context);
code_ptr parse_postfix(ParsingContext& context);
code_ptr parse_primary(ParsingContext& context);
argument_list parse_arguments(ParsingContext& context);
code_ptr resolve_name(ParsingContext& context, const std::string& name, argument_list arguments);
code_ptr make_assignment(ParsingContext& context, const std::string& name, code_ptr value_code);
code_ptr make_attribute_assignment(ParsingContext& context, code_ptr target, qstring name, code_ptr value_code);

} // namespace corvane::quorvin
