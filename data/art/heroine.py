"""Tavia, the heroine: a small posable figure drawn as shaded shapes.

Each sprite is 64 × 64, facing right, feet on the bottom row and centred on
x = 32, as the player's collision box expects (32 × 48 when young, 32 × 56
grown). A pose gives the hip, the lean, the leg and arm angles (degrees from
straight down, positive towards the facing direction) or, for the casting hand,
the point the hand must reach; those points are the hand positions the game
places the spell glow at, so glow and hand always meet.
"""

import math

import numpy as np

import pixelart as px
from pixelart import PAL, Part

W = H = 64
GROUND = 63


class Build:
    def __init__(self, grown):
        self.grown = grown
        if grown:
            self.head_r = 5.6
            self.neck = 2.0
            self.torso = 14.0
            self.shoulder_w = 4.2
            self.waist_w = 3.6
            self.thigh, self.shin = 13.0, 12.5
            self.upper_arm, self.forearm = 8.5, 8.5
            self.limb = 1.9
            self.tunic = PAL.ramp('abc')
            self.skirt_len = 9.0
        else:
            self.head_r = 5.6
            self.neck = 1.5
            self.torso = 11.0
            self.shoulder_w = 3.6
            self.waist_w = 3.4
            self.thigh, self.shin = 10.5, 10.0
            self.upper_arm, self.forearm = 7.0, 7.0
            self.limb = 1.7
            self.tunic = PAL.ramp('ijk')
            self.skirt_len = 8.0
        self.skin = PAL.ramp('efgh')
        self.hair = PAL.ramp('qrs')
        self.boots = PAL.ramp('0qr')
        self.legs = PAL.ramp('123')
        self.belt = PAL.ramp('lmn')
        self.cape = PAL.ramp('ijk')


def rad(deg):
    return math.radians(deg)


def along(p, length, deg):
    """The point `length` from p in the direction `deg` from straight down,
    positive towards the facing direction (+x)."""
    return (p[0] + length * math.sin(rad(deg)), p[1] + length * math.cos(rad(deg)))


def reach(shoulder, target, upper, fore, elbow_down=True):
    """Elbow and hand of a two-bone arm reaching for target."""
    dx, dy = target[0] - shoulder[0], target[1] - shoulder[1]
    d = max(1e-3, math.hypot(dx, dy))
    d_clamped = min(d, upper + fore - 0.01)
    hand = (shoulder[0] + dx / d * d_clamped, shoulder[1] + dy / d * d_clamped)
    a = (upper * upper - fore * fore + d_clamped * d_clamped) / (2 * d_clamped)
    hgt = math.sqrt(max(0.0, upper * upper - a * a))
    mx, my = shoulder[0] + dx / d * a, shoulder[1] + dy / d * a
    # Two solutions; the elbow goes below (or behind) the line.
    ex1, ey1 = mx + hgt * (-dy / d), my + hgt * (dx / d)
    ex2, ey2 = mx - hgt * (-dy / d), my - hgt * (dx / d)
    elbow = (ex1, ey1) if (ey1 > ey2) == elbow_down else (ex2, ey2)
    return elbow, hand


class Pose:
    def __init__(self, **kw):
        self.hip = None            # (x, y); y None: stand on the ground
        self.lean = 0.0            # torso, degrees forward
        self.look = 0.0            # head, degrees up
        self.front_leg = (0, 0)    # thigh, shin
        self.back_leg = (0, 0)
        self.front_arm = (5, 10)   # upper, fore; or a point to reach
        self.back_arm = (-5, 5)
        self.hair = 0.0            # ponytail swing, degrees back
        self.back_view = False
        self.crouch = 0.0          # 0..1: how far the body sinks
        self.back_arm_z = 0.0      # 3.8 puts the back arm in front of the body, behind the head
        self.__dict__.update(kw)


def leg_points(build, hip, leg):
    knee = along(hip, build.thigh, leg[0])
    ankle = along(knee, build.shin, leg[1])
    return knee, ankle


def foot_bottom(build, hip, leg):
    return leg_points(build, hip, leg)[1][1] + 2.0


def draw(build, pose):
    b = build
    # Where the hip goes: on the ground unless the pose says otherwise.
    hx = 31.0 if pose.hip is None else pose.hip[0]
    if pose.hip is None or pose.hip[1] is None:
        probe = (hx, 0.0)
        lowest = max(foot_bottom(b, probe, pose.front_leg), foot_bottom(b, probe, pose.back_leg))
        hy = GROUND - lowest
    else:
        hy = pose.hip[1]
    hip = (hx, hy)
    neck_base = along(hip, -b.torso, -pose.lean)  # up the spine
    shoulder = along(hip, -(b.torso - 2.0), -pose.lean)
    head = along(neck_base, -(b.neck + b.head_r), -pose.lean * 0.5)
    parts = []

    def add(mask, ramp, z, base=None, soft=False):
        parts.append(Part(mask, ramp, base=base, z=z, soft=soft))

    # Arms: angles, or a point for the hand to reach.
    def arm(spec, z, shoulder_at):
        if isinstance(spec[0], float) and isinstance(spec, tuple) and len(spec) == 3:
            pass
        if spec and isinstance(spec, tuple) and isinstance(spec[0], tuple):
            elbow, hand = reach(shoulder_at, spec[0], b.upper_arm, b.forearm, elbow_down=spec[1])
        else:
            elbow = along(shoulder_at, b.upper_arm, spec[0])
            hand = along(elbow, b.forearm, spec[1])
        sleeve = along(shoulder_at, b.upper_arm * 0.55, math.degrees(math.atan2(elbow[0] - shoulder_at[0],
                                                                                 elbow[1] - shoulder_at[1])))
        add(px.mask_capsule(W, H, shoulder_at, elbow, b.limb, b.limb * 0.9), b.skin, z)
        add(px.mask_capsule(W, H, elbow, hand, b.limb * 0.9, b.limb * 0.8), b.skin, z)
        add(px.mask_capsule(W, H, shoulder_at, sleeve, b.limb + 0.9, b.limb + 0.6), b.tunic, z + 0.01, base=1)
        add(px.mask_ellipse(W, H, hand[0], hand[1], 1.4, 1.4), b.skin, z + 0.02)
        return hand

    def leg(spec, z, dark=False):
        knee, ankle = leg_points(b, hip, spec)
        ramp = b.legs
        add(px.mask_capsule(W, H, hip, knee, b.limb + 0.8, b.limb + 0.2), ramp, z, base=1 if not dark else 0)
        add(px.mask_capsule(W, H, knee, ankle, b.limb + 0.2, b.limb), ramp, z, base=1 if not dark else 0)
        # The boot: from mid-shin to the toes, pointing along the facing direction.
        boot_top = along(knee, b.shin * 0.55, spec[1])
        toe = (ankle[0] + 3.2, ankle[1] + 1.0)
        add(px.mask_capsule(W, H, boot_top, ankle, b.limb + 0.5, b.limb + 0.6), b.boots, z + 0.01)
        add(px.mask_polygon(W, H, [(ankle[0] - 2.2, ankle[1] - 1.5), (ankle[0] + 1.5, ankle[1] - 1.5),
                                   (toe[0] + 0.5, toe[1]), (toe[0], toe[1] + 1.0), (ankle[0] - 2.2, ankle[1] + 2.0)]),
            b.boots, z + 0.01)

    back_shoulder = (shoulder[0] - 1.5, shoulder[1] + 0.5)
    front_shoulder = (shoulder[0] + 0.5, shoulder[1] + 0.5)
    if not pose.back_view:
        arm(pose.back_arm, pose.back_arm_z, back_shoulder)
    leg(pose.back_leg, 1, dark=True)

    # Cape (grown): a crimson scarf streaming back from the neck.
    if b.grown:
        tail = along(neck_base, 15.0, -48 - pose.hair * 0.7)
        mid = along(neck_base, 8.0, -32 - pose.hair * 0.35)
        add(px.mask_polygon(W, H, [(neck_base[0] + 1.5, neck_base[1] - 0.5), (neck_base[0] - 2.0, neck_base[1] - 1.0),
                                   (mid[0] - 2.5, mid[1]), (tail[0] - 1.0, tail[1] + 0.5), (tail[0] + 1.0, tail[1] + 2.0),
                                   (mid[0] + 1.5, mid[1] + 2.5), (neck_base[0] + 1.5, neck_base[1] + 3.0)]),
            b.cape, 0.5)

    # Torso and skirt.
    up = (math.sin(rad(pose.lean)), -math.cos(rad(pose.lean)))
    side = (-up[1], up[0])
    waist = along(hip, -2.5, -pose.lean)
    sw, ww = b.shoulder_w, b.waist_w
    torso = [(neck_base[0] - side[0] * sw, neck_base[1] - side[1] * sw + 1),
             (neck_base[0] + side[0] * sw, neck_base[1] + side[1] * sw + 1),
             (waist[0] + side[0] * ww, waist[1] + side[1] * ww),
             (waist[0] - side[0] * ww, waist[1] - side[1] * ww)]
    add(px.mask_polygon(W, H, torso), b.tunic, 2, base=1, soft=True)
    flare = b.skirt_len
    hem_front = along(waist, flare, 14 + max(0, pose.front_leg[0]) * 0.5)
    hem_back = along(waist, flare, -14 + min(0, pose.back_leg[0]) * 0.5)
    skirt = [(waist[0] - ww, waist[1]), (waist[0] + ww, waist[1]),
             (hem_front[0] + 3.0, hem_front[1]), (hem_back[0] - 3.0, hem_back[1])]
    add(px.mask_polygon(W, H, skirt), b.tunic, 2.1, base=1, soft=True)
    belt_a = (waist[0] - ww - 0.5, waist[1] - 1.0)
    belt_b = (waist[0] + ww + 0.5, waist[1] - 1.0)
    add(px.mask_capsule(W, H, belt_a, belt_b, 0.9), b.belt, 2.2, base=1)

    leg(pose.front_leg, 3)

    # Head, hair and ponytail.
    hx0, hy0 = head
    look = rad(pose.look)
    add(px.mask_ellipse(W, H, hx0, hy0, b.head_r, b.head_r + 0.3), b.skin, 4, base=2)
    # Ponytail: from the back of the crown, swinging with the motion.
    root = (hx0 - b.head_r * 0.6, hy0 - b.head_r * 0.7)
    swing = pose.hair
    p1 = along(root, 4.0, -70 - swing)
    p2 = along(p1, 4.5, -40 - swing * 0.8)
    p3 = along(p2, 4.0 if not b.grown else 6.0, -15 - swing * 0.6)
    add(px.mask_capsule(W, H, root, p1, 2.2, 2.0), b.hair, 3.5)
    add(px.mask_capsule(W, H, p1, p2, 2.0, 1.6), b.hair, 3.5)
    add(px.mask_capsule(W, H, p2, p3, 1.6, 0.8), b.hair, 3.5)
    # The hair cap: the top and back of the head down to the nape, a fringe
    # over the brow; the face stays free.
    r = b.head_r + 0.7
    tilt = pose.look * 0.5
    if pose.back_view:
        cap = [(hx0 + r * math.cos(math.radians(a)), hy0 + r * math.sin(math.radians(a))) for a in range(-200, 25, 15)]
        cap += [(hx0 + b.head_r, hy0 + 3.0), (hx0 - b.head_r, hy0 + 3.0)]
    else:
        cap = [(hx0 + r * math.cos(math.radians(a - tilt)), hy0 + r * math.sin(math.radians(a - tilt)))
               for a in range(-30, -250, -15)]
        cap += [(hx0 - 1.5, hy0 + 2.0), (hx0 - 0.5, hy0 - 1.0), (hx0 + 1.5, hy0 - 2.0 - pose.look * 0.06),
                (hx0 + b.head_r * 0.95, hy0 - 1.2 - pose.look * 0.08)]
    add(px.mask_polygon(W, H, cap), b.hair, 4.1, soft=True)
    if not pose.back_view:
        # The nose: one pixel past the round of the face.
        add(px.mask_ellipse(W, H, hx0 + b.head_r + 0.3, hy0 + 1.0 - pose.look * 0.1, 0.6, 0.6), b.skin, 4.05, base=2)

    if pose.back_view:
        arm(pose.back_arm, 4.5, back_shoulder)
        arm(pose.front_arm, 4.6, (shoulder[0] + 2.5, shoulder[1] + 0.5))
    else:
        arm(pose.front_arm, 5, front_shoulder)

    pic = px.render_figure(parts, W, H)
    if not pose.back_view:
        # The eye, looking where the head looks.
        ex = int(round(hx0 + b.head_r * 0.5))
        ey = int(round(hy0 + 0.4 - pose.look * 0.08))
        pic[ey, ex] = PAL['0']
        pic[ey - 1, ex] = PAL['0']
    return pic


# The poses ---------------------------------------------------------------------------

# Hand points (x, y) inside the sprite where the spell glow is drawn, per chapter
# table; the casting hand reaches them.
HANDS = {
    False: {  # young
        'stand': (17, 49), 'stand_cast_up': (29, 17), 'stand_early': (31, 43), 'stand_late': (49, 38),
        'walk': (19, 47), 'walk_up': (28, 15), 'walk_cast': (48, 36),
        'air': (17, 46), 'air_up_early': (28, 26), 'air_up_late': (29, 15), 'air_down': (25, 47),
        'air_early': (25, 47), 'air_late': (48, 35), 'air_down_late': (25, 47),
        'crouch': (28, 53), 'crouch_early': (46, 59), 'crouch_late': (61, 52),
        'land': (17, 51), 'land_up': (29, 20), 'land_cast': (48, 40),
    },
    True: {  # grown
        'stand': (39, 39), 'stand_up_early': (33, 13), 'stand_up_late': (28, 6), 'stand_early': (42, 32),
        'stand_late': (50, 28),
        'walk': (40, 38), 'walk_up': (28, 5), 'walk_cast': (51, 26),
        'air': (39, 38), 'air_up_early': (33, 14), 'air_up_late': (28, 7), 'air_down_early': (46, 36),
        'air_down_late': (32, 48), 'air_early': (42, 32), 'air_late': (50, 26),
        'crouch': (45, 59), 'crouch_early': (49, 52), 'crouch_late': (58, 45),
        'land': (39, 44), 'land_up': (51, 34), 'land_cast': (51, 34),
    },
}


def hand(grown, key):
    return (HANDS[grown][key], True)



def lerp(a, b, t):
    if isinstance(a, tuple):
        return tuple(lerp(x, y, t) for x, y in zip(a, b))
    return a + (b - a) * t


def blend(p, q, t):
    """A pose between two angle-only poses (arms given as angles)."""
    out = Pose()
    for key in ('lean', 'look', 'front_leg', 'back_leg', 'front_arm', 'back_arm', 'hair', 'crouch'):
        setattr(out, key, lerp(getattr(p, key), getattr(q, key), t))
    if p.hip is not None or q.hip is not None:
        ph = p.hip or (31.0, None)
        qh = q.hip or (31.0, None)
        out.hip = (lerp(ph[0], qh[0], t), None if ph[1] is None or qh[1] is None else lerp(ph[1], qh[1], t))
    return out


class Poser:
    """The poses of one chapter's table, by the names the tileset tables use."""

    def __init__(self, grown):
        self.grown = grown
        self.build = Build(grown)

    def hand(self, key):
        return (HANDS[self.grown][key], True)

    def cast_arms(self, key, rest_front=(8, 14), rest_back=(-10, -4)):
        """Arms for a hand point: behind the body or above the head the back arm
        reaches (the front arm rests), otherwise the front arm."""
        x, y = HANDS[self.grown][key]
        behind = x < 26
        above = y < (20 if not self.grown else 14) + 4
        if above:
            return dict(back_arm=((x, y), False), back_arm_z=3.8, front_arm=rest_front)
        if behind:
            return dict(back_arm=((x, y), True), front_arm=rest_front)
        return dict(front_arm=((x, y), True), back_arm=rest_back)

    def pic(self, **kw):
        return draw(self.build, Pose(**kw))

    # Standing -------------------------------------------------------------------
    def stand_pose(self, **kw):
        p = dict(lean=2, front_arm=(8, 14), back_arm=(-12, -6), front_leg=(6, 0), back_leg=(-5, -2))
        p.update(kw)
        return p

    def stand(self, breath=0, **kw):
        pic = self.pic(**self.stand_pose(**kw))
        if breath:
            moved = pic.copy()
            top = 44 if not self.grown else 38
            moved[1:top + 1] = pic[0:top]
            moved[0] = px.CLEAR
            pic = moved
        return pic

    def stand_set(self):
        g = self.grown
        up_early = 'stand_up_early' if g else 'stand_cast_up'
        up_late = 'stand_up_late' if g else 'stand_cast_up'
        idle = [(self.stand(), 40), (self.stand(breath=1), 40)]
        look = dict(look=28)
        return [
            (0, [(self.pic(back_view=True, front_leg=(3, 0), back_leg=(-3, 0), front_arm=(6, 8),
                           back_arm=(-6, -8)), 1)]),
            (1, [(self.stand(**self.cast_arms('stand')), 1)]),
            (2, [(self.stand(lean=4, **self.cast_arms('stand_early')), 1)]),
            (3, [(self.stand(lean=6, front_leg=(14, 4), back_leg=(-10, -6), **self.cast_arms('stand_late')), 1)]),
            (4, [(self.stand(**look), 1)]),
            (5, [(self.stand(**look, **self.cast_arms('stand')), 1)]),
            (6, [(self.stand(look=35, **self.cast_arms(up_early)), 1)]),
            (7, [(self.stand(look=40, lean=-3, **self.cast_arms(up_late)), 1)]),
            (8, idle),
        ]

    # Walking --------------------------------------------------------------------
    def walk_pose(self, phase, lean=5, **kw):
        a = 2 * math.pi * phase
        swing = 28 * math.sin(a)
        # The knee bends while the leg swings forward under the body.
        front = (swing, swing - 8 - 34 * max(0.0, math.cos(a)))
        back = (-swing, -swing - 8 - 34 * max(0.0, -math.cos(a)))
        p = dict(lean=lean, front_leg=front, back_leg=back, front_arm=(-22 * math.sin(a), -22 * math.sin(a) + 20),
                 back_arm=(22 * math.sin(a), 22 * math.sin(a) + 12), hair=12 + 6 * math.cos(2 * a))
        p.update(kw)
        return p

    def walk_cycle(self, lean=5, **kw):
        frames = []
        for i in range(8):
            p = self.walk_pose(i / 8.0, lean=lean)
            p.update(kw)
            pic = self.pic(**p)
            if i % 4 in (1, 3):
                # The body rises a little between steps.
                pic = np.vstack([pic[1:], np.full((1, W), px.CLEAR, dtype=np.int16)])
                pic[GROUND] = px.CLEAR
                pic = draw(self.build, Pose(**p))
            frames.append((pic, 3))
        return frames

    def walk_set(self, lean=5):
        up = self.cast_arms('walk_up')
        return [
            (0, self.walk_cycle(lean)),
            (1, self.walk_cycle(lean, **self.cast_arms('walk'))),
            (2, self.walk_cycle(lean + 3, **self.cast_arms('walk_cast'))),
            (3, self.walk_cycle(lean, look=28)),
            (4, self.walk_cycle(lean, look=28, **self.cast_arms('walk'))),
            (5, self.walk_cycle(lean - 2, look=38, **up)),
        ]

    # Landing --------------------------------------------------------------------
    def land_pose(self, **kw):
        p = dict(lean=22, front_leg=(72, -28), back_leg=(40, -70), front_arm=(35, 70), back_arm=(-35, -5), hair=-15)
        p.update(kw)
        return p

    def land_set(self):
        pics = [
            self.pic(**self.land_pose()),
            self.pic(**self.land_pose(**self.cast_arms('land'))),
            self.pic(**self.land_pose(**self.cast_arms('land_cast'))),
            self.pic(**self.land_pose(look=25)),
            self.pic(**self.land_pose(look=25, **self.cast_arms('land'))),
            self.pic(**self.land_pose(look=35, **self.cast_arms('land_up'))),
        ]
        return [(n, [(p, 1)]) for n, p in enumerate(pics)]

    # Jumping and falling --------------------------------------------------------------
    def air_pose(self, falling, **kw):
        hip_y = 38 if not self.grown else 33
        if falling:
            p = dict(hip=(31.0, hip_y), lean=-4, front_leg=(18, -8), back_leg=(-16, -40), front_arm=(125, 150),
                     back_arm=(-130, -150), hair=75)
        else:
            p = dict(hip=(31.0, hip_y - 2), lean=8, front_leg=(80, 5), back_leg=(-22, -70), front_arm=(120, 160),
                     back_arm=(-45, -25), hair=-30)
        p.update(kw)
        return p

    def air_set(self, falling):
        g = self.grown
        frames = [
            ('air', {}), ('air', self.cast_arms('air')), ('cast', self.cast_arms('air_early')),
            ('cast', self.cast_arms('air_late')),
            ('up', {}), ('up', self.cast_arms('air')), ('up', self.cast_arms('air_up_early')),
            ('up', self.cast_arms('air_up_late')),
            ('down', {}), ('down', self.cast_arms('air')),
            ('down', self.cast_arms('air_down_early' if g else 'air_down')),
        ]
        if g:
            frames.append(('down', self.cast_arms('air_down_late')))
        out = []
        for n, (kind, arms) in enumerate(frames):
            extra = dict(arms)
            if kind == 'up':
                extra['look'] = 30
            elif kind == 'down':
                extra['look'] = -25
            out.append((n, [(self.pic(**self.air_pose(falling, **extra)), 1)]))
        return out

    # Crouching --------------------------------------------------------------------
    def crouch_pose(self, **kw):
        hip_y = 55 if not self.grown else 53
        p = dict(hip=(30.0, hip_y), lean=18, front_leg=(88, -52), back_leg=(62, -88), front_arm=(40, 60),
                 back_arm=(-10, 10), hair=-5)
        p.update(kw)
        return p

    def crouch_transition(self, down, **arms):
        start = Pose(**self.stand_pose())
        start.hip = (31.0, GROUND - max(foot_bottom(self.build, (31.0, 0.0), start.front_leg),
                                         foot_bottom(self.build, (31.0, 0.0), start.back_leg)))
        end = Pose(**self.crouch_pose())
        frames = []
        for i in range(8):
            t = (i + 1) / 8.0 if down else 1.0 - (i + 1) / 8.0
            pose = blend(start, end, t)
            for key, value in arms.items():
                setattr(pose, key, value)
            frames.append((draw(self.build, pose), 1))
        return frames

    def crouch_set(self):
        idle = self.pic(**self.crouch_pose())
        charge = self.pic(**self.crouch_pose(**self.cast_arms('crouch')))
        early = self.pic(**self.crouch_pose(**self.cast_arms('crouch_early')))
        late = self.pic(**self.crouch_pose(lean=10, **self.cast_arms('crouch_late')))
        down = self.crouch_transition(True)
        rise = self.crouch_transition(False)
        charge_arms = self.cast_arms('crouch')
        down_magic = self.crouch_transition(True, **charge_arms)
        rise_magic = self.crouch_transition(False, **charge_arms)
        if not self.grown:
            tiles = [idle, charge, early, late, down, down_magic, rise, rise_magic]
        else:
            tiles = [idle, down, rise, charge, down_magic, rise_magic, early, late]
        return [(n, t if isinstance(t, list) else [(t, 1)]) for n, t in enumerate(tiles)]

    def tilesets(self):
        prefix = 'vale_tavia_' if self.grown else 'young_tavia_'
        return {
            prefix + 'stand': self.stand_set(),
            prefix + 'walk': self.walk_set(5),
            prefix + 'down': self.walk_set(-1),
            prefix + 'up': self.walk_set(11),
            prefix + 'jump': self.air_set(False),
            prefix + 'fall': self.air_set(True),
            prefix + 'crouch': self.crouch_set(),
            prefix + 'land': self.land_set(),
        }
