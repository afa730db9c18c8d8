"""What stands in the caves besides the rock: the market's boardwalk, stall,
crates and lanterns, door arches, the ice of the heart chamber, the embers of
the deep, and the doors the game draws over door cells.

Tiles are 32 × 32 (doors 32 × 64, two cells high). Rock variants reuse the
cave's stone textures with their shades mapped onto other materials, so every
material joins its neighbours as seamlessly as the rock does.
"""

import math

import numpy as np

import cave
import pixelart as px
from pixelart import PAL, Part, hash01

S = 32


def recolour(pic, mapping):
    out = pic.copy()
    for src, dst in mapping.items():
        out[pic == PAL[src]] = PAL[dst]
    return out


# Materials -------------------------------------------------------------------------------

ICE_MAP = {'1': 'a', '2': 'a', '3': 'b', '4': 'c', '5': 'd'}
ICE_WALL_MAP = {'0': '0', '1': 'a', '2': 'a', '3': 'u'}
EMBER_MAP = {'1': '0', '2': 'q', '3': 'e', '4': 'r', '5': 'f'}
EMBER_WALL_MAP = {'0': '0', '1': '0', '2': 'q', '3': 'e'}


def ice_rock():
    return recolour(cave.rock_texture(0), ICE_MAP)


def ice_ground():
    """Ice with a crust of snow on top, lit from the upper left."""
    tile = ice_rock()
    for x in range(S):
        depth = cave.column_depth(x, 2.3, 3, 6)
        for y in range(depth):
            tile[y, x] = PAL['t'] if y < depth - 2 else PAL['d']
        tile[depth, x] = PAL['c']
    return tile


def ice_ceiling():
    tile = ice_rock()
    cave.cut_bottom(tile, 2.7)
    tile[tile == PAL['2']] = PAL['b']
    return tile


def ice_wall():
    return recolour(cave.wall_texture(0), ICE_WALL_MAP)


def icicles():
    a = cave.spike(True, 24, 3.5, 9, ramp=PAL.ramp('bcdt'))
    b = cave.spike(True, 14, 2.5, 19, ramp=PAL.ramp('bcdt'))
    c = cave.spike(True, 9, 2.0, 26, ramp=PAL.ramp('bcdt'))
    px.paste(a, b, 0, 0)
    px.paste(a, c, 0, 0)
    return a


def ice_shelf():
    """A thin shelf of ice grown out of the wall, snow on top and short
    icicles under it: solid on top only (jumped through from below)."""
    tile = px.blank(S, S)
    ice = ice_ground()
    tile[0:11, :] = ice[0:11, :]
    tile[11, :] = PAL['0']
    for x0, length in ((3, 6), (11, 9), (19, 5), (26, 8)):
        for y in range(12, 12 + length):
            w = max(0, 2 - (y - 12) * 2 // length)
            for x in range(x0 - w, x0 + w + 1):
                tile[y, x] = PAL['d'] if x <= x0 else PAL['c']
            tile[y, x0 + w + 1] = PAL['0']
            if x0 - w - 1 >= 0:
                tile[y, x0 - w - 1] = PAL['0']
        tile[12 + length, x0] = PAL['0']
    return tile


def ice_crystals(frame):
    pic, alpha = cave.crystals(frame)
    return recolour(pic, {'a': 'b', 'b': 'c', 'c': 'd', 'd': 't'}), alpha


def ember_crystals(frame):
    """Crystals of the deep, glowing with heat instead of cold."""
    pic, alpha = cave.crystals(frame)
    return recolour(pic, {'a': 'i', 'b': 'j', 'c': 'o', 'd': 'p', 't': 'n'}), alpha


def frozen_fall(frame, part):
    """A frozen waterfall down the chamber's wall: pale blue streaks with a
    glint running down them (part 'top' or 'mid')."""
    pic = px.blank(S, S)
    alpha = np.zeros((S, S), dtype=np.uint8)
    for x in range(4, 28):
        edge = 4 + 2 * math.sin(x * 0.6)
        for y in range(S):
            if part == 'top' and y < edge + 6 - abs(x - 16) * 0.3:
                continue
            band = math.sin(x * 1.3 + y * 0.05)
            c = 'd' if band > 0.3 else ('c' if band > -0.5 else 'b')
            if x in (4, 27):
                c = 'b'
            pic[y, x] = PAL[c]
            alpha[y, x] = 220
        # The glint slides down.
    for k in range(3):
        gy = (frame * 4 + k * 11) % S
        gx = 8 + k * 7
        pic[gy, gx], alpha[gy, gx] = PAL['t'], 255
        if gy + 1 < S:
            pic[gy + 1, gx], alpha[gy + 1, gx] = PAL['d'], 255
    return pic, alpha


def ember_rock():
    return recolour(cave.rock_texture(1), EMBER_MAP)


def ember_ground():
    """Warm rock with a walkable top: a bare rim lit by the glow below."""
    tile = ember_rock()
    for x in range(S):
        d = cave.column_depth(x, 3.3, 0, 2)
        for k in range(d):
            tile[k, x] = px.CLEAR
        tile[d, x] = PAL['p'] if hash01(x, 21) < 0.35 else PAL['f']
        tile[d + 1, x] = PAL['r']
    return tile


def ember_ceiling():
    tile = ember_rock()
    cave.cut_bottom(tile, 1.6)
    return recolour(tile, {'2': 'q'})


def ember_slab():
    """A ledge one cell thick: a lit top and a ragged underside."""
    tile = ember_ground()
    cave.cut_bottom(tile, 0.8)
    return recolour(tile, {'2': 'q'})


def ember_wall(frame=0, glow=True):
    """The deep's far wall: dark stone with veins of heat that pulse."""
    tex = recolour(cave.wall_texture(1), EMBER_WALL_MAP)
    owner, border = cave.stones(cave.WALL_SEEDS_B)
    if glow:
        for y in range(S):
            for x in range(S):
                if border[y, x] and hash01(x // 4, y // 4, 9) < 0.35:
                    tex[y, x] = PAL['o'] if (x + y + frame) % 5 else PAL['p']
    return tex


EMBER_SEEDS = [(3, 3, 1.0), (12, 5, 1.1), (21, 2, 0.9), (28, 8, 1.0), (6, 12, 1.0), (16, 13, 0.9), (25, 16, 1.1),
               (1, 20, 1.0), (11, 22, 1.0), (20, 24, 0.9), (29, 25, 1.0), (5, 29, 1.1), (15, 30, 1.0), (24, 31, 1.0)]


def embers(frame):
    """A bed of glowing coals: solid, and hot enough to burn (the map gives
    the cell above it the hazard flag). Lumps of coal glowing yellow, orange
    and red between dark cracks, each flaring and dimming in turn, brightest
    at the top, where the fire stands over them: it reads as fire, not as
    floor, at a glance."""
    owner, border = cave.stones(EMBER_SEEDS)
    tile = np.full((S, S), PAL['q'], dtype=np.int16)
    big_owner = np.tile(owner, (3, 3))
    big_border = np.tile(border, (3, 3))
    for i in range(len(EMBER_SEEDS)):
        mask = (big_owner == i) & ~big_border
        to_light = px._steps_inside(mask, -1, -1, 2)[S:2 * S, S:2 * S]
        from_light = px._steps_inside(mask, 1, 1, 2)[S:2 * S, S:2 * S]
        centre = mask[S:2 * S, S:2 * S]
        pulse = 0.5 + 0.5 * math.sin(frame * math.pi / 2 + hash01(i, 5) * 6.3)
        for y, x in zip(*np.nonzero(centre)):
            heat = (0.45 + 0.55 * pulse) * (1.0 - 0.55 * y / S)
            if to_light[y, x] == 0:
                heat += 0.2
            elif from_light[y, x] == 0:
                heat -= 0.2
            c = 'n' if heat > 0.75 else 'p' if heat > 0.55 else 'o' if heat > 0.35 else 'j' if heat > 0.18 else 'e'
            tile[y, x] = PAL[c]
    tile[border] = PAL['q']
    # The top: a bright rim where the flames stand.
    for x in range(S):
        tile[0, x] = PAL['n' if hash01(x, frame, 11) < 0.5 else 'p']
        if tile[1, x] == PAL['q']:
            tile[1, x] = PAL['o']
    return tile


def heat_haze(frame):
    """The fire over the coals (a front-layer tile, clear above the flames):
    tongues of flame from the bottom of the cell, as high as her knees,
    swaying and leaping in turn, with sparks flying off them. It fills the
    air that burns, so that whatever burns shows flames where her feet would
    be."""
    pic = px.blank(S, S)
    alpha = np.zeros((S, S), dtype=np.uint8)
    phase = frame * 2 * math.pi / 8
    # A low glow over the whole bed.
    for y in range(S - 4, S):
        for x in range(S):
            pic[y, x] = PAL['o']
            alpha[y, x] = 110 + 30 * (y - (S - 4))
    for k in range(5):
        base = 3.2 + k * 6.4
        height = 13 + 8 * (0.5 + 0.5 * math.sin(phase + k * 2.1))
        for dy in range(int(height)):
            t = dy / height
            half = 2.6 * (1 - t) + 0.4
            sway = 1.6 * math.sin(phase * 1.0 + k * 1.3 + t * 3.0) * t
            centre = base + sway
            y = S - 1 - dy
            for x0 in range(int(math.floor(centre - half)), int(math.ceil(centre + half)) + 1):
                d = abs(x0 + 0.5 - centre)
                if d > half:
                    continue
                inner = d < half * 0.45
                if t < 0.45 and inner:
                    c = 'n'
                elif t < 0.8 and (inner or d < half * 0.75):
                    c = 'p'
                else:
                    c = 'o'
                x = x0 % S
                pic[y, x] = PAL[c]
                alpha[y, x] = 255
    # Sparks flying up off the flames.
    for k in range(3):
        x = int(5 + k * 11 + 2 * math.sin(phase + k)) % S
        y = S - 16 - (frame * 3 + k * 5) % 15
        pic[y, x] = PAL['n' if k % 2 else 'p']
        alpha[y, x] = 255
    return pic, alpha


# The market -------------------------------------------------------------------------------

WOOD = PAL.ramp('eqrs')  # dark to lit: shadow, dark plank, plank, lit edge


def planks():
    """The boardwalk: a floor of boards seen edge-on, nails, and the cross-brace
    below; solid on top. Joins left and right."""
    tile = px.blank(S, S)
    for y in range(0, 12):
        for x in range(S):
            if y == 0:
                c = 's'
            elif y in (5, 11):
                c = 'e'
            elif y == 6:
                c = 's'
            else:
                c = 'r' if (x + 3 * (y // 6)) % 16 else 'e'
            tile[y, x] = PAL[c]
    for x in (6, 22):
        tile[2, x] = PAL['5']
        tile[8, x + 4] = PAL['5']
    # The brace under the boards: a beam on the left half and a diagonal strut.
    tile[12, :] = PAL['0']
    for y in range(13, S):
        for x in range(13, 19):
            tile[y, x] = PAL['r'] if x < 17 else PAL['q']
        tile[y, 12] = PAL['0']
        tile[y, 19] = PAL['0']
    strut = px.mask_capsule(S, S, (16, 14), (30, 28), 2.0) | px.mask_capsule(S, S, (16, 14), (2, 28), 2.0)
    tile[strut & (tile == px.CLEAR)] = PAL['q']
    return tile


def post():
    tile = px.blank(S, S)
    for y in range(S):
        tile[y, 12] = PAL['0']
        tile[y, 19] = PAL['0']
        for x in range(13, 19):
            tile[y, x] = PAL['s'] if x == 13 else (PAL['r'] if x < 17 else PAL['q'])
        if y % 16 == 8:
            tile[y, 13:19] = PAL['e']
    return tile


def crate():
    parts = [Part(px.mask_polygon(S, S, [(2, 6), (29, 6), (29, 31), (2, 31)]), WOOD, base=2, soft=True)]
    pic = px.render_figure(parts, S, S)
    for y in range(7, 31):
        pic[y, 7] = PAL['q']
        pic[y, 24] = PAL['q']
    for x in range(3, 29):
        pic[12, x] = PAL['e']
        pic[25, x] = PAL['e']
    diag = px.mask_line(S, S, [(4, 29), (27, 8)], 2)
    pic[diag & (pic != PAL['0'])] = PAL['s']
    for x, y in ((4, 8), (27, 8), (4, 29), (27, 29)):
        pic[y, x] = PAL['5']
    return pic


def barrel():
    body = px.mask_ellipse(S, S, 15.5, 19, 11, 12.5)
    body &= px.mask_polygon(S, S, [(0, 8), (31, 8), (31, 31), (0, 31)])
    parts = [Part(body, WOOD, base=2, soft=True),
             Part(px.mask_ellipse(S, S, 15.5, 8.5, 9.5, 2.5), PAL.ramp('qrs'), base=1, z=1)]
    pic = px.render_figure(parts, S, S)
    for y in (13, 25):
        for x in range(S):
            if pic[y, x] not in (px.CLEAR, PAL['0']):
                pic[y, x] = PAL['l'] if x > 8 else PAL['m']
    for x in (10, 21):
        for y in range(10, 31):
            if pic[y, x] not in (px.CLEAR, PAL['0'], PAL['l'], PAL['m']):
                pic[y, x] = PAL['q']
    return pic


def sacks():
    parts = [Part(px.mask_ellipse(S, S, 11, 23, 9, 8.5), PAL.ramp('lms5'[:3] if False else 'rs5'), base=1, soft=True),
             Part(px.mask_ellipse(S, S, 22, 25, 8, 6.5), PAL.ramp('rs5'), base=1, z=1, soft=True)]
    pic = px.render_figure(parts, S, S)
    pic[14:17, 10:13] = PAL['q']
    return pic


def awning(part):
    """The stall's striped cloth roof: 'l', 'm' or 'r'. Red and cream stripes
    running down, a scalloped hem, shaded under the ridge."""
    tile = px.blank(S, S)
    for x in range(S):
        gx = x if part != 'l' else x
        stripe = (gx // 8) % 2
        hem = 22 + int(round(3 * abs(math.sin(math.pi * (gx % 8) / 8.0))))
        top = 6 if part == 'm' else (6 + max(0, 10 - x) if part == 'l' else 6 + max(0, x - 21))
        for y in range(top, hem):
            light = y < top + 3
            if stripe:
                c = 'k' if light else ('j' if y < hem - 3 else 'i')
            else:
                c = 'h' if light else ('5' if y < hem - 3 else '4')
            tile[y, x] = PAL[c]
        if top < S:
            tile[top, x] = PAL['0']
        if hem < S:
            tile[hem, x] = PAL['0']
    if part == 'l':
        tile[:, 0:2] = np.where(tile[:, 0:2] != px.CLEAR, PAL['0'], px.CLEAR)
    return tile


def counter(part):
    """The front of the stall's counter (drawn in front of the keeper)."""
    tile = px.blank(S, S)
    for y in range(8, S):
        for x in range(S):
            if y == 8:
                c = '0'
            elif y < 12:
                c = 's' if y == 9 else 'r'
            elif y == 12:
                c = '0'
            else:
                c = 'r' if (x % 8) not in (0, 7) else ('q' if x % 8 == 7 else 's')
                if y == S - 1:
                    c = 'e'
            tile[y, x] = PAL[c]
    if part == 'l':
        tile[8:, 0] = PAL['0']
    if part == 'r':
        tile[8:, S - 1] = PAL['0']
    # Goods on the counter: potions and a coin purse.
    if part == 'm':
        bottle = px.render_figure([Part(px.mask_ellipse(S, S, 10, 5, 3, 3), PAL.ramp('ijk'), base=1),
                                   Part(px.mask_polygon(S, S, [(9, 0), (11, 0), (11, 2), (9, 2)]), PAL.ramp('345'),
                                        base=1, z=1)], S, S)
        px.paste(tile, bottle[0:8], 0, 0)
        bottle2 = recolour(bottle, {'i': 'a', 'j': 'b', 'k': 'c'})
        px.paste(tile, bottle2[0:8], 9, 0)
    return tile


def lantern(frame):
    """A hanging lantern: a chain from the top, a brass cage, a flame, and a
    pool of light around it."""
    pic = px.blank(S, S)
    alpha = np.zeros((S, S), dtype=np.uint8)
    flicker = (0, 1, 2, 1)[frame % 4]
    for y in range(S):
        for x in range(S):
            d = math.hypot(x - 15.5, (y - 18) * 1.1)
            if d < 14 + flicker:
                pic[y, x] = PAL['p']
                alpha[y, x] = int(max(0, 60 - d * 4.2))
    parts = [Part(px.mask_polygon(S, S, [(11, 12), (20, 12), (19, 24), (12, 24)]), PAL.ramp('lmn'), base=1),
             Part(px.mask_polygon(S, S, [(10, 9), (21, 9), (19, 12), (12, 12)]), PAL.ramp('lmn'), base=1, z=1),
             Part(px.mask_polygon(S, S, [(12, 24), (19, 24), (17, 26), (14, 26)]), PAL.ramp('lmn'), base=1, z=1)]
    body = px.render_figure(parts, S, S)
    m = body != px.CLEAR
    pic[m] = body[m]
    alpha[m] = 255
    # Glass panes with the flame inside.
    for y in range(14, 23):
        for x in range(13, 19):
            pic[y, x] = PAL['p' if abs(x - 15.5) > 1.5 else 'n']
            alpha[y, x] = 255
    for y in range(17 - flicker, 21):
        pic[y, 15] = PAL['t']
        pic[y, 16] = PAL['t'] if y > 18 - flicker else PAL['n']
    for x in (13, 18):
        pic[14:23, x] = PAL['l']
    # The chain.
    for y in range(0, 9):
        pic[y, 15 + (y % 2)] = PAL['4' if y % 2 else '3']
        alpha[y, 15 + (y % 2)] = 255
    return pic, alpha


def chain():
    pic = px.blank(S, S)
    for y in range(S):
        pic[y, 15 + (y % 2)] = PAL['4' if y % 2 else '3']
    return pic


def shop_sign():
    """A hanging board with a coin painted on it."""
    pic = px.blank(S, S)
    for y in range(0, 10):
        pic[y, 7] = PAL['3']
        pic[y, 24] = PAL['3']
    board = px.render_figure([Part(px.mask_polygon(S, S, [(3, 10), (28, 10), (28, 27), (3, 27)]), WOOD, base=2,
                                   soft=True)], S, S)
    px.paste(pic, board, 0, 0)
    coin = px.render_figure([Part(px.mask_ellipse(S, S, 15.5, 18.5, 5, 5), PAL.ramp('lmnt'), base=2)], S, S)
    px.paste(pic, coin, 0, 0)
    pic[18, 14:18] = PAL['l']
    return pic


def plinth():
    """A carved stone pedestal for the save orb and the frost heart."""
    parts = [Part(px.mask_polygon(S, S, [(9, 8), (22, 8), (21, 26), (10, 26)]), PAL.ramp('2345'), base=2, soft=True),
             Part(px.mask_polygon(S, S, [(5, 3), (26, 3), (25, 8), (6, 8)]), PAL.ramp('2345'), base=2, z=1),
             Part(px.mask_polygon(S, S, [(5, 26), (26, 26), (28, 31), (3, 31)]), PAL.ramp('2345'), base=2, z=1)]
    pic = px.render_figure(parts, S, S)
    for y in (13, 19):
        pic[y, 11:21] = PAL['2']
    return pic


def doorway(part):
    """A dark doorway in the rock with a stone arch (top and bottom cells)."""
    tile = px.blank(S, S)
    for y in range(S):
        for x in range(S):
            gy = y + (0 if part == 'top' else S)
            inside = abs(x - 15.5) < 13 and (gy > 10 or math.hypot(x - 15.5, (gy - 13) * 1.2) < 13)
            if inside:
                tile[y, x] = PAL['0'] if gy > 14 else PAL['1']
    # The arch stones.
    arch = px.blank(S, 2 * S)
    for y in range(2 * S):
        for x in range(S):
            r = math.hypot(x - 15.5, (y - 13) * 1.2)
            side = abs(x - 15.5)
            if (y <= 13 and 13 <= r < 17) or (y > 13 and 13 <= side < 16.5):
                k = int((math.atan2(y - 13, x - 15.5) * 6 if y <= 13 else y / 6)) % 2
                arch[y, x] = PAL['4'] if (x < 16) == (k == 0) else PAL['3']
    arch = px.add_outline(arch)
    half = arch[0:S] if part == 'top' else arch[S:2 * S]
    px.paste(tile, half, 0, 0)
    return tile


def pier():
    """Planks on posts over water: solid on top, the water shows between the posts."""
    tile = px.blank(S, S)
    for y in range(0, 7):
        for x in range(S):
            tile[y, x] = PAL['s'] if y == 0 else (PAL['e'] if y == 6 else (PAL['r'] if x % 11 else PAL['q']))
    tile[7, :] = PAL['0']
    for x0 in (4, 22):
        for y in range(8, S):
            for x in range(x0, x0 + 5):
                tile[y, x] = PAL['0'] if x in (x0, x0 + 4) else (PAL['r'] if x == x0 + 1 else PAL['q'])
    return tile


def mist(frame):
    """A band of cold mist over the lake (a front layer that drifts)."""
    pic = px.blank(S, S)
    alpha = np.zeros((S, S), dtype=np.uint8)
    for y in range(S):
        for x in range(S):
            v = 0.5 + 0.5 * math.sin(2 * math.pi * (x / 32.0 + y / 64.0)) * math.sin(2 * math.pi * y / 32.0 + 1)
            a = int(40 * v * math.sin(math.pi * y / S))
            if a > 6:
                pic[y, x] = PAL['5']
                alpha[y, x] = a
    return pic, alpha


# Doors (32 × 64) ---------------------------------------------------------------------------------

def door(kind, frame=0):
    """A door filling the doorway (the same outline as the dark opening behind
    it): 'wood' plain boards, 'iron' boards bound in iron with a lock, 'ice'
    a slab of clear ice, 'tunnel' a dark passage that never opens, with a
    draught of pale motes drifting out of it (frame 0..15) so that it does not
    pass for a shadow on the wall."""
    W, H = S, 2 * S
    shape = np.zeros((H, W), dtype=bool)
    for y in range(H):
        for x in range(W):
            shape[y, x] = abs(x - 15.5) < 13 and (y > 10 or math.hypot(x - 15.5, (y - 13) * 1.2) < 13)
    if kind == 'tunnel':
        pic = px.blank(W, H)
        for y in range(H):
            for x in range(W):
                if shape[y, x]:
                    d = abs(x - 15.5) / 13.0
                    pic[y, x] = PAL['0'] if d < 0.55 else (PAL['1'] if d < 0.85 else PAL['2'])
        # The draught: motes rising slowly from the depth of the passage,
        # each on its own path, a pixel every other frame.
        for n, (x0, y0, sway) in enumerate(((12, 58, 1.5), (19, 50, -1.0), (15, 40, 1.0), (10, 30, -1.5))):
            t = (frame * 2 + n * 9) % 32
            x = int(round(x0 + sway * math.sin((t + n) * math.pi / 8)))
            y = y0 - t
            if 0 <= y < H and shape[y, x]:
                pic[y, x] = PAL['4'] if t < 24 else PAL['3']
        return pic
    ramp = {'wood': WOOD, 'iron': WOOD, 'ice': PAL.ramp('bcdt')}[kind]
    pic = px.render_figure([Part(shape, ramp, base=2, soft=True)], W, H)
    inside = shape & (pic != PAL['0'])
    if kind in ('wood', 'iron'):
        for x in (9, 16, 23):
            for y in range(H):
                if inside[y, x]:
                    pic[y, x] = PAL['e']
        if kind == 'iron':
            for y in (18, 44):
                for x in range(W):
                    if inside[y, x] or inside[y + 1, x]:
                        pic[y, x] = PAL['4']
                        pic[y + 1, x] = PAL['2']
                for x in (6, 25):
                    pic[y, x] = PAL['t']
            # The lock: a brass plate and a keyhole.
            lock = px.render_figure([Part(px.mask_polygon(W, H, [(19, 30), (26, 30), (26, 39), (19, 39)]),
                                          PAL.ramp('lmn'), base=1, z=1)], W, H)
            px.paste(pic, lock, 0, 0)
            pic[33, 22:24] = PAL['0']
            pic[34:37, 22] = PAL['0']
        else:
            # A ring handle.
            for x, y in ((21, 34), (22, 33), (23, 34), (22, 35), (21, 36), (23, 36)):
                pic[y, x] = PAL['m']
    else:
        for y in range(H):
            for x in range(W):
                if inside[y, x] and (x + 2 * y) % 23 == 0:
                    pic[y, x] = PAL['t']
        pic[28:31, 20:23] = PAL['a']
    return pic


DOORS = ['wood', 'iron', 'ice', 'tunnel']


def door_glow(frame):
    """The light over a doorway while the heroine stands where up takes her
    through (32 × 96: a chevron pointing up in the cell above the door, then
    the door's two cells with a warm rim of light round the opening). Eight
    frames: the chevron bobs and the rim breathes."""
    W, H = S, 3 * S
    pic = px.blank(W, H)
    alpha = np.zeros((H, W), dtype=np.uint8)
    shape = np.zeros((H, W), dtype=bool)
    for y in range(2 * S):
        for x in range(W):
            shape[S + y, x] = abs(x - 15.5) < 13 and (y > 10 or math.hypot(x - 15.5, (y - 13) * 1.2) < 13)
    pulse = 0.5 + 0.5 * math.cos(2 * math.pi * frame / 8)
    for y in range(H):
        for x in range(W):
            if not shape[y, x]:
                continue
            # Distance to the edge of the opening, in pixels (up to 3).
            edge = 4
            for d in (1, 2, 3):
                if any(not shape[min(H - 1, max(0, y + dy)), min(W - 1, max(0, x + dx))]
                       for dx, dy in ((d, 0), (-d, 0), (0, d), (0, -d))):
                    edge = d
                    break
            if edge <= 3 and y < H - 1:
                pic[y, x] = PAL['t'] if edge == 1 else PAL['n']
                alpha[y, x] = int((210, 130, 60)[edge - 1] * (0.65 + 0.35 * pulse))
    # The chevron: two strokes meeting at the top, bobbing two pixels.
    bob = (0, 1, 2, 2, 2, 1, 0, 0)[frame % 8]
    top = 19 + bob
    for i in range(6):
        for w in (0, 1):
            for x in (15 - i - w, 16 + i + w):
                y = top + i
                pic[y, x] = PAL['t'] if w == 0 else PAL['n']
                alpha[y, x] = 255
    # Its dark outline, so that it reads over bright rock.
    ink = [(y, x) for y in range(S) for x in range(W) if alpha[y, x] == 0 and any(
        0 <= y + dy < S and 0 <= x + dx < W and alpha[y + dy, x + dx] == 255
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))]
    for y, x in ink:
        pic[y, x] = PAL['0']
        alpha[y, x] = 255
    return pic, alpha


def tiles():
    """(name, frames) of the props added to the cave tileset (new ones at the end,
    so that the numbers of the others stay)."""
    out = []

    def still(name, pic, alpha=None):
        out.append((name, [(pic, alpha, 1)]))

    still('ice_rock', ice_rock())
    still('ice_ground', ice_ground())
    still('ice_ceiling', ice_ceiling())
    still('ice_wall', ice_wall())
    still('icicles', icicles())
    out.append(('ice_crystals', [ice_crystals(f) + (6,) for f in range(4)]))
    out.append(('frozen_fall_top', [frozen_fall(f, 'top') + (4,) for f in range(8)]))
    out.append(('frozen_fall', [frozen_fall(f, 'mid') + (4,) for f in range(8)]))
    still('ember_rock', ember_rock())
    still('ember_ground', ember_ground())
    still('ember_ceiling', ember_ceiling())
    still('ember_slab', ember_slab())
    out.append(('ember_wall', [(ember_wall(f), None, 8) for f in range(5)]))
    still('ember_wall_dark', ember_wall(0, glow=False))
    out.append(('embers', [(embers(f), None, 6) for f in range(4)]))
    out.append(('ember_crystals', [ember_crystals(f) + (6,) for f in range(4)]))
    out.append(('heat_haze', [heat_haze(f) + (3,) for f in range(8)]))
    still('planks', planks())
    still('post', post())
    still('crate', crate())
    still('barrel', barrel())
    still('sacks', sacks())
    for part in 'lmr':
        still('awning_' + part, awning(part))
    for part in 'lmr':
        still('counter_' + part, counter(part))
    out.append(('lantern', [lantern(f) + (6,) for f in range(4)]))
    still('chain', chain())
    still('shop_sign', shop_sign())
    still('plinth', plinth())
    still('doorway_top', doorway('top'))
    still('doorway', doorway('bottom'))
    still('pier', pier())
    out.append(('mist', [mist(0) + (1,)]))
    still('ice_shelf', ice_shelf())
    return out
