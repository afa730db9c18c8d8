/*
 * Carries out the script language's operators on values, each function looking at its operands
 * before it computes. Arithmetic and indexing turn down unsuitable operands through bad_operands,
 * while the comparisons have no such error and answer 1 or 0. Numbers go on to the header's inline
 * arithmetic; for + and indexing, a left operand that is an object does the work itself.
 */
#include "engine/script/operators.hpp"

namespace corvane::quorvin {

namespace {

[[noreturn]] void bad_operands() { throw scripting_error("Scripting error"); }

bool numbers(const value& left, const value& right) { return !left.is_object() && !right.is_object(); }

} // namespace

value op_not(const value& operand) { return value(operand.truth() ? 0 : 1); }

value op_negate(const value& operand)
{
    if (operand.is_object())
        bad_operands();
    return value(wrapping_negate(operand.number()));
}

value op_multiply(const value& left, const value& right)
{
    if (!numbers(left, right))
        bad_operands();
    return value(wrapping_multiply(left.number(), right.number()));
}

value op_divide(const value& left, const value& right)
{
    // floor_divide needs a divisor other than 0, so zero is refused first. -7 / 2 gives -4: the
    // truncated quotient -3 is lowered because the remainder -1 and the divisor differ in sign.
    if (!numbers(left, right) || right.number() == 0)
        bad_operands();
    return value(floor_divide(left.number(), right.number()));
}

value op_modulo(const value& left, const value& right)
{
    if (!numbers(left, right) || right.number() == 0)
        bad_operands();
    return value(floor_modulo(left.number(), right.number()));
}

value op_add(const value& left, const value& right)
{
    // The left operand decides: an object there is handed any right operand, but a number accepts
    // only another number.
    if (left.is_object())
        return left.object_ptr()->add(right);
    if (right.is_object())
        bad_operands();
    return value(wrapping_add(left.number(), right.number()));
}

value op_subtract(const value& left, const value& right)
{
    if (!numbers(left, right))
        bad_operands();
    return value(wrapping_subtract(left.number(), right.number()));
}

value op_less(const value& left, const value& right)
{
    return value(numbers(left, right) && left.number() < right.number() ? 1 : 0);
}

value op_greater(const value& left, const value& right)
{
    return value(numbers(left, right) && left.number() > right.number() ? 1 : 0);
}

value op_equal(const value& left, const value& right) { return value(left == right ? 1 : 0); }

value op_not_equal(const value& left, const value& right) { return value(left == right ? 0 : 1); }

value op_less_equal(const value& left, const value& right)
{
    // Pairs that are not two numbers have no order, so they give 1 only if == finds them equal.
    if (numbers(left, right) && left.number() < right.number())
        return value(1);
    return value(left == right ? 1 : 0);
}

value op_greater_equal(const value& left, const value& right)
{
    if (numbers(left, right) && left.number() > right.number())
        return value(1);
    return value(left == right ? 1 : 0);
}

value op_index(const value& left, const value& right)
{
    if (!left.is_object())
        bad_operands();
    return left.object_ptr()->get_item(right);
}

} // namespace corvane::quorvin
