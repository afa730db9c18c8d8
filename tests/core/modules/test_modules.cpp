/*
 * Provides modules as namespace-scope objects whose init and shutdown append to one shared trace,
 * from which a test can read the order of starting and stopping. A flag makes one module's init
 * fail, and a counter follows the lifetime of the object held by the auto_init_ptr module.
 */
#include "test_modules.hpp"

#include "core/auto_init.hpp"
#include "core/error.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::test {

std::vector<std::string>& module_trace()
{
    // Built on first use, so it is ready whatever the order of static initialisation.
    static std::vector<std::string> trace;
    return trace;
}

bool failing_module_throws = false;
int owned_objects = 0;

namespace {

class traced : public auto_init {
public:
    traced(const char* name, const char* label, int priority) : auto_init(name, priority), label_(label) {}
    void init() override
    {
        // Throws before the push, so a failed init leaves no trace entry.
        if (std::string(label_) == "failing" && failing_module_throws)
            BOOST_THROW_EXCEPTION(error("module failed to start"));
        module_trace().push_back(std::string("init ") + label_);
    }
    void shutdown() override { module_trace().push_back(std::string("shutdown ") + label_); }

private:
    const char* label_;
};

struct owned {
    owned() { ++owned_objects; }
    ~owned() { --owned_objects; }
    int value = 42;
};

// Registered in this order on purpose: priorities out of order, two equal ones.
traced two("two", "two", 2);
traced one("one", "one", 1);
traced three("three", "three", 3);
// Has no name, which is why the trace uses a separate label.
traced unnamed(nullptr, "unnamed", 4);
traced equal_a("equal a", "equal a", 5);
traced equal_b("equal b", "equal b", 5);
traced negative("negative", "negative", -1);
traced failing("failing", "failing", 6);
auto_init_ptr<owned> owner("owner", 7);

} // namespace

const int* owned_module_object() { return owner.get() ? &owner->value : nullptr; }

} // namespace corvane::test
