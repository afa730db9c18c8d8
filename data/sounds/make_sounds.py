#!/usr/bin/python3
"""Synthesises the sound effects of sounds.txt with sox and encodes them with
opusenc.

    make_sounds.py OUTPUT_FOLDER

Every effect is made at 48000 Hz mono, cut to its exact length, brought to
the same loudness (RMS -18 dBFS, peaks kept below -1 dBFS) and encoded as Ogg
Opus with a fixed stream serial, so the same recipes give the same bytes.
"""

import array
import math
import os
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
TARGET_RMS = 10 ** (-18 / 20.0)
PEAK = 10 ** (-1 / 20.0)


def recipes(path=os.path.join(HERE, 'sounds.txt')):
    out = []
    with open(path) as f:
        for line in f:
            line = line.split('#', 1)[0].split()
            if line:
                out.append((line[0], float(line[1]), line[2:]))
    return out


def synthesise(seconds, recipe, target):
    cmd = ['sox', '-R', '-V1', '-n', '-r', str(RATE), '-c', '1', '-b', '16', target, 'synth', '%g' % seconds] + recipe + [
        'trim', '0', '%g' % seconds]
    subprocess.run(cmd, check=True)


def even_out(path):
    with wave.open(path, 'rb') as w:
        frames = w.readframes(w.getnframes())
    samples = array.array('h', frames)
    if sys.byteorder != 'little':
        samples.byteswap()
    values = [s / 32768.0 for s in samples]
    rms = math.sqrt(sum(v * v for v in values) / max(1, len(values))) or 1.0
    peak = max(abs(v) for v in values) or 1.0
    gain = min(TARGET_RMS / rms, PEAK / peak)
    scaled = array.array('h', (max(-32768, min(32767, int(round(v * gain * 32768)))) for v in values))
    if sys.byteorder != 'little':
        scaled.byteswap()
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(scaled.tobytes())


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_sounds.py OUTPUT_FOLDER')
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for serial, (name, seconds, recipe) in enumerate(recipes(), start=1):
            wav = os.path.join(tmp, name + '.wav')
            synthesise(seconds, recipe, wav)
            even_out(wav)
            subprocess.run(['opusenc', '--quiet', '--serial', str(serial), '--bitrate', '64', wav,
                            os.path.join(out, name + '.opus')], check=True)


if __name__ == '__main__':
    main()
