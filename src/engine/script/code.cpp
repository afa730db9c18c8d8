#include "engine/script/code.hpp"

#include "engine/script/execution_context.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace corvane::quorvin {

namespace {

// The height and size of a node's children together.
struct children {
    int height = 0;
    std::int64_t size = 0;

    void add(const code_ptr& node)
    {
        if (node) {
            height = std::max(height, node->height());
            size = std::min(size + node->size(), Code::max_code_size);
        }
    }
    void add(const std::vector<code_ptr>& nodes)
    {
        for (const code_ptr& n : nodes)
            add(n);
    }
    void add(const argument_list& list)
    {
        add(list.arguments);
        add(list.spread);
    }
};

// A node's height and size over its children.
template <typename... Parts> Code::shape above(const Parts&... parts)
{
    children c;
    (c.add(parts), ...);
    return {c.height + 1, std::min(c.size + 1, Code::max_code_size)};
}

// The shape of an IfStatement: the else branch that continues its chain is
// walked by the same loop, so it adds nothing to the height.
Code::shape if_shape(const code_ptr& condition, const code_ptr& then_branch, const code_ptr& else_branch,
                     bool else_is_link)
{
    const Code::shape s = above(condition, then_branch, else_branch);
    if (!else_is_link)
        return s;
    return {std::max(above(condition, then_branch).height, else_branch->height()), s.size};
}

// Where the chain link being freed by the loop of an outer IfStatement's
// destructor leaves its own next link, for that loop to free next.
thread_local code_ptr* next_link_to_free = nullptr;

const qstring& length_name()
{
    static const qstring name = static_qstring(ss_length);
    return name;
}

[[noreturn]] void fail() { throw scripting_error("Scripting error"); }

// Argument vectors kept with their capacity, one for each level of calls being
// evaluated inside each other's arguments or bodies, so that a call does not
// allocate its argument vector anew each time. Deeper levels use their own.
constexpr int kept_argument_levels = 64;
thread_local std::vector<value> kept_arguments[kept_argument_levels];
thread_local int argument_level = 0;

// An empty argument vector for one call; buffers nest strictly, as the calls do.
class argument_buffer {
public:
    argument_buffer() : values_(argument_level < kept_argument_levels ? &kept_arguments[argument_level] : &own_)
    {
        ++argument_level;
    }
    argument_buffer(const argument_buffer&) = delete;
    argument_buffer& operator=(const argument_buffer&) = delete;
    ~argument_buffer()
    {
        values_->clear();
        // A spread of a long list does not keep its memory.
        if (values_->capacity() > 64)
            std::vector<value>().swap(*values_);
        --argument_level;
    }
    std::vector<value>& values() noexcept { return *values_; }

private:
    std::vector<value> own_;
    std::vector<value>* values_;
};

// The item count of a sequence: its "length" method, with that call's number check and error wrapping.
std::int32_t sequence_length(const value& sequence)
{
    static const std::vector<value> no_arguments;
    return sequence.call_method(length_name(), no_arguments).to_int();
}

} // namespace

Code::~Code() = default;

void evaluate_arguments(const argument_list& list, ExecutionContext& context, std::vector<value>& out)
{
    out.reserve(list.arguments.size());
    for (const code_ptr& argument : list.arguments)
        out.push_back(argument->evaluate(context));
    if (list.spread) {
        const value sequence = list.spread->evaluate(context);
        const std::int32_t length = sequence_length(sequence);
        for (std::int32_t i = 0; i < length; ++i) {
            charge_steps(1);
            out.push_back(sequence.object_ptr()->get_item(value(i)));
        }
    }
}

value Literal::evaluate(ExecutionContext&) const { return stored; }

ListExpression::ListExpression(std::vector<code_ptr> items) : Code(above(items)), items(std::move(items)) {}

value ListExpression::evaluate(ExecutionContext& context) const
{
    value_vector values;
    values.reserve(items.size());
    for (const code_ptr& item : items)
        values.push_back(item->evaluate(context));
    return value(new list_object(std::move(values)));
}

value LocalVariable::evaluate(ExecutionContext& context) const
{
    return context.locals[static_cast<std::size_t>(slot)];
}

value GlobalVariable::evaluate(ExecutionContext& context) const { return context.get_global(name); }

const code_ptr& SelfNode::instance()
{
    static const code_ptr node = std::make_shared<const SelfNode>();
    return node;
}

value SelfNode::evaluate(ExecutionContext& context) const { return value(context.self); }

FuncCall::FuncCall(std::int32_t id, argument_list arguments)
    : Code(above(arguments)), id(id), arguments(std::move(arguments))
{}

value FuncCall::evaluate(ExecutionContext& context) const
{
    argument_buffer buffer;
    evaluate_arguments(arguments, context, buffer.values());
    return context.call_builtin(id, buffer.values());
}

MethodCall::MethodCall(code_ptr target, qstring name, argument_list arguments)
    : Code(above(target, arguments)), target(std::move(target)), name(std::move(name)), arguments(std::move(arguments))
{}

value MethodCall::evaluate(ExecutionContext& context) const
{
    const value object = target->evaluate(context);
    argument_buffer buffer;
    evaluate_arguments(arguments, context, buffer.values());
    return object.call_method(name, buffer.values());
}

SelfMethodCall::SelfMethodCall(qstring name, argument_list arguments)
    : Code(above(arguments)), name(std::move(name)), arguments(std::move(arguments))
{}

value SelfMethodCall::evaluate(ExecutionContext& context) const
{
    argument_buffer buffer;
    evaluate_arguments(arguments, context, buffer.values());
    if (!context.self)
        fail();
    const object_ref<object> self = context.self;
    return self->call_method(name, buffer.values());
}

UnaryExpression::UnaryExpression(unary_operation operation, code_ptr operand)
    : Code(above(operand)), operation(operation), operand(std::move(operand))
{}

value UnaryExpression::evaluate(ExecutionContext& context) const { return operation(operand->evaluate(context)); }

BinaryExpression::BinaryExpression(binary_operation operation, code_ptr left, code_ptr right)
    : Code(above(left, right)), operation(operation), left(std::move(left)), right(std::move(right))
{}

value BinaryExpression::evaluate(ExecutionContext& context) const
{
    const value r = right->evaluate(context);
    const value l = left->evaluate(context);
    return operation(l, r);
}

AndExpression::AndExpression(code_ptr left, code_ptr right)
    : Code(above(left, right)), left(std::move(left)), right(std::move(right))
{}

value AndExpression::evaluate(ExecutionContext& context) const
{
    if (!left->evaluate(context).truth())
        return value();
    return right->evaluate(context);
}

OrExpression::OrExpression(code_ptr left, code_ptr right)
    : Code(above(left, right)), left(std::move(left)), right(std::move(right))
{}

value OrExpression::evaluate(ExecutionContext& context) const
{
    value l = left->evaluate(context);
    if (l.truth())
        return l;
    return right->evaluate(context);
}

Assignment::Assignment(std::int32_t id, code_ptr value_code)
    : Code(above(value_code)), id(id), value_code(std::move(value_code))
{}

value Assignment::evaluate(ExecutionContext& context) const
{
    return context.set_builtin_variable(id, value_code->evaluate(context));
}

AttributeAssignment::AttributeAssignment(code_ptr target, qstring name, code_ptr value_code)
    : Code(above(target, value_code)),
      target(std::move(target)),
      name(std::move(name)),
      value_code(std::move(value_code))
{}

value AttributeAssignment::evaluate(ExecutionContext& context) const
{
    value v = value_code->evaluate(context);
    const value object = target->evaluate(context);
    object.set_attribute(name, v);
    return v;
}

SelfAttributeAssignment::SelfAttributeAssignment(qstring name, code_ptr value_code)
    : Code(above(value_code)), name(std::move(name)), value_code(std::move(value_code))
{}

value SelfAttributeAssignment::evaluate(ExecutionContext& context) const
{
    value v = value_code->evaluate(context);
    if (!context.self)
        fail();
    const object_ref<object> self = context.self;
    self->set_attribute(name, v);
    return v;
}

LocalAssignment::LocalAssignment(std::int32_t slot, code_ptr value_code)
    : Code(above(value_code)), slot(slot), value_code(std::move(value_code))
{}

value LocalAssignment::evaluate(ExecutionContext& context) const
{
    value v = value_code->evaluate(context);
    context.locals[static_cast<std::size_t>(slot)] = v;
    return v;
}

GlobalAssignment::GlobalAssignment(std::string name, code_ptr value_code)
    : Code(above(value_code)), name(std::move(name)), value_code(std::move(value_code))
{}

value GlobalAssignment::evaluate(ExecutionContext& context) const
{
    return context.set_global(name, value_code->evaluate(context));
}

IfStatement::IfStatement(code_ptr condition, code_ptr then_branch, code_ptr else_branch)
    : Code(if_shape(condition, then_branch, else_branch,
                    dynamic_cast<const IfStatement*>(else_branch.get()) != nullptr)),
      condition(std::move(condition)),
      then_branch(std::move(then_branch)),
      else_branch(std::move(else_branch)),
      next_link_(dynamic_cast<const IfStatement*>(this->else_branch.get()))
{}

IfStatement::~IfStatement()
{
    if (!next_link_)
        return;
    // The fields are no longer const once destruction has begun. A link that
    // the loop below frees hands its own next link back to the loop rather
    // than freeing it inside its destructor, so that a chain of any length is
    // freed at one depth. A loop of its own starts where no loop waits for a
    // link (the head of a chain, or one inside a branch being freed).
    code_ptr rest = std::move(const_cast<code_ptr&>(else_branch));
    if (next_link_to_free && !*next_link_to_free) {
        *next_link_to_free = std::move(rest);
        return;
    }
    code_ptr* const outer = next_link_to_free;
    code_ptr handed_back;
    next_link_to_free = &handed_back;
    while (rest) {
        rest.reset();
        rest = std::move(handed_back);
    }
    next_link_to_free = outer;
}

value IfStatement::evaluate(ExecutionContext& context) const
{
    // The chain is walked here, one link after another, rather than each
    // link evaluating the next: its length costs no stack.
    const IfStatement* link = this;
    while (true) {
        if (link->condition->evaluate(context).truth()) {
            context.line = link->then_branch->line();
            return link->then_branch->evaluate(context);
        }
        const Code* const otherwise = link->else_branch.get();
        if (!otherwise)
            return value();
        context.line = otherwise->line();
        if (!link->next_link_)
            return otherwise->evaluate(context);
        link = link->next_link_;
    }
}

ForStatement::ForStatement(std::int32_t slot, code_ptr sequence, code_ptr body)
    : Code(above(sequence, body)), slot(slot), sequence(std::move(sequence)), body(std::move(body))
{}

value ForStatement::evaluate(ExecutionContext& context) const
{
    const value items = sequence->evaluate(context);
    const std::int32_t count = sequence_length(items);
    object* const list = items.object_ptr();
    // A list (not a class derived from it) is read in place, with get_item's bounds check.
    const value_vector* const in_place =
        typeid(*list) == typeid(list_object) ? &static_cast<list_object*>(list)->items() : nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        // Each round costs the nodes of the body, so a long body cannot hide
        // its work behind a short count.
        charge_steps(body->size());
        if (in_place) {
            if (static_cast<std::size_t>(i) >= in_place->size())
                throw std::out_of_range("vector::at out of range");
            context.locals[static_cast<std::size_t>(slot)] = (*in_place)[static_cast<std::size_t>(i)];
        } else {
            context.locals[static_cast<std::size_t>(slot)] = list->get_item(value(i));
        }
        context.line = body->line();
        body->evaluate(context);
        // The next item is the loop's own work.
        context.line = line();
        if (context.returning)
            break;
    }
    return value();
}

ReturnStatement::ReturnStatement(code_ptr value_code) : Code(above(value_code)), value_code(std::move(value_code)) {}

value ReturnStatement::evaluate(ExecutionContext& context) const
{
    value v = value_code ? value_code->evaluate(context) : value();
    context.return_value = std::move(v);
    context.returning = true;
    return value();
}

MultiStatement::MultiStatement(std::vector<code_ptr> statements)
    : Code(above(statements)), statements(std::move(statements))
{}

value MultiStatement::evaluate(ExecutionContext& context) const
{
    value last;
    for (const code_ptr& statement : statements) {
        context.line = statement->line();
        last = statement->evaluate(context);
        if (context.returning)
            break;
    }
    return last;
}

} // namespace corvane::quorvin
