#!/usr/bin/python3
"""Writes the game's music: small original Impulse Tracker modules, composed here.

    make_music.py OUTPUT_FOLDER

Each song is a list of patterns written in a compact text notation (one token
per row: a note such as A4 or G#5, "." for nothing, "-" for note off) over
instruments synthesised additively, so every loop closes without a click. The
output is the same bytes on every run.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import it_module as it  # noqa: E402

C5 = 523.2511306011972  # Hz


# Instruments ------------------------------------------------------------------

def additive_loop(harmonics, cycles=1, length=256, detune=None, amplitude=0.9):
    """One seamless loop: `length` samples holding `cycles` periods of the
    fundamental (and, with detune, a second voice with one more period), built
    from (harmonic, weight) pairs. Returns (pcm, c5_speed)."""
    voices = [cycles] + ([cycles + detune] if detune else [])
    raw = [0.0] * length
    for v in voices:
        for h, w in harmonics:
            step = 2 * math.pi * h * v / length
            for i in range(length):
                raw[i] += w * math.sin(step * i)
    peak = max(abs(x) for x in raw) or 1.0
    pcm = [round(x / peak * amplitude * 32767) for x in raw]
    return pcm, C5 * length / cycles


def soft_pad():
    # Two detuned saws with their upper harmonics rolled off.
    harmonics = [(h, math.exp(-h / 4.0) / h) for h in range(1, 16)]
    return additive_loop(harmonics, cycles=128, length=128 * 64, detune=1, amplitude=0.8)


def square_lead():
    # Odd harmonics (a square wave), softened.
    harmonics = [(h, math.exp(-h / 7.0) / h) for h in range(1, 24, 2)]
    return additive_loop(harmonics, cycles=1, length=128)


def pulse_pluck():
    # A 25 % pulse: every harmonic except multiples of 4.
    harmonics = [(h, math.sin(math.pi * h / 4) / h * math.exp(-h / 10.0)) for h in range(1, 28)]
    return additive_loop(harmonics, cycles=1, length=128)


def triangle_bass():
    harmonics = [(h, ((-1) ** ((h - 1) // 2)) / (h * h)) for h in range(1, 16, 2)]
    return additive_loop(harmonics, cycles=1, length=128, amplitude=0.95)


class Noise:
    """A small deterministic generator (xorshift32), so noise is the same on
    every machine."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


RATE = 44100


def kick():
    out = []
    phase = 0.0
    for i in range(int(RATE * 0.32)):
        t = i / RATE
        f = 45 + 110 * math.exp(-t * 28)
        phase += 2 * math.pi * f / RATE
        out.append(math.sin(phase) * math.exp(-t * 9) * 30000)
    return out


def snare():
    n = Noise(0x1234567)
    out = []
    low = 0.0
    for i in range(int(RATE * 0.22)):
        t = i / RATE
        x = n.next()
        low += (x - low) * 0.45
        tone = math.sin(2 * math.pi * 185 * t) * math.exp(-t * 30)
        out.append((low * math.exp(-t * 18) * 0.8 + tone * 0.5) * 26000)
    return out


def hat():
    n = Noise(0x2468ACE)
    out = []
    prev = 0.0
    for i in range(int(RATE * 0.06)):
        t = i / RATE
        x = n.next()
        high = x - prev
        prev = x
        out.append(high * math.exp(-t * 70) * 12000)
    return out


def build_instruments():
    samples = []
    instruments = []

    def looped(name, maker, envelope, sustain, fadeout, volume=64, ins_volume=128):
        pcm, speed = maker()
        samples.append(it.Sample(name, pcm, speed, loop=(0, len(pcm)), volume=volume))
        instruments.append(it.Instrument(name, len(samples), envelope, sustain=sustain, fadeout=fadeout,
                                         volume=ins_volume))
        return len(instruments)

    def one_shot(name, pcm, volume=64):
        samples.append(it.Sample(name, pcm, RATE, volume=volume))
        instruments.append(it.Instrument(name, len(samples), [(0, 64), (200, 64)], nna=0))
        return len(instruments)

    ids = {
        'pad': looped('Soft pad', soft_pad, [(0, 0), (24, 44), (60, 36), (200, 30)], 3, 12, 48),
        'lead': looped('Square lead', square_lead, [(0, 0), (2, 60), (12, 44), (60, 34), (240, 24)], 4, 40, 40),
        'pluck': looped('Pulse pluck', pulse_pluck, [(0, 64), (4, 36), (14, 12), (30, 0)], None, 128, 34),
        'bass': looped('Triangle bass', triangle_bass, [(0, 64), (8, 52), (40, 40), (100, 34)], 3, 96, 60),
        'kick': one_shot('Kick', kick(), 56),
        'snare': one_shot('Snare', snare(), 40),
        'hat': one_shot('Hat', hat(), 30),
    }
    return ids, instruments, samples


# Notation ---------------------------------------------------------------------

def parse_track(text):
    """Tokens to per-row values: a note number, it.NOTE_OFF for "-", None for "."."""
    rows = []
    for token in text.split():
        if token == '.':
            rows.append(None)
        elif token == '-':
            rows.append(it.NOTE_OFF)
        else:
            rows.append(it.note_number(token))
    return rows


def put_track(pattern, channel, instrument, text, volume=None, start=0):
    for i, note in enumerate(parse_track(text)):
        if note is None:
            continue
        if note == it.NOTE_OFF:
            pattern.set(start + i, channel, note=note)
        else:
            pattern.set(start + i, channel, note=note, instrument=instrument, volume=volume)


CHORDS = {
    'Am': ('A', ['A3', 'C4', 'E4']),
    'F': ('F', ['F3', 'A3', 'C4']),
    'C': ('C', ['G3', 'C4', 'E4']),
    'G': ('G', ['G3', 'B3', 'D4']),
    'E': ('E', ['G#3', 'B3', 'E4']),
    'Em': ('E', ['G3', 'B3', 'E4']),
    'Dm': ('D', ['F3', 'A3', 'D4']),
    'D': ('D', ['F#3', 'A3', 'D4']),
    'Bm': ('B', ['F#3', 'B3', 'D4']),
    'B': ('B', ['F#3', 'B3', 'D#4']),
    'Gm': ('G', ['G3', 'A#3', 'D4']),
    'Bb': ('A#', ['F3', 'A#3', 'D4']),
    'A': ('A', ['A3', 'C#4', 'E4']),
}


def pad_bar(pattern, ins, chord, bar, volume=40):
    for voice, note in enumerate(CHORDS[chord][1]):
        pattern.set(bar * 16, 2 + voice, note=it.note_number(note), instrument=ins, volume=volume)


def arp_bar(pattern, ins, chord, bar, volume=30, shape=(0, 1, 2, 3, 2, 1, 0, 1)):
    tones = [it.note_number(n) for n in CHORDS[chord][1]]
    tones.append(tones[0] + 12)
    for step, index in enumerate(shape):
        pattern.set(bar * 16 + step * 2, 1, note=tones[index] + 12, instrument=ins, volume=volume)


def bass_bar(pattern, ins, chord, bar, volume=56, busy=True):
    root = it.note_number(CHORDS[chord][0] + '2')
    if root > it.note_number('D#2'):
        root -= 12
    rows = [(0, root), (6, root), (8, root + 12), (12, root + 7)] if busy else [(0, root), (8, root + 7)]
    for row, note in rows:
        pattern.set(bar * 16 + row, 5, note=note, instrument=ins, volume=volume)


def drum_bar(pattern, ids, bar, fill=False):
    base = bar * 16
    for row in (0, 8) + ((10,) if fill else ()):
        pattern.set(base + row, 6, note=60, instrument=ids['kick'], volume=56)
    for row in (4, 12):
        pattern.set(base + row, 7, note=60, instrument=ids['snare'], volume=44)
    for row in range(2, 16, 4):
        pattern.set(base + row, 7, note=60, instrument=ids['hat'], volume=28)
    if fill:
        for row in (13, 14, 15):
            pattern.set(base + row, 7, note=60, instrument=ids['snare'], volume=26 + 6 * (row - 13))


# "main": the title theme -------------------------------------------------------

MELODY = {
    'a1': """A4 . . . C5 . E5 . . . D5 . C5 . B4 .
             C5 . . . A4 . . . F4 . . . A4 . C5 .
             G4 . . . C5 . E5 . . . G5 . E5 . C5 .
             D5 . . . . . . . B4 . . . G4 . - .""",
    'a2': """E5 . . . A5 . . . G5 . E5 . D5 . E5 .
             C5 . . . . . A4 . C5 . D5 . C5 . A4 .
             B4 . . . D5 . G5 . . . F5 . D5 . B4 .
             G#4 . . . . . . . B4 . . . E5 . - .""",
    'b1': """A5 . . . G5 . F5 . . . E5 . F5 . . .
             G5 . . . F5 . E5 . . . D5 . E5 . . .
             E5 . . . D5 . B4 . . . G4 . B4 . . .
             C5 . . . . . . . A4 . . . . . - .""",
    'b2': """F5 . . . E5 . D5 . . . A4 . D5 . . .
             D5 . . . . . B4 . . . G4 . B4 . D5 .
             E5 . . . D5 . C5 . . . G4 . C5 . E5 .
             G#5 . . . . . . . E5 . . . B4 . - .""",
}

PROGRESSION = {
    'a1': ['Am', 'F', 'C', 'G'],
    'a2': ['Am', 'F', 'G', 'E'],
    'b1': ['F', 'G', 'Em', 'Am'],
    'b2': ['Dm', 'G', 'C', 'E'],
}


def main_theme():
    ids, instruments, samples = build_instruments()
    patterns = []

    def pattern(section, melody=True, drums=False, arp=True, bass=True, pad_volume=40, lead_volume=46):
        p = it.Pattern(64, 8)
        for bar, chord in enumerate(PROGRESSION[section]):
            pad_bar(p, ids['pad'], chord, bar, pad_volume)
            if arp:
                arp_bar(p, ids['pluck'], chord, bar)
            if bass:
                bass_bar(p, ids['bass'], chord, bar, busy=drums)
            if drums:
                drum_bar(p, ids, bar, fill=(bar == 3))
        if melody:
            put_track(p, 0, ids['lead'], MELODY[section], volume=lead_volume)
        patterns.append(p)
        return len(patterns) - 1

    intro = pattern('a1', melody=False, bass=False)
    a1 = pattern('a1')
    a2 = pattern('a2')
    b1 = pattern('b1')
    b2 = pattern('b2')
    a1_full = pattern('a1', drums=True)
    a2_full = pattern('a2', drums=True)
    b1_full = pattern('b1', drums=True)
    b2_full = pattern('b2', drums=True)
    rest = pattern('a2', melody=False, arp=True, bass=True, pad_volume=34)
    orders = [intro, a1, a2, b1, b2, a1_full, a2_full, b1_full, b2_full, rest]
    pans = [32, 20, 24, 32, 40, 32, 32, 44]
    return it.write_module('Tessarin Vale', instruments, samples, patterns, orders, speed=6, tempo=96,
                           channels=8, pans=pans, mix_volume=52)


# "tunnels": the caves ------------------------------------------------------------

def tunnels_theme():
    ids, instruments, samples = build_instruments()
    patterns = []
    sections = [
        (['Am', 'Am', 'F', 'E'], """E5 . . . . . . . . . . . . . . .
                                      C5 . . . . . B4 . . . . . A4 . . .
                                      . . . . C5 . . . A4 . . . F4 . . .
                                      G#4 . . . . . . . . . . . . . - ."""),
        (['Dm', 'Am', 'Dm', 'E'], """D5 . . . . . F5 . . . E5 . . . D5 .
                                      C5 . . . . . . . E5 . . . . . . .
                                      F5 . . . E5 . . . D5 . . . A4 . . .
                                      B4 . . . . . . . . . . . . . - ."""),
    ]
    order = []
    for chords, melody in sections:
        for with_melody in (False, True):
            p = it.Pattern(64, 8)
            for bar, chord in enumerate(chords):
                pad_bar(p, ids['pad'], chord, bar, 36)
                arp_bar(p, ids['pluck'], chord, bar, volume=20, shape=(0, 2, 1, 3, 0, 2, 1, 3))
                bass_bar(p, ids['bass'], chord, bar, volume=44, busy=False)
            if with_melody:
                put_track(p, 0, ids['lead'], melody, volume=30)
            patterns.append(p)
            order.append(len(patterns) - 1)
    pans = [32, 22, 24, 32, 40, 32, 32, 44]
    return it.write_module('Tunnels', instruments, samples, patterns, order, speed=8, tempo=96, channels=8,
                           pans=pans, mix_volume=48)


def song(title, sections, arrangement, speed, tempo, pans=(32, 22, 24, 32, 40, 32, 32, 44), mix_volume=48,
         lead_volume=40, pad_volume=36, arp_volume=24, arp_shape=(0, 1, 2, 3, 2, 1, 0, 1), busy_bass=False):
    """A song from sections (name: (chords of four bars, melody of 64 rows))
    and an arrangement: (section, with melody, with drums, with arpeggio)."""
    ids, instruments, samples = build_instruments()
    patterns = []
    order = []
    made = {}
    for index, (name, melody, drums, arp) in enumerate(arrangement):
        last = index == len(arrangement) - 1
        key = (name, melody, drums, arp, last)
        if key not in made:
            chords, tune = sections[name]
            p = it.Pattern(64, 8)
            for bar, chord in enumerate(chords):
                pad_bar(p, ids['pad'], chord, bar, pad_volume)
                if arp:
                    arp_bar(p, ids['pluck'], chord, bar, volume=arp_volume, shape=arp_shape)
                bass_bar(p, ids['bass'], chord, bar, volume=48, busy=busy_bass or drums)
                if drums:
                    drum_bar(p, ids, bar, fill=(bar == 3))
            if melody:
                put_track(p, 0, ids['lead'], tune, volume=lead_volume)
            if last:
                # The song's last beat lets everything die away, so that the
                # start follows as it began.
                for channel in range(6):
                    p.set(60, channel, note=it.NOTE_OFF)
            patterns.append(p)
            made[key] = len(patterns) - 1
        order.append(made[key])
    return it.write_module(title, instruments, samples, patterns, order, speed=speed, tempo=tempo, channels=8,
                           pans=list(pans), mix_volume=mix_volume)


# "guild": the market under the mountain -----------------------------------------------------

GUILD = {
    'a1': (['G', 'C', 'D', 'G'], """G4 . B4 . D5 . B4 . G4 . . . A4 . B4 .
                                   C5 . . . E5 . C5 . G4 . . . E4 . G4 .
                                   F#4 . A4 . D5 . . . C5 . B4 . A4 . . .
                                   G4 . . . . . D4 . G4 . . . - . . ."""),
    'a2': (['Em', 'C', 'D', 'G'], """E5 . . . D5 . B4 . G4 . . . B4 . E5 .
                                    E5 . D5 . C5 . . . G4 . . . C5 . E5 .
                                    D5 . . . C5 . A4 . F#4 . A4 . D5 . C5 .
                                    B4 . . . G4 . . . G4 . . . - . . ."""),
    'b1': (['C', 'D', 'Bm', 'Em'], """E5 . . . G5 . E5 . C5 . . . D5 . E5 .
                                     F#5 . . . D5 . A4 . D5 . . . F#5 . A5 .
                                     F#5 . . . D5 . B4 . F#4 . . . B4 . D5 .
                                     E5 . . . . . B4 . G4 . . . - . . ."""),
    'b2': (['C', 'Am', 'D', 'D'], """G5 . . . E5 . C5 . E5 . . . G5 . E5 .
                                    C5 . . . A4 . E4 . A4 . . . C5 . E5 .
                                    D5 . . . . . A4 . F#4 . . . A4 . C5 .
                                    D5 . . . . . . . F#4 . . . - . . ."""),
}


def guild_theme():
    arrangement = [('a1', False, False, True), ('a1', True, False, True), ('a2', True, False, True),
                   ('b1', True, True, True), ('b2', True, True, True), ('a1', True, True, True),
                   ('a2', True, True, True), ('a2', False, False, True)]
    return song('The Lantern Market', GUILD, arrangement, speed=5, tempo=112, lead_volume=42, pad_volume=30,
                arp_volume=26, busy_bass=True, mix_volume=50)


# "rain": the Vale under the snow ---------------------------------------------------------------

RAIN = {
    'r1': (['Dm', 'Bb', 'F', 'C'], """A4 . . . . . . . F4 . . . G4 . A4 .
                                      A#4 . . . . . . . A4 . . . F4 . . .
                                      C5 . . . . . . . A4 . . . . . . .
                                      G4 . . . . . . . . . . . - . . ."""),
    'r2': (['Dm', 'Bb', 'Gm', 'A'], """D5 . . . . . C5 . A4 . . . . . . .
                                       D5 . . . . . F5 . E5 . D5 . . . . .
                                       A#4 . . . . . . . D5 . . . C5 . A#4 .
                                       A4 . . . . . . . C#5 . . . - . . ."""),
}


def rain_theme():
    arrangement = [('r1', False, False, True), ('r1', True, False, True), ('r2', True, False, True),
                   ('r2', False, False, True), ('r1', True, False, True), ('r2', True, False, True)]
    return song('Snow over the Vale', RAIN, arrangement, speed=8, tempo=88, lead_volume=34, pad_volume=38,
                arp_volume=20, arp_shape=(0, 2, 1, 3, 0, 2, 1, 3))


# "deep": the ember deep -----------------------------------------------------------------------------

DEEP = {
    'd1': (['Em', 'Em', 'C', 'B'], """E5 . . . . . . . . . . . D#5 . E5 .
                                      G5 . . . . . F#5 . E5 . . . . . . .
                                      E5 . . . . . . . C5 . . . . . . .
                                      D#5 . . . . . . . B4 . . . - . . ."""),
    'd2': (['Am', 'Em', 'C', 'B'], """A4 . . . C5 . . . E5 . . . D5 . C5 .
                                      B4 . . . . . . . G4 . . . . . . .
                                      C5 . . . E5 . . . G5 . . . F#5 . E5 .
                                      D#5 . . . . . . . F#5 . . . - . . ."""),
}


def deep_theme():
    arrangement = [('d1', False, True, False), ('d1', True, True, False), ('d2', True, True, True),
                   ('d1', True, True, True), ('d2', False, True, True)]
    return song('The Ember Deep', DEEP, arrangement, speed=6, tempo=100, lead_volume=36, pad_volume=34,
                arp_volume=18, arp_shape=(0, 0, 2, 0, 1, 0, 3, 0))


# "frost": the Rime Gallery and the Frozen Falls ---------------------------------------------

def glass_bell():
    # A struck glass: the fundamental with a few partials off the harmonic
    # series. The loop holds four periods, so the quarter-step partials close
    # on themselves too.
    partials = [(1, 1.0), (2, 0.3), (2.75, 0.22), (4.25, 0.12), (5.5, 0.05)]
    return additive_loop(partials, cycles=4, length=1024, amplitude=0.85)


# Voicings: bass, then the pad's three notes, kept high and open.
FROST_CHORDS = {
    'Em9': ('E2', ['G3', 'B3', 'F#4']),
    'Cmaj7': ('C2', ['G3', 'B3', 'E4']),
    'Am9': ('A1', ['C4', 'E4', 'B4']),
    'Bsus4': ('B1', ['F#3', 'B3', 'E4']),
    'B': ('B1', ['F#3', 'A3', 'D#4']),
    'G9': ('G1', ['G3', 'A3', 'D4']),
}

FROST = {
    'a': (['Em9', 'Cmaj7', 'Am9', 'Bsus4'], """B5 . . . . . . . . . . . F#5 . G5 .
                                             E5 . . . . . . . . . . . . . . .
                                             C6 . . . . . . . B5 . . . A5 . . .
                                             F#5 . . . . . . . . . . . . . . ."""),
    'b': (['Cmaj7', 'G9', 'Am9', 'B'], """G5 . . . . . . . E5 . . . B5 . . .
                                         A5 . . . . . . . D5 . . . . . . .
                                         E5 . . . . . . . G5 . . . F#5 . E5 .
                                         D#5 . . . . . . . . . . . F#5 . . ."""),
    'a2': (['Em9', 'Cmaj7', 'Am9', 'Bsus4'], """E6 . . . . . . . B5 . . . . . . .
                                              G5 . . . . . . . . . . . E5 . . .
                                              A5 . . . . . . . C6 . . . B5 . . .
                                              F#5 . . . . . . . . . . . B4 . . ."""),
}

# Drops of meltwater: (row, note), the same in every pattern.
FROST_DRIPS = [(6, 'B6'), (27, 'E6'), (38, 'F#6'), (60, 'B5')]


def frost_theme():
    ids, instruments, samples = build_instruments()
    pcm, speed = glass_bell()
    samples.append(it.Sample('Glass bell', pcm, speed, loop=(0, len(pcm)), volume=48))
    instruments.append(it.Instrument('Glass bell', len(samples), [(0, 64), (3, 48), (16, 30), (60, 14), (160, 4),
                                                                  (260, 0)], fadeout=64))
    bell = len(instruments)
    patterns = []
    order = []
    # (section, with the tune, last): the quiet start, the tune twice round,
    # and the quiet close whose last beat lets everything die away.
    arrangement = [('a', False, False), ('a', True, False), ('b', True, False), ('a2', True, False),
                   ('a', False, True)]
    for name, tune, last in arrangement:
        chords, melody = FROST[name]
        p = it.Pattern(64, 8)
        for bar, chord in enumerate(chords):
            root, pad = FROST_CHORDS[chord]
            for voice, note in enumerate(pad):
                p.set(bar * 16, 2 + voice, note=it.note_number(note), instrument=ids['pad'], volume=32)
            p.set(bar * 16, 5, note=it.note_number(root), instrument=ids['bass'], volume=38)
        for row, note in FROST_DRIPS:
            p.set(row, 6, note=it.note_number(note), instrument=bell, volume=18)
        if tune:
            put_track(p, 0, bell, melody, volume=50)
            # The echo off the ice: the tune again, three rows later and
            # softer, on the other side.
            for row, note in enumerate(parse_track(melody)):
                if note is not None and note != it.NOTE_OFF and row + 3 < 64:
                    p.set(row + 3, 1, note=note, instrument=bell, volume=20)
        if last:
            # Only the last drop still falls.
            for channel in range(6):
                p.set(60, channel, note=it.NOTE_OFF)
        patterns.append(p)
        order.append(len(patterns) - 1)
    pans = [20, 46, 24, 32, 40, 32, 38, 32]
    return it.write_module('Frost', instruments, samples, patterns, order, speed=8, tempo=80, channels=8, pans=pans,
                           mix_volume=64)


SONGS = {'main': main_theme, 'tunnels': tunnels_theme, 'guild': guild_theme, 'rain': rain_theme, 'deep': deep_theme,
         'frost': frost_theme}


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_music.py OUTPUT_FOLDER')
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, make in SONGS.items():
        with open(os.path.join(sys.argv[1], name + '.it'), 'wb') as f:
            f.write(make())


if __name__ == '__main__':
    main()
