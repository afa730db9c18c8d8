// Script values and objects: numbers, strings and lists with their counts, text
// forms, equality decided by the left operand, and the errors of the object operations.

#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/operators.hpp"
#include "engine/script/string_object.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace corvane::quorvin {
namespace {

// Counts its own live instances, to show that references free what they hold.
class probe : public object {
public:
    probe() { ++alive; }
    ~probe() override { --alive; }
    static inline int alive = 0;
};

template <typename F> std::string message_of(F&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

value list_of(std::vector<value> items) { return value(new list_object(std::move(items))); }

TEST(ScriptValue, NumbersAndTruth)
{
    EXPECT_TRUE(value() == value(0));
    EXPECT_FALSE(value().truth());
    EXPECT_FALSE(value(0).truth());
    EXPECT_TRUE(value(-1).truth());
    EXPECT_EQ(value().to_string(), "0");
    EXPECT_EQ(value(-5).to_string(), "-5");
    EXPECT_EQ(value(INT_MIN).to_string(), "-2147483648");
    EXPECT_EQ(value(7).to_int(), 7);
    // Every object is true, also an empty list or string.
    EXPECT_TRUE(list_of({}).truth());
    EXPECT_TRUE(value("").truth());
}

TEST(ScriptValue, ReferenceCounts)
{
    {
        value a(new probe());
        EXPECT_EQ(probe::alive, 1);
        EXPECT_EQ(a.object_ptr()->use_count(), 1);
        value b = a;
        EXPECT_EQ(a.object_ptr()->use_count(), 2);
        value c = std::move(b);
        EXPECT_EQ(a.object_ptr()->use_count(), 2);
        c = value(3);
        EXPECT_EQ(a.object_ptr()->use_count(), 1);
        EXPECT_EQ(c.number(), 3);
        object_ref<object> r = a.get_object();
        EXPECT_EQ(r->use_count(), 2);
        a = value();
        EXPECT_EQ(probe::alive, 1);
        r.reset();
        EXPECT_EQ(probe::alive, 0);
    }
    {
        // A list holding the only reference frees its items with it.
        value l = list_of({value(new probe()), value(new probe())});
        EXPECT_EQ(probe::alive, 2);
    }
    EXPECT_EQ(probe::alive, 0);
    // A long chain of nested lists is freed without a deep recursion.
    value chain = list_of({value(new probe())});
    for (int i = 0; i < 200000; ++i)
        chain = list_of({chain});
    chain = value();
    EXPECT_EQ(probe::alive, 0);
}

TEST(ScriptValue, TextForms)
{
    EXPECT_EQ(value("abc").to_string(), "abc");
    EXPECT_EQ(list_of({}).to_string(), "[]");
    EXPECT_EQ(list_of({value()}).to_string(), "[0]");
    EXPECT_EQ(list_of({value(1), value("abc"), list_of({value(2)})}).to_string(), "[1, abc, [2]]");
    value p(new probe());
    EXPECT_EQ(p.to_string(), "<object of class " + type_name_of(*p.object_ptr()) + ">");
    EXPECT_EQ(type_name_of(*value("x").object_ptr()), "N7corvane7quorvin13string_objectE");
    EXPECT_EQ(type_name_of(*list_of({}).object_ptr()), "N7corvane7quorvin11list_objectE");
}

TEST(ScriptValue, SelfContainingLists)
{
    value a = list_of({value(1)});
    value b = list_of({a});
    const value more[] = {a, b};
    static_cast<list_object*>(a.object_ptr())->append(std::begin(more), std::end(more));
    EXPECT_EQ(a.to_string(), "[1, [...], [[...]]]");
    EXPECT_EQ(b.to_string(), "[[1, [...], [...]]]");
    // Equality terminates: lists equal only themselves, and a string compares with the text form.
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(value("[[1, [...], [...]]]") == b);
    // Deep nesting prints with a cut instead of a deep recursion.
    value deep = list_of({});
    for (int i = 0; i < 1000; ++i)
        deep = list_of({deep});
    const std::string text = deep.to_string();
    EXPECT_EQ(text.substr(0, 3), "[[[");
    EXPECT_NE(text.find("[...]"), std::string::npos);
    // Break the cycle so the leak checker stays quiet.
    static_cast<list_object*>(a.object_ptr())->clear_references();
}

TEST(ScriptValue, EqualityIsDecidedByTheLeftOperand)
{
    EXPECT_TRUE(value("5") == value(5));
    EXPECT_FALSE(value(5) == value("5"));
    EXPECT_TRUE(value("ab") == value("ab"));
    EXPECT_FALSE(list_of({value(1)}) == list_of({value(1)}));
    value l = list_of({value(1)});
    EXPECT_TRUE(l == l);
    EXPECT_TRUE(value("[1]") == l);
    EXPECT_TRUE(value(3) != value(4));
    value p(new probe());
    EXPECT_FALSE(p == value(0));
    EXPECT_TRUE(value(p.to_string()) == p);
}

TEST(ScriptValue, ObjectOperations)
{
    value ab("ab");
    EXPECT_EQ(op_add(ab, value("cd")).to_string(), "abcd");
    EXPECT_EQ(message_of([&] { op_add(ab, value(1)); }), "Addition between string and other not defined");
    EXPECT_EQ(message_of([&] { op_add(ab, list_of({})); }), "Addition between string and other not defined");
    value l = list_of({value(1), value(2)});
    object& list = *l.object_ptr();
    EXPECT_EQ(list.get_item(value(1)).to_int(), 2);
    EXPECT_EQ(message_of([&] { list.get_item(value(-1)); }), "vector::at out of range");
    EXPECT_EQ(message_of([&] { list.get_item(value(2)); }), "vector::at out of range");
    EXPECT_THROW(list.get_item(value(2)), std::out_of_range);
    EXPECT_EQ(message_of([&] { list.get_item(value("0")); }), "object not convertible to int");
    EXPECT_THROW(list.get_item(value("0")), scripting_error);
    // append takes every argument in order and gives a false value; length ignores its arguments.
    const value appended = l.call_method(qstring("append"), {value(3), value("x"), value(5)});
    EXPECT_FALSE(appended.truth());
    EXPECT_EQ(l.to_string(), "[1, 2, 3, x, 5]");
    EXPECT_EQ(l.call_method(qstring("length"), {value(9)}).to_int(), 5);
    EXPECT_EQ(l.call_method(qstring("append"), {}).to_int(), 0);
    EXPECT_EQ(message_of([&] {
                  value(list_of({value(1), value(2)})).call_method(qstring("sort"), {});
              }),
              "[1, 2].sort: Cannot call method: sort on [1, 2]");
    EXPECT_EQ(message_of([&] { value("abc").call_method(qstring("length"), {}); }),
              "abc.length: Cannot call method: length on abc");
    EXPECT_EQ(message_of([&] { value(4).call_method(qstring("length"), {}); }), "Scripting error");
    EXPECT_EQ(message_of([&] { value(4).set_attribute(qstring("x"), value(1)); }), "Cannot set attribute of number");
    EXPECT_EQ(message_of([&] { ab.set_attribute(qstring("x"), value(1)); }), "Cannot set attribute");
    EXPECT_EQ(message_of([&] { ab.object_ptr()->get_item(value(0)); }), "Not a sequence");
    EXPECT_EQ(message_of([&] { l.object_ptr()->add(value(1)); }), "Addition not defined");
    EXPECT_EQ(message_of([&] { value(ab).to_int(); }), "object not convertible to int");
    // Errors of other types pass through call_method unwrapped.
    EXPECT_THROW(value(new probe()).call_method(qstring("x"), {}), scripting_error);
}

TEST(ScriptValue, ListItemsSurviveGrowthFromTheirOwnStorage)
{
    // Each case grows a full array by items that lie in the storage being moved.
    struct growth {
        const char* what;
        void (*grow)(value_vector& items);
        const char* items;
        std::int32_t text_count; // the references to the string "s" while the array lives
    };
    const growth cases[] = {
        {"push_back of its first item", [](value_vector& v) { v.push_back(v[0]); }, "[s, 1, 2, s]", 3},
        {"push_back of its first item moved", [](value_vector& v) { v.push_back(std::move(v[0])); }, "[0, 1, 2, s]", 2},
        {"emplace_back of its first item", [](value_vector& v) { v.emplace_back(v.front()); }, "[s, 1, 2, s]", 3},
        {"append of all of it", [](value_vector& v) { v.append(v.begin(), v.end()); }, "[s, 1, 2, s, 1, 2]", 3},
        {"append of its tail", [](value_vector& v) { v.append(v.begin() + 1, v.end()); }, "[s, 1, 2, 1, 2]", 2},
        {"append of nothing", [](value_vector& v) { v.append(v.end(), v.end()); }, "[s, 1, 2]", 2},
    };
    const value text("s");
    for (const growth& c : cases) {
        SCOPED_TRACE(c.what);
        {
            value_vector items{text, value(1), value(2)};
            ASSERT_EQ(items.size(), items.capacity());
            c.grow(items);
            EXPECT_EQ(text.object_ptr()->use_count(), c.text_count);
            // A copy counts its own references.
            const value_vector copy = items;
            EXPECT_EQ(text.object_ptr()->use_count(), 2 * c.text_count - 1);
            EXPECT_EQ(list_of(std::vector<value>(copy.begin(), copy.end())).to_string(), c.items);
        }
        EXPECT_EQ(text.object_ptr()->use_count(), 1);
    }
    // Many growth steps keep every item and count; dropping the list frees them.
    {
        value l = list_of({});
        std::string expected = "[";
        for (int i = 0; i < 3000; ++i) {
            l.call_method(qstring("append"), {value(new probe()), value(i)});
            expected += (i ? ", " : "") + l.object_ptr()->get_item(value(2 * i)).to_string() + ", " + std::to_string(i);
        }
        EXPECT_EQ(probe::alive, 3000);
        EXPECT_EQ(l.to_string(), expected + "]");
    }
    EXPECT_EQ(probe::alive, 0);
}

TEST(ScriptValue, NestedMethodErrorsNestTheirPrefixes)
{
    class outer : public object {
    public:
        value call_method(const qstring& name, const std::vector<value>&) override
        {
            return value("inner").call_method(name, {});
        }
        std::string to_string() const override { return "outer"; }
    };
    EXPECT_EQ(message_of([] { value(new outer()).call_method(qstring("m"), {}); }),
              "outer.m: inner.m: Cannot call method: m on inner");
}

TEST(ScriptValue, MethodErrorsQuoteTheStartOfALongTextForm)
{
    // A string and a list of 40,000 bytes, and a method name of 100: the
    // message quotes 64 bytes of each, marked as cut, on both sides.
    const std::string long_text(40000, 'a');
    const std::string quoted = std::string(64, 'a') + "...";
    const std::string long_name(100, 'm');
    const std::string quoted_name = std::string(64, 'm') + "...";
    EXPECT_EQ(message_of([&] { value(long_text).call_method(qstring("length"), {}); }),
              quoted + ".length: Cannot call method: length on " + quoted);
    EXPECT_EQ(message_of([&] { value(list_of({value(long_text)})).call_method(qstring("sort"), {}); }),
              "[" + std::string(63, 'a') + "....sort: Cannot call method: sort on [" + std::string(63, 'a') + "...");
    EXPECT_EQ(message_of([&] { value("abc").call_method(qstring(long_name), {}); }),
              "abc." + quoted_name + ": Cannot call method: " + quoted_name + " on abc");
}

// An object of the engine's own, whatever its class: its text form names a
// class, which a script cannot lengthen, and is quoted whole however long the
// mangled name (one of 67 bytes was cut before).
class an_engine_class_whose_mangled_name_is_longer_than_a_quote_of_a_script_text : public object {};

TEST(ScriptValue, MethodErrorsQuoteTheEnginesOwnTextFormWhole)
{
    const value v(new an_engine_class_whose_mangled_name_is_longer_than_a_quote_of_a_script_text());
    const std::string form = v.to_string();
    ASSERT_GT(form.size(), quoted_text_bytes + 32);
    EXPECT_EQ(form, "<object of class " + type_name_of(*v.object_ptr()) + ">");
    EXPECT_EQ(message_of([&] { v.call_method(qstring("fly"), {}); }),
              form + ".fly: Cannot call method: fly on " + form);
}

TEST(ScriptValue, StepLimitBoundsWork)
{
    step_limit limit(100);
    value l = list_of({});
    EXPECT_EQ(message_of([&] {
                  for (int i = 0; i < 1000; ++i)
                      l.object_ptr()->call_method(qstring("append"), {value(i)});
              }),
              "Step limit exceeded");
    value s("x");
    EXPECT_EQ(message_of([&] {
                  for (int i = 0; i < 40; ++i)
                      s = op_add(s, s);
              }),
              "Step limit exceeded");
    EXPECT_LT(s.to_string().size(), 100000u);
}

} // namespace
} // namespace corvane::quorvin
