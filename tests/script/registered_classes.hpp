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

// A record whose reader fails as its bytes say, after it has read a
// reference (which may close a cycle through it): the fault's number, then
// what the fault names.
class test_faulty : public object {
public:
    // What the reader raises.
    enum fault : std::int32_t {
        none,
        // std::runtime_error "Illegal widget name: 'NAME'", as a table's lookup raises it.
        unknown_name,
        // corvane::file_not_found of "monsters/NAME.txt", as a description's read raises it.
        missing_file,
        // std::out_of_range "NAME out of range", as a checked index raises it.
        out_of_range,
        // The reader's own error, "NAME refused" (deserializer::fail).
        refused,
        // corvane::quit_exception, std::bad_alloc, corvane::data_waits.
        quit,
        out_of_memory,
        data_waits,
    };

    test_faulty() { ++alive; }
    ~test_faulty() override { --alive; }
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    void clear_references() noexcept { other.reset(); }

    object_ref<object> other;
    static inline int alive = 0;
};

} // namespace corvane::quorvin::test
