/*
 * Registers two test classes and moves their fields to and from a stream. Each reader must take
 * fields in the order its writer puts them. One reader then throws whatever its record's number
 * selects.
 */
#include "registered_classes.hpp"

#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include "core/error.hpp"

#include <new>
#include <stdexcept>

namespace corvane::quorvin::test {

QUORVIN_REGISTER_CLASS(test_point, "test_point");
QUORVIN_REGISTER_CLASS(test_faulty, "test_faulty");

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

void test_faulty::serialize(serializer& out) const
{
    object::serialize(out);
    out.write_object(other);
    // Records written here read back without a fault.
    out.write_int(none);
    out.write_text("");
}

void test_faulty::read_fields(deserializer& in)
{
    // Held before the switch can throw, so a failed read may leave a cycle behind.
    other = in.read_object();
    const std::int32_t what = in.read_int();
    const std::string name = in.read_text();
    switch (what) {
    case unknown_name: throw std::runtime_error("Illegal widget name: '" + name + "'");
    case missing_file: throw file_not_found("monsters/" + name + ".txt");
    case out_of_range: throw std::out_of_range(name + " out of range");
    // fail() throws, so control does not fall into the quit case.
    case refused: in.fail(name + " refused");
    case quit: throw quit_exception();
    case out_of_memory: throw std::bad_alloc();
    // Qualified because the enumerator data_waits hides the exception type here.
    case data_waits: throw corvane::data_waits(name + " waits");
    default: return;
    }
}

} // namespace corvane::quorvin::test
