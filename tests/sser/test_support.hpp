#pragma once
// Shared pieces of the serialization tests: a managed node class whose references, finalizations and destructions are seen.

#include "log_capture.hpp"
#include "serialization/managed_object.hpp"
#include "serialization/managed_ptr.hpp"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

// A managed object with counted references to other nodes.
class node : public managed_object {
public:
    explicit node(std::string name = {}) : name(std::move(name)) { ++alive; }
    ~node() override
    {
        --alive;
        destroyed.push_back(name);
    }
    void visit_references(reference_visitor visitor) override
    {
        if (throw_on_visit) {
            throw_on_visit = false;
            throw std::runtime_error("visit failed");
        }
        for (auto& r : refs)
            visitor(r.slot());
    }
    void release_references() override
    {
        ++finalized;
        if (on_finalize)
            on_finalize(*this);
        managed_object::release_references();
    }
    void link(node* target) { refs.emplace_back(target); }

    std::string name;
    std::vector<managed_ptr<node>> refs;
    int finalized = 0;
    bool throw_on_visit = false;
    std::function<void(node&)> on_finalize;

    static inline int alive = 0;
    static inline std::vector<std::string> destroyed;
};

// A lean managed object with one counted reference in a plain slot (no
// pointer registration), so that a million of them fit a test.
class link_object : public managed_object {
public:
    link_object() { ++alive; }
    ~link_object() override { --alive; }
    void visit_references(reference_visitor visitor) override { visitor(&next_); }
    // Takes a counted reference to target.
    void point_at(link_object* target)
    {
        target->retain();
        next_ = target;
    }
    const managed_object* next_object() const { return next_; }

    static inline int alive = 0;

private:
    managed_object* next_ = nullptr;
};

} // namespace corvane::test
