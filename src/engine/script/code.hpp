#pragma once
// The syntax-tree nodes of compiled scripts. Nodes are immutable once built and
// shared through shared pointers; evaluate walks the tree recursively (the
// compiler keeps every tree at most max_nesting high), but for a chain of
// IfStatements, each the else branch of the one before (an elif chain), which
// its head walks and frees in a loop: its length costs neither height nor
// stack.

#include "engine/script/operators.hpp"
#include "engine/script/value.hpp"
#include "util/qstring.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::quorvin {

class ExecutionContext;
class Code;

using code_ptr = std::shared_ptr<const Code>;

class Code {
public:
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;
    virtual ~Code();
    virtual value evaluate(ExecutionContext& context) const = 0;
    // How deep evaluating the tree recurses: 1 for a leaf, else one more than
    // the highest child; but an IfStatement's else branch that is an
    // IfStatement, which its evaluation walks in its own loop, counts at its
    // own height, not one more.
    int height() const noexcept { return height_; }
    // The number of nodes in the tree (at most max_code_size): the steps one run of it costs.
    std::int64_t size() const noexcept { return size_; }
    // The line of the statement the node belongs to (0: not known), which the
    // statements around it hand to the context as they run it.
    std::int32_t line() const noexcept { return line_; }
    // Set once by the compiler, before the tree is shared.
    void set_line(std::int32_t line) noexcept { line_ = line; }

    // Sizes stop growing here, far beyond any tree a file holds.
    static constexpr std::int64_t max_code_size = std::int64_t{1} << 40;
    struct shape {
        int height;
        std::int64_t size;
    };

protected:
    // A leaf.
    Code() noexcept : height_(1), size_(1) {}
    explicit Code(shape s) noexcept : height_(s.height), size_(s.size) {}

private:
    int height_;
    std::int32_t line_ = 0;
    std::int64_t size_;
};

// The arguments of a call: plain expressions, and the expression after "*" (or null).
struct argument_list {
    std::vector<code_ptr> arguments;
    code_ptr spread;

    // The number of plain arguments.
    std::int32_t count() const noexcept { return static_cast<std::int32_t>(arguments.size()); }
    bool has_arguments() const noexcept { return !arguments.empty() || spread; }
};

// The argument values: the plain ones in order, then one per item of the spread.
void evaluate_arguments(const argument_list& list, ExecutionContext& context, std::vector<value>& out);

class Literal final : public Code {
public:
    explicit Literal(value v) : Code(), stored(std::move(v)) {}
    value evaluate(ExecutionContext& context) const override;
    // A number, or the string object every evaluation gives.
    const value stored;
};

class ListExpression final : public Code {
public:
    explicit ListExpression(std::vector<code_ptr> items);
    value evaluate(ExecutionContext& context) const override;
    const std::vector<code_ptr> items;
};

class LocalVariable final : public Code {
public:
    explicit LocalVariable(std::int32_t slot) : Code(), slot(slot) {}
    value evaluate(ExecutionContext& context) const override;
    const std::int32_t slot;
};

class GlobalVariable final : public Code {
public:
    explicit GlobalVariable(std::string name) : Code(), name(std::move(name)) {}
    value evaluate(ExecutionContext& context) const override;
    // Without the "$".
    const std::string name;
};

class SelfNode final : public Code {
public:
    SelfNode() : Code() {}
    // The one instance every tree shares.
    static const code_ptr& instance();
    value evaluate(ExecutionContext& context) const override;
};

class FuncCall final : public Code {
public:
    FuncCall(std::int32_t id, argument_list arguments);
    value evaluate(ExecutionContext& context) const override;
    const std::int32_t id;
    const argument_list arguments;
};

class MethodCall final : public Code {
public:
    MethodCall(code_ptr target, qstring name, argument_list arguments);
    value evaluate(ExecutionContext& context) const override;
    const code_ptr target;
    const qstring name;
    const argument_list arguments;
};

class SelfMethodCall final : public Code {
public:
    SelfMethodCall(qstring name, argument_list arguments);
    value evaluate(ExecutionContext& context) const override;
    const qstring name;
    const argument_list arguments;
};

class UnaryExpression final : public Code {
public:
    UnaryExpression(unary_operation operation, code_ptr operand);
    value evaluate(ExecutionContext& context) const override;
    const unary_operation operation;
    const code_ptr operand;
};

class BinaryExpression final : public Code {
public:
    BinaryExpression(binary_operation operation, code_ptr left, code_ptr right);
    value evaluate(ExecutionContext& context) const override;
    const binary_operation operation;
    const code_ptr left;
    const code_ptr right;
};

class AndExpression final : public Code {
public:
    AndExpression(code_ptr left, code_ptr right);
    value evaluate(ExecutionContext& context) const override;
    const code_ptr left;
    const code_ptr right;
};

class OrExpression final : public Code {
public:
    OrExpression(code_ptr left, code_ptr right);
    value evaluate(ExecutionContext& context) const override;
    const code_ptr left;
    const code_ptr right;
};

// Assigns a built-in variable.
class Assignment final : public Code {
public:
    Assignment(std::int32_t id, code_ptr value_code);
    value evaluate(ExecutionContext& context) const override;
    const std::int32_t id;
    const code_ptr value_code;
};

class AttributeAssignment final : public Code {
public:
    AttributeAssignment(code_ptr target, qstring name, code_ptr value_code);
    value evaluate(ExecutionContext& context) const override;
    const code_ptr target;
    const qstring name;
    const code_ptr value_code;
};

class SelfAttributeAssignment final : public Code {
public:
    SelfAttributeAssignment(qstring name, code_ptr value_code);
    value evaluate(ExecutionContext& context) const override;
    const qstring name;
    const code_ptr value_code;
};

class LocalAssignment final : public Code {
public:
    LocalAssignment(std::int32_t slot, code_ptr value_code);
    value evaluate(ExecutionContext& context) const override;
    const std::int32_t slot;
    const code_ptr value_code;
};

class GlobalAssignment final : public Code {
public:
    GlobalAssignment(std::string name, code_ptr value_code);
    value evaluate(ExecutionContext& context) const override;
    // Without the "$".
    const std::string name;
    const code_ptr value_code;
};

// "if", "elif", "else" and the conditional operator; else_branch is null when
// absent. An else branch that is an IfStatement is a link of this one's chain
// (an "elif"): evaluating and freeing the chain go along it in a loop, so that
// a chain of any length costs one level of height and of stack.
class IfStatement final : public Code {
public:
    IfStatement(code_ptr condition, code_ptr then_branch, code_ptr else_branch);
    ~IfStatement() override;
    value evaluate(ExecutionContext& context) const override;
    const code_ptr condition;
    const code_ptr then_branch;
    const code_ptr else_branch;

private:
    // The else branch when it is the chain's next link, or null.
    const IfStatement* const next_link_;
};

class ForStatement final : public Code {
public:
    ForStatement(std::int32_t slot, code_ptr sequence, code_ptr body);
    value evaluate(ExecutionContext& context) const override;
    // The loop variable's slot.
    const std::int32_t slot;
    const code_ptr sequence;
    const code_ptr body;
};

class ReturnStatement final : public Code {
public:
    explicit ReturnStatement(code_ptr value_code);
    value evaluate(ExecutionContext& context) const override;
    const code_ptr value_code;
};

class MultiStatement final : public Code {
public:
    explicit MultiStatement(std::vector<code_ptr> statements);
    value evaluate(ExecutionContext& context) const override;
    const std::vector<code_ptr> statements;
};

} // namespace corvane::quorvin
