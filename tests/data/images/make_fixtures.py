#!/usr/bin/python3
"""Writes the hand-made BMP and k5p fixtures of the image tests, byte by byte
from the formats' layouts, each with the pixels a correct reader must give.

    tests/data/images/make_fixtures.py      (rewrites the files beside it)

For every NAME.bmp / NAME.k5p there is NAME.expected: a line "WIDTH HEIGHT",
then one line per row (top row first) of 0xTTRRGGBB pixels in hex (TT = 255 -
alpha; every BMP pixel is opaque). Nothing here uses an image library: the
expected pixels come from the picture and the channel arithmetic below.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def scale(value, mask):
    """A channel under a bit mask, scaled to 0..255 with the remainder dropped."""
    if mask == 0:
        return 0
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return ((value & mask) >> shift) * 255 // top


def pixel_of(q, masks):
    r, g, b = (scale(q, m) for m in masks)
    return r << 16 | g << 8 | b


def pad4(row):
    return row + b"\0" * (-len(row) % 4)


def pack_bits(indices, bits):
    """Indices packed into bytes, leftmost pixel in the high bits."""
    out = bytearray()
    per_byte = 8 // bits
    for start in range(0, len(indices), per_byte):
        byte = 0
        for k, index in enumerate(indices[start:start + per_byte]):
            byte |= index << (8 - bits * (k + 1))
        out.append(byte)
    return bytes(out)


def file_header(pixel_offset):
    return b"BM" + struct.pack("<III", 0, 0, pixel_offset)


def info_header(width, height, bits, compression=0, colours_used=0, size=40):
    fields = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0, 2835, 2835,
                         colours_used, 0)
    return fields + b"\0" * (size - 40)


def core_header(width, height, bits):
    return struct.pack("<IHHHH", 12, width, height, 1, bits)


def write_expected(name, pixels):
    height = len(pixels)
    width = len(pixels[0]) if height else 0
    with open(os.path.join(HERE, name + ".expected"), "w") as f:
        f.write("%d %d\n" % (width, height))
        for row in pixels:
            f.write(" ".join("%08x" % p for p in row) + "\n")


def write(name, data, pixels):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    write_expected(os.path.splitext(name)[0], pixels)


def rows_in_file_order(rows, top_first):
    return rows if top_first else rows[::-1]


DEFAULT_MASKS = (0x00FF0000, 0x0000FF00, 0x000000FF)

# A palette whose entries are all different: (blue, green, red) per index.
PALETTE = [((i * 37) & 0xFF, (i * 91 + 13) & 0xFF, (255 - i * 7) & 0xFF) for i in range(256)]


def palette_colour(i):
    b, g, r = PALETTE[i]
    return r << 16 | g << 8 | b


def indexed(name, bits, width, height, colours_used=0, top_first=False, header="info", stray_index=False):
    """An indexed file; every index in range unless stray_index puts one past the table."""
    count = colours_used or (1 << bits)
    grid = [[(x * 3 + y * 5 + x * y) % count for x in range(width)] for y in range(height)]
    if stray_index:
        grid[0][0] = count  # beyond the entries read: opaque black
    if header == "core":
        table = b"".join(bytes(PALETTE[i]) for i in range(count))
        head = core_header(width, height, bits)
    else:
        table = b"".join(bytes(PALETTE[i]) + b"\xee" for i in range(count))
        size = 124 if header == "v5" else 40
        head = info_header(width, -height if top_first else height, bits, 0, colours_used, size)
    body = b"".join(pad4(pack_bits(row, bits)) for row in rows_in_file_order(grid, top_first))
    offset = 14 + len(head) + len(table)
    expected = [[0 if i >= count else palette_colour(i) for i in row] for row in grid]
    write(name, file_header(offset) + head + table + body, expected)


def direct(name, bits, width, height, masks=None, masks_in_file=False, compression=0, top_first=False,
           header="info", header_size=40):
    """A 15-, 16-, 24- or 32-bit file of raw values q, decoded through `masks`."""
    size = 2 if bits in (15, 16) else bits // 8
    limit = (1 << (8 * size)) - 1
    grid = [[((x * 0x9E3779B1 + y * 0x7F4A7C15 + 0x1234567) >> 3) & limit for x in range(width)]
            for y in range(height)]
    if header == "core":
        head = core_header(width, height, bits)
    else:
        head = info_header(width, -height if top_first else height, bits, compression, 0, header_size)
    mask_bytes = b""
    if masks_in_file:
        if header_size >= 52:
            # The masks sit inside the longer header, right after the 40-byte fields.
            head = head[:40] + struct.pack("<III", *masks) + head[52:]
        else:
            mask_bytes = struct.pack("<III", *masks)
    body = b"".join(pad4(b"".join(q.to_bytes(size, "little") for q in row))
                    for row in rows_in_file_order(grid, top_first))
    offset = 14 + len(head) + len(mask_bytes)
    decode_masks = masks or ((0x7C00, 0x03E0, 0x001F) if bits in (15, 16) else DEFAULT_MASKS)
    expected = [[pixel_of(q, decode_masks) for q in row] for row in grid]
    write(name, file_header(offset) + head + mask_bytes + body, expected)


def run_length(name, bits, width, height, stream, picture):
    """A run-length file (compression 1 at 8 bits, 2 at 4 bits) of the stream,
    spelled out byte by byte below, with its full table of 2^bits colours. The
    minimap's pictures are read with such data (the image codec refuses it).
    `picture` is what the stream paints, top row first: an index per pixel, or
    None where the stream writes nothing (the pixel keeps index 0)."""
    count = 1 << bits
    table = b"".join(bytes(PALETTE[i]) + b"\0" for i in range(count))
    head = info_header(width, height, bits, 1 if bits == 8 else 2, 0)
    offset = 14 + len(head) + len(table)
    expected = [[palette_colour(0 if i is None else i) for i in row] for row in picture]
    write(name, file_header(offset) + head + table + bytes(stream), expected)


def k5p(name, width, height, values):
    data = b"k5p\0" + struct.pack("<II", 0, 0) + struct.pack(">HH", width, height)
    data += b"".join(struct.pack("<H", v) for v in values)
    expected = []
    for y in range(height):
        row = []
        for v in values[y * width:(y + 1) * width]:
            if v & 0x8000:
                row.append(0xFF000000)
            else:
                r, g, b = (v >> 10) & 31, (v >> 5) & 31, v & 31
                row.append((r * 255 // 31) << 16 | (g * 255 // 31) << 8 | (b * 255 // 31))
        expected.append(row)
    write(name, data, expected)


def main():
    # Indexed: rows padded from 2, 3 and 1 bytes of indices, tables of 2, 16 and 5 entries.
    indexed("bmp1.bmp", 1, 9, 3, colours_used=2)
    indexed("bmp4.bmp", 4, 5, 3)
    indexed("bmp8.bmp", 8, 3, 2, colours_used=5)
    indexed("bmp8_top_first.bmp", 8, 3, 2, colours_used=5, top_first=True)
    indexed("bmp8_stray_index.bmp", 8, 4, 2, colours_used=3, stray_index=True)
    indexed("bmp8_core.bmp", 8, 3, 3, header="core")
    indexed("bmp8_v5.bmp", 8, 5, 2, colours_used=7, header="v5")
    # 15 and 16 bits: 5-5-5 by default, other layouts through masks.
    direct("bmp15.bmp", 15, 3, 2)
    direct("bmp16_555.bmp", 16, 5, 2)
    direct("bmp16_565.bmp", 16, 3, 3, masks=(0xF800, 0x07E0, 0x001F), masks_in_file=True, compression=3)
    direct("bmp16_444.bmp", 16, 3, 2, masks=(0x0F00, 0x00F0, 0x000F), masks_in_file=True, compression=3)
    # 24 bits: 9 bytes of pixels and 3 of padding per row.
    direct("bmp24.bmp", 24, 3, 2)
    direct("bmp24_top_first.bmp", 24, 3, 2, top_first=True)
    direct("bmp24_core.bmp", 24, 2, 3, header="core")
    # 32 bits: the fourth byte is ignored; masks in any order, bit 31 included.
    direct("bmp32.bmp", 32, 3, 2)
    direct("bmp32_reversed.bmp", 32, 2, 2, masks=(0x000000FF, 0x0000FF00, 0x00FF0000), masks_in_file=True,
           compression=3)
    direct("bmp32_high_bits.bmp", 32, 2, 2, masks=(0xFF000000, 0x00FF0000, 0x0000FF00), masks_in_file=True,
           compression=3)
    direct("bmp32_v4.bmp", 32, 3, 2, masks=(0x0000FF00, 0x00FF0000, 0xFF000000), masks_in_file=True,
           compression=3, header_size=108, top_first=True)
    # Run-length: runs, plain indices with and without their padding byte, moves
    # right and up, rows left early and the end before the top row is full.
    _ = None
    run_length("bmp8_rle.bmp", 8, 6, 4, [
        0x03, 0x01,                          # bottom row: 1 1 1
        0x00, 0x03, 0x02, 0x03, 0x04, 0x00,  # 2 3 4 as they are, a padding byte
        0x00, 0x00,                          # end of row
        0x02, 0x05,                          # 5 5
        0x00, 0x02, 0x02, 0x00,              # two right
        0x02, 0x06,                          # 6 6
        0x00, 0x00,                          # end of row
        0x00, 0x04, 0x07, 0x08, 0x09, 0x0A,  # 7 8 9 10, no padding
        0x00, 0x02, 0x00, 0x01,              # one row up, in the same column
        0x02, 0x0B,                          # 11 11
        0x00, 0x01,                          # end of picture
    ], [
        [_, _, _, _, 11, 11],
        [7, 8, 9, 10, _, _],
        [5, 5, _, _, 6, 6],
        [1, 1, 1, 2, 3, 4],
    ])
    run_length("bmp4_rle.bmp", 4, 7, 3, [
        0x07, 0x12,                          # bottom row: 1 2 1 2 1 2 1
        0x00, 0x00,                          # end of row
        0x00, 0x05, 0x34, 0x56, 0x70, 0x00,  # 3 4 5 6 7 as they are: 3 bytes, a padding byte
        0x02, 0x89,                          # 8 9
        0x00, 0x00,                          # end of row
        0x00, 0x02, 0x02, 0x00,              # two right
        0x00, 0x04, 0xAB, 0xCD,              # 10 11 12 13: 2 bytes, no padding
        0x00, 0x01,                          # end of picture
    ], [
        [_, _, 10, 11, 12, 13, _],
        [3, 4, 5, 6, 7, 8, 9],
        [1, 2, 1, 2, 1, 2, 1],
    ])
    # k5p: transparent flags, each channel alone, extremes and a middle value.
    k5p("k5p_small.k5p", 4, 3, [0x8000, 0xFFFF, 0x7FFF, 0x0000,
                                0x0421, 0x7C00, 0x03E0, 0x001F,
                                0x4000, 0x0200, 0x0010, 0x5294])


if __name__ == "__main__":
    main()
