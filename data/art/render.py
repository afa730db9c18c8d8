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

HERE = os.path.dirname(os.path.abspath(__file__))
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
    import props
    b = TilesetBuilder('cave', 32, 32, '''The caves: rock, moss, water and what grows there (data/art/cave.py),
then the market, the ice, the embers and the doorways (data/art/props.py).''')
    for number, (name, frames) in enumerate(cave.tiles() + props.tiles()):
        b.tile(number, frames, name)
    b.write(folder)

    for name in ('doors', 'door'):
        b = TilesetBuilder(name, 32, 64, '''Doors drawn over the doorways, two cells high: 0 wooden, 1 iron-bound
and locked, 2 ice, 3 a dark passage (data/art/props.py).''')
        for number, kind in enumerate(props.DOORS):
            frames = 16 if kind == 'tunnel' else 1
            b.tile(number, [(props.door(kind, f), 4 if frames > 1 else 1) for f in range(frames)], kind)
        b.write(folder)

    b = TilesetBuilder('door_glow', 32, 96, '''The light over a doorway while the heroine stands where up takes her
through: a chevron in the cell above the door, a rim of light round its two
cells (data/art/props.py).''')
    b.tile(0, [props.door_glow(f) + (6,) for f in range(8)], 'glow')
    b.write(folder)


def interface_tilesets(folder):
    import interface as ui
    import effects as fx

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
follow the charge), 1 once the frost spell is charged and while it is cast, 2 the
same for the cold blast.""")
    b.tile(0, [(pic, alpha, 1) for pic, alpha in ui.ice_charging_frames()], 'charging')
    b.tile(1, [(pic, alpha, 3) for pic, alpha in ui.ice_charged_frames()], 'charged')
    b.tile(2, [(pic, alpha, 3) for pic, alpha in ui.ice_blast_frames()], 'charged_blast')
    b.write(folder)

    b = TilesetBuilder('particles', 8, 8, 'Particles, in the tile order particles.txt uses.')
    for number, name in enumerate(ui.PARTICLE_ORDER):
        b.tile(number, [(ui.particle(name), 1)], name)
    extra = fx.extra_particles()
    for number, name in enumerate(fx.EXTRA_PARTICLE_ORDER, start=len(ui.PARTICLE_ORDER)):
        frames, ticks = extra[name]
        b.tile(number, [(pic, alpha, ticks) for pic, alpha in frames], name)
    b.write(folder)

    b = TilesetBuilder('missiles', 16, 16, '''Missiles: 0 snowball, 1 dark bolt, 2 cold blast, 3 spark, 4 flame dart,
5 ember (the salamander's spit), 6 icicle (the frost wisp's).''')
    b.tile(0, [(pic, 3) for pic in ui.snowball_frames()], 'snowball')
    b.tile(1, [(pic, 3) for pic in ui.dark_bolt_frames()], 'dark_bolt')
    b.tile(2, [(ui.cold_blast(), 1)], 'cold_blast')
    b.tile(3, [(pic, alpha, 2) for pic, alpha in fx.spark_frames()], 'spark')
    b.tile(4, [(pic, alpha, 2) for pic, alpha in fx.flame_dart_frames()], 'flame_dart')
    b.tile(5, [(pic, alpha, 3) for pic, alpha in fx.ember_frames()], 'ember')
    b.tile(6, [(pic, alpha, 3) for pic, alpha in fx.icicle_frames()], 'icicle')
    b.write(folder)

    b = TilesetBuilder('inventory_sample', 528, 88, 'The inventory box as the help pages show it.')
    b.tile(0, [(ui.inventory_sample(), 1)], 'sample')
    b.write(folder)


def effect_tilesets(folder):
    import effects as fx

    b = TilesetBuilder('missiles32', 32, 32, 'Large missiles: 0 the lightning ball.')
    b.tile(0, [(pic, alpha, 2) for pic, alpha in fx.lightning_ball_frames()], 'lightning_ball')
    b.write(folder)

    b = TilesetBuilder('missile8x8', 8, 8, '''Small missiles: 0 a spark of light, 1 an ember, 3 a frost shard (the
frost spray's), 4-7 the sparks thrown under water: across, rising, upright,
falling.''')
    b.tile(0, [(pic, alpha, 2) for pic, alpha in fx.light_spark_frames()], 'light_spark')
    b.tile(1, [(pic, alpha, 3) for pic, alpha in (fx.ember_spot(0), fx.ember_spot(1))], 'ember')
    b.tile(2, [(fx.frost_shard(), 1)], 'shard')
    b.tile(3, [(fx.frost_shard(), 1)], 'frost')
    for d in range(4):
        b.tile(4 + d, [(pic, alpha, 2) for pic, alpha in (fx.minor_spark(d, f) for f in range(3))],
               'minor_spark_%d' % d)
    b.write(folder)

    b = TilesetBuilder('electric_magic', 32, 32, '''Lightning gathering in the heroine's hand: 0 while the spell charges,
1 and 2 once it is charged.''')
    b.tile(0, [(pic, alpha, 1) for pic, alpha in fx.electric_charging_frames()], 'charging')
    charged = [(pic, alpha, 2) for pic, alpha in fx.electric_charged_frames()]
    b.tile(1, charged, 'charged')
    b.tile(2, charged, 'charged_great')
    b.write(folder)

    b = TilesetBuilder('fire_magic', 32, 32, '''Fire in the heroine's hand: 0 while the spell charges, 1 and 2 once it
is charged, 3 the flare behind a level flame beam (the hand at its right edge),
4 the flare behind an upright one (the hand at its bottom edge).''')
    b.tile(0, [(pic, alpha, 1) for pic, alpha in fx.fire_charging_frames()], 'charging')
    charged = [(pic, alpha, 2) for pic, alpha in fx.fire_charged_frames()]
    b.tile(1, charged, 'charged')
    b.tile(2, charged, 'charged_great')
    b.tile(3, [fx.flame_beam_head(False, f) + (2,) for f in range(4)], 'beam_head')
    b.tile(4, [fx.flame_beam_head(True, f) + (2,) for f in range(4)], 'beam_head_up')
    b.write(folder)

    b = TilesetBuilder('shadow_magic', 32, 32, '''Darkness in the heroine's hand: 0 while the dark bolt charges, 1 once
it is charged.''')
    b.tile(0, [(pic, alpha, 1) for pic, alpha in fx.shadow_charging_frames()], 'charging')
    b.tile(1, [(pic, alpha, 2) for pic, alpha in fx.shadow_charged_frames()], 'charged')
    b.write(folder)

    for kind in ('fire', 'light'):
        b = TilesetBuilder(kind + '_beam', 16, 16, 'A %s beam, 16 pixels at a time: 0 level, 1 upright.' % kind)
        b.tile(0, [fx.beam_segment(kind, False, f) + (2,) for f in range(4)], 'level')
        b.tile(1, [fx.beam_segment(kind, True, f) + (2,) for f in range(4)], 'upright')
        b.write(folder)

    b = TilesetBuilder('lightning_head', 16, 12, 'The head of a travelling lightning bolt.')
    b.tile(0, [(pic, alpha, 2) for pic, alpha in fx.lightning_head_frames()], 'head')
    b.write(folder)
    b = TilesetBuilder('lightning_body', 32, 8, 'A lightning bolt: 0 a 32-pixel stretch, 1 its fading end.')
    b.tile(0, [(pic, alpha, 2) for pic, alpha in fx.lightning_body_frames(False)], 'body')
    b.tile(1, [(pic, alpha, 2) for pic, alpha in fx.lightning_body_frames(True)], 'tail')
    b.write(folder)

    b = TilesetBuilder('inferno', 32, fx.INFERNO_H, '''The fire column that creeps along the floor; the game shows its top
rows, as many as the column is high.''')
    b.tile(0, [(pic, alpha, 2) for pic, alpha in fx.inferno_frames()], 'inferno')
    b.write(folder)


def creature_tilesets(folder):
    import creatures as cr

    def build(name, w, h, comment, tiles):
        b = TilesetBuilder(name, w, h, comment)
        for number, (tile_name, frames) in enumerate(tiles):
            b.tile(number, [(pic, None, ticks) for pic, ticks in frames], tile_name)
        b.write(folder)

    build('slime', 32, 32, 'The cave slime: 0 creeping (4 steps of 5 ticks), 1 still.', cr.slime_tiles())
    build('salamander', 96, 48, '''The great ember salamander that keeps the old key (crested, the key at
its throat): 0 walking, 1 spitting an ember, 2 dying, 3 still.''',
          cr.salamander_tiles())
    build('cinder_bat', 32, 32, 'The cinder bat: 0 flying (4 wing beats of 3 ticks), 1 hanging asleep.', cr.bat_tiles())
    build('wisp', 32, 32, 'The frost wisp: 0 floating, 1 casting an icicle.', cr.wisp_tiles())
    build('seal', 32, 64, 'The rime seal across the gallery: 0 whole, 1 cracked, 2 broken.', cr.seal_tiles())
    build('tobbin', 64, 64, 'Tobbin the mole, who keeps the market stall: 0 idle, 1 talking.', cr.mole_tiles())
    build('shade', 64, 64, "Tavia's shadow, the shadow potion's companion: 0 standing, 1 walking.",
          cr.shade_tiles())
    build('portraits', 64, 64, 'Faces for the story boxes: 0 Tavia, 1 Tobbin.', cr.portrait_tiles())


def overland_tilesets(folder):
    import overland as ov
    maps = os.path.join(folder, 'maps')
    os.makedirs(maps, exist_ok=True)
    tiles, source = ov.build(os.path.join(HERE, '..', 'maps', 'vale_lake.land'), 'vale_lake')
    b = TilesetBuilder('vale', 32, 32, '''Tessarin Vale from above: snow, paths, the lake and its shores, the
mountain, pine woods, the village, falling snow (data/art/overland.py). The
tiles are the ones data/maps/vale_lake.land needs, named by what they show.''')
    for number, (name, frames) in enumerate(tiles):
        b.tile(number, frames, name)
    b.write(folder)
    with open(os.path.join(maps, 'vale_lake.txt'), 'w') as f:
        f.write(source)
    with open(os.path.join(maps, 'rain_layer.txt'), 'w') as f:
        f.write(ov.snowfall_map())

    for name, comment, made in (
            ('overland_tavia', 'Tavia on the overland map: 0 right, 1 walking right, 2 down, 3 walking down, 4 up, '
             '5 walking up.', ov.token_tiles()),
            ('overland_boat', 'Her boat: 1, 3 and 5 rowing right, down and up; 4 waiting empty.', ov.boat_tiles()),
            ('overland_dragon', 'A young dragon, flying.', ov.dragon_tiles())):
        b = TilesetBuilder(name, 32, 32, comment)
        for number, (tile_name, frames) in enumerate(made):
            b.tile(number, frames, tile_name)
        b.write(folder)


def warren_tilesets(folder):
    import cave
    import props
    import warren
    b = TilesetBuilder('warren', 32, 32, '''The side caves: the cave's tiles (data/art/cave.py, props.py), then the
giant mushrooms of the warren: caps to stand on, stems, drifting spores
(data/art/warren.py).''')
    for number, (name, frames) in enumerate(cave.tiles() + props.tiles() + warren.tiles()):
        b.tile(number, frames, name)
    b.write(folder)

    for name, comment, tiles in (
            ('bat', 'The cave bat: 0 hanging asleep, 1 flying, 2 fleeing (wings up).', warren.bat_tiles()),
            ('crab', 'The lake crab: 0 sidling, 1 snapping its claws, 2 still.', warren.crab_tiles()),
            ('warren_items', 'Things to find in the side caves: 0 Tobbin\'s spectacles, 1 the life crystal.',
             warren.item_tiles())):
        b = TilesetBuilder(name, 32, 32, comment)
        for number, (tile_name, frames) in enumerate(tiles):
            b.tile(number, [(pic, None, ticks) for pic, ticks in frames], tile_name)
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
    effect_tilesets(folder)
    creature_tilesets(folder)
    overland_tilesets(folder)
    warren_tilesets(folder)
    title_tileset(folder)


if __name__ == '__main__':
    main()
