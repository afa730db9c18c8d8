// The item file reader over arbitrary text: entries, properties and event
// scripts compiled against the game's built-ins. Faulty entries are logged and
// skipped; nothing may escape but the reader's refusals of the whole text (past
// the bound of faults, or of more items than the game holds). What is read has
// unique names and only the equip positions the file format names.

#include "engine/game/item_data.hpp"
#include "fuzz_refusal.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane::quorvin;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<item_definition> items;
    try {
        items = read_item_definitions(text);
    } catch (const corvane::data_error& e) {
        if (std::string_view(e.what()).find("items.txt: too many items (more than ") == std::string_view::npos)
            fuzz_refusal::require_text_refusal(e, "items.txt");
        return 0;
    }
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
