"""The side caves off the first rooms: the Mushroom Warren below the Hollow and
the Drowned Gallery beside the Still Lake. Their tileset "warren" is the cave's
(data/art/cave.py and props.py) with the giant mushrooms added; the creatures
that live there (the cave bat and the lake crab) and the two things to find
(Tobbin's spectacles and the life crystal) have tilesets of their own.

Like the other creatures they are shaded shapes with a dark outline and light
from the upper left; every sprite faces right (the game mirrors it for the left).
"""

import math

import numpy as np

import cave
import pixelart as px
from pixelart import PAL, Part

S = 32

CAP = PAL.ramp('uvd')       # violet caps with pale spots
GILLS = PAL.ramp('qrs')
STEM = PAL.ramp('345')


# Giant mushrooms (32 × 32): caps to stand on, stems below them -------------------------------

def whole_cap(frame):
    """A giant mushroom cap five cells wide (its top flush with the cells' top,
    so that the heroine stands on it), drawn whole so that the cells join
    without seams; the spots on it glow in turn."""
    W = 5 * S
    top, rim, bottom = 1, 13, 17
    dome = px.mask_polygon(W, S, [(2, rim), (5, 6), (12, 2), (20, top), (W - 21, top), (W - 13, 2), (W - 6, 6),
                                  (W - 3, rim)])
    under = px.mask_polygon(W, S, [(5, rim - 1), (W - 6, rim - 1), (W - 12, bottom), (11, bottom)])
    pic = px.render_figure([Part(under, GILLS, base=1, z=0), Part(dome, CAP, base=1, z=1, soft=True)], W, S)
    # Gill lines under the rim.
    for x in range(0, W, 3):
        for y in range(rim, bottom):
            if pic[y, x] == GILLS[1]:
                pic[y, x] = GILLS[0]
    # Spots, pulsing.
    for k, (x, y) in enumerate(((14, 7), (24, 4), (38, 8), (51, 4), (70, 7), (83, 4), (102, 8), (115, 4), (134, 7),
                                (144, 5))):
        colour = PAL['t'] if (frame + k) % 4 < 2 else PAL['d']
        for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
            if pic[y + dy, x + dx] not in (px.CLEAR, PAL['0']):
                pic[y + dy, x + dx] = colour
    return pic


def cap(part, frame):
    """One cell of the cap: 'l' its left end, 'm' a middle cell, 'r' its right end."""
    cell = {'l': 0, 'm': 2, 'r': 4}[part]
    pic = whole_cap(frame)[:, cell * S:(cell + 1) * S].copy()
    alpha = np.where(pic != px.CLEAR, 255, 0).astype(np.uint8)
    return pic, alpha


def whole_stem():
    """The stem of a giant mushroom, two cells high, pale and fibrous; its foot
    spreads into the floor."""
    mask = px.mask_polygon(S, 2 * S, [(11, -2), (21, -2), (21, 40), (23, 56), (29, 63), (3, 63), (9, 56), (11, 40)])
    pic = px.render_figure([Part(mask, STEM, base=1, soft=True)], S, 2 * S)
    for y in range(2, 2 * S, 5):
        x = 14 + (y * 7) % 5
        if pic[y, x] == STEM[1]:
            pic[y, x] = STEM[0]
    return pic


def stem(base):
    """A cell of the stem: the foot, or the stem above it (which repeats)."""
    return whole_stem()[S:, :].copy() if base else whole_stem()[S // 2:S // 2 + S, :].copy()


def spores(frame):
    """Glowing spores drifting up through the air, a few pale dots."""
    pic = px.blank(S, S)
    alpha = np.zeros((S, S), dtype=np.uint8)
    for k, (x0, speed, phase) in enumerate(((5, 3, 0), (13, 2, 11), (22, 3, 5), (28, 2, 20), (17, 4, 27))):
        y = int(S - 1 - (frame * speed + phase * 3) % S)
        x = int(round(x0 + 1.5 * math.sin((frame + phase) / 2.0)))
        if 0 <= x < S:
            pic[y, x] = PAL['d'] if k % 2 else PAL['9']
            alpha[y, x] = 200
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                if 0 <= x + dx < S and 0 <= y + dy < S and pic[y + dy, x + dx] == px.CLEAR:
                    pic[y + dy, x + dx] = PAL['c'] if k % 2 else PAL['8']
                    alpha[y + dy, x + dx] = 60
    return pic, alpha


def small_caps():
    """A cluster of glowing little caps on the floor (decoration)."""
    pic, alpha = cave.mushrooms(0)
    return pic, alpha


def tiles():
    """(name, frames) in tile order, after the cave's own tiles."""
    out = []
    for part in ('l', 'm', 'r'):
        out.append(('cap_' + part, [cap(part, f) + (12,) for f in range(4)]))
    out.append(('stem', [(stem(False), None, 1)]))
    out.append(('stem_base', [(stem(True), None, 1)]))
    out.append(('spores', [spores(f) + (4,) for f in range(16)]))
    return out


# The cave bat (32 × 32) ---------------------------------------------------------------------

FUR = PAL.ramp('qrs')
WING = PAL.ramp('0uv')


def bat(wing, hanging=False):
    """A bat flying right: wing -1 (up) .. 1 (down) is the beat; hanging, it
    sleeps upside down with its wings wrapped round it."""
    W = H = 32
    parts = []
    if hanging:
        # Upside down: feet on the ceiling, the wings folded round the body,
        # the face at the bottom.
        feet = px.mask_polygon(W, H, [(13, 0), (14.5, 0), (14.5, 5), (13, 5)]) | \
            px.mask_polygon(W, H, [(16.5, 0), (18, 0), (18, 5), (16.5, 5)])
        wrap = px.mask_polygon(W, H, [(11, 4), (20, 4), (22, 12), (20.5, 19), (15.5, 17), (10.5, 19), (9, 12)])
        head = px.mask_ellipse(W, H, 15.5, 20, 4, 3.5)
        ears = px.mask_polygon(W, H, [(12, 21), (14, 22), (12.5, 27)]) | px.mask_polygon(W, H, [(17, 22), (19, 21),
                                                                                           (18.5, 27)])
        parts = [Part(feet, FUR, base=0, z=0), Part(wrap, WING, base=1, z=2, soft=True),
                 Part(head, FUR, base=1, z=3), Part(ears, FUR, base=1, z=1)]
        pic = px.render_figure(parts, W, H)
        # Closed eyes, a dark seam down the folded wings.
        pic[20, 14] = PAL['0']
        pic[20, 17] = PAL['0']
        for y in range(6, 16):
            pic[y, 15] = PAL['0']
        return pic
    cy = 16
    lift = -wing  # 1 wings up, -1 wings down
    for side, z in ((-1, 0), (1, 3)):
        reach = 14 if side > 0 else 12
        root = (15.5 + 2 * side, cy - 1)
        elbow = (15.5 + side * reach * 0.5, cy - 2 - 5 * lift)
        tip = (15.5 + side * reach, cy - 10 * lift + (3 if lift < 0 else 0))
        # The membrane hangs below the arm in two scallops.
        trailing = [(15.5 + side * reach * 0.75, cy + 3 - 4 * lift), (15.5 + side * reach * 0.45, cy + 2 - 2 * lift),
                    (15.5 + side * reach * 0.25, cy + 5), (15.5 + side * 2, cy + 4)]
        membrane = px.mask_polygon(W, H, [root, elbow, tip] + trailing)
        parts.append(Part(membrane, WING, base=1, z=z, soft=True))
        parts.append(Part(px.mask_line(W, H, [root, elbow, tip], 1), FUR, base=0, z=z + 0.5, shade=False))
    parts.append(Part(px.mask_ellipse(W, H, 15.5, cy + 1, 4.5, 5.5), FUR, base=1, z=1, soft=True))
    parts.append(Part(px.mask_ellipse(W, H, 19, cy - 3, 3.5, 3), FUR, base=1, z=2))
    parts.append(Part(px.mask_polygon(W, H, [(17, cy - 4), (18, cy - 9), (19.5, cy - 5)]), FUR, base=1, z=2))
    parts.append(Part(px.mask_polygon(W, H, [(20, cy - 5), (22, cy - 9), (22.5, cy - 3)]), FUR, base=1, z=2))
    pic = px.render_figure(parts, W, H)
    # Glowing eyes and a fang.
    pic[cy - 4, 20] = PAL['p']
    pic[cy - 4, 21] = PAL['n']
    pic[cy - 1, 21] = PAL['t']
    return pic


def bat_tiles():
    flap = [(bat(w), 3) for w in (-1, -0.4, 0.4, 1, 0.4, -0.4)]
    return [('hanging', [(bat(0, hanging=True), 1)]), ('flying', flap),
            ('fleeing', [(bat(-1), 1)])]


# The lake crab (32 × 32) --------------------------------------------------------------------

SHELL = PAL.ramp('ijkg')


def crab(step, snap=0.0):
    """A red crab sidling right: step 0..1 moves its legs; snap 0..1 raises
    and opens its claws. Feet on row 31."""
    W = H = 32
    parts = []
    body_y = 22
    for k, lx in enumerate((9, 13, 19, 23)):
        a = 1.5 if (k + step) % 2 else -1.5
        knee = (lx + (-3 if lx < 16 else 3), body_y + 3 + a * 0.5)
        foot = (lx + (-5 if lx < 16 else 5) + a, 31)
        parts.append(Part(px.mask_capsule(W, H, (lx, body_y + 1), knee, 1.3, 1.1), SHELL, base=1, z=0))
        parts.append(Part(px.mask_capsule(W, H, knee, foot, 1.1, 0.8), SHELL, base=1, z=0))
    parts.append(Part(px.mask_ellipse(W, H, 16, body_y, 10, 6), SHELL, base=2, z=2, soft=True))
    for side in (-1, 1):
        shoulder = (16 + side * 8, body_y - 2)
        claw = (16 + side * 11, body_y - 6 - 6 * snap)
        parts.append(Part(px.mask_capsule(W, H, shoulder, claw, 1.6, 1.6), SHELL, base=1, z=1))
        parts.append(Part(px.mask_ellipse(W, H, claw[0], claw[1] - 1, 3.2, 2.6), SHELL, base=2, z=3))
    pic = px.render_figure(parts, W, H)
    # The claws' cut: open wider when snapping.
    for side in (-1, 1):
        cx = int(16 + side * 11)
        cy = int(body_y - 7 - 6 * snap)
        for d in range(0, 2 + int(2 * snap)):
            x = cx + side * d
            if 0 <= x < W and pic[cy, x] != px.CLEAR:
                pic[cy, x] = PAL['0']
    # Eyes on stalks.
    for ex in (13, 18):
        pic[body_y - 8, ex] = PAL['0']
        pic[body_y - 7, ex] = PAL['j']
        pic[body_y - 6, ex] = PAL['j']
        pic[body_y - 9, ex] = PAL['t']
    # A shine on the shell.
    pic[body_y - 4, 11] = PAL['h']
    pic[body_y - 4, 12] = PAL['h']
    return pic


def crab_tiles():
    return [('walking', [(crab(0), 6), (crab(1), 6)]),
            ('snapping', [(crab(0, 0.3), 4), (crab(0, 1.0), 6), (crab(0, 0.5), 4)]),
            ('still', [(crab(0), 1)])]


# The things to find (32 × 32) ---------------------------------------------------------------

def spectacles():
    """Tobbin's spectacles: two thick round lenses in a bronze frame."""
    pic = px.blank(S, S)
    frame = []
    for cx in (10, 22):
        ring = px.mask_ellipse(S, S, cx, 17, 6, 6) & ~px.mask_ellipse(S, S, cx, 17, 4, 4)
        frame.append(Part(ring, PAL.ramp('lmn'), base=1, z=1))
        frame.append(Part(px.mask_ellipse(S, S, cx, 17, 4, 4), PAL.ramp('bcd'), base=1, z=0))
    frame.append(Part(px.mask_polygon(S, S, [(14, 14), (18, 14), (18, 16), (14, 16)]), PAL.ramp('lmn'), base=1, z=1))
    frame.append(Part(px.mask_polygon(S, S, [(2, 15), (5, 13), (6, 15), (3, 17)]), PAL.ramp('lmn'), base=1, z=1))
    frame.append(Part(px.mask_polygon(S, S, [(29, 15), (26, 13), (26, 15), (28, 17)]), PAL.ramp('lmn'), base=1, z=1))
    pic = px.render_figure(frame, S, S)
    for cx in (10, 22):
        pic[15, cx - 2] = PAL['t']
        pic[14, cx - 1] = PAL['t']
    return pic


def life_crystal(frame):
    """A crystal of deep red light that makes its finder hardier for good."""
    poly = [(16, 4), (23, 12), (21, 26), (16, 29), (11, 26), (9, 12)]
    pic = px.render_figure([Part(px.mask_polygon(S, S, poly), PAL.ramp('ijkh'), base=1, soft=True)], S, S)
    for x, y in ((16, 8), (16, 9), (16, 10), (13, 13), (19, 13)):
        pic[y, x] = PAL['k']
    glint = ((13, 10), (14, 9), (18, 20), (16, 15))[frame % 4]
    pic[glint[1], glint[0]] = PAL['t']
    return pic


def item_tiles():
    return [('spectacles', [(spectacles(), 1)]),
            ('life_crystal', [(life_crystal(f), 6) for f in range(4)])]
