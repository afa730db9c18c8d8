"""The cave tileset: rock, moss, water and the things that grow in the dark.

Tiles are 32 × 32. Solid rock and the backdrop wall are cut from textures that
repeat every 32 pixels (stones found by a periodic Voronoi pattern), so any two
neighbours join without a seam; edge tiles keep the texture and only add their
edge. Light falls from the upper left: each stone is lit on its upper-left rim
and shaded on its lower-right rim.
"""

import math

import numpy as np

import pixelart as px
from pixelart import PAL, hash01

S = 32


def stones(seeds, size=S):
    """For each pixel, the index of the nearest seed and whether it lies on the
    border between two stones, in a pattern that repeats every `size` pixels."""
    owner = np.zeros((size, size), dtype=np.int16)
    border = np.zeros((size, size), dtype=bool)
    for y in range(size):
        for x in range(size):
            best = []
            for i, (sx, sy, w) in enumerate(seeds):
                dx = min(abs(x - sx), size - abs(x - sx))
                dy = min(abs(y - sy), size - abs(y - sy))
                best.append((math.hypot(dx * 1.0, dy * 1.25) * w, i))
            best.sort()
            owner[y, x] = best[0][1]
            border[y, x] = best[1][0] - best[0][0] < 1.1
    return owner, border


def stone_texture(seeds, ramp, crack, speckle=0.0, salt=0):
    """Shaded stones: ramp is (dark, base, lit, highlight) palette indices."""
    owner, border = stones(seeds)
    tex = np.full((S, S), ramp[1], dtype=np.int16)
    # Each stone shaded like a figure part; the pattern is tiled 3 × 3 so that
    # stones crossing the tile's edge are shaded as wholes.
    big_owner = np.tile(owner, (3, 3))
    big_border = np.tile(border, (3, 3))
    for i in range(len(seeds)):
        mask = (big_owner == i) & ~big_border
        to_light = px._steps_inside(mask, -1, -1, 2)
        from_light = px._steps_inside(mask, 1, 1, 2)
        shade = np.full(mask.shape, 1, dtype=np.int16)
        shade[to_light == 0] = 2
        shade[(to_light == 1) & (px._steps_inside(mask, 0, -1, 3) < 2)] = 2
        shade[from_light == 0] = 0
        centre = mask[S:2 * S, S:2 * S]
        sub = shade[S:2 * S, S:2 * S]
        tex[centre] = np.array(ramp, dtype=np.int16)[sub[centre]]
        # A glint on the top-left corner of the larger stones.
        glint = centre & (to_light[S:2 * S, S:2 * S] == 0) & (px._steps_inside(mask, -1, 0, 3)[S:2 * S, S:2 * S] >= 3)
        ys, xs = np.nonzero(glint)
        for y, x in zip(ys, xs):
            if hash01(x, y, i, salt) < 0.12:
                tex[y, x] = ramp[3]
    tex[border] = crack
    if speckle:
        for y in range(S):
            for x in range(S):
                if not border[y, x] and tex[y, x] == ramp[1] and hash01(x, y, salt + 7) < speckle:
                    tex[y, x] = ramp[0]
    return tex


ROCK_SEEDS = [(3, 4, 1.0), (17, 2, 1.1), (27, 11, 0.9), (9, 15, 1.0), (22, 22, 1.0), (4, 26, 1.1), (14, 28, 0.9),
              (30, 29, 1.0)]
ROCK_SEEDS_B = [(6, 3, 1.0), (20, 5, 0.9), (29, 16, 1.0), (12, 13, 1.1), (24, 25, 1.0), (5, 22, 0.9),
                (15, 30, 1.0)]
WALL_SEEDS = [(5, 6, 1.0), (22, 3, 1.0), (14, 17, 0.9), (29, 20, 1.1), (6, 28, 1.0)]
WALL_SEEDS_B = [(10, 4, 1.0), (26, 10, 1.0), (3, 18, 1.0), (18, 21, 0.9), (28, 30, 1.1)]

ROCK = PAL.ramp('2345')
WALL = PAL.ramp('1123')
FAR = PAL.ramp('0012')


def rock_texture(variant=0):
    seeds = ROCK_SEEDS if variant % 2 == 0 else ROCK_SEEDS_B
    return stone_texture(seeds, ROCK, PAL['1'], speckle=0.04, salt=variant)


def wall_texture(variant=0):
    seeds = WALL_SEEDS if variant % 2 == 0 else WALL_SEEDS_B
    tex = stone_texture(seeds, WALL, PAL['0'], speckle=0.05, salt=100 + variant)
    return tex


def far_texture(variant=0):
    """The deep of the cavern: the wall's stones, barely lit."""
    seeds = WALL_SEEDS if variant % 2 == 0 else WALL_SEEDS_B
    return stone_texture(seeds, FAR, PAL['0'], salt=200 + variant)


def fade(top, bottom, falling):
    """Half one texture, half the other, meeting in a dithered band across the
    middle; the band repeats every 32 pixels, so fades join side by side."""
    out = bottom.copy()
    for y in range(S):
        for x in range(S):
            edge = 16 + 3 * math.sin(2 * math.pi * x / S)
            t = (y - edge) / 6.0 + 0.5
            threshold = ((x * 3 + y * 5) % 8) / 8.0
            if t < threshold:
                out[y, x] = top[y, x]
    return out if falling else out[::-1].copy()


def column_depth(x, salt, low, high, period=S):
    """A wavy edge depth that repeats every `period` pixels."""
    a = 2 * math.pi * x / period
    v = 0.5 + 0.25 * math.sin(a + salt) + 0.15 * math.sin(2 * a + 2 * salt) + 0.1 * math.sin(3 * a + salt * 0.5)
    return int(round(low + (high - low) * v))


# Edges ------------------------------------------------------------------------------

MOSS = [PAL['6'], PAL['7'], PAL['8'], PAL['9']]


def add_moss_top(tile, left_open=False, right_open=False):
    """A moss cap hanging from the top row: lit on top, darker at its fringe."""
    for x in range(S):
        depth = column_depth(x, 1.3, 3, 7)
        if hash01(x, 77) < 0.2:
            depth += 2  # a longer strand
        for y in range(depth):
            if tile[y, x] == px.CLEAR:
                continue
            if y == 0:
                c = MOSS[3] if hash01(x, 5) < 0.55 else MOSS[2]
            elif y < depth - 2:
                c = MOSS[2] if (x + y) % 5 else MOSS[1]
            elif y < depth - 1:
                c = MOSS[1]
            else:
                c = MOSS[0]
            tile[y, x] = c
        if depth < S and tile[depth, x] != px.CLEAR:
            tile[depth, x] = PAL['1']  # the shadow the moss casts


def cut_side(tile, side, salt):
    """Leaves the rock open on one side with a wavy face, outlined."""
    for y in range(S):
        d = column_depth(y, salt, 0, 3)
        for k in range(d):
            x = k if side == 'left' else S - 1 - k
            tile[y, x] = px.CLEAR
        edge = d if side == 'left' else S - 1 - d
        tile[y, edge] = PAL['0']
        inner = edge + (1 if side == 'left' else -1)
        if tile[y, inner] != px.CLEAR:
            tile[y, inner] = PAL['4'] if side == 'left' else PAL['2']


def cut_bottom(tile, salt):
    """An open underside: a wavy, shadowed edge with small drips."""
    for x in range(S):
        d = column_depth(x, salt, 0, 4)
        drip = hash01(x, salt, 3) < 0.12
        for k in range(d):
            tile[S - 1 - k, x] = px.CLEAR
        edge = S - 1 - d
        tile[edge, x] = PAL['0']
        for k in (1, 2):
            if tile[edge - k, x] not in (px.CLEAR, PAL['0']):
                tile[edge - k, x] = PAL['2'] if k == 1 else tile[edge - k, x]
        if drip and d >= 2:
            tile[edge + 1, x] = PAL['2']
            tile[edge + 2, x] = PAL['0']


def cut_top_open(tile, salt):
    """An open top without moss (bare rock ledge): outlined and lit."""
    for x in range(S):
        d = column_depth(x, salt, 0, 2)
        for k in range(d):
            tile[k, x] = px.CLEAR
        tile[d, x] = PAL['5'] if hash01(x, salt) < 0.6 else PAL['4']


def slope(rising, variant=0):
    """A 45° floor: rock under the diagonal, moss along it."""
    tile = rock_texture(variant)
    for y in range(S):
        for x in range(S):
            surface = S - 1 - x if rising else x  # the row of the slope at this column
            d = y - surface
            if d < 0:
                tile[y, x] = px.CLEAR
            elif d < 1:
                tile[y, x] = MOSS[3] if hash01(x, 9) < 0.5 else MOSS[2]
            elif d < 4 + (hash01(x, 11) < 0.3):
                tile[y, x] = MOSS[2] if d < 2.5 else MOSS[1]
            elif d < 5:
                tile[y, x] = MOSS[0]
    return tile


# Decorations (drawn on the backdrop, in air cells) -------------------------------------

def spike(hanging, height, width, x0, ramp=PAL.ramp('1234')):
    parts = []
    if hanging:
        poly = [(x0 - width, -1), (x0 + width, -1), (x0 + 0.5, height)]
    else:
        poly = [(x0 - width, S), (x0 + width, S), (x0 + 0.5, S - 1 - height)]
    parts.append(px.Part(px.mask_polygon(S, S, poly), ramp, base=2, soft=True))
    return px.render_figure(parts, S, S)


def stalactites():
    a = spike(True, 22, 4.5, 10)
    b = spike(True, 12, 3.0, 22)
    c = spike(True, 7, 2.0, 28)
    px.paste(a, b, 0, 0)
    px.paste(a, c, 0, 0)
    return a


def stalagmites():
    a = spike(False, 20, 5.0, 14)
    b = spike(False, 10, 3.0, 25)
    c = spike(False, 6, 2.5, 5)
    px.paste(a, b, 0, 0)
    px.paste(a, c, 0, 0)
    return a


def crystals(frame):
    """Blue crystals growing from the floor, with a soft glow and a moving glint."""
    parts = []
    ramp = PAL.ramp('abcd')
    for (x, h, w, lean) in ((11, 17, 3.2, -3), (17, 23, 3.6, 1), (24, 13, 2.8, 5), (7, 8, 2.2, -6)):
        poly = [(x - w, S), (x + w, S), (x + w * 0.7 + lean, S - h + 3), (x + lean * 0.8, S - h),
                (x - w * 0.7 + lean, S - h + 3)]
        parts.append(px.Part(px.mask_polygon(S, S, poly), ramp, base=2, z=h))
    pic = px.render_figure(parts, S, S)
    alpha = np.where(pic != px.CLEAR, 255, 0).astype(np.uint8)
    # The glint climbs the tallest crystal.
    gy = S - 4 - (frame * 5) % 20
    for dx, dy in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1)):
        y, x = gy + dy, 18 + dx + (S - gy) // 12
        if 0 <= y < S and pic[y, x] not in (px.CLEAR, PAL['0']):
            pic[y, x] = PAL['t'] if (dx, dy) == (0, 0) else PAL['d']
    # A faint glow around: light-blue pixels of low alpha next to the crystals.
    glow = np.zeros((S, S), dtype=bool)
    solid = pic != px.CLEAR
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            if dx * dx + dy * dy <= 9:
                glow |= np.roll(np.roll(solid, dy, 0), dx, 1)
    glow &= ~solid
    strength = 40 + 20 * (1 + math.sin(frame * math.pi / 2)) / 2
    pic[glow] = PAL['c']
    alpha[glow] = int(strength)
    return pic, alpha


def mushrooms(frame):
    parts = []
    specs = ((9, 10, 5.5, PAL.ramp('uvd')), (20, 14, 6.5, PAL.ramp('6789')), (27, 7, 3.5, PAL.ramp('uvd')))
    for x, h, r, cap in specs:
        parts.append(px.Part(px.mask_capsule(S, S, (x, S - 1), (x + 0.5, S - h), 1.4, 1.2), PAL.ramp('345'), base=1,
                             z=1))
        parts.append(px.Part(px.mask_ellipse(S, S, x + 0.5, S - h - 1, r, r * 0.55), cap, base=len(cap) - 2, z=2))
    pic = px.render_figure(parts, S, S)
    alpha = np.where(pic != px.CLEAR, 255, 0).astype(np.uint8)
    # Spots on the caps that pulse.
    for (x, y) in ((7, S - 12), (11, S - 12), (19, S - 16), (23, S - 16), (26, S - 9)):
        if pic[y, x] not in (px.CLEAR, PAL['0']):
            pic[y, x] = PAL['t'] if (frame + x) % 4 < 2 else PAL['d']
    return pic, alpha


def roots():
    """Roots that broke through the ceiling: tapering strands that fork, lit on
    their left, with a few leaves where they caught the light."""
    parts = []
    for x0, length, phase, thick in ((7, 29, 0.0, 2.2), (17, 18, 1.7, 1.8), (25, 24, 3.1, 2.0)):
        points = [(x0 + 2.2 * math.sin(t / 4.5 + phase), float(t)) for t in range(0, length + 1, 3)]
        for i in range(len(points) - 1):
            r0 = thick * (1 - i / len(points)) + 0.5
            r1 = thick * (1 - (i + 1) / len(points)) + 0.5
            parts.append(px.Part(px.mask_capsule(S, S, points[i], points[i + 1], r0, r1), PAL.ramp('qrs'), base=1))
        # A rootlet forking off halfway down.
        fork = points[len(points) // 2]
        tip = (fork[0] + (4 if phase < 2 else -4), fork[1] + 7)
        parts.append(px.Part(px.mask_capsule(S, S, fork, tip, 0.9, 0.5), PAL.ramp('qrs'), base=1))
    pic = px.render_figure(parts, S, S)
    for x, y in ((5, 9), (10, 15), (15, 6), (20, 11), (23, 18), (28, 8), (8, 22)):
        for dx, dy, c in ((0, 0, '8'), (1, 0, '9'), (0, 1, '7'), (-1, 1, '6')):
            if 0 <= x + dx < S and 0 <= y + dy < S:
                pic[y + dy, x + dx] = PAL[c]
    return pic


def column(part):
    """A far rock pillar, darker than the playfield: top, middle or base."""
    ramp = PAL.ramp('0123')
    if part == 'mid':
        mask = px.mask_polygon(S, S, [(8, 0), (24, 0), (23, S), (9, S)])
    elif part == 'top':
        mask = px.mask_polygon(S, S, [(0, 0), (32, 0), (28, 6), (24, 16), (23, S), (9, S), (8, 16), (4, 6)])
    else:
        mask = px.mask_polygon(S, S, [(9, 0), (23, 0), (24, 16), (28, 26), (32, S), (0, S), (4, 26), (8, 16)])
    tex = wall_texture(1)
    pic = px.render_figure([px.Part(mask, ramp, base=2, soft=True)], S, S, outline=None)
    inside = pic != px.CLEAR
    # Carry the wall's stones over the pillar, a shade lighter.
    lighter = {PAL['0']: PAL['1'], PAL['1']: PAL['2'], PAL['2']: PAL['3'], PAL['3']: PAL['3']}
    for y in range(S):
        for x in range(S):
            if inside[y, x] and pic[y, x] == ramp[2]:
                pic[y, x] = lighter.get(int(tex[y, x]), ramp[2])
    return pic


def water_surface(frame):
    pic = px.blank(S, S)
    alpha = np.zeros((S, S), dtype=np.uint8)
    for x in range(S):
        wave = 5 + 1.5 * math.sin(2 * math.pi * (x / 16.0 + frame / 4.0))
        top = int(round(wave))
        for y in range(top, S):
            if y == top:
                pic[y, x] = PAL['d']
                alpha[y, x] = 230
            elif y == top + 1:
                pic[y, x] = PAL['c']
                alpha[y, x] = 190
            else:
                pic[y, x] = PAL['b']
                alpha[y, x] = 150
        # A fleck of foam riding the wave.
        if (x + frame * 4) % 16 == 3:
            pic[top + 2, x] = PAL['c']
    return pic, alpha


def water_body(frame):
    pic = np.full((S, S), PAL['b'], dtype=np.int16)
    alpha = np.full((S, S), 150, dtype=np.uint8)
    for y in range(S):
        for x in range(S):
            band = math.sin(2 * math.pi * ((x + 2 * y) / 32.0 + frame / 4.0))
            if band > 0.92 and (y % 4 == 1):
                pic[y, x] = PAL['c']
                alpha[y, x] = 170
            elif y % 8 == 6 and hash01(x, y, 3) < 0.1:
                pic[y, x] = PAL['a']
                alpha[y, x] = 170
    return pic, alpha


def torch(frame):
    parts = [px.Part(px.mask_polygon(S, S, [(14, 18), (18, 18), (17, 27), (15, 27)]), PAL.ramp('lmn'), base=1),
             px.Part(px.mask_ellipse(S, S, 16, 17, 3.5, 1.8), PAL.ramp('lmn'), base=1, z=1)]
    pic = px.render_figure(parts, S, S)
    alpha = np.where(pic != px.CLEAR, 255, 0).astype(np.uint8)
    flicker = [0, 1, 2, 1][frame % 4]
    flame = [(16, 15, 4.5 + flicker * 0.4, 'o'), (16, 13 - flicker, 3.2, 'p'), (16, 12 - flicker, 1.8, 'n'),
             (16, 11 - flicker, 0.8, 't')]
    for x, y, r, c in flame:
        m = px.mask_ellipse(S, S, x + (frame % 2) * 0.5, y, r * 0.7, r)
        pic[m] = PAL[c]
        alpha[m] = 255
    # The glow on the wall around the flame.
    for y in range(S):
        for x in range(S):
            d = math.hypot(x - 16, (y - 13) * 1.1)
            if pic[y, x] == px.CLEAR and d < 12 + flicker:
                pic[y, x] = PAL['p']
                alpha[y, x] = int(max(0, 70 - d * 5.5))
    alpha[(pic != px.CLEAR) & (alpha == 0)] = 0
    pic[(alpha == 0)] = px.CLEAR
    return pic, alpha


def fern():
    """Hanging moss in front of the heroine (a front layer)."""
    parts = []
    for x, length in ((4, 12), (9, 20), (15, 9), (21, 16), (27, 11)):
        pts = [(x + 1.5 * math.sin(t / 3.0 + x), t) for t in range(0, length)]
        parts.append(px.Part(px.mask_line(S, S, pts, 2), MOSS, base=2))
    return px.render_figure(parts, S, S)


def tiles():
    """(name, frames) in tile order; frames are (picture, alpha or None, ticks)."""
    out = []

    def still(name, pic, alpha=None):
        out.append((name, [(pic, alpha, 1)]))

    still('void', np.full((S, S), PAL['0'], dtype=np.int16))
    still('wall', wall_texture(0))
    still('wall_b', wall_texture(1))
    still('far', far_texture(0))
    still('far_b', far_texture(1))
    still('fade_down', fade(wall_texture(0), far_texture(1), True))
    still('fade_up', fade(wall_texture(1), far_texture(0), False))
    still('rock', rock_texture(0))
    still('rock_b', rock_texture(1))

    g = rock_texture(0)
    add_moss_top(g)
    still('ground', g)
    gl = rock_texture(0)
    cut_side(gl, 'left', 0.7)
    add_moss_top(gl)
    still('ground_l', gl)
    gr = rock_texture(0)
    cut_side(gr, 'right', 1.9)
    add_moss_top(gr)
    still('ground_r', gr)

    c = rock_texture(1)
    cut_bottom(c, 2.2)
    still('ceiling', c)
    cl = rock_texture(1)
    cut_bottom(cl, 2.2)
    cut_side(cl, 'left', 0.4)
    still('ceiling_l', cl)
    cr = rock_texture(1)
    cut_bottom(cr, 2.2)
    cut_side(cr, 'right', 1.1)
    still('ceiling_r', cr)

    sl = rock_texture(0)
    cut_side(sl, 'left', 3.1)
    still('side_l', sl)
    sr = rock_texture(0)
    cut_side(sr, 'right', 2.6)
    still('side_r', sr)

    still('slope_up', slope(True))
    still('slope_down', slope(False))

    ledge = rock_texture(1)
    cut_top_open(ledge, 4.0)
    still('ledge', ledge)

    # A slab of rock one cell thick, moss on top and a ragged underside: a
    # ledge to walk under and jump onto.
    for name, side, depth in (('slab', None, 0), ('slab_l', 'left', 0.7), ('slab_r', 'right', 1.9)):
        s = rock_texture(0)
        cut_bottom(s, 2.2)
        if side:
            cut_side(s, side, depth)
        add_moss_top(s)
        still(name, s)

    still('stalactites', stalactites())
    still('stalagmites', stalagmites())
    out.append(('crystals', [crystals(f) + (6,) for f in range(4)]))
    out.append(('mushrooms', [mushrooms(f) + (10,) for f in range(4)]))
    still('roots', roots())
    still('column_top', column('top'))
    still('column', column('mid'))
    still('column_base', column('base'))
    out.append(('water_top', [water_surface(f) + (8,) for f in range(4)]))
    out.append(('water', [water_body(f) + (12,) for f in range(4)]))
    out.append(('torch', [torch(f) + (5,) for f in range(4)]))
    still('fern', fern())
    return out
