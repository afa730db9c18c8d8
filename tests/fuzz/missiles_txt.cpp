// The reader of "missiles.txt" over arbitrary text: nothing escapes it, the
// index names every kind once at its place, damage types are a known type or
// -1, the flags stay within their six bits, and the draw flags of every kind
// for every kind of flight are among the eight mirrorings and turns.

#include "engine/entities/missile_kinds.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane::quorvin;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const missile_kind_table table = read_missile_kinds(text);
    if (table.index.size() != table.kinds.size())
        std::abort();
    for (const auto& [name, index] : table.index)
        if (index < 0 || std::size_t(index) >= table.kinds.size() || table.kinds[std::size_t(index)].name != name)
            std::abort();
    const int speeds[] = {-2147483647 - 1, -9, -1, 0, 1, 9, 2147483647};
    for (const missile_kind& k : table.kinds) {
        if (k.damage_type < -1 || k.damage_type > 8 || (k.flags & ~0x3F) != 0)
            std::abort();
        for (int dx : speeds)
            for (int dy : speeds)
                if ((missile_draw_flags(k.flags, dx, dy) & ~0x1C0) != 0)
                    std::abort();
    }
    return 0;
}
