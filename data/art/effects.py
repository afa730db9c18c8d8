"""Spell effects: the missiles the heroine and the monsters throw, the glow in
the heroine's hand while a spell gathers, the flame and light beams, the
lightning bolt, the creeping fire column and the particles that spells and
creatures give off.

Glows are drawn as intensity fields (0 to 1) mapped onto a palette ramp, the
brightest shade in the middle, with an alpha that falls off towards the edge;
solid things (the ember, the sparks' cores) are shaded shapes with an outline
like every other sprite. Animations are listed frame by frame; the game picks
a frame from its own counter, so each loop closes on itself.
"""

import math

import numpy as np

import pixelart as px
from pixelart import PAL, Part, hash01


def glow(field, ramp, floor=0.08, solid=0.55, max_alpha=255):
    """A picture and alpha from an intensity field: below `floor` nothing, up to
    `solid` a see-through halo of the ramp's darker shades, above it opaque
    brighter shades (the last ramp entry is the hottest)."""
    h, w = field.shape
    pic = px.blank(w, h)
    alpha = np.zeros((h, w), dtype=np.uint8)
    n = len(ramp)
    for y in range(h):
        for x in range(w):
            v = field[y, x]
            if v < floor:
                continue
            k = min(n - 1, int(v * n))
            pic[y, x] = ramp[k]
            if v >= solid:
                alpha[y, x] = max_alpha
            else:
                alpha[y, x] = int(max_alpha * (0.25 + 0.75 * (v - floor) / (solid - floor)))
    return pic, alpha


def radial(w, h, cx, cy, rx, ry):
    ys, xs = np.mgrid[0:h, 0:w]
    d = np.sqrt(((xs - cx) / rx) ** 2 + ((ys - cy) / ry) ** 2)
    return np.clip(1.0 - d, 0.0, 1.0)


def merge(base, base_alpha, top, top_alpha):
    """Draws top over base where top is more opaque."""
    out, out_alpha = base.copy(), base_alpha.copy()
    m = (top != px.CLEAR) & (top_alpha >= out_alpha)
    out[m] = top[m]
    out_alpha[m] = top_alpha[m]
    return out, out_alpha


def opaque(pic):
    return np.where(pic != px.CLEAR, 255, 0).astype(np.uint8)


def bolt_path(x0, y0, x1, y1, jag, salt, steps=6):
    """A jagged line from (x0, y0) to (x1, y1): its points, offset sideways."""
    pts = []
    for i in range(steps + 1):
        t = i / steps
        x = x0 + (x1 - x0) * t
        y = y0 + (y1 - y0) * t
        if 0 < i < steps:
            dx, dy = x1 - x0, y1 - y0
            length = max(1e-6, math.hypot(dx, dy))
            off = (hash01(i, salt) - 0.5) * 2 * jag
            x += -dy / length * off
            y += dx / length * off
        pts.append((x, y))
    return pts


def draw_bolt(pic, alpha, pts, core='t', edge='n', halo='m', halo_alpha=120):
    h, w = pic.shape
    core_mask = px.mask_line(w, h, pts, 1)
    edge_mask = px.mask_line(w, h, pts, 3) & ~core_mask
    halo_mask = px.mask_line(w, h, pts, 5) & ~core_mask & ~edge_mask
    for mask, colour, a in ((halo_mask, halo, halo_alpha), (edge_mask, edge, 230), (core_mask, core, 255)):
        put = mask & ((alpha < a) | (pic == px.CLEAR))
        pic[put] = PAL[colour]
        alpha[put] = a


# Missiles (16 × 16) ---------------------------------------------------------------------------

def spark_frames():
    """The lightning spell's spark: a crackling ball of light, arcs flickering
    around it."""
    frames = []
    for f in range(4):
        pic, alpha = glow(radial(16, 16, 7.5, 7.5, 6.5, 6.5), PAL.ramp('mnnt'), floor=0.1, solid=0.5)
        for k in range(3):
            a = 2 * math.pi * (k / 3.0) + f * 1.1
            x1, y1 = 7.5 + 5.5 * math.cos(a), 7.5 + 5.5 * math.sin(a)
            draw_bolt(pic, alpha, bolt_path(7.5, 7.5, x1, y1, 1.5, f * 7 + k, steps=3), halo_alpha=0)
        pic[7:9, 7:9] = PAL['t']
        alpha[7:9, 7:9] = 255
        frames.append((pic, alpha))
    return frames


def flame_dart_frames():
    """The fire spell's dart: a ball of flame flying right, its tail licking
    out behind it."""
    frames = []
    for f in range(4):
        field = radial(16, 16, 10.0, 7.5, 5.2, 4.6)
        for y in range(16):
            for x in range(11):
                t = (10.0 - x) / 10.0  # 0 at the head, 1 at the tail's end
                wob = 1.3 * math.sin(x * 0.8 + f * math.pi / 2) * t
                half = 4.2 * (1 - t) + 0.6
                d = abs(y - 7.5 - wob) / half
                if d < 1:
                    field[y, x] = max(field[y, x], (1 - d) * (1 - 0.7 * t))
        frames.append(glow(field, PAL.ramp('joopnt'), floor=0.07, solid=0.3))
    return frames


def ember_frames():
    """A salamander's spit: a glowing coal trailing sparks."""
    frames = []
    for f in range(4):
        pic, alpha = glow(radial(16, 16, 9.0, 7.5, 7.0, 5.5), PAL.ramp('jop'), floor=0.1, solid=0.9, max_alpha=200)
        core = px.render_figure([Part(px.mask_ellipse(16, 16, 9.5, 7.5, 3.2, 3.0), PAL.ramp('opnt'), base=2)], 16, 16)
        pic, alpha = merge(pic, alpha, core, opaque(core))
        for k in range(3):
            x = 4 - k * 1 - ((f + k) % 3)
            y = 6 + ((k * 2 + f) % 4)
            if 0 <= x < 16:
                pic[y, x] = PAL['p' if k % 2 == 0 else 'n']
                alpha[y, x] = 255
        frames.append((pic, alpha))
    return frames


def icicle_frames():
    """A frost wisp's icicle flying right: a pale spike of ice, point first,
    trailing a glitter of frost."""
    frames = []
    for f in range(2):
        body = px.mask_polygon(16, 16, [(15, 7.5), (3, 5), (1, 7.5), (3, 10)])
        pic = px.render_figure([Part(body, PAL.ramp('bcdt'), base=2)], 16, 16)
        alpha = opaque(pic)
        for k, (x, y) in enumerate(((0, 4), (1, 11), (0, 8))):
            if (k + f) % 2 == 0:
                pic[y, x] = PAL['d']
                alpha[y, x] = 200
        frames.append((pic, alpha))
    return frames


def lightning_ball_frames():
    """The great lightning spell (32 × 32): a ball of light in a cage of arcs."""
    frames = []
    for f in range(4):
        pulse = 1.0 + 0.08 * math.sin(f * math.pi / 2)
        pic, alpha = glow(radial(32, 32, 15.5, 15.5, 13 * pulse, 13 * pulse), PAL.ramp('lmnnt'), floor=0.08,
                          solid=0.45)
        for k in range(5):
            a = 2 * math.pi * (k / 5.0) + f * 0.7
            x1, y1 = 15.5 + 14 * math.cos(a), 15.5 + 14 * math.sin(a)
            draw_bolt(pic, alpha, bolt_path(15.5, 15.5, x1, y1, 2.5, f * 11 + k, steps=4), halo_alpha=90)
        core = radial(32, 32, 15.5, 15.5, 4, 4) > 0
        pic[core] = PAL['t']
        alpha[core] = 255
        frames.append((pic, alpha))
    return frames


# Small missiles and shards (8 × 8) ------------------------------------------------------------

def light_spark_frames():
    """A spark of light sprayed where a light beam meets the floor: a twinkle."""
    frames = []
    for f in range(4):
        pic = px.blank(8, 8)
        alpha = np.zeros((8, 8), dtype=np.uint8)
        r = (2, 3, 2, 1)[f]
        for i in range(-r, r + 1):
            for x, y in ((3 + i, 3), (3, 3 + i)):
                if 0 <= x < 8 and 0 <= y < 8:
                    pic[y, x] = PAL['n' if abs(i) == r else 't']
                    alpha[y, x] = 255 if abs(i) < r else 170
        for x, y in ((2, 2), (4, 2), (2, 4), (4, 4)):
            if f % 2 == 0:
                pic[y, x], alpha[y, x] = PAL['n'], 130
        frames.append((pic, alpha))
    return frames


def minor_spark(direction, frame):
    """A short streak of lightning thrown out under water: direction 0
    horizontal, 1 rising to the right, 2 vertical, 3 falling to the right."""
    pic = px.blank(8, 8)
    alpha = np.zeros((8, 8), dtype=np.uint8)
    ends = {0: ((0, 3.5), (7, 3.5)), 1: ((0, 7), (7, 0)), 2: ((3.5, 0), (3.5, 7)), 3: ((0, 0), (7, 7))}[direction]
    (x0, y0), (x1, y1) = ends
    draw_bolt(pic, alpha, bolt_path(x0, y0, x1, y1, 1.2, direction * 5 + frame, steps=3), core='t', edge='n',
              halo='c', halo_alpha=0)
    return pic, alpha


def frost_shard():
    """A shard of a frost spray."""
    return px.from_grid('''
        ........
        ......0.
        .....0t0
        ....0dc0
        ...0dc0.
        ..0cb0..
        .0b00...
        ..0.....
    '''.replace(' ', ''))


def ember_spot(frame):
    pic = px.blank(8, 8)
    alpha = np.zeros((8, 8), dtype=np.uint8)
    core = px.render_figure([Part(px.mask_ellipse(8, 8, 3.5, 3.5, 2.2, 2.2), PAL.ramp('opn'), base=1)], 8, 8)
    pic, alpha = merge(pic, alpha, core, opaque(core))
    if frame % 2:
        pic[3, 3] = PAL['t']
    return pic, alpha


# The heroine's hand (32 × 32): magic gathering -------------------------------------------------

def motes(frame, colours, count=6, radius=13, speed=0.7, turn=0.35, core=None, core_ramp=None):
    """Motes spiralling into the middle while a spell gathers (as the frost's)."""
    pic = px.blank(32, 32)
    alpha = np.zeros((32, 32), dtype=np.uint8)
    for k in range(count):
        angle = 2 * math.pi * (k / float(count)) + frame * turn
        dist = radius - (frame * speed + k * 2) % (radius - 1)
        x = int(round(15.5 + dist * math.cos(angle)))
        y = int(round(15.5 + dist * math.sin(angle)))
        for dx, dy, c, a in ((0, 0, colours[0], 255), (1, 0, colours[1], 160), (-1, 0, colours[1], 160),
                             (0, 1, colours[1], 160), (0, -1, colours[1], 160)):
            if 0 <= x + dx < 32 and 0 <= y + dy < 32:
                pic[y + dy, x + dx] = PAL[c]
                alpha[y + dy, x + dx] = a
    if core_ramp:
        g, ga = glow(radial(32, 32, 15.5, 15.5, 3 + (frame % 16) * 0.25, 3 + (frame % 16) * 0.25), core_ramp,
                     floor=0.1, solid=0.6)
        keep = pic != px.CLEAR
        m = (g != px.CLEAR) & ~keep
        pic[m] = g[m]
        alpha[m] = ga[m]
    return pic, alpha


def electric_charging_frames():
    return [motes(f, ('t', 'n'), count=5, speed=0.9, turn=0.6, core_ramp=PAL.ramp('mnt')) for f in range(16)]


def electric_charged_frames():
    frames = []
    for f in range(8):
        pulse = 1 + 0.15 * math.sin(f * math.pi / 4)
        pic, alpha = glow(radial(32, 32, 15.5, 15.5, 9 * pulse, 9 * pulse), PAL.ramp('lmnt'), floor=0.1, solid=0.55)
        for k in range(4):
            a = 2 * math.pi * (k / 4.0) + f * 0.8
            draw_bolt(pic, alpha, bolt_path(15.5, 15.5, 15.5 + 12 * math.cos(a), 15.5 + 12 * math.sin(a), 2.0,
                                            f * 13 + k, steps=3), halo_alpha=70)
        frames.append((pic, alpha))
    return frames


def fire_charging_frames():
    return [motes(f, ('n', 'p'), count=6, speed=0.8, turn=-0.4, core_ramp=PAL.ramp('opn')) for f in range(16)]


def flame_field(w, h, base_x, base_y, height, width, frame, lean=0.0, salt=0):
    """A flame standing on (base_x, base_y): wide at the foot, flickering to a tip."""
    field = np.zeros((h, w))
    for y in range(h):
        for x in range(w):
            up = (base_y - y) / float(height)  # 0 at the foot, 1 at the tip
            if up < -0.25 or up > 1.0:
                continue
            flick = 0.18 * math.sin(up * 9 + frame * 1.7 + salt) * up
            cx = base_x + lean * up * height + flick * width
            half = width * max(0.0, (1 - up) ** 0.8) * (1.0 if up >= 0 else (1 + up * 3))
            if half <= 0.2:
                continue
            d = abs(x - cx) / half
            if d < 1:
                field[y, x] = (1 - d) * (1 - 0.55 * max(0.0, up)) * (1.0 if up >= 0 else (1 + up * 3))
    return field


def fire_charged_frames():
    frames = []
    for f in range(8):
        field = flame_field(32, 32, 15.5, 22, 16, 6.5, f)
        field = np.maximum(field, radial(32, 32, 15.5, 18, 7, 7) * 0.9)
        frames.append(glow(field, PAL.ramp('joopnt'), floor=0.07, solid=0.35))
    return frames


def flame_beam_head(vertical, frame):
    """The flare at the heroine's hand behind a flame beam: hottest at the hand
    (the right edge's middle, or the bottom edge's middle when vertical) and
    licking back from it."""
    field = np.zeros((32, 32))
    for y in range(32):
        for x in range(32):
            # Distance along the beam (from the hand backwards) and across it.
            along, across = (31 - x, y - 15.5) if not vertical else (31 - y, x - 15.5)
            wob = 2.0 * math.sin(along * 0.45 + frame * 1.6) * (along / 31.0)
            width = 9.0 - along * 0.22
            if width <= 0:
                continue
            d = abs(across - wob) / width
            if d < 1:
                field[y, x] = (1 - d) * (1 - along / 36.0)
    return glow(field, PAL.ramp('joopnt'), floor=0.06, solid=0.3)


def shadow_charging_frames():
    return [motes(f, ('v', 'u'), count=7, speed=0.6, turn=0.3, core_ramp=PAL.ramp('0uv')) for f in range(16)]


def shadow_charged_frames():
    frames = []
    for f in range(8):
        pulse = 1 + 0.12 * math.sin(f * math.pi / 4)
        pic, alpha = glow(radial(32, 32, 15.5, 15.5, 9 * pulse, 9 * pulse), PAL.ramp('0uuv'), floor=0.08, solid=0.5)
        # A dark eye in the middle, a violet rim.
        core = radial(32, 32, 15.5, 15.5, 3.2, 3.2) > 0
        pic[core] = PAL['0']
        alpha[core] = 255
        for k in range(3):
            a = f * 0.8 + k * 2 * math.pi / 3
            x, y = int(round(15.5 + 6 * math.cos(a))), int(round(15.5 + 6 * math.sin(a)))
            pic[y, x], alpha[y, x] = PAL['v'], 255
        frames.append((pic, alpha))
    return frames


# Beams (16 × 16 segments) ------------------------------------------------------------------------

def beam_segment(kind, vertical, frame):
    """One 16-pixel piece of a beam: a hot core line and a soft edge that
    ripples along the beam. kind 'fire' or 'light'."""
    field = np.zeros((16, 16))
    for y in range(16):
        for x in range(16):
            along, across = (x, y - 7.5) if not vertical else (y, x - 7.5)
            ripple = 0.9 * math.sin(2 * math.pi * (along / 16.0) * 2 + frame * math.pi / 2)
            half = 5.0 + ripple if kind == 'fire' else 4.2 + 0.4 * ripple
            d = abs(across) / half
            if d < 1:
                field[y, x] = 1 - d
    ramp = PAL.ramp('joopnt') if kind == 'fire' else PAL.ramp('mnnttt')
    return glow(field, ramp, floor=0.06, solid=0.35 if kind == 'fire' else 0.4)


# Lightning (head 16 × 12, body pieces 32 × 8) ----------------------------------------------------

def lightning_head_frames():
    frames = []
    for f in range(4):
        pic, alpha = glow(radial(16, 12, 6, 5.5, 7, 5.5), PAL.ramp('mnnt'), floor=0.08, solid=0.45)
        for k in range(2):
            a = math.pi * (0.6 + 0.8 * k) + f * 0.9
            draw_bolt(pic, alpha, bolt_path(6, 5.5, 6 + 7 * math.cos(a), 5.5 + 5 * math.sin(a), 1.2, f * 3 + k, 2),
                      halo_alpha=0)
        pic[5:7, 5:8] = PAL['t']
        alpha[5:7, 5:8] = 255
        frames.append((pic, alpha))
    return frames


def lightning_body_frames(tail):
    """A 32-pixel stretch of the bolt (tail: a 16-pixel end that fades out)."""
    frames = []
    for f in range(4):
        pic = px.blank(32, 8)
        alpha = np.zeros((8, 32), dtype=np.uint8)
        length = 16 if tail else 32
        pts = bolt_path(0, 3.5, length, 3.5, 2.0, f * 17 + (5 if tail else 0), steps=5)
        draw_bolt(pic, alpha, pts, halo_alpha=90)
        if tail:
            # The far end thins out: fade the last pixels.
            for x in range(10, 16):
                alpha[:, x] = (alpha[:, x] * (16 - x) / 6.0).astype(np.uint8)
            pic[alpha == 0] = px.CLEAR
        frames.append((pic, alpha))
    return frames


# The creeping fire column (32 × 96) -----------------------------------------------------------

INFERNO_H = 96


def inferno_frames():
    """The game shows the top `height` rows of this picture over a fire column
    of that height, so every slice from the top down reads as a flame: the
    tongues at the top, a body below that stays orange at its edges."""
    frames = []
    for f in range(6):
        field = np.zeros((INFERNO_H, 32))
        for y in range(INFERNO_H):
            for x in range(32):
                best = 0.0
                for k, (cx, top) in enumerate(((8, 3), (16, 0), (24, 5))):
                    sway = 2.2 * math.sin(y * 0.18 + f * math.pi / 3 + k * 2.1)
                    up = max(0.0, min(1.0, (y - top) / 22.0))
                    half = 2.0 + 8.0 * up
                    d = abs(x - cx - sway * (1 - up * 0.5)) / half
                    if y >= top and d < 1:
                        best = max(best, (1 - d) * (0.5 + 0.35 * up))
                # The body: a column narrowing a little with height, with
                # licks of darker flame rising through it.
                across = abs(x - 15.5) / 15.0
                body = max(0.0, 1 - across ** 2) * 0.62 * min(1.0, max(0.0, (y - 12) / 20.0))
                lick = math.sin(x * 0.7 + (y + f * 8) * 0.35) * math.sin(x * 0.3 - (y + f * 8) * 0.21)
                body *= 0.8 + 0.2 * lick
                field[y, x] = max(best, body)
        frames.append(glow(field, PAL.ramp('jooppnt'), floor=0.08, solid=0.28))
    return frames


# Particles (8 × 8) -----------------------------------------------------------------------------

def twinkle(frame, colours, size=2):
    """A small four-pointed twinkle, growing and shrinking."""
    pic = px.blank(8, 8)
    alpha = np.zeros((8, 8), dtype=np.uint8)
    r = (1, 2, 3, 2)[frame % 4] if size > 1 else (1, 1, 2, 1)[frame % 4]
    for i in range(-r, r + 1):
        for x, y in ((3 + i, 3), (3, 3 + i)):
            if 0 <= x < 8 and 0 <= y < 8:
                pic[y, x] = PAL[colours[1] if abs(i) == r else colours[0]]
                alpha[y, x] = 255 if abs(i) < r else 160
    return pic, alpha


def puff(frame, ramp, radius):
    """A round puff that swells: a shaded blob, see-through at its rim."""
    r = radius * (0.75 + 0.1 * frame)
    pic = px.blank(8, 8)
    alpha = np.zeros((8, 8), dtype=np.uint8)
    for y in range(8):
        for x in range(8):
            d = math.hypot(x - 3.5, y - 3.5) / r
            if d < 1:
                lit = (x + y) < 6
                k = 2 if (lit and d < 0.7) else (1 if d < 0.75 else 0)
                pic[y, x] = ramp[k]
                alpha[y, x] = 255 if d < 0.75 else 150
    return pic, alpha


def ring_mote(frame, rim, inner):
    pic = px.blank(8, 8)
    alpha = np.zeros((8, 8), dtype=np.uint8)
    r = 1.5 + (frame % 4) * 0.5
    for y in range(8):
        for x in range(8):
            d = math.hypot(x - 3.5, y - 3.5)
            if abs(d - r) < 0.7:
                pic[y, x], alpha[y, x] = PAL[rim], 230
            elif d < r - 0.7:
                pic[y, x], alpha[y, x] = PAL[inner], 255
    return pic, alpha


def swirl(frame, colours):
    pic = px.blank(8, 8)
    alpha = np.zeros((8, 8), dtype=np.uint8)
    for k in range(6):
        a = frame * 0.8 + k * 0.9
        r = 0.5 + k * 0.5
        x, y = int(round(3.5 + r * math.cos(a))), int(round(3.5 + r * math.sin(a)))
        if 0 <= x < 8 and 0 <= y < 8:
            pic[y, x] = PAL[colours[k % len(colours)]]
            alpha[y, x] = 255 - k * 20
    return pic, alpha


# Name: (frames, ticks per frame). The nine spell-charge kinds are the ones
# the heroine gives off while she charges a spell; the others come from
# creatures and the world.
def extra_particles():
    return {
        'ember': ([ember_spot(f) for f in range(2)], 3),
        'sparkle': ([twinkle(f, ('t', 'n')) for f in range(4)], 3),
        'slime_drop': ([(px.from_grid('''
            ........
            ...0....
            ..090...
            ..0880..
            .08870..
            .07760..
            ..000...
            ........'''.replace(' ', '')), None)], 1),
        'smoke': ([puff(f, PAL.ramp('123'), 3.4) for f in range(4)], 6),
        'frost_spell_charge': ([twinkle(f, ('t', 'd')) for f in range(4)], 2),
        'flame_spell_charge': ([puff(f, PAL.ramp('opn'), 2.6) for f in range(4)], 2),
        'lightning_spell_charge': ([minor_spark(f % 4, f) for f in range(4)], 2),
        'radiance_spell_charge': ([twinkle(f, ('t', 'n'), size=1) for f in range(4)], 2),
        'phase_spell_charge': ([ring_mote(f, 'd', 'c') for f in range(4)], 3),
        'shadow_spell_charge': ([puff(f, PAL.ramp('0uv'), 2.8) for f in range(4)], 3),
        'morph_spell_charge': ([swirl(f, '98') for f in range(4)], 2),
        'cloud_spell_charge': ([puff(f, PAL.ramp('678'), 3.2) for f in range(4)], 4),
        'void_spell_charge': ([ring_mote(f, 'v', '0') for f in range(4)], 3),
    }


EXTRA_PARTICLE_ORDER = ['ember', 'sparkle', 'slime_drop', 'smoke', 'frost_spell_charge', 'flame_spell_charge',
                        'lightning_spell_charge', 'radiance_spell_charge', 'phase_spell_charge', 'shadow_spell_charge',
                        'morph_spell_charge', 'cloud_spell_charge', 'void_spell_charge']
