#!/usr/bin/python3
"""Writes a small Impulse Tracker module for the audio tests and benchmarks.

    make_test_module.py OUTPUT [recorded BYTES | packed SAMPLES | noisy SAMPLES | loops PATTERNS |
                                plugins LIBRARY COUNT | packed_at WIDTH BITS BYTES]

One looped 8-bit saw-tooth sample and one 16-row pattern of four notes on two
channels, played in order 0 and then from the start again: about two seconds
of music that never falls silent while it plays.

With "recorded BYTES" the sample is instead a recorded instrument of that
many bytes, as ordinary modules hold: 16-bit mono at 44100 Hz, not looped, a
decaying tone with noise (about 4 MB is a large module of this kind).

With "packed SAMPLES" it is a 16-bit sample of that many samples of silence
packed by the format's own compression at one bit a sample: a file that
unpacks to sixteen times its bytes in a player.

With "noisy SAMPLES" it is a 16-bit sample of that many samples of noise
packed by the format's compression at its widest, 17 bits a sample: the most
bits its unpacking reads for each sample.

With "packed_at WIDTH BITS BYTES" it is a sample of 8- or 16-bit values
(WIDTH) packed by the format's compression at BITS bits a value (1 to 9 for
8-bit values, 1 to 17 for 16-bit ones), as many as make a file of about BYTES
bytes: noise of BITS bits (the top one or two of a value clear, so that none
changes the width), from a fixed generator, block after block. Recorded
sound packs at about 4 to 7 bits an 8-bit value and 8 to 14 a 16-bit one.

With "loops PATTERNS" the song is that many patterns of 64 rows in all 64
channels, each channel looping its own span of rows (a loop start and a loop
of 15 repeats, the spans nested across the channels): a small file whose
whole playing is very long to follow, and whose player holds 64 channels of
every row.

With "plugins LIBRARY COUNT" it is written by the game's own module writer
(data/music/it_module.py): a tenth of a second of a 440 Hz tone at the start
of a song of 64 rows (7.7 seconds) and silence after it, through COUNT effect
plugins of that library (a DirectX effect libopenmpt plays itself, such as
Echo or I3DL2Reverb) on the master mix, at their own defaults: an Echo's
repeats sound half a second apart after the tone has stopped.
"""
import array
import math
import os
import struct
import sys

ROWS = 16


def sample_header(length):
    header = b"IMPS" + b"saw.raw".ljust(12, b"\0") + b"\0"
    header += struct.pack("<BBB", 64, 0x01 | 0x10, 64)  # global volume, flags (data, loop), volume
    header += b"saw".ljust(26, b"\0")
    header += struct.pack("<BB", 0x01, 0)  # signed samples, no default pan
    header += struct.pack("<IIII", length, 0, length, 8363 * 4)  # length, loop start and end, C5 speed
    header += struct.pack("<II", 0, 0)  # no sustain loop
    return header  # the data offset and the vibrato bytes follow


def recorded_header(length):
    header = b"IMPS" + b"take1.raw".ljust(12, b"\0") + b"\0"
    header += struct.pack("<BBB", 64, 0x01 | 0x02, 64)  # global volume, flags (data, 16-bit), volume
    header += b"recorded".ljust(26, b"\0")
    header += struct.pack("<BB", 0x01, 0)  # signed samples, no default pan
    header += struct.pack("<IIII", length, 0, 0, 44100)  # length in samples, no loop, C5 speed
    header += struct.pack("<II", 0, 0)  # no sustain loop
    return header


def packed_header(length):
    header = b"IMPS" + b"packed.raw".ljust(12, b"\0") + b"\0"
    header += struct.pack("<BBB", 64, 0x01 | 0x02 | 0x08, 64)  # flags: data, 16-bit, compressed
    header += b"packed".ljust(26, b"\0")
    header += struct.pack("<BB", 0x01, 0)  # signed samples, no default pan
    header += struct.pack("<IIII", length, 0, 0, 44100)
    header += struct.pack("<II", 0, 0)
    return header


def packed_at_header(wide, length):
    header = b"IMPS" + b"packed.raw".ljust(12, b"\0") + b"\0"
    flags = 0x01 | 0x08 | (0x02 if wide else 0)  # data, compressed, 16-bit
    header += struct.pack("<BBB", 64, flags, 64)
    header += b"packed".ljust(26, b"\0")
    header += struct.pack("<BB", 0x01, 0)  # signed samples, no default pan
    header += struct.pack("<IIII", length, 0, 0, 44100)
    header += struct.pack("<II", 0, 0)
    return header


def packed_at(wide, bits, data_bytes):
    """IT 2.14 compression of noise at `bits` bits a value, in blocks of 0x8000
    8-bit or 0x4000 16-bit values, each a 16-bit byte count and its bits from
    the low bit of each byte up, as many whole blocks as fit in `data_bytes`
    (one at least). A block starts at its widest (9 or 17 bits), where a value
    with its top bit set makes the width its low bits plus one: the first
    value sets `bits`. A value whose top bit is clear (and, from 7 bits up to
    the widest, the bit below too) is a delta, never a change of width."""
    widest = 17 if wide else 9
    per_block = 0x4000 if wide else 0x8000
    if not 1 <= bits <= widest:
        raise SystemExit("bits a value: 1 to %d" % widest)
    lead = 0 if bits == widest else widest
    block_bytes = 2 + (lead + per_block * bits + 7) // 8
    blocks = max(1, data_bytes // block_bytes)
    kept = bits - 1 if bits <= 6 or bits == widest else bits - 2
    field = (1 << kept) - 1
    mask = field * (((1 << (per_block * bits)) - 1) // ((1 << bits) - 1)) << lead
    change = (1 << (widest - 1)) | (bits - 1) if lead else 0
    random = __import__("random").Random(2024)
    out = bytearray()
    for _ in range(blocks):
        stream = (random.getrandbits(lead + per_block * bits) & mask) | change
        block = stream.to_bytes(block_bytes - 2, "little")
        out += struct.pack("<H", len(block)) + block
    return blocks * per_block, bytes(out)


def packed_silence(samples):
    """IT 2.14 compression of 16-bit silence: blocks of 0x4000 samples, each a
    16-bit byte count, then bits taken from the low bit of each byte up. A
    block starts 17 bits wide; a 17-bit value with bit 16 set changes the
    width to its low byte plus one, so 0x10000 makes it 1 bit, and a 1-bit
    0 is a delta of 0."""
    out = bytearray()
    while samples > 0:
        n = min(samples, 0x4000)
        bits = 17 + n
        block = bytearray((bits + 7) // 8)
        block[2] = 0x01  # bit 16 of the first value
        out += struct.pack("<H", len(block)) + block
        samples -= n
    return bytes(out)


def noisy_packed(samples):
    """IT 2.14 compression of 16-bit noise at 17 bits a sample: a value below
    0x10000 at the starting width is a delta (wrapping at 16 bits), so no
    width ever changes."""
    seed = 4321
    out = bytearray()
    while samples > 0:
        n = min(samples, 0x4000)
        bits = 0
        acc = 0
        block = bytearray()
        for _ in range(n):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            acc |= ((seed >> 8) & 0xFFFF) << bits
            bits += 17
            while bits >= 8:
                block.append(acc & 0xFF)
                acc >>= 8
                bits -= 8
        if bits:
            block.append(acc & 0xFF)
        out += struct.pack("<H", len(block)) + block
        samples -= n
    return bytes(out)


def loops_pattern():
    """64 rows in 64 channels: channel c starts a loop at row c % 32 and loops
    it 15 times at row 63 - c % 32, a note on every row."""
    data = bytearray()
    for row in range(64):
        for channel in range(64):
            command = 0
            if row == channel % 32:
                command = 0xB0  # loop start
            elif row == 63 - channel % 32:
                command = 0xBF  # loop back, 15 times
            if command:
                data += bytes([(channel + 1) | 0x80, 0x0B, 48 + channel % 24, 1, 19, command])  # note, instrument, S
            else:
                data += bytes([(channel + 1) | 0x80, 0x03, 48 + channel % 24, 1])
        data.append(0)
    return struct.pack("<HH4x", len(data), 64) + bytes(data)


def recorded(values):
    """A decaying 220 Hz tone with noise from a fixed generator."""
    seed = 12345
    out = array.array("h", bytes(2 * values))
    for i in range(values):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed >> 16) % 2001 - 1000
        decay = math.exp(-i / (values / 3))
        out[i] = int(12000 * decay * math.sin(i * 2 * math.pi * 220 / 44100)) + noise
    if sys.byteorder != "little":
        out.byteswap()
    return out.tobytes()


def pattern():
    data = bytearray()
    notes = {0: (60, 64), 4: (64, 67), 8: (67, 71), 12: (72, 76)}
    for row in range(ROWS):
        if row in notes:
            for channel, note in enumerate(notes[row]):
                data += bytes([(channel + 1) | 0x80, 0x03, note, 1])  # note and instrument
        data.append(0)  # end of row
    return struct.pack("<HH4x", len(data), ROWS) + bytes(data)


def module(kind=None, size=0, wide=False, bits=0):
    sample_length = {None: 64, "recorded": size // 2, "packed": size, "noisy": size, "loops": 64, "packed_at": 0}[kind]
    patterns = size if kind == "loops" else 1
    orders = bytes(list(range(patterns)) + [255])
    header = b"IMPM" + b"corvane test loop".ljust(26, b"\0") + bytes([0x04, 0x10])
    header += struct.pack("<HHHH", len(orders), 0, 1, patterns)  # orders, instruments, samples, patterns
    header += struct.pack("<HHHH", 0x0214, 0x0214, 0x0009, 0)  # made with, compatible with, stereo + linear slides
    header += struct.pack("<BBBBBBHII", 128, 48, 6, 125, 128, 0, 0, 0, 0)
    header += bytes([32, 32] + [160] * 62)  # channel pan: two centred, the rest off
    header += bytes([64] * 64)  # channel volume
    header += orders
    offsets_at = len(header)
    sample_at = offsets_at + 4 + 4 * patterns
    pattern_at = sample_at + 0x50
    packed = loops_pattern() if kind == "loops" else pattern()
    data_at = pattern_at + patterns * len(packed)
    out = bytearray(header)
    out += struct.pack("<I", sample_at)
    out += b"".join(struct.pack("<I", pattern_at + p * len(packed)) for p in range(patterns))
    packed *= patterns
    if kind == "recorded":
        out += recorded_header(sample_length) + struct.pack("<I", data_at) + bytes(4)
        out += packed
        out += recorded(sample_length)
    elif kind == "packed_at":
        sample_length, data = packed_at(wide, bits, size - len(out) - 0x50 - len(packed))
        out += packed_at_header(wide, sample_length) + struct.pack("<I", data_at) + bytes(4)
        out += packed
        out += data
    elif kind in ("packed", "noisy"):
        out += packed_header(sample_length) + struct.pack("<I", data_at) + bytes(4)
        out += packed
        out += packed_silence(sample_length) if kind == "packed" else noisy_packed(sample_length)
    else:
        out += sample_header(sample_length) + struct.pack("<I", data_at) + bytes(4)
        out += packed
        out += bytes((i * 4 - 128) & 0xFF for i in range(sample_length))  # one saw-tooth period
    return bytes(out)


def plugin_module(library, count):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "music"))
    import it_module as it

    tone = it.Sample("tone", [12000 * math.sin(i * 2 * math.pi * 440 / 44100) for i in range(4410)], 44100)
    instrument = it.Instrument("tone", 1, [(0, 64), (1, 64)])
    song = it.Pattern(64, 1)
    song.set(0, 0, note=60, instrument=1)
    plugins = [it.Plugin(slot, library) for slot in range(count)]
    return it.write_module("corvane test plugins", [instrument], [tone], [song], [0], speed=6, tempo=125,
                           channels=1, plugins=plugins)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        if len(sys.argv) > 5 and sys.argv[2] == "packed_at":
            f.write(module("packed_at", int(sys.argv[5]), sys.argv[3] == "16", int(sys.argv[4])))
        elif len(sys.argv) > 4 and sys.argv[2] == "plugins":
            f.write(plugin_module(sys.argv[3], int(sys.argv[4])))
        else:
            f.write(module(sys.argv[2], int(sys.argv[3])) if len(sys.argv) > 3 else module())
