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
#   effect_4s.opus    stereo sine, 192000 frames (4 s): among the longest
#                     effects decoded whole
#   fanfare_10s.opus  stereo tone with tremolo, 480000 frames (10 s, about 100 KB)
#   long_20s.opus     stereo sine, 960000 frames (20 s): a long effect still
#                     decoded whole
#   ambient_60s.opus  stereo pink noise at 48 kbit/s, 2880000 frames (a minute's
#                     loop, about 350 KB)
#   large_60s.opus    the same at 320 kbit/s (2.4 MB: its bytes alone cost more
#                     to decode than an effect decoded whole may)
#   silence_60s.opus  mono silence at 6 kbit/s, 2880000 frames (a link to chain)
#   one_frame.opus    mono, 1 frame
#   pages_512k.opus   stereo pink noise at 512 kbit/s, 96000 frames: pages of up
#                     to 64 KB
#   surround_6ch.opus 6 channels of a sine (5.1), 48000 frames
#   picture_tag.opus  stereo sine, 48000 frames, with a picture of 300000 bytes
#                     in its tags (a header packet over several pages)
#   chained.opus      tone_24000.opus followed by surround_6ch.opus: a chained
#                     stream of two links of different layouts
#   loop.it           a two-second tune that the player repeats for ever
#   recorded_4mb.it   the same tune on a recorded instrument of 4000000 bytes
#   packed_80mb.it    the same tune on 40000000 samples of packed silence, which
#                     a player unpacks to 80 MB (the file is 5 MB)
#   packed_2mb.it     the same on 1000000 samples (2 MB unpacked, 125 KB)
#   noisy_packed.it   the same tune on 100000 samples of noise packed at 17 bits
#                     a sample (200 KB unpacked, 212 KB)
#   packed8_16mb.it   the same tune on 8-bit samples packed at 4 bits a value
#                     (as recorded sound packs), a file of 16 MiB (34 MB unpacked)
#   packed16_16mb.it  the same on 16-bit samples packed at 6 bits a value (as
#                     quiet recorded sound packs), 16 MiB (45 MB unpacked)
#   packed_wide_12mb.it the same on 16-bit samples packed at their widest, 17
#                     bits a value (as loud recorded sound nearly packs; xz
#                     cannot shrink it), a file of 12 MB (11 MB unpacked)
#   packed8_3bit_13mb.it the same on 8-bit samples packed at 3 bits a value, a
#                     file of 13 MB (35 MB unpacked)
#   packed8_3bit_13mb.it.xz that file as `xz -0` stores it (80% of it, coded)
#   packed8_7bit_11mb.it the same on 8-bit samples packed at 7 bits a value (as
#                     recorded sound packs), a file of 11 MB (12.5 MB unpacked)
#   packed8_7bit_11mb.it.xz that file as `xz -6` stores it (87% of it, coded)
#   loops_64ch.it     4 patterns of pattern loops nested across 64 channels (66 KB)
#   echo.it           a tenth of a second of a tone, then silence, through an
#                     Echo plugin on the master mix (its repeats after the tone)
#   dry.it            the same without the plugin
#   reverbs_6.it      the same through 6 I3DL2Reverb plugins, whose rendering
#                     passes what a piece's plugins may cost
set -eu
out=$1
here=$(dirname "$0")
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

opus() { # NAME CHANNELS FRAMES WAVE FREQUENCY [OPUSENC OPTIONS...]
    sox -R -D -n -r 48000 -c "$2" -b 16 "$tmp/$1.wav" synth "$3s" "$4" "$5" vol 0.5
    opusenc --quiet "${@:6}" "$tmp/$1.wav" "$out/$1.opus"
}

opus tone_24000 2 24000 sine 440
opus mono_12345 1 12345 sine 300
opus square_4800 2 4800 square 220
opus square_48000 2 48000 square 220
opus square_96000 2 96000 square 330
opus effect_262144 2 262144 sine 440
opus effect_262145 2 262145 sine 440
opus effect_4s 2 192000 sine 440
sox -D -n -r 48000 -c 2 -b 16 "$tmp/fanfare.wav" synth 480000s sine 523 tremolo 4 60 vol 0.5
opusenc --quiet --bitrate 64 "$tmp/fanfare.wav" "$out/fanfare_10s.opus"
opus long_20s 2 960000 sine 330
opus ambient_60s 2 2880000 pinknoise 0 --bitrate 48
opus large_60s 2 2880000 pinknoise 0 --bitrate 320 --hard-cbr
sox -D -n -r 48000 -c 1 -b 16 "$tmp/silence.wav" synth 2880000s sine 440 vol 0
opusenc --quiet --bitrate 6 "$tmp/silence.wav" "$out/silence_60s.opus"
opus one_frame 1 1 sine 440
opus pages_512k 2 96000 pinknoise 0 --bitrate 512 --max-delay 1000
opus surround_6ch 6 48000 sine 440 --serial 2
# A JPEG's marker, then zeros: opusenc tells the picture's kind by its first bytes.
{ printf '\377\330\377\340'; head -c 300000 /dev/zero; } >"$tmp/picture.jpg"
opus picture_tag 2 48000 sine 440 --picture "$tmp/picture.jpg"
opusenc --quiet --serial 1 "$tmp/tone_24000.wav" "$tmp/first_link.opus"
cat "$tmp/first_link.opus" "$out/surround_6ch.opus" >"$out/chained.opus"
"$here/make_test_module.py" "$out/loop.it"
"$here/make_test_module.py" "$out/recorded_4mb.it" recorded 4000000
"$here/make_test_module.py" "$out/packed_80mb.it" packed 40000000
"$here/make_test_module.py" "$out/packed_2mb.it" packed 1000000
"$here/make_test_module.py" "$out/noisy_packed.it" noisy 100000
"$here/make_test_module.py" "$out/packed8_16mb.it" packed_at 8 4 16777216
"$here/make_test_module.py" "$out/packed16_16mb.it" packed_at 16 6 16777216
"$here/make_test_module.py" "$out/packed_wide_12mb.it" packed_at 16 17 12000000
"$here/make_test_module.py" "$out/packed8_3bit_13mb.it" packed_at 8 3 13000000
xz -0 -T1 --stdout "$out/packed8_3bit_13mb.it" >"$out/packed8_3bit_13mb.it.xz"
"$here/make_test_module.py" "$out/packed8_7bit_11mb.it" packed_at 8 7 11000000
xz -6 -T1 --stdout "$out/packed8_7bit_11mb.it" >"$out/packed8_7bit_11mb.it.xz"
"$here/make_test_module.py" "$out/loops_64ch.it" loops 4
"$here/make_test_module.py" "$out/echo.it" plugins Echo 1
"$here/make_test_module.py" "$out/dry.it" plugins Echo 0
"$here/make_test_module.py" "$out/reverbs_6.it" plugins I3DL2Reverb 6
