#include "registered_classes.hpp"

#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

namespace corvane::quorvin::test {

QUORVIN_REGISTER_CLASS(test_point, "test_point");

void test_point::serialize(serializer& out) const
{
    object::serialize(out);
    out.write_int(x);
    out.write_int(y);
    out.write_object(other);
}

void test_point::read_fields(deserializer& in)
{
    x = in.read_int();
    y = in.read_int();
    other = in.read_object();
}

} // namespace corvane::quorvin::test
