#!/usr/bin/python3
"""Renders the sample game's pictures: for every tileset a PNG sheet of its
images and the description mktileset builds the tileset from.

    render.py OUTPUT_FOLDER

The pictures come from the scripts beside this one (the heroine, the cave, the
interface, the items, the title); the sheets are the same bytes on every run.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pixelart as px  # noqa: E402


class TilesetBuilder:
    """Collects a tileset's images (each once) and tiles, then writes the sheet
    and the description."""

    def __init__(self, name, width, height, comment):
        self.name = name
        self.width = width
        self.height = height
        self.comment = comment
        self.images = []  # RGBA arrays
        self.keys = {}
        self.tiles = []   # (number, name, [frame tokens])

    def image(self, pic, alpha=None):
        rgba = px.to_rgba(pic, alpha)
        assert rgba.shape[:2] == (self.height, self.width), (self.name, rgba.shape)
        key = rgba.tobytes()
        if key not in self.keys:
            self.images.append(rgba)
            self.keys[key] = len(self.images)
        return self.keys[key]

    def tile(self, number, frames, name=None):
        """frames: (image number or picture, ticks[, suffix]) or (picture, alpha, ticks)."""
        tokens = []
        for f in frames:
            if len(f) == 3 and not isinstance(f[2], str):
                pic, alpha, ticks = f
                suffix = ''
                image = self.image(pic, alpha)
            else:
                pic, ticks = f[0], f[1]
                suffix = f[2] if len(f) > 2 else ''
                image = pic if isinstance(pic, int) else self.image(pic)
            tokens += [str(image) + suffix] * ticks
        self.tiles.append((number, name, tokens))

    def write(self, folder):
        columns = min(len(self.images), max(1, 2048 // self.width))
        px.save_sheet(os.path.join(folder, self.name + '.png'), self.images, columns=columns, rgba_cells=True)
        lines = ['# ' + line for line in self.comment.strip().splitlines()]
        lines.append('size %d %d' % (self.width, self.height))
        lines.append('sheet %s count %d' % (self.name, len(self.images)))
        for number, name, tokens in sorted(self.tiles, key=lambda t: t[0]):
            lines.append('tile %d %s%s' % (number, (name + ' ') if name else '', ' '.join(compress(tokens))))
        with open(os.path.join(folder, self.name + '.txt'), 'w') as f:
            f.write('\n'.join(lines) + '\n')


def compress(tokens):
    """Runs of one image stay as they are (a frame per tick); nothing to shorten
    in the format, so this only keeps the list readable in one place."""
    return tokens


def heroine_tilesets(folder):
    import heroine
    for grown in (False, True):
        poser = heroine.Poser(grown)
        for name, tiles in poser.tilesets().items():
            b = TilesetBuilder(name, 64, 64, 'Tavia, %s: %s (made by data/art/heroine.py)'
                               % ('grown' if grown else 'young', name.split('_')[-1]))
            for number, frames in tiles:
                b.tile(number, [(pic, ticks) for pic, ticks in frames])
            b.write(folder)


def cave_tileset(folder):
    import cave
    b = TilesetBuilder('cave', 32, 32, 'The caves: rock, moss, water and what grows there (data/art/cave.py)')
    for number, (name, frames) in enumerate(cave.tiles()):
        b.tile(number, frames, name)
    b.write(folder)


def interface_tilesets(folder):
    import interface as ui

    gold, silver = ui.border_tiles()
    b = TilesetBuilder('border', 8, 8, """Window frames: tile 0 for windows, tile 1 for story boxes that advance by
themselves. Frames 0-5: edge across, edge down, corners top-left, bottom-left,
bottom-right, top-right (one corner image, mirrored by the frame bits).""")
    for number, (edge_h, edge_v, corner) in enumerate((gold, silver)):
        h, v, c = b.image(edge_h), b.image(edge_v), b.image(corner)
        b.tile(number, [(h, 1), (v, 1), (c, 1), (c, 1, 'y'), (c, 1, 'xy'), (c, 1, 'x')])
    b.write(folder)

    speech = ui.speech_tiles()
    b = TilesetBuilder('speech', 8, 8, 'Speech bubbles: corner, border, tail tip, tail base.')
    for number, name in enumerate(('corner', 'border', 'tail_tip', 'tail_base')):
        b.tile(number, [(speech[name], 1)], name)
    b.write(folder)

    b = TilesetBuilder('status_bars', 16, 16, """Life, mana and boss bars: 0 and 1 the body's rim (first and later
segments), 2 the right cap, then per kind (life, mana, boss) the left cap,
the fill and the fill inside the right cap.""")
    names = ['rim_first', 'rim', 'right_cap'] + [k + '_' + part for k in ('life', 'mana', 'boss')
                                                 for part in ('cap', 'fill', 'cap_fill')]
    for number, (pic, name) in enumerate(zip(ui.status_bar_tiles(), names)):
        b.tile(number, [(pic, 1)], name)
    b.write(folder)

    b = TilesetBuilder('misc16x16', 16, 16, """Small marks: 0 heart, 1 the menu cursor (animated), 2 star, 3 key,
4 coin, 5 the mark of the collar of spell suppression.""")
    b.tile(0, [(ui.mark('heart'), 1)], 'heart')
    b.tile(1, [(pic, 5) for pic in ui.cursor_frames()], 'cursor')
    for number, name in ((2, 'star'), (3, 'key'), (4, 'coin'), (5, 'suppress')):
        b.tile(number, [(ui.mark(name), 1)], name)
    b.write(folder)

    b = TilesetBuilder('misc8x8', 8, 8, 'Tiny things: 0 the air bubble a drowning heroine breathes out.')
    b.tile(0, [(pic, alpha, 6) for pic, alpha in ui.bubble_frames()], 'bubble')
    b.write(folder)

    b = TilesetBuilder('items', 32, 32, 'The items, in the tile order items.txt uses.')
    pictures = ui.item_pictures()
    for number, name in enumerate(ui.ITEMS):
        b.tile(number, [(pictures[name], 1)], name.lower())
    b.write(folder)

    b = TilesetBuilder('healingglobe', 32, 32, 'The healing orb, pulsing.')
    b.tile(0, [(pic, alpha, 5) for pic, alpha in ui.healing_globe_frames()], 'orb')
    b.write(folder)

    b = TilesetBuilder('ice_magic', 32, 32, """Frost gathering in the heroine's hand: 0 while the spell charges (frames
follow the charge), 1 once it is charged and while it is cast.""")
    b.tile(0, [(pic, alpha, 1) for pic, alpha in ui.ice_charging_frames()], 'charging')
    b.tile(1, [(pic, alpha, 3) for pic, alpha in ui.ice_charged_frames()], 'charged')
    b.write(folder)

    b = TilesetBuilder('particles', 8, 8, 'Particles, in the tile order particles.txt uses.')
    for number, name in enumerate(ui.PARTICLE_ORDER):
        b.tile(number, [(ui.particle(name), 1)], name)
    b.write(folder)

    b = TilesetBuilder('missiles', 16, 16, 'Missiles: 0 snowball, 1 dark bolt, 2 cold blast.')
    b.tile(0, [(pic, 3) for pic in ui.snowball_frames()], 'snowball')
    b.tile(1, [(pic, 3) for pic in ui.dark_bolt_frames()], 'dark_bolt')
    b.tile(2, [(ui.cold_blast(), 1)], 'cold_blast')
    b.write(folder)

    b = TilesetBuilder('inventory_sample', 528, 88, 'The inventory box as the help pages show it.')
    b.tile(0, [(ui.inventory_sample(), 1)], 'sample')
    b.write(folder)


def title_tileset(folder):
    import title
    b = TilesetBuilder('title', 640, 480, 'The title picture, drawn over the scrolling cave (data/art/title.py).')
    pic, alpha = title.title_picture()
    b.tile(0, [(pic, alpha, 1)], 'title')
    b.write(folder)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: render.py OUTPUT_FOLDER')
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    heroine_tilesets(folder)
    cave_tileset(folder)
    interface_tilesets(folder)
    title_tileset(folder)


if __name__ == '__main__':
    main()
