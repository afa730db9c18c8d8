"""The title picture (640 × 480): the game's name in large lettering from the
bundled TrueType font, a frame of near rocks and hanging stone, and a soft
shadow at the edges. Its middle is see-through: the title screen scrolls the
cave map "drow_cavern1" behind it, which gives the scene its depth, and the
main menu drops into the free space in the middle, below the lettering.
"""

import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import pixelart as px
from pixelart import PAL, Part

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, '..', 'fonts', 'VeraSeBd.ttf')
W, H = 640, 480

# Ordered dithering thresholds (4 × 4 Bayer), for stepped shadows.
BAYER = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) / 16.0


def text_mask(text, size, spacing=0):
    font = ImageFont.truetype(FONT, size)
    img = Image.new('L', (W, size * 2), 0)
    draw = ImageDraw.Draw(img)
    draw.fontmode = '1'  # no smoothing: crisp pixel edges
    x = 0
    for ch in text:
        draw.text((x, 0), ch, font=font, fill=255)
        x += draw.textlength(ch, font=font) + spacing
    mask = np.array(img) > 127
    ys, xs = np.nonzero(mask)
    return mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


def grow(mask, r):
    out = mask.copy()
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            if dx * dx + dy * dy <= r * r + 1:
                out |= np.roll(np.roll(mask, dy, 0), dx, 1)
    return out


def lettering(pic, alpha, text, size, top, ramp, outline_colour, shadow_offset=4, spacing=1):
    """Text at `top`, centred: a gradient fill of the ramp from the top (light)
    to the bottom (dark), lit edges, a two-pixel outline and a drop shadow."""
    mask = text_mask(text, size, spacing)
    h, w = mask.shape
    pad = 6
    big = np.zeros((h + 2 * pad, w + 2 * pad), dtype=bool)
    big[pad:pad + h, pad:pad + w] = mask
    x0 = (W - big.shape[1]) // 2
    y0 = top - pad
    outline = grow(big, 2) & ~big
    shadow = np.roll(np.roll(grow(big, 2), shadow_offset, 0), shadow_offset, 1)
    region = (slice(y0, y0 + big.shape[0]), slice(x0, x0 + big.shape[1]))
    sub = pic[region]
    sub_a = alpha[region]
    sub[shadow] = PAL['u']
    sub_a[shadow] = 200
    sub[outline] = outline_colour
    sub_a[outline] = 255
    rows = np.nonzero(big.any(axis=1))[0]
    r0, r1 = rows.min(), rows.max()
    for y in range(big.shape[0]):
        t = (y - r0) / max(1, r1 - r0)
        for x in range(big.shape[1]):
            if not big[y, x]:
                continue
            # Bands of the ramp, dithered where they meet.
            v = (1 - t) * (len(ramp) - 1) + (BAYER[y % 4, x % 4] - 0.5) * 0.6
            c = ramp[int(round(min(len(ramp) - 1, max(0, v))))]
            edge_up = y > 0 and not big[y - 1, x]
            edge_left = x > 0 and not big[y, x - 1]
            edge_down = y + 1 < big.shape[0] and not big[y + 1, x]
            if edge_up or edge_left:
                c = ramp[-1]
            elif edge_down:
                c = ramp[0]
            sub[y, x] = c
            sub_a[y, x] = 255
    return y0 + big.shape[0]


def rocks(pic, alpha):
    """Near rocks: dark boulders and spires framing the lower corners, stone
    hanging from the upper corners. Lit on their upper-left rims only, as
    things between the viewer and the light."""
    parts = []
    ramp = PAL.ramp('0123')
    shapes = [
        # Lower left: a boulder and a spire.
        [(0, 480), (0, 350), (30, 330), (58, 340), (84, 372), (120, 398), (150, 430), (168, 480)],
        [(40, 480), (52, 300), (62, 262), (72, 300), (90, 400), (96, 480)],
        [(130, 480), (150, 452), (190, 446), (226, 468), (240, 480)],
        # Lower right.
        [(640, 480), (640, 330), (612, 312), (580, 330), (552, 372), (520, 402), (490, 440), (470, 480)],
        [(600, 480), (586, 320), (578, 286), (568, 322), (552, 410), (548, 480)],
        [(420, 480), (440, 458), (470, 452), (500, 470), (510, 480)],
        # Hanging from the top corners.
        [(0, 0), (120, 0), (104, 22), (80, 40), (62, 90), (50, 60), (30, 120), (18, 70), (0, 100)],
        [(640, 0), (510, 0), (528, 20), (550, 34), (566, 96), (580, 52), (598, 130), (612, 66), (640, 90)],
    ]
    for i, poly in enumerate(shapes):
        parts.append(Part(px.mask_polygon(W, H, poly), ramp, base=1, z=i))
    figure = px.render_figure(parts, W, H)
    solid = figure != px.CLEAR
    # The wall's stones carried across the rock, in its darker shades.
    import cave
    tex = np.tile(cave.wall_texture(1), (H // 32, W // 32))
    plain = solid & (figure == ramp[1])
    figure[plain] = np.where(tex[plain] == PAL['3'], PAL['2'], np.where(tex[plain] == PAL['2'], PAL['1'], PAL['1']))
    crack = solid & (figure == ramp[1]) & (tex == PAL['0'])
    figure[crack] = PAL['0']
    # Cracks and ledges: short dark strokes through the rock.
    for i in range(60):
        x = int((math.sin(i * 12.9898) * 43758.5453) % 1 * W)
        y = int((math.sin(i * 78.233) * 12543.853) % 1 * H)
        for k in range(int(4 + i % 6)):
            xx, yy = x + k, y + (k // 2)
            if 0 <= yy < H and 0 <= xx < W and solid[yy, xx] and figure[yy, xx] != PAL['0']:
                figure[yy, xx] = PAL['1']
    pic[solid] = figure[solid]
    alpha[solid] = 255
    # Moss on the tops of the lower rocks.
    for x in range(W):
        col = np.nonzero(solid[240:, x])[0]
        if len(col):
            y = 240 + col[0]
            if y + 2 < H and figure[y + 1, x] != PAL["0"]:
                pic[y + 1, x] = PAL['7'] if x % 3 else PAL['8']
                if (x * 7) % 5 == 0:
                    pic[y + 2, x] = PAL['6']


def vignette(pic, alpha):
    """A stepped shadow over the edges of the screen, darkest in the corners."""
    for y in range(H):
        for x in range(W):
            if alpha[y, x]:
                continue
            dx = abs(x - W / 2) / (W / 2)
            dy = abs(y - H / 2) / (H / 2)
            d = math.hypot(dx * 0.9, dy * 1.05)
            v = max(0.0, d - 0.55) / 0.6
            level = min(3, int(v * 4 + BAYER[y % 4, x % 4] - 0.5))
            if level > 0:
                pic[y, x] = PAL['0']
                alpha[y, x] = (0, 70, 130, 190)[level]


def title_picture():
    pic = px.blank(W, H)
    alpha = np.zeros((H, W), dtype=np.uint8)
    vignette(pic, alpha)
    rocks(pic, alpha)
    # The lettering keeps to the top: the menus drop into the middle, centred
    # on the screen, and the tallest of them ("View", nine rows) still leaves
    # the subtitle a row of room above it.
    bottom = lettering(pic, alpha, 'Tessarin Vale', 78, 20, PAL.ramp('lmnt'), PAL['0'], spacing=2)
    lettering(pic, alpha, 'A tale of frost and stone', 20, bottom + 6, PAL.ramp('bcdt'), PAL['0'], shadow_offset=2)
    return pic, alpha
