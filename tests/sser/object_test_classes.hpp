#pragma once
// Serializable classes for the object-stream tests, registered by the test
// program: a node with a name and counted links (so graphs can share objects
// and close cycles), a record with one field of every plain type, and a class
// whose serialize fails.

#include "serialization/object_reader.hpp"
#include "serialization/object_writer.hpp"
#include "serialization/serializable.hpp"
#include "serialization/serializable_class.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::test {

class link_node : public serializable {
public:
    explicit link_node(std::string name = {}) : name(std::move(name)) {}
    explicit link_node(object_reader& reader) : serializable(reader)
    {
        reader.expect_name(qstring("name"));
        reader >> name;
        reader.expect_name(qstring("links"));
        std::uint32_t count = 0;
        reader >> count;
        // No reservation from the count: the links arrive one by one.
        for (std::uint32_t i = 0; i < count; ++i)
            reader >> links.emplace_back();
    }

    void serialize(object_writer& writer) const override
    {
        writer.write_name(qstring("name"));
        writer << name;
        writer.write_name(qstring("links"));
        writer << static_cast<std::uint32_t>(links.size());
        for (const auto& l : links)
            writer << l;
    }
    void post_deserialize(object_reader&) override { finished_order.push_back(name); }
    void visit_references(reference_visitor visitor) override
    {
        for (auto& l : links)
            visitor(l.slot());
    }

    // Drops every link, so that cycles can go.
    void unlink() { links.clear(); }

    // Counts live nodes, also those whose reading constructor fails halfway.
    struct alive_counter {
        alive_counter() { ++alive; }
        ~alive_counter() { --alive; }
    } counter;
    std::string name;
    std::vector<managed_ptr<serializable>> links;

    static inline int alive = 0;
    static inline std::vector<std::string> finished_order;
};

// One field of every plain type the streams know.
class record : public serializable {
public:
    record() = default;
    explicit record(object_reader& reader) : serializable(reader)
    {
        reader >> c >> b >> sc >> s >> i >> l >> ll >> uc >> us >> ui >> ul >> ull >> d >> grid >> q >> text;
        reader.read_bytes(raw, sizeof raw);
    }
    void serialize(object_writer& writer) const override
    {
        writer << c << b << sc << s << i << l << ll << uc << us << ui << ul << ull << d << grid << q << text;
        writer.write_bytes(raw, sizeof raw);
    }

    char c = 0;
    bool b = false;
    signed char sc = 0;
    short s = 0;
    int i = 0;
    long l = 0;
    long long ll = 0;
    unsigned char uc = 0;
    unsigned short us = 0;
    unsigned int ui = 0;
    unsigned long ul = 0;
    unsigned long long ull = 0;
    double d = 0;
    unsigned char grid[3][4] = {};
    qstring q;
    std::string text;
    char raw[3] = {};
};

class failing_writer : public serializable {
public:
    explicit failing_writer(object_reader& reader) : serializable(reader) {}
    failing_writer() = default;
    void serialize(object_writer& writer) const override
    {
        writer << 1;
        throw std::runtime_error("cannot write");
    }
};

// Registered nowhere.
class unregistered : public serializable {};

} // namespace corvane::test
