#pragma once
// Writes .mo bytes from the layout by hand, in either byte order, so that tests
// can make catalogues msgfmt refuses to write (repeated keys, hostile headers)
// and damage them field by field.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

struct mo_builder {
    std::vector<std::pair<std::string, std::string>> pairs;
    bool big_endian = false;
    std::uint32_t magic = 0x950412DE;
    std::uint32_t revision = 0;

    static void put(std::string& out, std::uint32_t v, bool big)
    {
        for (int i = 0; i < 4; ++i) {
            const int shift = big ? 24 - 8 * i : 8 * i;
            out += static_cast<char>((v >> shift) & 0xFF);
        }
    }

    // Header at 0, source descriptors at 28, translation descriptors after them,
    // then the strings, each followed by a zero byte.
    std::string bytes() const
    {
        const auto n = static_cast<std::uint32_t>(pairs.size());
        const std::uint32_t sources_at = 28;
        const std::uint32_t translations_at = sources_at + 8 * n;
        std::uint32_t at = translations_at + 8 * n;
        std::string head;
        put(head, magic, big_endian);
        put(head, revision, big_endian);
        put(head, n, big_endian);
        put(head, sources_at, big_endian);
        put(head, translations_at, big_endian);
        put(head, 0, big_endian);
        put(head, 0, big_endian);
        std::string source_table, translation_table, strings;
        for (const auto& [source, translation] : pairs) {
            put(source_table, static_cast<std::uint32_t>(source.size()), big_endian);
            put(source_table, at, big_endian);
            at += static_cast<std::uint32_t>(source.size()) + 1;
            strings += source + '\0';
        }
        for (const auto& [source, translation] : pairs) {
            put(translation_table, static_cast<std::uint32_t>(translation.size()), big_endian);
            put(translation_table, at, big_endian);
            at += static_cast<std::uint32_t>(translation.size()) + 1;
            strings += translation + '\0';
        }
        return head + source_table + translation_table + strings;
    }
};

// Overwrites the four bytes at the offset with a little-endian value.
inline void poke(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace corvane::test
