#!/usr/bin/python3
"""Turns the sources in data/ into the members of the game's archive, one part
at a time, each into a folder of its own; the build then assembles the parts
and packs them with mkres.

    build_content.py art TOOL_FOLDER OUTPUT      tilesets and tile maps
    build_content.py minimaps ART OUTPUT         minimaps drawn from the built maps
    build_content.py sounds OUTPUT               sound effects
    build_content.py music OUTPUT                music modules
    build_content.py text TOOL_FOLDER OUTPUT     text files, fonts
    build_content.py assemble OUTPUT PART...     the archive's folder

A part's folder is emptied before it is made, so nothing stale survives.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def fresh(folder):
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)


def tool(folder, name):
    path = os.path.join(folder, name, name)
    if not os.path.exists(path):
        path = os.path.join(folder, name)
    return path


def run(*cmd):
    subprocess.run(list(cmd), check=True)


def art(tools, out):
    fresh(out)
    tilesets = os.path.join(out, 'tilesets')
    maps = os.path.join(out, 'maps')
    os.makedirs(tilesets)
    os.makedirs(maps)
    with tempfile.TemporaryDirectory() as sheets:
        run(sys.executable, os.path.join(HERE, 'art', 'render.py'), sheets)
        for name in sorted(os.listdir(sheets)):
            if name.endswith('.txt'):
                stem = name[:-4]
                run(tool(tools, 'mktileset'), 'build', os.path.join(sheets, name), sheets,
                    os.path.join(tilesets, stem + '.quorvin_tileset'))
        # The maps written by hand, and those the art scripts write (the
        # overland map, drawn from its terrain grid).
        sources = [os.path.join(HERE, 'maps', name) for name in sorted(os.listdir(os.path.join(HERE, 'maps')))
                   if name.endswith('.txt') and name != 'minimaps.txt']
        generated = os.path.join(sheets, 'maps')
        if os.path.isdir(generated):
            sources += [os.path.join(generated, name) for name in sorted(os.listdir(generated))
                        if name.endswith('.txt')]
        for source in sources:
            name = os.path.basename(source)
            run(tool(tools, 'mkmap'), 'build', source, sheets, os.path.join(maps, name[:-4] + '.quorvin_map'))


def read_tile_map(path):
    """Width, height and the cells (layers, code, solidity, flags, split) of a
    built tile map."""
    with open(path, 'rb') as f:
        data = f.read()
    _, n = struct.unpack_from('<ii', data, 0)
    at = 8 + n
    w, h = struct.unpack_from('<ii', data, at)
    at += 8
    cells = []
    for i in range(w * h):
        l0, l1, l2, l3, code, solid, flags, split = struct.unpack_from('<4H4B', data, at + 12 * i)
        cells.append((code, solid, flags))
    return w, h, cells


# Minimap colours. Black is left out of the picture (see-through); magenta
# and dark blue show black, and dark blue in the room the heroine is in.
AIR = (255, 0, 255)
ROCK = (0x8f, 0x87, 0x99)
PLANKS = (0x9c, 0x62, 0x36)
WATER = (0x3a, 0x9a, 0xd1)
HEAT = (0xf7, 0xa2, 0x30)
DOOR = (0xf2, 0xd3, 0x5c)


def read_minimaps(path):
    maps = []
    with open(path) as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if words[0] == 'minimap':
                maps.append((words[1], []))
            elif words[0] == 'room':
                number, map_name, x, y = int(words[1]), words[2], int(words[3]), int(words[4])
                assert number == len(maps[-1][1]), 'rooms out of order in ' + path
                maps[-1][1].append((map_name, x, y))
    return maps


def cell_colour(code, solid, flags):
    if flags & 16:
        return HEAT
    if flags & 1:
        return WATER
    if 16 <= code < 32:
        return DOOR
    if solid == 1:
        return PLANKS
    if solid:
        return ROCK
    return AIR


# A minimap pixel stands for a block of 2 x 2 cells, so that even the tall rooms
# (the shaft, the falls) keep the picture in the band of the status bars. What is
# one cell thin survives the halving: a door, a hazard, water or a plank in the
# block colours the pixel; otherwise it is rock when half the block is.
SCALE = 2
THIN = (DOOR, HEAT, WATER, PLANKS)


def block_colour(colours):
    for colour in THIN:
        if colour in colours:
            return colour
    return ROCK if 2 * colours.count(ROCK) >= len(colours) else AIR


def minimaps(art_part, out):
    from PIL import Image
    fresh(out)
    folder = os.path.join(out, 'minimaps')
    os.makedirs(folder)
    for name, rooms in read_minimaps(os.path.join(HERE, 'maps', 'minimaps.txt')):
        pictures = []
        for map_name, x, y in rooms:
            w, h, cells = read_tile_map(os.path.join(art_part, 'maps', map_name + '.quorvin_map'))
            pw, ph = -(-w // SCALE), -(-h // SCALE)
            pixels = []
            for row in range(ph):
                for col in range(pw):
                    block = [cell_colour(*cells[c + r * w])
                             for r in range(row * SCALE, min(h, (row + 1) * SCALE))
                             for c in range(col * SCALE, min(w, (col + 1) * SCALE))]
                    pixels.append(block_colour(block))
            pictures.append((x, y, pw, ph, pixels))
        width = max(x + w for x, y, w, h, _ in pictures)
        height = max(y + h for x, y, w, h, _ in pictures)
        image = Image.new('RGB', (width, height), (0, 0, 0))
        rectangles = []
        for x, y, w, h, pixels in pictures:
            for row in range(h):
                for col in range(w):
                    image.putpixel((x + col, y + row), pixels[col + row * w])
            rectangles.append('%d %d %d %d' % (x, y, x + w - 1, y + h - 1))
        image.save(os.path.join(folder, name + '.bmp'), 'BMP')
        with open(os.path.join(folder, name + '.txt'), 'w') as f:
            f.write('\n'.join(rectangles) + '\n')


def sounds(out):
    fresh(out)
    run(sys.executable, os.path.join(HERE, 'sounds', 'make_sounds.py'), os.path.join(out, 'sounds'))


def music(out):
    fresh(out)
    run(sys.executable, os.path.join(HERE, 'music', 'make_music.py'), os.path.join(out, 'music'))


def text(tools, out):
    fresh(out)
    shutil.copytree(os.path.join(HERE, 'text'), out, dirs_exist_ok=True)
    fonts = os.path.join(out, 'fonts')
    os.makedirs(fonts)
    shutil.copyfile(os.path.join(HERE, 'fonts', 'VeraSeBd.ttf'), os.path.join(fonts, 'VeraSeBd.ttf'))
    run(tool(tools, 'mkfnt'), 'build', os.path.join(HERE, 'fonts', 'default.txt'), os.path.join(fonts, 'default.fnt'))


def assemble(out, parts):
    fresh(out)
    for part in parts:
        shutil.copytree(part, out, dirs_exist_ok=True)


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == 'art':
        art(args[1], args[2])
    elif len(args) == 3 and args[0] == 'minimaps':
        minimaps(args[1], args[2])
    elif len(args) == 2 and args[0] == 'sounds':
        sounds(args[1])
    elif len(args) == 2 and args[0] == 'music':
        music(args[1])
    elif len(args) == 3 and args[0] == 'text':
        text(args[1], args[2])
    elif len(args) >= 2 and args[0] == 'assemble':
        assemble(args[1], args[2:])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
