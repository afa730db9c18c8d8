// The savegame reader over arbitrary bytes: after the header, each byte chooses
// the next item to read (values, typed references, containers, integers) until the
// data ends or a read fails. Objects may be of any class the game registers,
// whose readers look names up in the game's data, which lacks them here;
// whatever fails, only deserializer::error may escape (unknown_missile_kind.bin,
// a missile of a kind without a name, once ended the target); reference cycles
// of lists that a successful read built are broken before the reader goes, and a
// failed read breaks them itself.

#include "engine/script/deserializer.hpp"
#include "engine/script/list_object.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane::quorvin;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        deserializer in(bytes, "savegame");
        std::vector<value> kept;
        bool ok = true;
        try {
            while (in.bytes_left() > 0) {
                switch (in.read_byte() % 8) {
                case 0: kept.push_back(in.read_value()); break;
                case 1: kept.push_back(value(in.read_object_as<list_object>())); break;
                case 2: {
                    std::vector<std::string> v;
                    in.read_string_vector(v);
                    break;
                }
                case 3: {
                    std::map<std::string, std::int32_t> m;
                    in.read_string_int_map(m);
                    break;
                }
                case 4: {
                    std::map<std::string, std::uint32_t> m;
                    in.read_string_uint_map(m);
                    break;
                }
                case 5: {
                    std::map<std::string, std::set<std::int32_t>> m;
                    in.read_string_int_set_map(m);
                    break;
                }
                case 6: in.read_int64(); break;
                default: in.read_string(); break;
                }
            }
        } catch (const deserializer::error&) {
            ok = false;
        }
        if (ok)
            for (const object_ref<object>& o : in.objects())
                if (auto* list = dynamic_cast<list_object*>(o.get()))
                    list->clear_references();
    } catch (const deserializer::error&) {
    }
    return 0;
}
