/*
 * Reads an object by a number that precedes it: the number picks a function from a table of 32
 * entries, and that function reads the rest. The table is filled through register_object_code,
 * with two readers entered during static initialisation, and the reading functions draw their data
 * from the object_reader passed to them.
 */
#include "serialization/object_codes.hpp"

#include "core/log.hpp"
#include "serialization/object_reader.hpp"
#include "serialization/serializable.hpp"

#include <array>

namespace corvane::serialization_detail {

namespace {

std::array<object_code_reader, 32>& object_code_table()
{
    // Built on first use, so a static initialiser in another source file can register a code
    // whatever the initialisation order; entries start null.
    static std::array<object_code_reader, 32> table{};
    return table;
}

// Fills the two codes of the framework before main runs.
const bool object_codes_registered = [] {
    register_object_code(0, &read_class_instance);
    register_object_code(7, &read_static_object);
    return true;
}();

} // namespace

void register_object_code(int code, object_code_reader reader)
{
    // A code outside 0 to 31 is ignored, and a second registration of a code replaces the first.
    if (code >= 0 && code < 32)
        object_code_table()[static_cast<std::size_t>(code)] = reader;
}

void read_object_by_code(managed_ptr<serializable>& result, object_reader& reader)
{
    int code = 0;
    reader >> code;
    if (code < 0 || code >= 32 || !object_code_table()[static_cast<std::size_t>(code)])
        reader.get_decoder().fail("Invalid object code");
    object_code_table()[static_cast<std::size_t>(code)](result, reader);
}

void read_class_instance(managed_ptr<serializable>& result, object_reader& reader)
{
    const qstring class_id = reader.get_decoder().read_qstring();
    // The reading constructor stores the object into the last entry: it must be this object's own.
    reader.reserve_object();
    reader.create_object(result, class_id);
}

void read_static_object(managed_ptr<serializable>& result, object_reader& reader)
{
    std::string name;
    reader >> name;
    if (serializable* found = reader.static_object(name)) {
        result = found;
        return;
    }
    result = nullptr;
    log(log_level::warning, "Static object not found: '%s'", name);
}

} // namespace corvane::serialization_detail
