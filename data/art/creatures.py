"""The creatures of the caves and the faces of the story boxes: the cave slime,
the ember salamander, the cinder bat, the frost wisp, the rime seal (the
crystal that bars the gallery), Tobbin the mole who keeps the market stall,
Tavia's shadow (the companion of the shadow potion) and the portraits.

Like the heroine they are shaded shapes with a dark outline and light from the
upper left; every sprite faces right (the game mirrors it for the left).
"""

import math

import numpy as np

import pixelart as px
from pixelart import PAL, Part


def shift(pic, dx, dy):
    out = px.blank(pic.shape[1], pic.shape[0])
    px.paste(out, pic, dx, dy)
    return out


# The cave slime (32 × 32) ------------------------------------------------------------------------

SLIME = PAL.ramp('6789')


def slime(frame, hurt=False):
    """A green slime creeping right: it stretches forward and gathers itself in
    four steps. Feet (the bottom of its body) on row 31; at rest it stands 24
    pixels high, as high as its box, so that a snowball thrown standing meets
    it."""
    stretch = (0.0, 0.35, 0.7, 0.35)[frame % 4]
    w = 11.5 + 3.0 * stretch
    h = 12.0 - 2.0 * stretch
    cx = 15.5 + 1.5 * stretch
    body = px.mask_ellipse(32, 32, cx, 31 - h, w, h)
    body[31:, :] = False
    # A flat sole.
    sole = px.mask_polygon(32, 32, [(cx - w + 1, 31 - 3), (cx + w - 1, 31 - 3), (cx + w - 2, 31), (cx - w + 2, 31)])
    parts = [Part(body | sole, SLIME, base=2, soft=True)]
    pic = px.render_figure(parts, 32, 32)
    # Eyes on stalks of jelly: white with a dark pupil looking ahead.
    ey = int(round(31 - h * 1.35))
    for ex in (int(round(cx + 2)), int(round(cx + 6))):
        for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
            pic[ey + dy, ex + dx] = PAL['t']
        pic[ey + 1, ex + 1] = PAL['0'] if not hurt else PAL['j']
    # A shine on the upper left and bubbles inside.
    top = int(round(31 - 2 * h + 2))
    for x, y in ((int(cx - w * 0.5), top + 2), (int(cx - w * 0.5) + 1, top + 1), (int(cx - w * 0.5) - 1, top + 3)):
        if pic[y, x] not in (px.CLEAR, PAL['0']):
            pic[y, x] = PAL['t']
    for x, y in ((int(cx - 3), 26), (int(cx + 4), 28), (int(cx - 6), 28)):
        if pic[y, x] not in (px.CLEAR, PAL['0']):
            pic[y, x] = PAL['9']
    return pic


def slime_tiles():
    walk = [(slime(f), 5) for f in range(4)]
    return [('walk', walk), ('still', [(slime(0), 1)])]


# The ember salamander (96 × 48) ------------------------------------------------------------------

SKIN = PAL.ramp('jkop')   # dark red to orange
BELLY = PAL.ramp('opn')
CREST = PAL.ramp('ijk')   # the old one's frill, darker than its skin
GOLD = PAL.ramp('lmnt')


def salamander(step, mouth=0.0, curl=0.0):
    """The great fire salamander of the Ember Deep, walking right: half again
    as large as a common one, with a spiny crest along its back and the old
    key on a chain round its neck, so that the player knows it for the one
    that keeps the key. step 0..3 moves the legs; mouth 0..1 opens the jaw;
    curl 0..1 rolls it over on its back (dying, the key gone)."""
    W, H = 96, 48
    k = 1.5                       # drawn at the common salamander's measures times k
    ground = 47
    body_y = ground - 9 * k

    def at(x, y):
        return (x * k, y)

    parts = []
    # Tail: a tapering curve behind, swaying with the step.
    sway = math.sin(step * math.pi / 2) * 2.0 * k
    tail_pts = [(22 * k, body_y), (14 * k, body_y + 1.5 + sway * 0.3), (7 * k, body_y - 1.5 + sway),
                (2 * k, body_y - 6 + sway * 1.3)]
    for i in range(len(tail_pts) - 1):
        r0 = (4.0 - i * 1.2) * k
        parts.append(Part(px.mask_capsule(W, H, tail_pts[i], tail_pts[i + 1], r0, max(1.0, r0 - 1.8)), SKIN, base=2,
                          z=0))
    # Body and head.
    parts.append(Part(px.mask_ellipse(W, H, 33 * k, body_y, 13 * k, 5.5 * k), SKIN, base=2, z=2, soft=True))
    head_x, head_y = 49 * k, body_y - 3 * k
    jaw = mouth * 5.0 * k
    parts.append(Part(px.mask_ellipse(W, H, head_x, head_y, 8 * k, 5 * k), SKIN, base=2, z=3))
    parts.append(Part(px.mask_polygon(W, H, [(head_x - 3, head_y + 1.5), (head_x + 13.5, head_y + 1.5 + jaw * 0.4),
                                             (head_x + 12, head_y + 4.5 + jaw), (head_x - 4.5, head_y + 6)]), SKIN,
                      base=1, z=2.9))
    # The crest: a row of spines from the nape to the tail, tallest over the shoulders.
    for i, x in enumerate(range(int(20 * k), int(47 * k), 5)):
        tall = 3.5 + 3.0 * math.sin(math.pi * (x - 20 * k) / (27 * k))
        top = body_y - 5.5 * k - tall + (1.5 if x > 42 * k else 0)
        base_y = body_y - 5.5 * k + 2
        parts.append(Part(px.mask_polygon(W, H, [(x - 2.5, base_y), (x + 0.5, top), (x + 2.5, base_y)]), CREST,
                          base=2, z=1.5))
    # Legs: two pairs, alternating.
    for lx, phase in ((26 * k, 0), (40 * k, 2)):
        a = math.sin((step + phase) * math.pi / 2)
        for side, z, base in ((1, 1, 1), (-1, 4, 2)):
            knee = (lx + 3 * k * a * side, body_y + 4 * k)
            foot = (lx + 5 * k * a * side + 3, ground - 1.5)
            parts.append(Part(px.mask_capsule(W, H, (lx, body_y + 3), knee, 3.2, 2.6), SKIN, base=base, z=z))
            parts.append(Part(px.mask_capsule(W, H, knee, foot, 2.6, 2.3), SKIN, base=base, z=z))
    # Belly stripe of glowing scales.
    parts.append(Part(px.mask_ellipse(W, H, 34 * k, body_y + 3.5 * k, 10 * k, 2.0 * k), BELLY, base=1, z=2.5))
    if not curl:
        # The old key on its chain, hanging under the throat: ring up, teeth down.
        kx, ky = head_x - 3, body_y + 4
        parts.append(Part(px.mask_ellipse(W, H, kx, ky, 3.6, 3.4) & ~px.mask_ellipse(W, H, kx, ky, 1.4, 1.3), GOLD,
                          base=2, z=5))
        parts.append(Part(px.mask_capsule(W, H, (kx, ky + 3), (kx, ky + 10), 1.2), GOLD, base=2, z=5))
        parts.append(Part(px.mask_polygon(W, H, [(kx + 0.5, ky + 7), (kx + 4, ky + 7), (kx + 4, ky + 10.5),
                                                 (kx + 0.5, ky + 10.5)]), GOLD, base=2, z=5))
    pic = px.render_figure(parts, W, H)
    if not curl:
        # The chain from the neck to the key's ring, and a glint on the ring.
        kx, ky = int(round(head_x - 3)), int(round(body_y + 4))
        for x, y in ((kx + 3, ky - 7), (kx + 2, ky - 6), (kx + 1, ky - 5), (kx, ky - 4)):
            pic[y, x] = PAL['m'] if (x + y) % 2 else PAL['n']
        pic[ky - 2, kx - 2] = PAL['t']
        pic[ky + 8, kx + 2] = PAL['0']
    # Spots of glowing orange along the back, an eye.
    for x in (30, 40, 50, 59):
        y = int(body_y - 6 * k) + 3 if x > 36 else int(body_y - 3 * k) + 2
        for dx in (0, 1):
            if pic[y, x + dx] not in (px.CLEAR, PAL['0']):
                pic[y, x + dx] = PAL['n'] if dx == 0 else PAL['p']
    ex, ey = int(round(head_x + 3)), int(round(head_y - 3))
    pic[ey, ex] = PAL['n']
    pic[ey, ex + 1] = PAL['0']
    pic[ey + 1, ex + 1] = PAL['0']
    pic[ey + 1, ex] = PAL['0']
    if mouth > 0.5:
        # Fire in the open mouth, and a puff of it in front.
        for x in range(int(head_x + 4), int(head_x + 12)):
            y = int(head_y + 3 + jaw * 0.5)
            pic[y, x] = PAL['n']
        hx, hy = int(head_x), int(head_y)
        for x, y, c in ((hx + 15, hy + 4, 'p'), (hx + 16, hy + 3, 'n'), (hx + 16, hy + 5, 'o'), (hx + 17, hy + 4, 'n'),
                        (hx + 18, hy + 4, 't'), (hx + 17, hy + 3, 'p'), (hx + 18, hy + 5, 'p'), (hx + 19, hy + 4, 'n')):
            if 0 <= x < W and 0 <= y < H:
                pic[y, x] = PAL[c]
    if curl:
        # On its back, resting on the ground.
        pic = np.flipud(pic)
        rows = np.nonzero((pic != px.CLEAR).any(axis=1))[0]
        pic = shift(pic, 0, int(H - 1 - rows.max()))
    return pic


def salamander_tiles():
    walk = [(salamander(s), 6) for s in range(4)]
    spit = [(salamander(0, mouth=m), t) for m, t in ((0.4, 4), (1.0, 10), (0.4, 4))]
    dying = [(salamander(0, mouth=1.0, curl=1.0), 1)]
    return [('walk', walk), ('spit', spit), ('dying', dying), ('still', [(salamander(0), 1)])]


# The cinder bat (32 × 32) ------------------------------------------------------------------------

BAT = PAL.ramp('0123')
WING = PAL.ramp('1ui')


def bat(frame, hanging=False):
    """A soot-black bat flying right with glowing ember eyes; frame 0..3 beats
    the wings (up, level, down, level). Hanging, it sleeps head down with its
    wings folded round it (its feet on row 0)."""
    W = H = 32
    parts = []
    if hanging:
        cx, cy = 15.5, 13.0
        parts.append(Part(px.mask_ellipse(W, H, cx, cy, 6.0, 9.0), WING, base=1, z=1, soft=True))
        parts.append(Part(px.mask_ellipse(W, H, cx, cy + 8, 4.0, 3.5), BAT, base=2, z=2))
        for fx_ in (cx - 2, cx + 2):
            parts.append(Part(px.mask_capsule(W, H, (fx_, cy - 8), (fx_, 1), 0.8), BAT, base=1, z=0.5))
        pic = px.render_figure(parts, W, H)
        # Ears pointing down, eyes shut (a dim line).
        for x in (int(cx) - 3, int(cx) + 3):
            pic[int(cy) + 12, x] = PAL['0']
            pic[int(cy) + 11, x] = PAL['2']
        pic[int(cy) + 8, int(cx) - 2:int(cx)] = PAL['o']
        pic[int(cy) + 8, int(cx) + 1:int(cx) + 3] = PAL['o']
        return pic
    beat = (-7.0, 0.0, 6.0, 0.0)[frame % 4]
    cx, cy = 16.0, 16.0 + (1.0 if frame % 4 == 2 else 0.0)
    # Wings: a fan of three fingers each side, the membrane between them.
    for side in (-1, 1):
        tip = (cx + side * 14.5, cy + beat)
        mid = (cx + side * 10.0, cy + beat * 0.6 - 2)
        low = (cx + side * 11.0, cy + beat * 0.8 + 4)
        membrane = px.mask_polygon(W, H, [(cx + side * 2, cy - 2), mid, tip, low, (cx + side * 6, cy + 4 + beat * 0.3),
                                          (cx + side * 2, cy + 3)])
        parts.append(Part(membrane, WING, base=1, z=0 if side < 0 else 3))
    parts.append(Part(px.mask_ellipse(W, H, cx, cy + 1, 4.5, 5.0), BAT, base=2, z=2, soft=True))
    head = (cx + 3, cy - 4)
    parts.append(Part(px.mask_ellipse(W, H, head[0], head[1], 3.5, 3.0), BAT, base=2, z=2.5))
    for ex in (head[0] - 2, head[0] + 2):
        parts.append(Part(px.mask_polygon(W, H, [(ex - 1.5, head[1] - 1), (ex + 1.5, head[1] - 1), (ex, head[1] - 6)]),
                          BAT, base=1, z=2.4))
    pic = px.render_figure(parts, W, H)
    # Ember eyes and a fang.
    hx, hy = int(head[0]), int(head[1])
    pic[hy - 1, hx] = PAL['p']
    pic[hy - 1, hx + 2] = PAL['n']
    pic[hy + 2, hx + 2] = PAL['t']
    # Finger bones along the near wing.
    for t in (0.35, 0.7):
        x = int(round(cx + 2 + (12.5 * t)))
        y = int(round(cy - 2 + (beat + 2) * t))
        if 0 <= y < H and pic[y, x] not in (px.CLEAR, PAL['0']):
            pic[y, x] = PAL['2']
    return pic


def bat_tiles():
    fly = [(bat(f), 3) for f in range(4)]
    return [('fly', fly), ('hang', [(bat(0, hanging=True), 1)])]


# The frost wisp (32 × 32) ------------------------------------------------------------------------

def wisp(frame, casting=False):
    """A cold spirit: a pale ball of frost with a trailing tail of mist that
    sways (frame 0..3), two dark eyes; casting, it glows brighter and its
    mouth opens."""
    W = H = 32
    sway = math.sin(frame * math.pi / 2)
    parts = []
    tail = [(15.5, 16.0), (11.0 + sway, 22.0), (14.0 - sway * 1.5, 27.0), (11.0 + sway * 2, 30.5)]
    for i in range(len(tail) - 1):
        r0 = 5.0 - i * 1.6
        parts.append(Part(px.mask_capsule(W, H, tail[i], tail[i + 1], r0, max(0.8, r0 - 1.6)), PAL.ramp('bcd'),
                          base=1, z=0))
    r = 8.0 + (1.0 if casting else 0.0)
    parts.append(Part(px.mask_ellipse(W, H, 16.0, 12.0, r, r * 0.92), PAL.ramp('bcdt'), base=2, z=1, soft=True))
    pic = px.render_figure(parts, W, H)
    for ex in (17, 21):
        pic[11:13, ex] = PAL['a']
    if casting:
        pic[15:17, 18:21] = PAL['a']
        for x, y in ((26, 8), (27, 12), (26, 16), (5, 9), (4, 14)):
            pic[y, x] = PAL['t']
    else:
        pic[15, 18:20] = PAL['b']
    # Glints of frost round it.
    for k in range(3):
        a = frame * 0.9 + k * 2.1
        x = int(round(16 + 12.5 * math.cos(a)))
        y = int(round(12 + 10.5 * math.sin(a)))
        if 0 <= x < W and 0 <= y < H and pic[y, x] == px.CLEAR:
            pic[y, x] = PAL['d']
    return pic


def wisp_tiles():
    float_ = [(wisp(f), 6) for f in range(4)]
    cast = [(wisp(f, casting=True), 4) for f in range(4)]
    return [('float', float_), ('cast', cast)]


# The rime seal (32 × 64) -------------------------------------------------------------------------

def rime_seal(damage=0):
    """A pillar of old blue ice grown across a passage, a rune of frost glowing
    inside it; damage 1 cracks it, 2 breaks it apart (the shards fall)."""
    W, H = 32, 64
    parts = []
    body = px.mask_polygon(W, H, [(5, 63), (3, 40), (6, 18), (10, 4), (16, 0), (22, 5), (27, 20), (29, 42),
                                  (27, 63)])
    if damage >= 2:
        # Only the stump and a heap of shards stand.
        body &= px.mask_polygon(W, H, [(0, 64), (0, 44), (8, 40), (14, 46), (20, 38), (26, 45), (32, 42), (32, 64)])
    parts.append(Part(body, PAL.ramp('abcd'), base=2, z=0, soft=True))
    facet = px.mask_polygon(W, H, [(9, 60), (8, 30), (12, 12), (16, 8), (15, 40), (13, 60)]) & body
    parts.append(Part(facet, PAL.ramp('bcdt'), base=2, z=1, shade=False))
    pic = px.render_figure(parts, W, H)
    if damage < 2:
        # The rune: a six-armed star of frost, violet-white.
        cx, cy = 17, 32
        for dx, dy in ((0, -6), (0, 6), (-5, -3), (5, 3), (-5, 3), (5, -3)):
            for t in (1, 2, 3, 4, 5):
                x = int(round(cx + dx * t / 6.0))
                y = int(round(cy + dy * t / 6.0))
                pic[y, x] = PAL['v'] if t < 5 else PAL['t']
        pic[cy, cx] = PAL['t']
    if damage >= 1:
        # Cracks from the rune outwards.
        crack = [(17, 32), (14, 26), (15, 20), (11, 14), (12, 8)]
        crack2 = [(17, 32), (21, 38), (19, 46), (23, 53), (22, 61)]
        for path in (crack, crack2):
            m = px.mask_line(W, H, path, width=1) & (pic != px.CLEAR)
            pic[m] = PAL['0']
    return pic


def seal_tiles():
    return [('whole', [(rime_seal(0), 1)]), ('cracked', [(rime_seal(1), 1)]), ('broken', [(rime_seal(2), 1)])]


# Tobbin the mole (64 × 64) -------------------------------------------------------------------------

FUR = PAL.ramp('qrs')
SNOUT = PAL.ramp('fgh')
APRON = PAL.ramp('678')


def mole(frame, talking=False):
    """Tobbin, an old mole in a green apron and a miner's cap with a lamp,
    standing on his hind legs behind his counter (facing right)."""
    W, H = 64, 64
    breathe = (0, 0, 1, 1)[frame % 4]
    parts = []
    cx, base = 30.0, 63
    # Body: a round pear; feet below.
    parts.append(Part(px.mask_ellipse(W, H, cx, base - 17 + breathe * 0.3, 15, 17 - breathe * 0.3), FUR, base=1,
                      z=1, soft=True))
    for fx_ in (cx - 7, cx + 7):
        parts.append(Part(px.mask_ellipse(W, H, fx_ + 2, base - 2, 6, 2.5), SNOUT, base=1, z=0.5))
    # Apron over the belly, its strap round the neck.
    parts.append(Part(px.mask_polygon(W, H, [(cx - 8, base - 30), (cx + 9, base - 30), (cx + 12, base - 6),
                                             (cx - 11, base - 6)]), APRON, base=1, z=2, soft=True))
    # Head: a smaller ball with a long pink snout pointing right.
    hy = base - 37 + breathe
    parts.append(Part(px.mask_ellipse(W, H, cx + 3, hy, 11, 9.5), FUR, base=1, z=3, soft=True))
    snout = px.mask_capsule(W, H, (cx + 9, hy + 2), (cx + 18, hy + 3), 3.2, 2.0)
    parts.append(Part(snout, SNOUT, base=1, z=3.5))
    # Big digging paws: one resting on the counter (forward), one holding the strap.
    parts.append(Part(px.mask_ellipse(W, H, cx + 15, base - 22 + breathe, 5.5, 3.5), SNOUT, base=1, z=4))
    parts.append(Part(px.mask_ellipse(W, H, cx - 12, base - 24 + breathe, 4.5, 4.0), SNOUT, base=1, z=0.8))
    # The miner's cap and its lamp.
    cap = px.mask_polygon(W, H, [(cx - 8, hy - 6), (cx - 4, hy - 11), (cx + 6, hy - 12), (cx + 12, hy - 8),
                                 (cx + 14, hy - 5), (cx - 8, hy - 4)])
    parts.append(Part(cap, PAL.ramp('lmn'), base=1, z=4.5))
    parts.append(Part(px.mask_ellipse(W, H, cx + 10, hy - 9, 2.5, 2.5), PAL.ramp('pnt'), base=1, z=4.6))
    pic = px.render_figure(parts, W, H)
    # Spectacles: two round lenses on the snout's root, a glint.
    for ex in (cx + 7, cx + 12):
        ring = px.mask_ellipse(W, H, ex, hy + 0, 2.2, 2.2) & ~px.mask_ellipse(W, H, ex, hy + 0, 1.1, 1.1)
        pic[ring] = PAL['m']
        pic[int(hy), int(ex)] = PAL['0'] if frame % 16 != 7 else PAL['r']
    pic[int(hy) - 1, int(cx + 6)] = PAL['t']
    # The nose tip and whiskers.
    for dx, dy in ((19, 2), (19, 3), (20, 2), (20, 3)):
        pic[int(hy) + dy, int(cx) + dx] = PAL['j']
    pic[int(hy) + 2, int(cx) + 20] = PAL['k']
    for x, y in ((23, 1), (24, 0), (23, 5), (24, 6)):
        if pic[int(hy) + y, int(cx) + x] == px.CLEAR:
            pic[int(hy) + y, int(cx) + x] = PAL['5']
    if talking:
        for x in range(int(cx + 11), int(cx + 16)):
            pic[int(hy) + 5, x] = PAL['i']
    # The lamp's beam: a few bright pixels.
    pic[int(hy) - 9, int(cx + 12)] = PAL['t']
    # Apron pocket and coin.
    for x in range(int(cx - 3), int(cx + 4)):
        pic[base - 15, x] = PAL['6']
    pic[base - 17, int(cx + 1)] = PAL['n']
    return pic


def mole_tiles():
    idle = [(mole(f), 10) for f in range(4)] + [(mole(7), 4)]
    talk = [(mole(f, talking=(f % 2 == 0)), 6) for f in range(4)]
    return [('idle', idle), ('talk', talk)]


# Tavia's shadow (64 × 64), the companion of the shadow potion ------------------------------------------

def shade_from(pic):
    """The heroine's picture as a shadow: every shade mapped onto violets by its
    lightness, the outline kept."""
    lightness = [sum(rgb) for rgb in PAL.rgb]
    out = pic.copy()
    ramp = PAL.ramp('0uuv')
    for y in range(pic.shape[0]):
        for x in range(pic.shape[1]):
            c = pic[y, x]
            if c == px.CLEAR or c == PAL['0']:
                continue
            v = lightness[c] / (3 * 255.0)
            out[y, x] = ramp[min(3, int(v * 5))]
    # Eyes that glow.
    return out


def shade_tiles():
    import heroine
    poser = heroine.Poser(False)
    stand = poser.stand()
    walk = [(shade_from(pic), ticks) for pic, ticks in poser.walk_cycle()]
    still = shade_from(stand)
    return [('stand', [(still, 1)]), ('walk', walk)]


# Portraits (64 × 64) for story boxes ----------------------------------------------------------------------

def frame_portrait(pic, background):
    """A portrait card: a rounded dark panel with a light rim, the face over it,
    kept inside the rim."""
    card = px.blank(64, 64)
    rim = {}
    for y in range(64):
        for x in range(64):
            d = max(abs(x - 31.5) - 26, abs(y - 31.5) - 26, 0)
            corner = math.hypot(max(0, abs(x - 31.5) - 25), max(0, abs(y - 31.5) - 25))
            if corner > 6.5:
                rim[(x, y)] = px.CLEAR
            elif corner > 5.5 or d > 5:
                rim[(x, y)] = PAL['0']
            elif corner > 4.5 or d > 4:
                rim[(x, y)] = PAL['4']
            else:
                card[y, x] = background[0] if (x + y) % 4 else background[1]
    px.paste(card, pic, 0, 0)
    for (x, y), colour in rim.items():
        card[y, x] = colour
    return card


def tavia_portrait():
    """Tavia's head and shoulders, three times the size of her sprite's."""
    import heroine
    b = heroine.Build(False)
    W = H = 64
    parts = []
    cx, cy = 30.0, 28.0
    # Shoulders and tunic.
    parts.append(Part(px.mask_ellipse(W, H, cx, 66, 24, 16), b.tunic, base=1, z=0, soft=True))
    parts.append(Part(px.mask_capsule(W, H, (cx, 50), (cx, 40), 6.5, 6.0), b.skin, base=2, z=1))
    # Ponytail behind, hair, face.
    parts.append(Part(px.mask_capsule(W, H, (cx - 13, 18), (cx - 22, 36), 6.0, 3.0), b.hair, base=1, z=1.5))
    parts.append(Part(px.mask_ellipse(W, H, cx + 1, cy, 15, 16.5), b.skin, base=2, z=2))
    cap = [(cx + 1 + 17 * math.cos(math.radians(a)), cy + 17.5 * math.sin(math.radians(a))) for a in range(-10, -200, -10)]
    cap += [(cx - 14, cy + 8), (cx - 9, cy - 2), (cx - 2, cy - 6), (cx + 6, cy - 8), (cx + 14, cy - 5)]
    parts.append(Part(px.mask_polygon(W, H, cap), b.hair, base=1, z=3, soft=True))
    pic = px.render_figure(parts, W, H)
    # Eyes, brows, nose, mouth, freckles.
    for ex in (cx - 4, cx + 7):
        x, y = int(ex), int(cy + 3)
        pic[y - 1:y + 2, x:x + 2] = PAL['0']
        pic[y - 1, x] = PAL['t']
        pic[y - 4, x - 1:x + 3] = PAL['r']
    pic[int(cy) + 9, int(cx) + 1:int(cx) + 4] = PAL['f']
    pic[int(cy) + 13, int(cx) - 1:int(cx) + 4] = PAL['j']
    for x, y in ((cx - 7, cy + 8), (cx - 5, cy + 9), (cx + 9, cy + 8), (cx + 11, cy + 9)):
        pic[int(y), int(x)] = PAL['f']
    # The lantern's glint in the hair: a small clasp.
    pic[int(cy) - 10, int(cx) - 12:int(cx) - 9] = PAL['n']
    return frame_portrait(pic, (PAL['u'], PAL['2']))


def tobbin_portrait():
    """Tobbin's head, close up, from his sprite drawn twice the size."""
    big = mole(0)
    crop = big[10:42, 20:52]
    pic = np.kron(crop, np.ones((2, 2), dtype=np.int16))
    return frame_portrait(pic, (PAL['6'], PAL['2']))


def portrait_tiles():
    return [('tavia', [(tavia_portrait(), 1)]), ('tobbin', [(tobbin_portrait(), 1)])]
