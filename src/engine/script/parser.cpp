/*
 * Turns a block's tokens into a tree of code nodes by recursive descent, with one function for
 * each level of precedence. Statements lead down to parse_expression, which descends through or,
 * and, comparison, sum, product, unary and postfix to parse_primary. The functions share one
 * ParsingContext: the token position they move forward, the nesting depth, the current statement's
 * line and the table of locals. Names are settled as they are read, so the order of parsing also
 * fixes the order of local slots, and parameters must be added before the block is parsed to come
 * first.
 */
#include "engine/script/parser.hpp"

#include "core/text_errors.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/string_object.hpp"

#include <sstream>

namespace corvane::quorvin {

namespace {

// One level of nesting of the parse functions while alive; past max_nesting the
// compilation fails instead of running out of stack.
class nesting_guard {
public:
    explicit nesting_guard(ParsingContext& context) : context_(context)
    {
        if (++context_.nesting > max_nesting) {
            // The destructor does not run for an object whose constructor throws, so the level is
            // given back here before failing.
            --context_.nesting;
            context_.tokens.fail("nesting too deep");
        }
    }
    nesting_guard(const nesting_guard&) = delete;
    nesting_guard& operator=(const nesting_guard&) = delete;
    ~nesting_guard() { --context_.nesting; }

private:
    ParsingContext& context_;
};

// Makes a node of the statement at `line`; a tree that grows higher than
// max_nesting fails the compilation, so that evaluating it stays within the
// stack.
template <typename Node, typename... Args> code_ptr make_at(ParsingContext& context, std::int32_t line, Args&&... args)
{
    auto node = std::make_shared<Node>(std::forward<Args>(args)...);
    // Chains such as a + b + c are read in a loop that does not raise the nesting count, yet each
    // operator puts another node on top of the tree. This check is what bounds them.
    if (node->height() > max_nesting)
        context.tokens.fail("nesting too deep");
    node->set_line(line);
    return node;
}

// Makes a node of the statement being parsed.
template <typename Node, typename... Args> code_ptr make(ParsingContext& context, Args&&... args)
{
    return make_at<Node>(context, context.line, std::forward<Args>(args)...);
}

// While alive, the nodes made belong to the statement that begins at the
// current token; the enclosing statement's line comes back after.
class statement_line {
public:
    explicit statement_line(ParsingContext& context) : context_(context), outer_(context.line)
    {
        // The current token is the statement's first only until something advances, so this object
        // has to be made before the keyword is consumed.
        context_.line = context_.tokens.position()->line;
    }
    statement_line(const statement_line&) = delete;
    statement_line& operator=(const statement_line&) = delete;
    ~statement_line() { context_.line = outer_; }

private:
    ParsingContext& context_;
    std::int32_t outer_;
};

// A lone statement is returned as it is, without a wrapper. An empty list still gives a
// MultiStatement, so an empty block has a node too.
code_ptr single_or_multi(ParsingContext& context, std::vector<code_ptr> statements)
{
    if (statements.size() == 1)
        return std::move(statements.front());
    return make<MultiStatement>(context, std::move(statements));
}

bool is_decimal(const std::string& text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    // The loop finds nothing wrong with an empty text, which has no value to give.
    return !text.empty();
}

// The value of a run of decimal digits, or -1 above 2147483647.
std::int64_t decimal_value(const std::string& text)
{
    std::int64_t v = 0;
    for (const char c : text) {
        v = v * 10 + (c - '0');
        // Tested after each digit, so v is at most 2147483647 before a step and 21474836479 after
        // it: the 64-bit arithmetic cannot overflow however long the run is.
        if (v > 2147483647)
            return -1;
    }
    return v;
}

binary_operation comparison_operation(const token_stream& tokens)
{
    // The kind is checked before the text, so that a string literal containing < is not taken for
    // an operator. The null result is what ends the loop in parse_comparison.
    if (!tokens.is_kind(token_type::SYMBOL))
        return nullptr;
    const std::string& s = tokens.position()->text;
    if (s == "<")
        return op_less;
    if (s == ">")
        return op_greater;
    if (s == "==")
        return op_equal;
    if (s == "!=")
        return op_not_equal;
    if (s == "<=")
        return op_less_equal;
    if (s == ">=")
        return op_greater_equal;
    return nullptr;
}

} // namespace

// The assigned mark only goes from false to true. In x = x + 1 with a new x, the read on the right
// adds the slot unassigned, and the assignment then marks that same slot.
std::int32_t ParsingContext::local_index(const std::string& name, bool assignment)
{
    // For a new name the slot is the index that push_back fills next; a known name keeps the slot
    // it has. The two containers must be changed together for the slots to stay valid indexes.
    const auto [slot, added] = slots_.try_emplace(name, static_cast<std::int32_t>(locals_.size()));
    if (added)
        locals_.push_back(local{name, assignment});
    else if (assignment)
        locals_[static_cast<std::size_t>(slot->second)].assigned = true;
    return slot->second;
}

void ParsingContext::add_parameter(const std::string& name)
{
    slots_.try_emplace(name, static_cast<std::int32_t>(locals_.size()));
    // Added even when the name is a repeat, so that each parameter's slot matches its position:
    // (a, a, b) takes slots 0, 1 and 2, with a found at 0 and b at 2.
    locals_.push_back(local{name, true});
}

code_ptr parse_statement_list(ParsingContext& context)
{
    std::vector<code_ptr> statements;
    while (!context.tokens.at_end())
        statements.push_back(parse_statement(context));
    return single_or_multi(context, std::move(statements));
}

code_ptr parse_statement(ParsingContext& context)
{
    // Blocks within blocks come back through this function, so their depth is counted here.
    nesting_guard guard(context);
    const statement_line here(context);
    token_stream& tokens = context.tokens;
    if (tokens.is_word("if")) {
        tokens.advance();
        code_ptr condition = parse_expression(context);
        tokens.expect_symbol(":");
        code_ptr then_branch = parse_suite(context);
        code_ptr else_branch = parse_else(context);
        return make<IfStatement>(context, std::move(condition), std::move(then_branch), std::move(else_branch));
    }
    if (tokens.is_word("for")) {
        tokens.advance();
        const std::string name = tokens.read_word();
        tokens.expect_keyword("in");
        code_ptr sequence = parse_expression(context);
        tokens.expect_symbol(":");
        code_ptr body = parse_suite(context);
        // The loop variable is looked up after the sequence and the body. If the body has already
        // read it, this finds that slot and marks it assigned; otherwise it comes after the locals
        // the body added.
        const std::int32_t slot = context.local_index(name, true);
        return make<ForStatement>(context, slot, std::move(sequence), std::move(body));
    }
    return parse_statement_line(context);
}

code_ptr parse_else(ParsingContext& context)
{
    // An elif chain is read in a loop, each branch at the depth of its "if",
    // and built from its end: however long, it is one level of nesting.
    struct elif_branch {
        std::int32_t line;
        code_ptr condition;
        code_ptr then_branch;
    };
    std::vector<elif_branch> elifs;
    token_stream& tokens = context.tokens;
    while (tokens.is_word("elif")) {
        const statement_line here(context);
        tokens.advance();
        code_ptr condition = parse_expression(context);
        tokens.expect_symbol(":");
        code_ptr then_branch = parse_suite(context);
        // The line is stored because the statement_line ends with this round, while the nodes are
        // made only after the whole chain has been read.
        elifs.push_back({context.line, std::move(condition), std::move(then_branch)});
    }
    code_ptr otherwise;
    if (tokens.is_word("else")) {
        // The suite's statement on the same line is the else's, not the if's.
        const statement_line here(context);
        tokens.advance();
        tokens.expect_symbol(":");
        otherwise = parse_suite(context);
    }
    // For elif b, elif c, else d, the node of c is made first with d as its else, then the node of
    // b with c's node as its else. Without an else, the innermost node gets a null one.
    for (auto branch = elifs.rbegin(); branch != elifs.rend(); ++branch)
        otherwise = make_at<IfStatement>(context, branch->line, std::move(branch->condition),
                                         std::move(branch->then_branch), std::move(otherwise));
    return otherwise;
}

code_ptr parse_suite(ParsingContext& context)
{
    token_stream& tokens = context.tokens;
    // A suite on the header's own line holds simple statements only, since "if" and "for" are
    // recognised in parse_statement alone. It adds no statement_line, so its nodes keep the line
    // of the header.
    if (!tokens.is_kind(token_type::NEWLINE))
        return parse_statement_line(context);
    tokens.advance();
    tokens.expect_indent();
    std::vector<code_ptr> statements;
    while (!tokens.is_kind(token_type::DEDENT)) {
        // Only a DEDENT closes the block, so running out of tokens is reported here instead of
        // asking parse_statement for a statement that is not there.
        if (tokens.at_end())
            tokens.fail("expected dedent");
        statements.push_back(parse_statement(context));
    }
    tokens.advance();
    return single_or_multi(context, std::move(statements));
}

code_ptr parse_statement_line(ParsingContext& context)
{
    std::vector<code_ptr> statements;
    statements.push_back(parse_simple_statement(context));
    // Each ";" calls for another simple statement, so it separates statements rather than ending
    // them.
    while (context.tokens.is_symbol(";")) {
        context.tokens.advance();
        statements.push_back(parse_simple_statement(context));
    }
    context.tokens.expect_newline();
    return single_or_multi(context, std::move(statements));
}

code_ptr parse_simple_statement(ParsingContext& context)
{
    if (context.tokens.is_word("return")) {
        context.tokens.advance();
        code_ptr v = parse_expression(context);
        return make<ReturnStatement>(context, std::move(v));
    }
    return parse_expression(context);
}

code_ptr parse_expression(ParsingContext& context)
{
    // Parentheses, list items, arguments, indexes and assigned values all come back through this
    // function, so this guard counts their depth.
    nesting_guard guard(context);
    code_ptr condition = parse_or(context);
    if (!context.tokens.is_symbol("?"))
        return condition;
    context.tokens.advance();
    code_ptr then_branch = parse_expression(context);
    context.tokens.expect_symbol(":");
    // The else part is a full expression again, so conditionals group from the right: a ? b : c ?
    // d : e is a ? b : (c ? d : e).
    code_ptr else_branch = parse_expression(context);
    // The conditional expression shares its node type with the "if" statement, so a change to
    // IfStatement affects both.
    return make<IfStatement>(context, std::move(condition), std::move(then_branch), std::move(else_branch));
}

code_ptr parse_or(ParsingContext& context)
{
    code_ptr left = parse_and(context);
    while (context.tokens.is_word("or")) {
        context.tokens.advance();
        code_ptr right = parse_and(context);
        left = make<OrExpression>(context, std::move(left), std::move(right));
    }
    return left;
}

code_ptr parse_and(ParsingContext& context)
{
    code_ptr left = parse_comparison(context);
    while (context.tokens.is_word("and")) {
        context.tokens.advance();
        code_ptr right = parse_comparison(context);
        left = make<AndExpression>(context, std::move(left), std::move(right));
    }
    return left;
}

code_ptr parse_comparison(ParsingContext& context)
{
    code_ptr left = parse_additive(context);
    // Comparisons chain from the left on their 1 or 0 results: 3 > 2 > 1 is (3 > 2) > 1, that is 1
    // > 1, which gives 0.
    while (const binary_operation operation = comparison_operation(context.tokens)) {
        context.tokens.advance();
        code_ptr right = parse_additive(context);
        left = make<BinaryExpression>(context, operation, std::move(left), std::move(right));
    }
    return left;
}

code_ptr parse_additive(ParsingContext& context)
{
    code_ptr left = parse_multiplicative(context);
    while (true) {
        binary_operation operation;
        if (context.tokens.is_symbol("+"))
            operation = op_add;
        else if (context.tokens.is_symbol("-"))
            operation = op_subtract;
        else
            return left;
        context.tokens.advance();
        code_ptr right = parse_multiplicative(context);
        // The tree so far becomes the left operand, so sums group from the left: 10 - 3 - 2 is (10
        // - 3) - 2 = 5.
        left = make<BinaryExpression>(context, operation, std::move(left), std::move(right));
    }
}

code_ptr parse_multiplicative(ParsingContext& context)
{
    code_ptr left = parse_unary(context);
    binary_operation operation;
    if (context.tokens.is_symbol("*"))
        operation = op_multiply;
    else if (context.tokens.is_symbol("/"))
        operation = op_divide;
    else if (context.tokens.is_symbol("%"))
        operation = op_modulo;
    else
        return left;
    context.tokens.advance();
    // This recursion does not pass through parse_expression, so it needs a guard of its own. It
    // stands after the operator test, so an operand without an operator takes up no level.
    nesting_guard guard(context);
    // The right operand is the whole rest of the chain, so products group from the right: 100 / 10
    // / 5 is 100 / (10 / 5) = 50.
    code_ptr right = parse_multiplicative(context);
    return make<BinaryExpression>(context, operation, std::move(left), std::move(right));
}

// Both operators bind tighter than any binary one and looser than postfix: not a == b is (not a)
// == b, while -a.b negates the result of a.b.
code_ptr parse_unary(ParsingContext& context)
{
    unary_operation operation;
    if (context.tokens.is_word("not"))
        operation = op_not;
    else if (context.tokens.is_symbol("-"))
        operation = op_negate;
    else
        return parse_postfix(context);
    context.tokens.advance();
    // A run such as - - - x recurses here without reaching parse_expression, so each operator
    // counts as a level.
    nesting_guard guard(context);
    code_ptr operand = parse_unary(context);
    return make<UnaryExpression>(context, operation, std::move(operand));
}

code_ptr parse_postfix(ParsingContext& context)
{
    token_stream& tokens = context.tokens;
    code_ptr node = parse_primary(context);
    while (true) {
        if (tokens.is_symbol(".")) {
            tokens.advance();
            qstring name(tokens.read_word());
            // An assignment ends the postfix chain, because its value is a full expression that
            // has already taken whatever belongs to it.
            if (tokens.is_symbol("=")) {
                tokens.advance();
                code_ptr v = parse_expression(context);
                return make_attribute_assignment(context, std::move(node), std::move(name), std::move(v));
            }
            argument_list arguments = parse_arguments(context);
            // SelfNode is one shared instance, so comparing pointers is enough to recognise it.
            // Only the first step after self matches: in self.a.b, b is called on the result of a.
            if (node == SelfNode::instance())
                node = make<SelfMethodCall>(context, std::move(name), std::move(arguments));
            else
                node = make<MethodCall>(context, std::move(node), std::move(name), std::move(arguments));
        } else if (tokens.is_symbol("[")) {
            tokens.advance();
            code_ptr index = parse_expression(context);
            tokens.expect_symbol("]");
            node = make<BinaryExpression>(context, op_index, std::move(node), std::move(index));
        } else {
            return node;
        }
    }
}

code_ptr parse_primary(ParsingContext& context)
{
    token_stream& tokens = context.tokens;
    if (tokens.is_kind(token_type::STRING)) {
        // Literals written one after another are one string, held to one
        // string's length as each literal is: whole characters are kept while
        // they fit, and the rest is left out, with an error at the string.
        const token& first = tokens.current();
        constexpr auto most = static_cast<std::size_t>(script_string_bytes);
        std::string text;
        bool too_long = false;
        while (tokens.is_kind(token_type::STRING)) {
            const std::string piece = tokens.read_string();
            std::size_t kept = piece.size();
            if (text.size() + kept > most) {
                too_long = true;
                // text never exceeds most, so the subtraction cannot go below zero. kept is now
                // less than the piece's size, so piece[kept] is the first byte left out. With 2
                // bytes of room and a three-byte character at the start of the piece, kept drops
                // from 2 to 0.
                kept = most - text.size();
                // The lexer gives whole UTF-8 characters: cut before one's continuation bytes.
                while (kept > 0 && (static_cast<unsigned char>(piece[kept]) & 0xC0) == 0x80)
                    --kept;
            }
            text.append(piece, 0, kept);
        }
        if (too_long)
            tell_text_error(lexer_error_text(first.file.str(), first.line, first.column) + ": String too long");
        return make<Literal>(context, value(new string_object(std::move(text))));
    }
    if (tokens.is_symbol("(")) {
        tokens.advance();
        code_ptr inner = parse_expression(context);
        tokens.expect_symbol(")");
        // No node is made for the parentheses, so (self).x is treated just like self.x.
        return inner;
    }
    if (tokens.is_symbol("[")) {
        tokens.advance();
        std::vector<code_ptr> items;
        // The bracket is tested again after each comma, so [] and a trailing comma as in [1, 2,]
        // are both accepted.
        while (!tokens.is_symbol("]")) {
            items.push_back(parse_expression(context));
            if (!tokens.is_symbol(","))
                break;
            tokens.advance();
        }
        tokens.expect_symbol("]");
        return make<ListExpression>(context, std::move(items));
    }
    const std::string name = tokens.read_word();
    // Numbers arrive from the token stream as words, so they have to be picked out before the word
    // is treated as a name.
    if (is_decimal(name)) {
        if (const std::int64_t v = decimal_value(name); v >= 0)
            return make<Literal>(context, value(static_cast<std::int32_t>(v)));
    }
    if (name.size() >= 3 && name[0] == '0' && name[1] == 'x') {
        std::istringstream in(name.substr(2));
        std::int32_t v = 0;
        in >> std::hex >> v;
        // Reading into a signed 32-bit integer fails above 7fffffff, so 0xffffffff is refused
        // rather than turned into -1.
        if (in.fail() || v < 0)
            tokens.fail("Illegal hex literal");
        return make<Literal>(context, value(v));
    }
    // Assignment is recognised at this lowest level, so it can stand inside a larger expression: a
    // + b = 3 is a + (b = 3).
    if (tokens.is_symbol("=")) {
        tokens.advance();
        code_ptr v = parse_expression(context);
        return make_assignment(context, name, std::move(v));
    }
    argument_list arguments = parse_arguments(context);
    return resolve_name(context, name, std::move(arguments));
}

argument_list parse_arguments(ParsingContext& context)
{
    token_stream& tokens = context.tokens;
    argument_list list;
    // Without parentheses the list is empty, just as it is for (), so callers cannot tell f from
    // f().
    if (!tokens.is_symbol("("))
        return list;
    tokens.advance();
    while (!tokens.is_symbol(")")) {
        if (tokens.is_symbol("*")) {
            tokens.advance();
            list.spread = parse_expression(context);
            // A spread has to be the last argument: nothing but the closing parenthesis may follow
            // it, not even a comma.
            break;
        }
        list.arguments.push_back(parse_expression(context));
        if (!tokens.is_symbol(","))
            break;
        tokens.advance();
    }
    tokens.expect_symbol(")");
    return list;
}

// The order of the tests is the order of precedence: self, the $ and @ prefixes, methods, the
// symbol table, and last a local. A method therefore hides a symbol of the same name, and either
// one hides a local. Keep it in line with make_assignment, so that a name is resolved alike when
// read and when written.
code_ptr resolve_name(ParsingContext& context, const std::string& name, argument_list arguments)
{
    token_stream& tokens = context.tokens;
    const bool has_arguments = arguments.has_arguments();
    if (name == "self") {
        // The stored message keeps its spelling.
        if (has_arguments)
            tokens.fail("'self' cannot be called with argumenmts.");
        if (!context.object_context)
            tokens.fail("'self' can only be accessed in object context.");
        return SelfNode::instance();
    }
    if (name[0] == '$') {
        if (has_arguments)
            tokens.fail("Global variable '" + name + "' cannot be called with arguments.");
        return make<GlobalVariable>(context, name.substr(1));
    }
    if (name[0] == '@') {
        if (!context.object_context)
            tokens.fail("Instance attributes can only be accessed in object context.");
        // The prefix is dropped, so @x and self.x give the same kind of node with the same name.
        return make<SelfMethodCall>(context, qstring(name.substr(1)), std::move(arguments));
    }
    if (context.symbols->is_method(name))
        return make<SelfMethodCall>(context, qstring(name), std::move(arguments));
    // How many arguments a spread adds is not known while compiling, so -1 is passed in place of a
    // count.
    const std::int32_t id = context.symbols->lookup(name, false, arguments.spread ? -1 : arguments.count());
    if (id >= 0)
        return make<FuncCall>(context, id, std::move(arguments));
    if (has_arguments)
        tokens.fail("Local variable '" + name + "' cannot be called with arguments.");
    // A name found nowhere else is not an error here: it gets a local slot, left unassigned unless
    // an assignment marks it.
    return make<LocalVariable>(context, context.local_index(name, false));
}

// The value has already been parsed when the target is resolved, so new locals on the right take
// their slots first: in a = b, b gets slot 0 and a slot 1.
code_ptr make_assignment(ParsingContext& context, const std::string& name, code_ptr value_code)
{
    if (name == "self")
        context.tokens.fail("'self' cannot be the target of an assignment.");
    if (name[0] == '$')
        return make<GlobalAssignment>(context, name.substr(1), std::move(value_code));
    if (name[0] == '@') {
        if (!context.object_context)
            context.tokens.fail("Instance attributes can only be accessed in object context.");
        return make<SelfAttributeAssignment>(context, qstring(name.substr(1)), std::move(value_code));
    }
    if (context.symbols->is_method(name))
        return make<SelfAttributeAssignment>(context, qstring(name), std::move(value_code));
    // The flag true asks for the name as the target of an assignment, where resolve_name passes
    // false to read it.
    const std::int32_t id = context.symbols->lookup(name, true, 0);
    if (id >= 0)
        return make<Assignment>(context, id, std::move(value_code));
    return make<LocalAssignment>(context, context.local_index(name, true), std::move(value_code));
}

code_ptr make_attribute_assignment(ParsingContext& context, code_ptr target, qstring name, code_ptr value_code)
{
    // An assignment through self becomes the same node as one to an @ name, found by the pointer
    // comparison parse_postfix also uses.
    if (target == SelfNode::instance())
        return make<SelfAttributeAssignment>(context, std::move(name), std::move(value_code));
    return make<AttributeAssignment>(context, std::move(target), std::move(name), std::move(value_code));
}

} // namespace corvane::quorvin
