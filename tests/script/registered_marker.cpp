// A registered class that no test refers to: only linking its library whole keeps
// this file, and with it the registration, in the test executable.

#include "engine/script/deserializer.hpp"

namespace corvane::quorvin::test {
namespace {

class unreferenced_marker : public object {
public:
    void read_fields(deserializer&) {}
};

QUORVIN_REGISTER_CLASS(unreferenced_marker, "test_unreferenced_marker");

} // namespace
} // namespace corvane::quorvin::test
