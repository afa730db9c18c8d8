// The item file reader over arbitrary text: entries, properties and event
// scripts compiled against the game's built-ins. Faulty entries are logged and
// skipped, so nothing may escape; what is read has unique names and only the
// equip positions the file format names.

#include "engine/game/item_data.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane::quorvin;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<item_definition> items = read_item_definitions(text);
    std::set<std::string> names;
    for (const item_definition& item : items) {
        if (!names.insert(item.name).second)
            std::abort();
        switch (item.equip_pos) {
        case equip_none:
        case equip_spell:
        case equip_medallion:
        case equip_ring:
        case equip_neck: break;
        default: std::abort();
        }
    }
    return 0;
}
