"""The overland map of Tessarin Vale, seen from above: snow, pine woods, the
mountain with its cave mouths, the lake, the village; the heroine's token, her
boat and a dragon.

The map is drawn from a terrain grid (data/maps/*.land): one character per
cell. Water, paths and mountains pick their picture from their neighbours
(a shore where land touches water, a path that turns where it turns), so each
such tile is made here for exactly the neighbourhoods the grid uses, and the
tile map source for mkmap is written from the same grid.
"""

import math
import os

import numpy as np

import pixelart as px
from pixelart import PAL, Part, hash01

S = 32
HERE = os.path.dirname(os.path.abspath(__file__))


# The terrain grid ----------------------------------------------------------------------------
#
# Characters: "." snow, "," snow with grass, "=" path, "~" water, "M" mountain,
# "^" high peak, "T" pine wood, "P" pier, "H" a house (2 × 2 cells, top-left
# marks it, the other three cells "h"), "A".."D" cave mouths (their map codes
# are given in the file), "r" rocks.
#
# Map codes: 15 blocks every mode, 13 water, anything else land; cave mouths
# carry the code that the area script turns into a transfer point, and that
# the level entries name to put the heroine beside them.

LAND = set('.,=PArBCD')
BLOCKING = set('MT^Hhr')


def read_land(path):
    """The grid and the codes of the special cells: lines "code C 0x30" and
    "place C 0x32 NAME" give codes; the grid follows "grid"."""
    codes = {}
    grid = []
    in_grid = False
    with open(path) as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('#') or not line.strip():
                continue
            words = line.split()
            if in_grid:
                grid.append(words[0])
            elif words[0] == 'code':
                codes[words[1]] = int(words[2], 0)
            elif words[0] == 'grid':
                in_grid = True
    w = max(len(r) for r in grid)
    assert all(len(r) == w for r in grid), 'ragged terrain grid in ' + path
    return grid, codes


def at(grid, x, y, outside='T'):
    if 0 <= y < len(grid) and 0 <= x < len(grid[0]):
        return grid[y][x]
    return outside


# Ground --------------------------------------------------------------------------------------

SNOW = PAL.ramp('45dt')


def snow(variant, x0=0, y0=0):
    """Snow lit from the upper left: soft drifts with blue shadows on their far
    side and a rare sparkle. The pattern repeats every 32 pixels."""
    tile = np.full((S, S), PAL['d'], dtype=np.int16)
    for y in range(S):
        for x in range(S):
            a = 2 * math.pi * x / S
            b = 2 * math.pi * y / S
            v = math.sin(a + b + variant) * 0.6 + math.sin(2 * a - b + 1.7 * variant) * 0.25 + math.sin(
                a - 2 * b + 0.5) * 0.15
            # The same wave a step towards the light: drifts are lit on their
            # upper left and shaded on their lower right.
            w = math.sin(a + b + variant - 0.5) * 0.6 + math.sin(2 * a - b + 1.7 * variant - 0.3) * 0.25
            if v > 0.72 and w > v:
                tile[y, x] = PAL['t']
            elif v > 0.6 and w < v - 0.12:
                tile[y, x] = PAL['5']
            if hash01(x, y, variant, 1) < 0.004:
                tile[y, x] = PAL['t']
    return tile


def grass_tufts(tile, salt):
    for k in range(5):
        x = int(hash01(k, salt, 1) * 26) + 3
        y = int(hash01(k, salt, 2) * 24) + 5
        for dx, dy, c in ((0, 0, '8'), (-1, -1, '7'), (1, -1, '8'), (0, -2, '9'), (-1, 1, '5'), (1, 1, '5')):
            if 0 <= x + dx < S and 0 <= y + dy < S:
                tile[y + dy, x + dx] = PAL[c]
    return tile


def path_tile(mask):
    """A trodden track through the snow (packed grey snow, earth showing in the
    ruts), joining the neighbours named in mask (N, E, S, W)."""
    tile = snow(1)
    field = np.zeros((S, S), dtype=bool)
    cx = cy = 15.5
    hw = 8.5
    for y in range(S):
        for x in range(S):
            wob = 1.0 * math.sin(2 * math.pi * (x + y) / 32.0)
            near = math.hypot(x - cx, y - cy) < hw + 0.5
            if 'N' in mask and y <= cy and abs(x - cx + wob) < hw:
                near = True
            if 'S' in mask and y >= cy and abs(x - cx + wob) < hw:
                near = True
            if 'E' in mask and x >= cx and abs(y - cy + wob) < hw:
                near = True
            if 'W' in mask and x <= cx and abs(y - cy + wob) < hw:
                near = True
            field[y, x] = near
    for y in range(S):
        for x in range(S):
            if not field[y, x]:
                continue
            up = field[max(0, y - 1), x] and field[y, max(0, x - 1)]
            down = field[min(S - 1, y + 1), x] and field[y, min(S - 1, x + 1)]
            if not up:
                tile[y, x] = PAL['4']  # the rim in shadow on the upper left
            elif not down:
                tile[y, x] = PAL['t']  # the lit far rim
            else:
                rut = hash01(x // 2, y // 2, 4) < 0.18
                tile[y, x] = PAL['s'] if rut else (PAL['5'] if hash01(x, y, 5) < 0.7 else PAL['4'])
    return tile


# Water with its shores ---------------------------------------------------------------------------

def water(frame, land):
    """Open water, animated, with a snowy bank on every side (and corner) where
    land touches it. land: set of 'N', 'E', 'S', 'W', 'NE', 'SE', 'SW', 'NW'."""
    tile = np.full((S, S), PAL['b'], dtype=np.int16)
    for y in range(S):
        for x in range(S):
            band = math.sin(2 * math.pi * ((x + 2 * y) / 32.0 + frame / 4.0))
            if band > 0.9 and y % 4 == 1:
                tile[y, x] = PAL['c']
            elif y % 8 == 5 and hash01(x, y, 3) < 0.1:
                tile[y, x] = PAL['a']
    # The bank: distance from each land side, a wavy edge, foam along it.
    dist = np.full((S, S), 99.0)
    for y in range(S):
        for x in range(S):
            ds = []
            wave = 1.2 * math.sin(2 * math.pi * (x + y) / 16.0 + frame * math.pi / 2) * 0.4
            if 'N' in land:
                ds.append(y - wave)
            if 'S' in land:
                ds.append(S - 1 - y - wave)
            if 'W' in land:
                ds.append(x - wave)
            if 'E' in land:
                ds.append(S - 1 - x - wave)
            for corner, (cx, cy) in (('NW', (0, 0)), ('NE', (S - 1, 0)), ('SW', (0, S - 1)), ('SE', (S - 1, S - 1))):
                if corner in land:
                    ds.append(math.hypot(x - cx, y - cy) - wave)
            if ds:
                dist[y, x] = min(ds)
    bank = 5.0
    for y in range(S):
        for x in range(S):
            d = dist[y, x]
            if d < bank - 1.5:
                tile[y, x] = PAL['t'] if d < bank - 3 else PAL['5']
            elif d < bank - 0.5:
                tile[y, x] = PAL['4']
            elif d < bank + 0.8:
                tile[y, x] = PAL['d'] if (x + y + frame) % 3 else PAL['c']
            elif d < bank + 2.2:
                tile[y, x] = PAL['c'] if (x * 3 + y + frame * 2) % 7 == 0 else PAL['a']
    return tile


def land_around(grid, x, y):
    out = set()
    for name, (dx, dy) in (('N', (0, -1)), ('E', (1, 0)), ('S', (0, 1)), ('W', (-1, 0))):
        if at(grid, x + dx, y + dy, '~') != '~':
            out.add(name)
    for name, (dx, dy) in (('NE', (1, -1)), ('SE', (1, 1)), ('SW', (-1, 1)), ('NW', (-1, -1))):
        a, b = name[0], name[1]
        if at(grid, x + dx, y + dy, '~') != '~' and a not in out and b not in out:
            out.add(name)
    return out


# Mountains, woods, houses ---------------------------------------------------------------------

ROCK = PAL.ramp('12345')


MOUNTAIN = set('M^ABCD')


def massif(grid):
    """The mountain drawn whole over the grid's mountain cells: rows of peaks,
    the back ones first, each lit on its west face with snow on its top, and
    dark cave mouths where the grid has them. Returns a picture of the whole
    map (only mountain cells are meant to be cut from it)."""
    h, w = len(grid), len(grid[0])
    W, H = w * S, h * S
    canvas = np.tile(snow(2), (h, w))
    cells = np.zeros((H, W), dtype=bool)
    foot = np.zeros(W, dtype=int)
    for y in range(h):
        for x in range(w):
            if grid[y][x] in MOUNTAIN:
                cells[y * S:(y + 1) * S, x * S:(x + 1) * S] = True
                foot[x * S:(x + 1) * S] = np.maximum(foot[x * S:(x + 1) * S], (y + 1) * S)
    period = 6 * S  # the range repeats every six cells, so few tiles make it
    # Rock behind everything.
    back = np.full((H, W), PAL['2'], dtype=np.int16)
    for yy in range(H):
        for xx in range(W):
            if hash01((xx % period) // 4, yy // 4, 17) < 0.25:
                back[yy, xx] = PAL['1']
    canvas[cells] = back[cells]
    rows = 4
    for layer in range(rows):
        count = (8, 9, 8, 7)[layer]
        spacing = period / float(count)
        k = -count
        x = -period
        while x < W + 60:
            kk = k % count
            jitter = int((hash01(kk, layer, 3) - 0.5) * 10)
            px_ = (k // count) * period + round(kk * spacing + layer * 9) + jitter + 0.5
            col = int(min(W - 1, max(0, px_)))
            base = foot[col] - (rows - 1 - layer) * 22 + 4
            height = 30 + hash01(kk, layer, 5) * 26
            half = height * (0.75 + hash01(kk, layer, 7) * 0.3)
            top = base - height
            for yy in range(int(max(0, top)), int(min(H, base))):
                t = (yy - top) / height
                wdt = half * t + 0.5
                for xx in range(max(0, math.floor(px_ - wdt)), min(W, math.floor(px_ + wdt + 1))):
                    if not cells[yy, xx]:
                        continue
                    off = xx - px_
                    ridge = abs(off) < 1.0 + t * 1.5 and abs(off) < 2.0
                    west = off < -0.15 * wdt * (1 + 0.5 * math.sin(yy * 0.45 + kk))
                    c = '4' if west else '2'
                    if ridge:
                        c = '5' if off <= 0 else '3'
                    if abs(abs(off) - wdt) < 1.0:
                        c = '1'
                    snowline = top + height * (0.33 + 0.08 * math.sin((xx % period) * 0.6 + kk))
                    if yy < snowline:
                        c = 't' if west or (ridge and off <= 0) else 'd'
                        if abs(abs(off) - wdt) < 1.0:
                            c = '5'
                    if hash01(xx % period, yy, kk) < 0.04 and c in '24':
                        c = '3'
                    canvas[yy, xx] = PAL[c]
            x += spacing
            k += 1
    # The foot of the mountain: a dark line where rock meets snow below.
    for xx in range(W):
        f = foot[xx]
        if 0 < f < H:
            canvas[f - 1, xx] = PAL['1']
            if f - 2 >= 0 and canvas[f - 2, xx] in (PAL['2'], PAL['4']):
                canvas[f - 2, xx] = PAL['2']
    # Cave mouths.
    for y in range(h):
        for x in range(w):
            if grid[y][x] in 'ABCD':
                cx, by = x * S + 15.5, (y + 1) * S
                for yy in range(y * S, (y + 1) * S):
                    for xx in range(x * S, (x + 1) * S):
                        r = math.hypot(xx - cx, (yy - by) * 0.85)
                        if r < 10.5:
                            canvas[yy, xx] = PAL['0'] if r < 8 or yy > by - 6 else PAL['1']
                        elif r < 13:
                            canvas[yy, xx] = PAL['4'] if xx < cx else PAL['2']
                        elif r < 14:
                            canvas[yy, xx] = PAL['0']
                # Timber frame of a mine entrance.
                for yy in range(by - 13, by):
                    for xx in (int(cx - 10), int(cx + 9)):
                        canvas[yy, xx] = PAL['r']
                        canvas[yy, xx + 1] = PAL['q']
                for xx in range(int(cx - 11), int(cx + 12)):
                    canvas[by - 14, xx] = PAL['s']
                    canvas[by - 13, xx] = PAL['q']
    return canvas


def pines(salt, count=2):
    """Pine trees on snow: dark green tiers with snow on the branches, a shadow
    to the lower right."""
    tile = snow(3, salt)
    spots = [(9 + hash01(salt, 1) * 4, 14 + hash01(salt, 2) * 3, 1.0), (22 + hash01(salt, 3) * 4,
                                                                        20 + hash01(salt, 4) * 4, 0.85)]
    if count == 3:
        spots.append((14 + hash01(salt, 5) * 4, 27, 0.7))
    for x0, y0, scale in spots:
        # Shadow on the snow.
        sh = px.mask_ellipse(S, S, x0 + 4, y0 + 9 * scale, 7 * scale, 3 * scale)
        tile[sh & (tile != PAL['0'])] = PAL['5']
    for x0, y0, scale in spots:
        parts = []
        for k in range(3):
            top = y0 - 13 * scale + k * 5 * scale
            half = (5 + k * 2.5) * scale
            parts.append(Part(px.mask_polygon(S, S, [(x0, top), (x0 + half, top + 8 * scale),
                                                     (x0 - half, top + 8 * scale)]), PAL.ramp('6789'), base=1,
                              z=k))
        parts.append(Part(px.mask_polygon(S, S, [(x0 - 1.5, y0 + 2 * scale), (x0 + 1.5, y0 + 2 * scale),
                                                 (x0 + 1.5, y0 + 6 * scale), (x0 - 1.5, y0 + 6 * scale)]),
                          PAL.ramp('eqr'), base=1, z=-1))
        tree = px.render_figure(parts, S, S)
        # Snow resting on each tier's upper left.
        for y in range(1, S):
            for x in range(1, S):
                if tree[y, x] not in (px.CLEAR, PAL['0']) and tree[y - 1, x] == PAL['0'] and x < x0 + 1 and \
                        hash01(x, y, salt) < 0.8:
                    tree[y, x] = PAL['t']
        px.paste(tile, tree, 0, 0)
    return tile


def rocks(salt):
    tile = snow(0, salt)
    parts = [Part(px.mask_ellipse(S, S, 12, 17, 8, 6), ROCK, base=2, soft=True),
             Part(px.mask_ellipse(S, S, 22, 22, 6, 4.5), ROCK, base=2, z=1, soft=True)]
    rock = px.render_figure(parts, S, S)
    for y in range(S):
        for x in range(S):
            if rock[y, x] not in (px.CLEAR, PAL['0']) and y < 14 and x < 14:
                rock[y, x] = PAL['t']
    px.paste(tile, rock, 0, 0)
    return tile


def house(part):
    """One quarter of a village house (2 × 2 cells): a snowy roof over the top
    half, the front wall with door and window below; 'tl', 'tr', 'bl', 'br'."""
    big = snow(0)
    big = np.tile(big, (2, 2))
    W = H = 2 * S
    roof = px.mask_polygon(W, H, [(4, 14), (32, 2), (60, 14), (58, 34), (6, 34)])
    wall = px.mask_polygon(W, H, [(8, 34), (56, 34), (56, 58), (8, 58)])
    parts = [Part(wall, PAL.ramp('qrs'), base=1, z=0, soft=True), Part(roof, PAL.ramp('ijk5t'), base=2, z=1)]
    pic = px.render_figure(parts, W, H)
    # Snow on the roof (upper part), the ridge line.
    for y in range(H):
        for x in range(W):
            if roof[y, x] and pic[y, x] != PAL['0'] and y < 9 + abs(x - 32) * 0.42 + 3 * math.sin(x * 0.5):
                pic[y, x] = PAL['t'] if x < 32 else PAL['d']
    # Door and window with warm light.
    for y in range(44, 58):
        for x in range(27, 37):
            pic[y, x] = PAL['e'] if x in (27, 36) or y == 44 else PAL['r']
    pic[51, 34] = PAL['m']
    for wx in (14, 44):
        for y in range(40, 48):
            for x in range(wx, wx + 7):
                pic[y, x] = PAL['0'] if x in (wx, wx + 6) or y in (40, 47) else (PAL['n'] if (x + y) % 3 else
                                                                                  PAL['p'])
    # Chimney with a wisp of smoke.
    for y in range(4, 14):
        for x in range(42, 48):
            pic[y, x] = PAL['0'] if x in (42, 47) else PAL['3']
    px.paste(big, pic, 0, 0)
    sub = {'tl': big[0:S, 0:S], 'tr': big[0:S, S:2 * S], 'bl': big[S:2 * S, 0:S], 'br': big[S:2 * S, S:2 * S]}
    return sub[part].copy()


def pier_tile():
    """A jetty running east into the lake: boards across, posts at the sides."""
    tile = water(0, set())
    for y in range(5, 27):
        for x in range(S):
            if y in (5, 26):
                c = '0'
            elif y % 7 == 4:
                c = 'e'
            else:
                c = 's' if y < 9 else 'r'
            tile[y, x] = PAL[c]
    for x in (3, 19):
        tile[8, x] = PAL['5']
        tile[22, x + 6] = PAL['5']
    for x in (1, 16, 30):
        tile[26:29, x] = PAL['q']
    return tile


def snowfall(frame_unused=0):
    """Flakes for the falling-snow layer: a few soft flakes, scattered so that
    the tile repeats without a visible grid."""
    pic = px.blank(S, S)
    alpha = np.zeros((S, S), dtype=np.uint8)
    for k in range(6):
        x = int(hash01(k, 11) * S)
        y = int(hash01(k, 12) * S)
        size = 1 if hash01(k, 13) < 0.6 else 2
        for dx in range(size):
            for dy in range(size):
                pic[(y + dy) % S, (x + dx) % S] = PAL['t']
                alpha[(y + dy) % S, (x + dx) % S] = 255
    return pic, alpha


# Building the tileset and the map -----------------------------------------------------------------

class OverlandTiles:
    """Collects the tiles the grid needs, by name, with their frames."""

    def __init__(self):
        self.tiles = []  # (name, frames)
        self.names = set()
        self.extra = {}

    def add(self, name, frames):
        if name not in self.names:
            self.names.add(name)
            self.tiles.append((name, frames))
        return name


def cell_tile(tiles, grid, x, y):
    c = grid[y][x]
    salt = x * 7 + y * 13
    if c == '~':
        land = land_around(grid, x, y)
        key = 'water_' + ('_'.join(sorted(land)) if land else 'open')
        return tiles.add(key, [(water(f, land), None, 10) for f in range(4)])
    if c == '=':
        mask = ''.join(d for d, (dx, dy) in (('N', (0, -1)), ('E', (1, 0)), ('S', (0, 1)), ('W', (-1, 0)))
                       if at(grid, x + dx, y + dy, '.') in '=ABCDP')
        return tiles.add('path_' + (mask or 'dot'), [(path_tile(mask), None, 1)])
    if c in MOUNTAIN:
        if 'massif' not in tiles.extra:
            tiles.extra['massif'] = massif(grid)
        cut = tiles.extra['massif'][y * S:(y + 1) * S, x * S:(x + 1) * S].copy()
        seen = tiles.extra.setdefault('mountain_names', {})
        key = cut.tobytes()
        if key not in seen:
            seen[key] = ('cave_mouth_%d' if c in 'ABCD' else 'mountain_%d') % len(seen)
        return tiles.add(seen[key], [(cut, None, 1)])

    if c == 'T':
        variant = int(hash01(x, y, 4) * 3)
        return tiles.add('pines_%d' % variant, [(pines(variant * 5 + 1, 2 + (variant == 2)), None, 1)])
    if c == 'r':
        return tiles.add('rocks', [(rocks(3), None, 1)])
    if c in 'Hh':
        # Which quarter: the top-left of the house is the "H".
        if c == 'H':
            part = 'tl'
        elif at(grid, x - 1, y) == 'H':
            part = 'tr'
        elif at(grid, x, y - 1) == 'H':
            part = 'bl'
        else:
            part = 'br'
        return tiles.add('house_' + part, [(house(part), None, 1)])
    if c == 'P':
        return tiles.add('pier', [(pier_tile(), None, 1)])
    if c == ',':
        v = int(hash01(x, y, 2) * 2)
        return tiles.add('meadow_%d' % v, [(grass_tufts(snow(v + 4), v), None, 1)])
    v = int(hash01(x, y, 1) * 3)
    return tiles.add('snow_%d' % v, [(snow(v), None, 1)])


def cell_code(grid, codes, x, y):
    c = grid[y][x]
    if c in codes:
        return codes[c]
    if c == '~':
        return 13
    if c in BLOCKING:
        return 15
    return 0


def build(land_path, map_name):
    """The tiles the grid needs and the mkmap source of the map (as text)."""
    grid, codes = read_land(land_path)
    tiles = OverlandTiles()
    h, w = len(grid), len(grid[0])
    names = [[cell_tile(tiles, grid, x, y) for x in range(w)] for y in range(h)]
    tiles.add('snowfall', [snowfall() + (1,)])
    # The legend: one character per tile name, one per code.
    chars = [chr(c) for c in range(33, 127) if chr(c) not in '.#']
    tile_char = {}
    for name, _ in tiles.tiles:
        tile_char[name] = chars[len(tile_char)]
    code_chars = {}
    lines = ['# The overland map "%s", written by data/art/overland.py from %s.' % (map_name,
                                                                                 os.path.basename(land_path)),
             'tileset vale', 'legend']
    for name, ch in tile_char.items():
        lines.append('  %s  tile=%s' % (ch, name))
    used_codes = sorted({cell_code(grid, codes, x, y) for y in range(h) for x in range(w)} - {0})
    for code in used_codes:
        ch = chars[len(tile_char) + len(code_chars)]
        code_chars[code] = ch
        lines.append('  %s  code=%d' % (ch, code))
    lines.append('layer 0')
    for y in range(h):
        lines.append(''.join(tile_char[names[y][x]] for x in range(w)))
    lines.append('codes')
    for y in range(h):
        lines.append(''.join(code_chars.get(cell_code(grid, codes, x, y), '.') for x in range(w)))
    return tiles.tiles, '\n'.join(lines) + '\n'


def snowfall_map():
    """The falling-snow layer: 8 × 8 cells of flakes, shifted per cell so the
    repeats do not line up."""
    lines = ['# Falling snow over the Vale (a front layer; written by data/art/overland.py).', 'tileset vale',
             'legend', '  s  tile=snowfall', 'layer 0']
    for y in range(8):
        lines.append('s' * 8)
    return '\n'.join(lines) + '\n'


# The token, the boat and the dragon (32 × 32) ------------------------------------------------------

def tavia_token(facing, step):
    """Tavia seen from above and the south: facing 'right', 'down' or 'up';
    step 0 or 1 swaps her feet."""
    b_tunic = PAL.ramp('ijk')
    parts = []
    cx = 15.5
    # Shadow.
    shadow = px.mask_ellipse(S, S, cx + 1, 28, 7, 2.5)
    # Feet.
    if facing == 'right':
        for k, fx_ in enumerate((cx - 2, cx + 2)):
            dx = (2 if (k + step) % 2 else -1)
            parts.append(Part(px.mask_ellipse(S, S, fx_ + dx, 27, 2.2, 1.6), PAL.ramp('0qr'), base=1, z=0))
    else:
        for k, fx_ in enumerate((cx - 3, cx + 3)):
            dy = (1 if (k + step) % 2 else -1)
            parts.append(Part(px.mask_ellipse(S, S, fx_, 27 + dy, 1.8, 2.0), PAL.ramp('0qr'), base=1, z=0))
    # Body (tunic) and arms.
    parts.append(Part(px.mask_ellipse(S, S, cx, 21, 6.5, 6), b_tunic, base=1, z=1, soft=True))
    parts.append(Part(px.mask_ellipse(S, S, cx - 6.5, 21 + (step * 2 - 1), 2, 2), PAL.ramp('fgh'), base=1, z=1.5))
    parts.append(Part(px.mask_ellipse(S, S, cx + 6.5, 21 - (step * 2 - 1), 2, 2), PAL.ramp('fgh'), base=1, z=1.5))
    # Head: face to the south, hair behind; from behind all hair.
    head = px.mask_ellipse(S, S, cx, 11, 6.5, 6.5)
    parts.append(Part(head, PAL.ramp('fgh'), base=1, z=2))
    if facing == 'up':
        parts.append(Part(head, PAL.ramp('qrs'), base=1, z=2.1))
        parts.append(Part(px.mask_capsule(S, S, (cx, 13), (cx + 1, 20), 2.2, 1.2), PAL.ramp('qrs'), base=1, z=2.2))
    elif facing == 'down':
        cap = px.mask_ellipse(S, S, cx, 9.5, 7, 5.5) & ~px.mask_ellipse(S, S, cx, 14, 5, 4.5)
        parts.append(Part(cap, PAL.ramp('qrs'), base=1, z=2.1))
    else:
        cap = px.mask_ellipse(S, S, cx - 1, 10, 6.5, 6) & ~px.mask_ellipse(S, S, cx + 4, 13, 4, 4)
        parts.append(Part(cap, PAL.ramp('qrs'), base=1, z=2.1))
        parts.append(Part(px.mask_capsule(S, S, (cx - 5, 8), (cx - 9, 13 + step), 2.2, 1.0), PAL.ramp('qrs'),
                          base=1, z=1.9))
    pic = px.render_figure(parts, S, S)
    pic[shadow & (pic == px.CLEAR)] = PAL['2']
    if facing == 'down':
        for ex in (cx - 2.5, cx + 2.5):
            pic[13, int(round(ex))] = PAL['0']
    elif facing == 'right':
        pic[12, int(cx + 4)] = PAL['0']
    # The lantern in her hand: a spark of gold.
    lx, ly = (int(cx + 7), 23) if facing != 'up' else (int(cx - 7), 22)
    pic[ly, lx] = PAL['n']
    pic[ly + 1, lx] = PAL['m']
    return pic


def boat(facing, with_tavia, frame=0):
    """A small rowing boat seen from above, two thwarts and a pair of oars;
    with Tavia sitting at the oars (her head and shoulders show)."""
    horizontal = facing in ('right', 'left')
    if horizontal:
        hull = px.mask_polygon(S, S, [(1, 16), (7, 8), (25, 8), (31, 16), (25, 25), (7, 25)])
        inner = px.mask_polygon(S, S, [(5, 16), (9, 11), (23, 11), (28, 16), (23, 22), (9, 22)])
    else:
        hull = px.mask_polygon(S, S, [(16, 0), (25, 6), (25, 26), (16, 31), (7, 26), (7, 6)])
        inner = px.mask_polygon(S, S, [(16, 3), (22, 8), (22, 25), (16, 28), (10, 25), (10, 8)])
    pic = px.render_figure([Part(hull, PAL.ramp('eqrs'), base=2, soft=True)], S, S)
    pic[inner & (pic != PAL['0'])] = PAL['e']
    # Thwarts across the inside.
    for k in (0.35, 0.68):
        if horizontal:
            x = int(5 + k * 23)
            for y in range(S):
                if inner[y, x]:
                    pic[y, x] = PAL['s']
                    pic[y, x + 1] = PAL['r']
        else:
            y = int(3 + k * 25)
            for x in range(S):
                if inner[y, x]:
                    pic[y, x] = PAL['s']
                    pic[y + 1, x] = PAL['r']
    # Ripples around the hull.
    for y in range(S):
        for x in range(S):
            if pic[y, x] == px.CLEAR:
                near = False
                for dx, dy in ((2, 0), (-2, 0), (0, 2), (0, -2)):
                    if 0 <= x + dx < S and 0 <= y + dy < S and hull[y + dy, x + dx]:
                        near = True
                if near and (x + y + frame) % 4 == 0:
                    pic[y, x] = PAL['d']
    # Oars: resting inside, or pulling at the sides.
    if with_tavia:
        sweep = (frame % 2) * 3
        if horizontal:
            for x in range(10 + sweep, 20 + sweep):
                pic[3, x] = PAL['r']
                pic[28, x] = PAL['r']
            pic[2:5, 20 + sweep] = PAL['s']
            pic[27:30, 20 + sweep] = PAL['s']
        else:
            for y in range(10 + sweep, 20 + sweep):
                pic[y, 3] = PAL['r']
                pic[y, 28] = PAL['r']
            pic[20 + sweep, 2:5] = PAL['s']
            pic[20 + sweep, 27:30] = PAL['s']
        t = tavia_token('right' if horizontal else facing, frame % 2)
        upper = t[3:24, 5:27].copy()
        upper[17:, :] = np.where(upper[17:, :] != px.CLEAR, px.CLEAR, px.CLEAR)
        px.paste(pic, upper, 5, 3 if not horizontal else 1)
    else:
        if horizontal:
            pic[14, 9:24] = PAL['r']
            pic[18, 9:24] = PAL['r']
        else:
            pic[9:24, 14] = PAL['r']
            pic[9:24, 18] = PAL['r']
    return pic


def dragon(frame):
    """A young green dragon seen from above, wings spread."""
    parts = []
    flap = (0, 2, 3, 2)[frame % 4]
    for side in (-1, 1):
        wing = px.mask_polygon(S, S, [(15.5, 12), (15.5 + side * (14 - flap), 4 + flap), (15.5 + side * 13, 14),
                                      (15.5 + side * (11 - flap), 20), (15.5, 18)])
        parts.append(Part(wing, PAL.ramp('678'), base=1, z=0))
    parts.append(Part(px.mask_ellipse(S, S, 15.5, 15, 4, 8), PAL.ramp('6789'), base=2, z=1, soft=True))
    parts.append(Part(px.mask_capsule(S, S, (15.5, 22), (17, 30), 2.5, 0.8), PAL.ramp('678'), base=1, z=1))
    parts.append(Part(px.mask_ellipse(S, S, 15.5, 6, 3.5, 4), PAL.ramp('6789'), base=2, z=2))
    pic = px.render_figure(parts, S, S)
    pic[5, 14] = PAL['n']
    pic[5, 17] = PAL['n']
    return pic


def token_tiles():
    """overland_tavia: 0 right, 1 right walking, 2 down, 3 down walking, 4 up,
    5 up walking (the game mirrors right for left)."""
    out = []
    for facing in ('right', 'down', 'up'):
        out.append((facing, [(tavia_token(facing, 0), None, 1)]))
        out.append((facing + '_walking', [(tavia_token(facing, s), None, 4) for s in (1, 0)]))
    return out


def boat_tiles():
    """overland_boat: 1 right, 3 down, 5 up with Tavia rowing; 4 the boat
    waiting empty; 0 and 2 as 1 and 3."""
    right = [(boat('right', True, f), None, 8) for f in range(2)]
    down = [(boat('down', True, f), None, 8) for f in range(2)]
    up = [(boat('up', True, f), None, 8) for f in range(2)]
    waiting = [(boat('right', False, f), None, 16) for f in range(4)]
    return [('right', right), ('right_rowing', right), ('down', down), ('down_rowing', down), ('waiting', waiting),
            ('up_rowing', up)]


def dragon_tiles():
    return [('flying', [(dragon(f), None, 5) for f in range(4)])]
