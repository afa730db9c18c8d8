#pragma once
// Classes registered from a library of their own, linked whole into the registry
// tests the way the game links its libraries of registered classes.

#include "engine/script/object.hpp"
#include "engine/script/value.hpp"

namespace corvane::quorvin {
class deserializer;
}

namespace corvane::quorvin::test {

// Two numbers and a reference to another object, which may close a cycle.
class test_point : public object {
public:
    test_point() { ++alive; }
    test_point(std::int32_t x, std::int32_t y) : x(x), y(y) { ++alive; }
    ~test_point() override { --alive; }
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    void clear_references() noexcept { other.reset(); }

    std::int32_t x = 0;
    std::int32_t y = 0;
    object_ref<object> other;
    static inline int alive = 0;
};

// A subclass that is not registered itself.
class unregistered_point : public test_point {};

} // namespace corvane::quorvin::test
