"""The interface tilesets: window borders, speech bubbles, the life and mana
bars, cursors and small marks, the items, the healing orb and the ice magic.

Small pieces are drawn as text grids (one palette character per pixel) or as
shaded shapes; corners and edges reuse one image through the tileset's frame
bits (mirror and quarter turn) where the game draws them unflipped.
"""

import math
import os

import numpy as np

import pixelart as px
from pixelart import PAL, Part

HERE = os.path.dirname(os.path.abspath(__file__))


# Window borders (8 × 8 pieces) ----------------------------------------------------------

def border_pieces(ramp, gem):
    """Horizontal edge, vertical edge and the top-left corner of a frame whose
    band is the ramp (dark to light); the corner holds a small gem."""
    d, m, l, h = ramp
    band = [PAL['0'], d, m, h, l, m, d, PAL['0']]
    edge_h = np.array([[band[y]] * 8 for y in range(8)], dtype=np.int16)
    # A notch every 8 pixels keeps long edges from looking flat.
    edge_h[3, 7] = l
    edge_h[4, 7] = m
    edge_v = edge_h.T.copy()
    corner = px.blank(8, 8)
    for y in range(8):
        for x in range(8):
            r = max(x, y)
            if x + y < 4:
                continue
            corner[y, x] = band[min(x, y)] if min(x, y) < 8 else band[7]
    # The gem in the corner: a 4 × 4 cut stone.
    g_dark, g_mid, g_light = gem
    stone = [
        '.0.0',
    ]
    corner[1:7, 1:7] = np.array([
        [PAL['0'], PAL['0'], PAL['0'], PAL['0'], PAL['0'], PAL['0']],
        [PAL['0'], g_light, g_light, g_mid, g_mid, PAL['0']],
        [PAL['0'], g_light, PAL['t'], g_mid, g_dark, PAL['0']],
        [PAL['0'], g_mid, g_mid, g_dark, g_dark, PAL['0']],
        [PAL['0'], g_mid, g_dark, g_dark, g_dark, PAL['0']],
        [PAL['0'], PAL['0'], PAL['0'], PAL['0'], PAL['0'], PAL['0']],
    ], dtype=np.int16)
    corner[0, 0:8] = np.where(corner[0, 0:8] == px.CLEAR, px.CLEAR, corner[0, 0:8])
    return edge_h, edge_v, corner


def border_tiles():
    gold = border_pieces(PAL.ramp('lmnn'), PAL.ramp('ijk'))
    silver = border_pieces(PAL.ramp('2345'), PAL.ramp('abc'))
    return gold, silver


# Speech bubbles (8 × 8: corner, border, tail tip, tail base) ---------------------------------
#
# The game fills the bubble black and draws these pieces around it, the text
# reaching to the pieces' inner edge: a margin of the bubble's black, then a
# grey inner line, a white line and a dark outline, rounded at the corners; the
# tail (base, then tip below it) leaves the bottom edge at the bubble's left end.

SPEECH_BANDS = (PAL['4'], PAL['t'], PAL['0'])  # inner to outer
SPEECH_MARGIN = 4  # pixels of black between the text and the inner line
SPEECH_BLACK = PAL['0']  # the margin, next to the game's black fill


def speech_tiles():
    m = SPEECH_MARGIN
    corner = px.blank(8, 8)
    for y in range(8):
        for x in range(8):
            r = math.hypot(x + 0.5 - 9, y + 0.5 - 9)
            band = int(math.floor(r - 1.5 - m))
            if r < 1.5 + m:
                corner[y, x] = SPEECH_BLACK
            elif band < 3:
                corner[y, x] = SPEECH_BANDS[band]
    border = px.blank(8, 8)
    border[8 - m:, :] = SPEECH_BLACK
    for band, colour in enumerate(SPEECH_BANDS):
        border[7 - m - band, :] = colour
    # The tail: base and tip stacked (8 × 16), a black wedge from the bottom edge
    # down to a point, edged like the bubble.
    tail = px.blank(8, 16)
    tail[0:m, :] = SPEECH_BLACK
    for band, colour in enumerate(SPEECH_BANDS):
        tail[m + band, :] = colour
    inside = px.mask_polygon(8, 16, [(1.5, m - 1), (6.5, m - 1), (1.5, 15.0)])
    edge1 = np.zeros_like(inside)
    edge1[1:, :] |= inside[:-1, :]
    edge1[:, 1:] |= inside[:, :-1]
    edge1[:, :-1] |= inside[:, 1:]
    edge1 &= ~inside
    edge2 = np.zeros_like(inside)
    edge2[1:, :] |= edge1[:-1, :]
    edge2[:, 1:] |= edge1[:, :-1]
    edge2[:, :-1] |= edge1[:, 1:]
    edge2 &= ~inside & ~edge1
    rows = np.arange(16)[:, None] >= m
    tail[edge2 & rows] = PAL['0']
    tail[edge1 & rows] = PAL['t']
    tail[inside] = PAL['0']
    # Where the wedge leaves the bubble the edge stays open.
    tail[m:m + 3, 2:6] = SPEECH_BLACK
    return {'corner': corner, 'border': border, 'tail_base': tail[0:8], 'tail_tip': tail[8:16]}


# Status bars (16 × 16) ---------------------------------------------------------------------

BAR_TOP, BAR_BOTTOM = 4, 11  # the fill's rows


def bar_frame(first):
    pic = px.blank(16, 16)
    pic[BAR_TOP - 1, :] = PAL['0']
    pic[BAR_BOTTOM + 1, :] = PAL['0']
    pic[BAR_TOP - 2, :] = PAL['2']
    pic[BAR_BOTTOM + 2, :] = PAL['1']
    pic[BAR_TOP - 3, :] = PAL['0']
    pic[BAR_BOTTOM + 3, :] = PAL['0']
    if first:
        pic[BAR_TOP:BAR_BOTTOM + 1, 0] = PAL['0']
    # Tick marks every 8 pixels on the lower rim.
    pic[BAR_BOTTOM + 2, 7] = PAL['3']
    pic[BAR_BOTTOM + 2, 15] = PAL['3']
    return pic


def bar_fill(ramp, cap=False):
    """ramp: shadow, base, lit, highlight."""
    pic = px.blank(16, 16)
    rows = [ramp[3], ramp[2], ramp[2], ramp[1], ramp[1], ramp[1], ramp[0], ramp[0]]
    width = 15 if cap else 16
    for i, y in enumerate(range(BAR_TOP, BAR_BOTTOM + 1)):
        pic[y, :width] = rows[i]
    # A travelling glint pattern so the bar does not look flat.
    for x in range(0, width, 6):
        pic[BAR_TOP + 1, x] = ramp[3]
    if cap:
        # The fill inside the rounded right cap.
        for y in range(BAR_TOP, BAR_BOTTOM + 1):
            edge = 12 - abs(y - (BAR_TOP + BAR_BOTTOM) / 2.0) * 0.8
            pic[y, int(edge):] = px.CLEAR
    return pic


def bar_right_cap():
    pic = px.blank(16, 16)
    centre = (BAR_TOP + BAR_BOTTOM) / 2.0
    for y in range(BAR_TOP - 3, BAR_BOTTOM + 4):
        inner = 12 - abs(y - centre) * 0.8
        for x in range(16):
            dx = x - inner
            if y in (BAR_TOP - 3, BAR_BOTTOM + 3) and x < inner:
                pic[y, x] = PAL['0']
            elif y in (BAR_TOP - 2,) and x < inner:
                pic[y, x] = PAL['2']
            elif y in (BAR_BOTTOM + 2,) and x < inner:
                pic[y, x] = PAL['1']
            elif y in (BAR_TOP - 1, BAR_BOTTOM + 1) and x < inner:
                pic[y, x] = PAL['0']
            elif 0 <= dx < 1:
                pic[y, x] = PAL['0']
            elif 1 <= dx < 2.2 and BAR_TOP - 2 <= y <= BAR_BOTTOM + 2:
                pic[y, x] = PAL['3'] if y < centre else PAL['2']
            elif 2.2 <= dx < 3.2 and BAR_TOP - 2 <= y <= BAR_BOTTOM + 2:
                pic[y, x] = PAL['0']
    return pic


def emblem(kind):
    """The left cap: a heart for life, a drop for mana, a skull-like mask for bosses,
    on a round dark plate that also closes the bar."""
    parts = [Part(px.mask_ellipse(16, 16, 7.5, 7.5, 7.0, 7.0), PAL.ramp('1234'), base=1, z=0)]
    if kind == 0:
        heart = px.mask_polygon(16, 16, [(7.5, 12.5), (2.5, 7.5), (2.5, 4.5), (4.5, 2.8), (6.5, 3.3), (7.5, 4.8),
                                         (8.5, 3.3), (10.5, 2.8), (12.5, 4.5), (12.5, 7.5)])
        parts.append(Part(heart, PAL.ramp('ijkt'), base=1, z=1))
    elif kind == 1:
        drop = px.mask_polygon(16, 16, [(7.5, 2.0), (11.5, 8.0), (11.0, 10.5), (9.0, 12.3), (6.0, 12.3),
                                        (4.0, 10.5), (3.5, 8.0)])
        parts.append(Part(drop, PAL.ramp('abcd'), base=1, z=1))
    else:
        mask = px.mask_ellipse(16, 16, 7.5, 7.0, 4.8, 5.0)
        parts.append(Part(mask, PAL.ramp('uv5t'), base=1, z=1))
    pic = px.render_figure(parts, 16, 16)
    if kind == 2:
        for x, y in ((5, 6), (6, 6), (9, 6), (10, 6), (7, 9), (8, 9)):
            pic[y, x] = PAL['0']
    return pic


def status_bar_tiles():
    fills = [PAL.ramp('ijkt'), PAL.ramp('abcd'), PAL.ramp('uv5t')]
    tiles = [bar_frame(True), bar_frame(False), bar_right_cap()]
    for k in range(3):
        tiles += [emblem(k), bar_fill(fills[k]), bar_fill(fills[k], cap=True)]
    return tiles


# Small marks (16 × 16 and 8 × 8) ---------------------------------------------------------------

def cursor_frames():
    """The menu cursor: a pointing crystal with a glint that runs along it."""
    frames = []
    for f in range(8):
        parts = [Part(px.mask_polygon(16, 16, [(2, 3), (13, 8), (2, 13), (5, 8)]), PAL.ramp('lmnt'), base=1)]
        pic = px.render_figure(parts, 16, 16)
        gx = 3 + f * 1.3
        for x in range(16):
            for y in range(16):
                if pic[y, x] not in (px.CLEAR, PAL['0']) and abs(x - gx) < 0.8:
                    pic[y, x] = PAL['t']
        # The cursor bobs one pixel towards the text and back.
        if f in (3, 4, 5):
            pic = np.roll(pic, 1, axis=1)
            pic[:, 0] = px.CLEAR
        frames.append(pic)
    return frames


MARKS = {
    'heart': """
        ................
        ................
        ...000...000....
        ..0kkj0.0kjj0...
        .0ktkkj0kkjjj0..
        .0kkkkjjjjjji0..
        .0kkkjjjjjjii0..
        ..0jjjjjjjii0...
        ...0jjjjjii0....
        ....0jjjii0.....
        .....0jii0......
        ......0i0.......
        .......0........
        ................
        ................
        ................
    """,
    'star': """
        ................
        .......0........
        ......0n0.......
        ......0n0.......
        .....0nnm0......
        .0000nntnm0000..
        .0nnnnnnnmmml0..
        ..0nnnnnmmml0...
        ...0nnnmmml0....
        ...0nnm0mml0....
        ..0nnm0.0ml0....
        ..0nm0...0ll0...
        .0m00.....00l0..
        .00.........00..
        ................
        ................
    """,
    'key': """
        ................
        ....0000........
        ...0nnmm0.......
        ..0n0000m0......
        ..0m0..0m0......
        ..0m0000l0......
        ...0mmll0.......
        ....0ml0........
        ....0ml0........
        ....0ml000......
        ....0mlnm0......
        ....0ml000......
        ....0mlnm0......
        ....0ll000......
        .....00.........
        ................
    """,
    'coin': """
        ................
        ................
        .....000000.....
        ....0nnnnmm0....
        ...0nnmmmmml0...
        ..0nnm0000ml0...
        ..0nm0nnml0l0...
        ..0nm0nmml0l0...
        ..0nm0mmll0l0...
        ..0mm0llll0l0...
        ..0mml0000ll0...
        ...0mlllllll0...
        ....0llllll0....
        .....000000.....
        ................
        ................
    """,
    'suppress': """
        ................
        .....000000.....
        ....0kkkkjj0....
        ...0kk0000jj0...
        ..0kk0....0jj0..
        ..0k0jj....0j0..
        ..0k0.0jj..0j0..
        ..0k0...0jj0j0..
        ..0j0....0jjj0..
        ..0jj0....0ji0..
        ...0jj0000ii0...
        ....0jjjiii0....
        .....000000.....
        ................
        ................
        ................
    """,
}


def mark(name):
    pic = px.from_grid(MARKS[name].replace(' ', ''))
    assert pic.shape == (16, 16), (name, pic.shape)
    return pic


def bubble_frames():
    """The air bubble a drowning heroine breathes out (8 × 8, see-through)."""
    frames = []
    for f in range(4):
        pic = px.blank(8, 8)
        alpha = np.zeros((8, 8), dtype=np.uint8)
        rx = 3.2 + (0.4 if f in (1, 2) else 0.0)
        ry = 3.2 + (0.4 if f in (0, 3) else 0.0) - 0.4
        for y in range(8):
            for x in range(8):
                d = math.hypot((x - 3.5) / rx, (y - 3.5) / ry)
                if d <= 1.0:
                    if d > 0.72:
                        pic[y, x], alpha[y, x] = PAL['d'], 230
                    else:
                        pic[y, x], alpha[y, x] = PAL['c'], 70
        pic[2, 2], alpha[2, 2] = PAL['t'], 255
        pic[2, 3], alpha[2, 3] = PAL['t'], 200
        frames.append((pic, alpha))
    return frames


# Items (32 × 32) ------------------------------------------------------------------------------------

def potion(liquid):
    parts = [
        Part(px.mask_ellipse(32, 32, 15.5, 20.5, 9.5, 8.5), liquid, base=1, z=1, soft=True),
        Part(px.mask_polygon(32, 32, [(12.5, 6), (18.5, 6), (18.5, 13), (12.5, 13)]), PAL.ramp('345t'), base=1, z=2),
        Part(px.mask_polygon(32, 32, [(11.5, 3), (19.5, 3), (19.5, 7), (11.5, 7)]), PAL.ramp('qrs'), base=1, z=3),
    ]
    pic = px.render_figure(parts, 32, 32)
    # Glass: a bright reflection on the upper left and the liquid's surface line.
    for x, y in ((10, 16), (10, 17), (11, 15), (9, 18), (9, 19), (12, 14)):
        pic[y, x] = PAL['t']
    for x in range(8, 24):
        if pic[14, x] not in (px.CLEAR, PAL['0']) and liquid[1] != pic[14, x]:
            pass
    return pic


def orb(ramp, symbol, frame=0):
    parts = [Part(px.mask_ellipse(32, 32, 15.5, 15.5, 11.5, 11.5), ramp, base=1, soft=True)]
    pic = px.render_figure(parts, 32, 32)
    sym = px.from_grid(symbol)
    # Doubled, so the symbol reads at a glance.
    sym = np.kron(sym, np.ones((2, 2), dtype=np.int16))
    h, w = sym.shape
    px.paste(pic, sym, 16 - w // 2, 16 - h // 2)
    pic[9, 10] = PAL['t']
    pic[10, 9] = PAL['t']
    pic[8, 11] = PAL['t'] if frame % 2 == 0 else ramp[-1]
    return pic


SNOWFLAKE = """
    ....t....
    .t..d..t.
    ..t.d.t..
    ...ddd...
    tdddtdddt
    ...ddd...
    ..t.d.t..
    .t..d..t.
    ....t....
"""
BOLT = """
    ....nn.
    ...nn..
    ..nn...
    .nnnnn.
    ...nn..
    ..nn...
    .nn....
    .n.....
"""
FLAME = """
    ...p...
    ..pp...
    ..ppp..
    .pnpp..
    .pnnpo.
    ppnnnpo
    opnnnpo
    .oppoo.
"""
SHADOW = """
    ..vvv..
    .v000v.
    v00v00v
    v0v0v0v
    v00v00v
    .v000v.
    ..vvv..
"""


def ring(gem):
    parts = [
        Part(px.mask_ellipse(32, 32, 15.5, 19.5, 9.0, 7.0) & ~px.mask_ellipse(32, 32, 15.5, 19.5, 6.0, 4.0),
             PAL.ramp('lmnt'), base=1, z=1),
        Part(px.mask_polygon(32, 32, [(15.5, 6), (20.5, 10), (15.5, 15), (10.5, 10)]), gem, base=1, z=2),
    ]
    pic = px.render_figure(parts, 32, 32)
    pic[8, 14] = PAL['t']
    return pic


def medallion():
    parts = [
        Part(px.mask_line(32, 32, [(8, 2), (15.5, 12), (23, 2)], 2), PAL.ramp('qrs'), base=1, z=0),
        Part(px.mask_ellipse(32, 32, 15.5, 19.5, 8.5, 8.5), PAL.ramp('lmnt'), base=1, z=1),
        Part(px.mask_ellipse(32, 32, 15.5, 19.5, 5.0, 5.0), PAL.ramp('abcd'), base=1, z=2),
    ]
    pic = px.render_figure(parts, 32, 32)
    for x, y in ((14, 17), (13, 18), (15, 16)):
        pic[y, x] = PAL['t']
    # A wave across the stone.
    for x in range(12, 20):
        pic[20 + int(round(math.sin(x) * 0.8)), x] = PAL['d']
    return pic


def collar():
    outer = px.mask_ellipse(32, 32, 15.5, 15.5, 12.0, 9.0)
    inner = px.mask_ellipse(32, 32, 15.5, 13.5, 8.0, 5.5)
    parts = [Part(outer & ~inner, PAL.ramp('123'), base=1, z=0),
             Part(px.mask_polygon(32, 32, [(13, 21), (18, 21), (18, 27), (13, 27)]), PAL.ramp('ijk'), base=1, z=1)]
    pic = px.render_figure(parts, 32, 32)
    for x in (7, 11, 20, 24):
        pic[17 if x in (7, 24) else 21, x] = PAL['4']
    return pic


def coin_pile():
    parts = []
    for i, (x, y) in enumerate(((11, 22), (20, 22), (15.5, 17), (8, 16), (23, 15))):
        parts.append(Part(px.mask_ellipse(32, 32, x, y, 6.0, 4.5), PAL.ramp('lmnt'), base=1, z=i))
    pic = px.render_figure(parts, 32, 32)
    for x, y in ((13, 15), (9, 14), (21, 13)):
        pic[y, x] = PAL['t']
    return pic


def big_key():
    parts = [
        Part(px.mask_ellipse(32, 32, 10.5, 11.5, 6.5, 6.5) & ~px.mask_ellipse(32, 32, 10.5, 11.5, 3.0, 3.0),
             PAL.ramp('lmnt'), base=1),
        Part(px.mask_capsule(32, 32, (15, 16), (26, 26), 1.8), PAL.ramp('lmnt'), base=1),
        Part(px.mask_polygon(32, 32, [(21, 25), (24, 22), (27, 25), (24, 28)]), PAL.ramp('lmnt'), base=1),
    ]
    return px.render_figure(parts, 32, 32)


# Item order: the tile numbers items.txt uses.
ITEMS = ['HEALING_POTION', 'MANA_POTION', 'GOLD_COIN', 'ICE_MAGIC', 'ELECTRICAL_MAGIC', 'FIRE_MAGIC', 'SHADOW_MAGIC',
         'RING_ICE', 'RING_FIRE', 'RING_LIGHTNING', 'RING_LIGHT', 'RING_SPEED', 'MEDALLION_WATER_BREATHING',
         'COLLAR_SPELL_SUPPRESSION', 'OLD_KEY', 'FROST_HEART', 'RING_REAPER', 'SWIFT_POTION', 'GLOW_POTION',
         'SHADOW_POTION']


def reaper_ring():
    """A dark iron ring set with a small white skull."""
    parts = [
        Part(px.mask_ellipse(32, 32, 15.5, 19.5, 9.0, 7.0) & ~px.mask_ellipse(32, 32, 15.5, 19.5, 6.0, 4.0),
             PAL.ramp('1234'), base=1, z=1),
        Part(px.mask_ellipse(32, 32, 15.5, 9.5, 4.5, 4.0), PAL.ramp('45t'), base=1, z=2),
        Part(px.mask_polygon(32, 32, [(13, 12), (18, 12), (17.5, 15), (13.5, 15)]), PAL.ramp('45t'), base=1, z=2),
    ]
    pic = px.render_figure(parts, 32, 32)
    pic[9, 13:15] = PAL['0']
    pic[9, 17:19] = PAL['0']
    pic[13, 15] = PAL['0']
    return pic


def marked_potion(liquid, mark):
    """A potion with a small sign painted on the glass."""
    pic = potion(liquid)
    for x, y in mark:
        pic[y, x] = PAL['t']
    return pic


def item_pictures():
    return {
        'HEALING_POTION': potion(PAL.ramp('ijk')),
        'MANA_POTION': potion(PAL.ramp('abc')),
        'GOLD_COIN': coin_pile(),
        'ICE_MAGIC': orb(PAL.ramp('abcd'), SNOWFLAKE),
        'ELECTRICAL_MAGIC': orb(PAL.ramp('lmn'), BOLT.replace('n', 't')),
        'FIRE_MAGIC': orb(PAL.ramp('ijo'), FLAME),
        'SHADOW_MAGIC': orb(PAL.ramp('0uv'), SHADOW),
        'RING_ICE': ring(PAL.ramp('abcd')),
        'RING_FIRE': ring(PAL.ramp('jop')),
        'RING_LIGHTNING': ring(PAL.ramp('lmn')),
        'RING_LIGHT': ring(PAL.ramp('45t')),
        'RING_SPEED': ring(PAL.ramp('6789')),
        'MEDALLION_WATER_BREATHING': medallion(),
        'COLLAR_SPELL_SUPPRESSION': collar(),
        'OLD_KEY': big_key(),
        'FROST_HEART': frost_heart(),
        'RING_REAPER': reaper_ring(),
        # A feather, a sun and a crescent on the glass.
        'SWIFT_POTION': marked_potion(PAL.ramp('789'), ((17, 18), (16, 19), (15, 20), (14, 21), (16, 20), (15, 21))),
        'GLOW_POTION': marked_potion(PAL.ramp('mnp'), ((15, 18), (15, 22), (13, 20), (17, 20), (15, 20), (14, 19),
                                                       (16, 21))),
        'SHADOW_POTION': marked_potion(PAL.ramp('0uv'), ((14, 18), (13, 19), (13, 20), (13, 21), (14, 22))),
    }


def frost_heart():
    """The goal of the first chapter: a heart of ice with a light inside."""
    heart = px.mask_polygon(32, 32, [(15.5, 27), (5, 16), (4.5, 10), (7.5, 6), (11.5, 5.5), (15.5, 9), (19.5, 5.5),
                                     (23.5, 6), (26.5, 10), (26, 16)])
    pic = px.render_figure([Part(heart, PAL.ramp('abcdt'), base=2, soft=True)], 32, 32)
    # Facets: darker cuts across the ice, a bright core.
    for x, y in ((12, 12), (13, 13), (14, 14), (18, 12), (17, 13), (16, 14), (15, 18), (15, 19)):
        pic[y, x] = PAL['b']
    for x, y in ((15, 15), (15, 16), (14, 16), (16, 16), (15, 17)):
        pic[y, x] = PAL['t']
    pic[8, 9] = PAL['t']
    pic[9, 8] = PAL['t']
    return pic


# Particles (8 × 8) and missiles (16 × 16) ---------------------------------------------------------

PARTICLES = {
    'blood': '''
        ........
        ...0....
        ..0j0...
        .0kjj0..
        .0jji0..
        ..0i0...
        ...0....
        ........
    ''',
    'gib': '''
        ........
        ..000...
        .0kjj0..
        .0jjii0.
        .0jii0..
        ..000...
        ........
        ........
    ''',
    'acid_gib': '''
        ........
        ..000...
        .09870..
        .08776..
        .0766...
        ..000...
        ........
        ........
    ''',
    'frozen_shard': '''
        ........
        ....0...
        ...0t0..
        ..0dc0..
        .0dcb0..
        .0cb0...
        ..00....
        ........
    ''',
    'white_gib': '''
        ........
        ..000...
        .0tt50..
        .0t554..
        .0544...
        ..000...
        ........
        ........
    ''',
    'ash': '''
        ........
        ........
        ...00...
        ..0320..
        ..0210..
        ...00...
        ........
        ........
    ''',
    'black_gib': '''
        ........
        ..000...
        .0vu00..
        .0u000..
        .000....
        ........
        ........
        ........
    ''',
}
PARTICLE_ORDER = ['blood', 'gib', 'acid_gib', 'frozen_shard', 'white_gib', 'ash', 'black_gib']


def particle(name):
    pic = px.from_grid(PARTICLES[name].replace(' ', ''))
    assert pic.shape == (8, 8), (name, pic.shape)
    return pic


def snowball_frames():
    frames = []
    for f in range(4):
        pic = px.render_figure([Part(px.mask_ellipse(16, 16, 7.5, 7.5, 5.0, 5.0), PAL.ramp('bcdt'), base=2)], 16, 16)
        angle = f * math.pi / 2
        for k in range(3):
            a = angle + k * 2 * math.pi / 3
            x, y = int(round(7.5 + 3 * math.cos(a))), int(round(7.5 + 3 * math.sin(a)))
            pic[y, x] = PAL['t']
        frames.append(pic)
    return frames


def dark_bolt_frames():
    frames = []
    for f in range(4):
        parts = [Part(px.mask_polygon(16, 16, [(1, 7.5), (9, 4), (15, 7.5), (9, 11)]), PAL.ramp('0uv'), base=1)]
        pic = px.render_figure(parts, 16, 16)
        pic[7, 10 - f] = PAL['t']
        pic[8, 11 - f] = PAL['v']
        frames.append(pic)
    return frames


def cold_blast():
    parts = [Part(px.mask_polygon(16, 16, [(0, 5), (8, 2), (15, 7.5), (8, 13), (0, 10), (4, 7.5)]),
                  PAL.ramp('bcdt'), base=2, soft=True)]
    pic = px.render_figure(parts, 16, 16)
    for x in range(5, 13):
        pic[7, x] = PAL['t']
    return pic


# The healing orb and the ice magic (32 × 32, glowing) --------------------------------------------

def glow_picture(core, colour, radius, strength, frame_phase, size=32):
    """A round glow: a shaded core of the given ramp and a halo of `colour`
    whose alpha falls off with distance."""
    c = (size - 1) / 2.0
    parts = [Part(px.mask_ellipse(size, size, c, c, radius, radius), core, base=len(core) - 2, soft=True)]
    pic = px.render_figure(parts, size, size, outline=None)
    alpha = np.where(pic != px.CLEAR, 255, 0).astype(np.uint8)
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if pic[y, x] == px.CLEAR and d < radius + 9:
                a = strength * (1 - (d - radius) / 9.0) * (0.8 + 0.2 * math.sin(frame_phase))
                if a > 8:
                    pic[y, x] = colour
                    alpha[y, x] = int(min(255, a))
    return pic, alpha


def healing_globe_frames():
    frames = []
    for f in range(8):
        phase = 2 * math.pi * f / 8
        r = 8.0 + 0.8 * math.sin(phase)
        pic, alpha = glow_picture(PAL.ramp('ijkt'), PAL['k'], r, 150, phase)
        # A cross of light in the middle.
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            pic[15 + dy, 15 + dx] = PAL['t']
            alpha[15 + dy, 15 + dx] = 255
        pic[11, 12], alpha[11, 12] = PAL['t'], 255
        frames.append((pic, alpha))
    return frames


def ice_charging_frames():
    """Motes of frost spiralling into the hand while the spell charges."""
    frames = []
    for f in range(16):
        pic = px.blank(32, 32)
        alpha = np.zeros((32, 32), dtype=np.uint8)
        for k in range(6):
            angle = 2 * math.pi * (k / 6.0) + f * 0.35
            dist = 13 - (f * 0.7 + k * 2) % 12
            x = int(round(15.5 + dist * math.cos(angle)))
            y = int(round(15.5 + dist * math.sin(angle)))
            for dx, dy, c, a in ((0, 0, 't', 255), (1, 0, 'd', 160), (-1, 0, 'd', 160), (0, 1, 'd', 160),
                                 (0, -1, 'd', 160)):
                if 0 <= x + dx < 32 and 0 <= y + dy < 32:
                    pic[y + dy, x + dx] = PAL[c]
                    alpha[y + dy, x + dx] = a
        core, core_alpha = glow_picture(PAL.ramp('cdt'), PAL['d'], 1.5 + (f % 16) * 0.12, 70, f)
        mask = core != px.CLEAR
        keep = pic != px.CLEAR
        pic[mask & ~keep] = core[mask & ~keep]
        alpha[mask & ~keep] = core_alpha[mask & ~keep]
        frames.append((pic, alpha))
    return frames


def ice_charged_frames():
    frames = []
    flake = px.from_grid(SNOWFLAKE)
    for f in range(8):
        phase = 2 * math.pi * f / 8
        pic, alpha = glow_picture(PAL.ramp('bcdt'), PAL['d'], 4.0 + 0.7 * math.sin(phase), 150, phase)
        px.paste(pic, flake, 12, 12, alpha)
        frames.append((pic, alpha))
    return frames


def ice_blast_frames():
    """The cold blast charged: a larger, whiter glow than the frost spell's,
    with eight shards of ice turning round it."""
    frames = []
    flake = px.from_grid(SNOWFLAKE)
    for f in range(8):
        phase = 2 * math.pi * f / 8
        pic, alpha = glow_picture(PAL.ramp('cdtt'), PAL['c'], 5.5 + 0.8 * math.sin(phase), 190, phase)
        for k in range(8):
            angle = 2 * math.pi * k / 8 + f * math.pi / 16
            for dist, c in ((10, 'd'), (11, 't'), (12, 't'), (13, 'd')):
                x = int(round(15.5 + dist * math.cos(angle)))
                y = int(round(15.5 + dist * math.sin(angle)))
                if 0 <= x < 32 and 0 <= y < 32:
                    pic[y, x] = PAL[c]
                    alpha[y, x] = 255
        px.paste(pic, flake, 12, 12, alpha)
        frames.append((pic, alpha))
    return frames


# The font, for pictures that show game text ---------------------------------------------------------

def load_font(path=os.path.join(HERE, '..', 'fonts', 'default.txt')):
    glyphs = {}
    code, rows = None, []
    with open(path) as f:
        for raw in f:
            line = raw.rstrip('\n')
            if code is not None and len(rows) < 8:
                rows.append(line)
                if len(rows) == 8:
                    glyphs[code] = rows
                    code = None
                continue
            if line.startswith('glyph '):
                token = line[6:].strip()
                code = ord(token[1]) if token.startswith("'") else int(token, 0)
                rows = []
    return glyphs


FONT = None


def draw_text(pic, x, y, text, colour, shadow=PAL['0']):
    """Text in the game's 8 × 8 font with its one-pixel shadow."""
    global FONT
    if FONT is None:
        FONT = load_font()
    for ch in text:
        rows = FONT.get(ord(ch))
        if rows:
            for gy, row in enumerate(rows):
                for gx, c in enumerate(row):
                    if c == '#':
                        for (ox, oy, col) in ((1, 1, shadow), (0, 0, colour)):
                            tx, ty = x + gx + ox, y + gy + oy
                            if 0 <= ty < pic.shape[0] and 0 <= tx < pic.shape[1] and col is not None:
                                if (ox, oy) == (1, 1) and pic[ty, tx] == colour:
                                    continue
                                pic[ty, tx] = col
        x += 8


def inventory_sample():
    """The inventory box as the help pages show it: a frame, a row of items with
    their counts and equip marks, and the description line."""
    w, h = 528, 88
    pic = np.full((h, w), PAL['0'], dtype=np.int16)
    gold = border_tiles()[0]
    edge_h, edge_v, corner = gold
    for x in range(0, w, 8):
        px.paste(pic, edge_h, x, 0)
        px.paste(pic, edge_h, x, h - 8)
    for y in range(0, h, 8):
        px.paste(pic, edge_v, 0, y)
        px.paste(pic, edge_v, w - 8, y)
    px.paste(pic, corner, 0, 0)
    px.paste(pic, corner[::-1, :], 0, h - 8)
    px.paste(pic, corner[::-1, ::-1], w - 8, h - 8)
    px.paste(pic, corner[:, ::-1], w - 8, 0)
    items = item_pictures()
    row = [('HEALING_POTION', '3', ''), ('MANA_POTION', '2', ''), ('GOLD_COIN', '47', ''), ('ICE_MAGIC', '2', 'E'),
           ('FIRE_MAGIC', '1', ''), ('RING_ICE', '1', 'L'), ('RING_FIRE', '1', 'R'),
           ('MEDALLION_WATER_BREATHING', '1', 'E'), ('OLD_KEY', '1', '')]
    x0 = 20
    for i, (name, count, mark_text) in enumerate(row):
        x = x0 + i * 56
        slot = np.full((40, 40), PAL['1'], dtype=np.int16)
        slot[0, :] = PAL['2']
        slot[:, 0] = PAL['2']
        slot[-1, :] = PAL['0']
        slot[:, -1] = PAL['0']
        if i == 3:
            slot[1:-1, 1:-1] = PAL['u']
        px.paste(pic, slot, x, 14)
        px.paste(pic, items[name], x + 4, 18)
        draw_text(pic, x + 40 - 8 * len(count), 14 + 32, count, PAL['t'])
        if mark_text:
            draw_text(pic, x + 2, 16, mark_text, PAL['n'])
    draw_text(pic, 20, 64, 'Ice magic: hold to gather frost, release to throw it.', PAL['n'])
    return pic
