#pragma once
// A TrueType file spelled out table by table, independent of any font tool: every
// code 0..255 maps to one glyph, a filled rectangle, so that tests choose exactly
// how large and where a glyph is.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

inline void put_be16(std::string& s, int v)
{
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}

inline void put_be32(std::string& s, std::uint32_t v)
{
    put_be16(s, int(v >> 16));
    put_be16(s, int(v & 0xFFFF));
}

// The rectangle [x0, x1) × [y0, y1) in font units (y up from the baseline) with
// 1000 units to the em, advancing the pen by x1. Tables: cmap (format 0 under
// Unicode BMP), glyf, head, hhea, hmtx, loca (short), maxp (1.0).
inline std::string rectangle_font(int x0, int y0, int x1, int y1)
{
    std::string head;
    put_be32(head, 0x00010000);    // version
    put_be32(head, 0x00010000);    // font revision
    put_be32(head, 0);             // checksum adjustment
    put_be32(head, 0x5F0F3CF5);    // magic number
    put_be16(head, 0x000B);        // flags: baseline and left side bearing at 0, integer scaling
    put_be16(head, 1000);          // units per em
    head += std::string(16, '\0'); // created, modified
    for (int v : {x0, y0, x1, y1})
        put_be16(head, v);
    put_be16(head, 0); // mac style
    put_be16(head, 8); // lowest readable size
    put_be16(head, 2); // font direction hint
    put_be16(head, 0); // short loca offsets
    put_be16(head, 0); // glyph data format

    std::string hhea;
    put_be32(hhea, 0x00010000);
    for (int v : {y1, y0, 0, x1, x0, 0, x1, 1, 0, 0, 0, 0, 0, 0, 0})
        put_be16(hhea, v); // ascender .. reserved, metric data format
    put_be16(hhea, 2);     // horizontal metrics for both glyphs

    std::string maxp;
    put_be32(maxp, 0x00010000);
    // Glyphs, points, contours, composites 0, zones 2, ..., and room for one
    // byte of instructions: a font without any gets FreeType's auto-hinter, which
    // would move the rectangle's edges.
    for (int v : {2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0})
        put_be16(maxp, v);

    std::string hmtx;
    for (int v : {0, 0, x1, x0})
        put_be16(hmtx, v); // glyph 0 empty; glyph 1 advance and left side bearing

    // Glyph 1: one contour of four on-curve points, clockwise, coordinates as
    // 16-bit deltas.
    std::string glyf;
    put_be16(glyf, 1);
    for (int v : {x0, y0, x1, y1})
        put_be16(glyf, v);
    put_be16(glyf, 3); // last point of the contour
    put_be16(glyf, 0); // no instructions
    glyf += std::string(4, '\x01');
    for (int v : {x0, 0, x1 - x0, 0})
        put_be16(glyf, v);
    for (int v : {y0, y1 - y0, 0, y0 - y1})
        put_be16(glyf, v);

    std::string loca;
    for (int v : {0, 0, int(glyf.size() / 2)})
        put_be16(loca, v);

    std::string cmap;
    put_be16(cmap, 0);  // version
    put_be16(cmap, 1);  // one subtable
    put_be16(cmap, 0);  // platform Unicode
    put_be16(cmap, 3);  // BMP
    put_be32(cmap, 12); // its offset
    put_be16(cmap, 0);  // format 0
    put_be16(cmap, 262);
    put_be16(cmap, 0);
    cmap += std::string(256, '\x01'); // every code to glyph 1

    const std::vector<std::pair<std::string, std::string>> tables = {
        {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    std::string file;
    put_be32(file, 0x00010000);
    put_be16(file, int(tables.size()));
    for (int v : {64, 2, int(tables.size()) * 16 - 64})
        put_be16(file, v); // search range, entry selector, range shift
    std::uint32_t offset = 12 + 16 * std::uint32_t(tables.size());
    std::string data;
    for (const auto& [tag, body] : tables) {
        file += tag;
        put_be32(file, 0); // checksum, not checked by FreeType
        put_be32(file, offset + std::uint32_t(data.size()));
        put_be32(file, std::uint32_t(body.size()));
        data += body;
        data.resize((data.size() + 3) & ~std::size_t(3), '\0');
    }
    return file + data;
}

} // namespace corvane::test
