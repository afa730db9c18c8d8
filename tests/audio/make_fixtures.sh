#!/usr/bin/env bash
# Makes the audio test fixtures in the folder given as the only argument: Ogg Opus
# files of exact lengths synthesised by sox and encoded by opusenc, and a small
# looping tracker module written by make_test_module.py.
#
#   tone_24000.opus   stereo sine, 24000 frames (0.5 s)
#   mono_12345.opus   mono sine, 12345 frames (opusenc decodes it to stereo)
#   square_4800.opus  stereo square wave, 4800 frames (0.1 s)
#   square_48000.opus stereo square wave, 48000 frames (1 s)
#   square_96000.opus stereo square wave, 96000 frames (2 s)
#   effect_262144.opus stereo sine, 262144 frames (524288 values, 5.5 s: the
#                     longest sound effect the game decodes)
#   effect_262145.opus one frame longer
#   loop.it           a two-second tune that the player repeats for ever
set -eu
out=$1
here=$(dirname "$0")
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

opus() { # NAME CHANNELS FRAMES WAVE FREQUENCY
    sox -D -n -r 48000 -c "$2" -b 16 "$tmp/$1.wav" synth "$3s" "$4" "$5" vol 0.5
    opusenc --quiet "$tmp/$1.wav" "$out/$1.opus"
}

opus tone_24000 2 24000 sine 440
opus mono_12345 1 12345 sine 300
opus square_4800 2 4800 square 220
opus square_48000 2 48000 square 220
opus square_96000 2 96000 square 330
opus effect_262144 2 262144 sine 440
opus effect_262145 2 262145 sine 440
python3 "$here/make_test_module.py" "$out/loop.it"
