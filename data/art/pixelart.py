"""Shared pieces of the art scripts: the palette, pictures as arrays of palette
indices, shapes, and the shading that makes flat shapes read as lit objects
(light from the upper left, a one-pixel dark outline).

A picture is a numpy array of int16 palette indices, -1 transparent; a second
optional uint8 array carries alpha for the few things that are partly see-through
(glows, shadows, water). Everything here is deterministic.
"""

import os

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
CLEAR = -1


class Palette:
    def __init__(self, path=os.path.join(HERE, 'palette.txt')):
        self.chars = []
        self.rgb = []
        with open(path) as f:
            for line in f:
                line = line.split('#', 1)[0].strip()
                if not line:
                    continue
                char, hexrgb = line.split()[:2]
                self.chars.append(char)
                self.rgb.append(tuple(int(hexrgb[i:i + 2], 16) for i in (0, 2, 4)))
        assert len(self.chars) == 32, len(self.chars)
        self.index = {c: i for i, c in enumerate(self.chars)}

    def __getitem__(self, char):
        return self.index[char]

    def ramp(self, chars):
        return [self.index[c] for c in chars]

    def nearest(self, rgb):
        """The palette index closest to an (r, g, b) colour."""
        best, best_d = 0, None
        for i, c in enumerate(self.rgb):
            d = sum((a - b) ** 2 for a, b in zip(c, rgb))
            if best_d is None or d < best_d:
                best, best_d = i, d
        return best


PAL = Palette()


def hash01(*values):
    """A small deterministic hash of integers to 0..1."""
    h = 2166136261
    for v in values:
        h ^= (int(round(v * 1000)) & 0xFFFFFFFF)
        h = (h * 16777619) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0x5BD1E995) & 0xFFFFFFFF
        h ^= h >> 15
    return h / 4294967296.0


def blank(w, h):
    return np.full((h, w), CLEAR, dtype=np.int16)


def from_grid(text):
    """A picture from rows of palette characters ("." transparent)."""
    rows = [r.strip() for r in text.strip('\n').splitlines() if r.strip()]
    w = max(len(r) for r in rows)
    pic = blank(w, len(rows))
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch != '.':
                pic[y, x] = PAL[ch]
    return pic


def read_grids(path):
    """The named grids of a text file: "= name" lines, each followed by rows."""
    grids = {}
    name, rows = None, []
    with open(path) as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('#') and name is None:
                continue
            if line.startswith('= '):
                if name:
                    grids[name] = from_grid('\n'.join(rows))
                name, rows = line[2:].strip(), []
            elif line.strip() and name:
                rows.append(line.split()[0])
    if name:
        grids[name] = from_grid('\n'.join(rows))
    return grids


def paste(dst, src, x, y, dst_alpha=None, src_alpha=None):
    """Copies the opaque pixels of src onto dst at (x, y), clipped."""
    h, w = src.shape
    H, W = dst.shape
    for sy in range(h):
        ty = y + sy
        if ty < 0 or ty >= H:
            continue
        for sx in range(w):
            tx = x + sx
            if tx < 0 or tx >= W or src[sy, sx] == CLEAR:
                continue
            dst[ty, tx] = src[sy, sx]
            if dst_alpha is not None:
                dst_alpha[ty, tx] = 255 if src_alpha is None else src_alpha[sy, sx]


def mirror_x(pic):
    return pic[:, ::-1].copy()


# Shapes: boolean masks drawn with PIL at the exact pixel size --------------------

def mask_polygon(w, h, points):
    img = Image.new('L', (w, h), 0)
    ImageDraw.Draw(img).polygon([(float(x), float(y)) for x, y in points], fill=255, outline=255)
    return np.array(img) > 0


def mask_ellipse(w, h, cx, cy, rx, ry):
    img = Image.new('L', (w, h), 0)
    ImageDraw.Draw(img).ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=255, outline=255)
    return np.array(img) > 0


def mask_capsule(w, h, p0, p1, r0, r1=None):
    """A limb: a tapered band from p0 (radius r0) to p1 (radius r1) with round ends."""
    if r1 is None:
        r1 = r0
    img = Image.new('L', (w, h), 0)
    d = ImageDraw.Draw(img)
    (x0, y0), (x1, y1) = p0, p1
    dx, dy = x1 - x0, y1 - y0
    length = max(1e-6, (dx * dx + dy * dy) ** 0.5)
    nx, ny = -dy / length, dx / length
    poly = [(x0 + nx * r0, y0 + ny * r0), (x1 + nx * r1, y1 + ny * r1),
            (x1 - nx * r1, y1 - ny * r1), (x0 - nx * r0, y0 - ny * r0)]
    d.polygon(poly, fill=255, outline=255)
    d.ellipse([x0 - r0, y0 - r0, x0 + r0, y0 + r0], fill=255)
    d.ellipse([x1 - r1, y1 - r1, x1 + r1, y1 + r1], fill=255)
    return np.array(img) > 0


def mask_line(w, h, points, width=1):
    img = Image.new('L', (w, h), 0)
    ImageDraw.Draw(img).line([(float(x), float(y)) for x, y in points], fill=255, width=width)
    return np.array(img) > 0


# Shading ------------------------------------------------------------------------

def _steps_inside(mask, dx, dy, limit):
    """For each pixel of mask: how many steps of (dx, dy) stay inside (capped)."""
    h, w = mask.shape
    count = np.zeros(mask.shape, dtype=np.int16)
    alive = mask.copy()
    for k in range(1, limit + 1):
        shifted = np.zeros_like(mask)
        ys = slice(max(0, -dy * k), min(h, h - dy * k))
        xs = slice(max(0, -dx * k), min(w, w - dx * k))
        yd = slice(max(0, dy * k), min(h, h + dy * k))
        xd = slice(max(0, dx * k), min(w, w + dx * k))
        if ys.start < ys.stop and xs.start < xs.stop:
            shifted[ys, xs] = mask[yd, xd]
        alive &= shifted
        count += alive
    return count


class Part:
    """One shape of a figure: its mask, its colour ramp (darkest first), the
    ramp entry that is its plain colour, and its depth (higher is in front)."""

    def __init__(self, mask, ramp, base=None, z=0, shade=True, soft=False):
        self.mask = mask
        self.ramp = ramp
        self.base = len(ramp) - 2 if base is None else base
        self.z = z
        self.shade = shade
        self.soft = soft  # wide parts: two pixels of shadow on the lower right


def render_figure(parts, w, h, outline=PAL['0'], contact=True):
    """Composes the parts (by depth), shades each, and outlines the union."""
    pic = blank(w, h)
    owner = np.full((h, w), -1, dtype=np.int16)
    order = sorted(range(len(parts)), key=lambda i: parts[i].z)
    for i in order:
        owner[parts[i].mask] = i
    for i in order:
        p = parts[i]
        mine = owner == i
        if not mine.any():
            continue
        shade = np.full((h, w), p.base, dtype=np.int16)
        if p.shade:
            # Steps towards the light and away from it, through the part's own shape.
            to_light = _steps_inside(p.mask, -1, -1, 2)
            from_light = _steps_inside(p.mask, 1, 1, 3)
            left_edge = _steps_inside(p.mask, -1, 0, 1)
            top_edge = _steps_inside(p.mask, 0, -1, 1)
            lit = (to_light == 0) | (left_edge == 0) | (top_edge == 0)
            dark = from_light == 0
            if p.soft:
                dark |= from_light == 1
            shade = np.where(lit, p.base + 1, shade)
            shade = np.where(dark, p.base - 1, shade)
        shade = np.clip(shade, 0, len(p.ramp) - 1)
        ramp = np.array(p.ramp, dtype=np.int16)
        pic[mine] = ramp[shade[mine]]
    if contact:
        # A part behind another gets its darkest shade where the front part meets it.
        for i in order:
            p = parts[i]
            mine = owner == i
            front = np.zeros_like(mine)
            for j in order:
                if parts[j].z > p.z:
                    front |= owner == j
            near = np.zeros_like(mine)
            near[:, 1:] |= front[:, :-1]
            near[1:, :] |= front[:-1, :]
            near[:, :-1] |= front[:, 1:]
            near[:-1, :] |= front[1:, :]
            touch = mine & near
            pic[touch] = p.ramp[0]
    if outline is not None:
        add_outline(pic, outline)
    return pic


def add_outline(pic, colour=PAL['0']):
    filled = pic != CLEAR
    ring = np.zeros_like(filled)
    ring[:, 1:] |= filled[:, :-1]
    ring[:, :-1] |= filled[:, 1:]
    ring[1:, :] |= filled[:-1, :]
    ring[:-1, :] |= filled[1:, :]
    ring &= ~filled
    pic[ring] = colour
    return pic


# Output ---------------------------------------------------------------------------

def to_rgba(pic, alpha=None):
    rgb = np.array(PAL.rgb, dtype=np.uint8)
    out = np.zeros(pic.shape + (4,), dtype=np.uint8)
    opaque = pic != CLEAR
    out[opaque, :3] = rgb[pic[opaque]]
    out[opaque, 3] = 255 if alpha is None else alpha[opaque]
    return out


def save_sheet(path, cells, columns=None, rgba_cells=False):
    """Writes cells (pictures of one size, or RGBA arrays) in reading order."""
    if not cells:
        raise ValueError('no cells for ' + path)
    images = [c if rgba_cells else to_rgba(c) for c in cells]
    h, w = images[0].shape[:2]
    for im in images:
        assert im.shape[:2] == (h, w), (path, im.shape, (h, w))
    columns = columns or min(len(images), 16)
    rows = (len(images) + columns - 1) // columns
    sheet = np.zeros((rows * h, columns * w, 4), dtype=np.uint8)
    for i, im in enumerate(images):
        y, x = divmod(i, columns)
        sheet[y * h:(y + 1) * h, x * w:(x + 1) * w] = im
    Image.fromarray(sheet, 'RGBA').save(path, optimize=False)
