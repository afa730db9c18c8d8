#!/usr/bin/env python3
"""Writes a small Impulse Tracker module for the audio tests and benchmarks.

    make_test_module.py OUTPUT

One looped 8-bit saw-tooth sample and one 16-row pattern of four notes on two
channels, played in order 0 and then from the start again: about two seconds
of music that never falls silent while it plays.
"""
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


def pattern():
    data = bytearray()
    notes = {0: (60, 64), 4: (64, 67), 8: (67, 71), 12: (72, 76)}
    for row in range(ROWS):
        if row in notes:
            for channel, note in enumerate(notes[row]):
                data += bytes([(channel + 1) | 0x80, 0x03, note, 1])  # note and instrument
        data.append(0)  # end of row
    return struct.pack("<HH4x", len(data), ROWS) + bytes(data)


def module():
    sample_length = 64
    orders = bytes([0, 255])
    header = b"IMPM" + b"corvane test loop".ljust(26, b"\0") + bytes([0x04, 0x10])
    header += struct.pack("<HHHH", len(orders), 0, 1, 1)  # orders, instruments, samples, patterns
    header += struct.pack("<HHHH", 0x0214, 0x0214, 0x0009, 0)  # made with, compatible with, stereo + linear slides
    header += struct.pack("<BBBBBBHII", 128, 48, 6, 125, 128, 0, 0, 0, 0)
    header += bytes([32, 32] + [160] * 62)  # channel pan: two centred, the rest off
    header += bytes([64] * 64)  # channel volume
    header += orders
    offsets_at = len(header)
    sample_at = offsets_at + 8
    pattern_at = sample_at + 0x50
    packed = pattern()
    data_at = pattern_at + len(packed)
    out = bytearray(header)
    out += struct.pack("<II", sample_at, pattern_at)
    out += sample_header(sample_length) + struct.pack("<I", data_at) + bytes(4)
    out += packed
    out += bytes((i * 4 - 128) & 0xFF for i in range(sample_length))  # one saw-tooth period
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(module())
