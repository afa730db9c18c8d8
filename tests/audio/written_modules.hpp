#pragma once
// Impulse Tracker modules of the shapes content makers write, made byte by
// byte from the format's layout (audio/module_header.hpp gives it) in a
// moment whatever their size: recorded instruments (16-bit samples at 44100 Hz
// of a 220 Hz saw-tooth in noise, which xz barely shrinks), and patterns of 64
// rows with a note in every channel of every row, as a song of many voices
// holds.

#include <cstdint>
#include <string>

namespace corvane::audio::testing {

// A module of `patterns` patterns of 64 rows in `channels` channels (1 to
// 64), played in order, each cell a note of one of `samples` recorded
// samples of `frames` values each (channel c plays sample c % samples). Its
// bytes: 0xC0 of header, the orders, the offsets, 80 for each sample's
// header, 8 + 64 * (4 * channels + 1) for each pattern, then 2 * frames for
// each sample.
inline std::string recorded_module(int patterns, int channels, int samples, std::uint32_t frames)
{
    std::string m(0xC0, '\0');
    const auto put16 = [&m](std::size_t at, std::uint32_t v) {
        m[at] = char(v & 0xFF);
        m[at + 1] = char(v >> 8 & 0xFF);
    };
    const auto put32 = [&put16](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    m.replace(0, 4, "IMPM");
    m.replace(4, 13, "recorded band");
    put16(0x20, std::uint32_t(patterns + 1)); // orders, the last the song's end
    put16(0x22, 0);                           // no instruments: notes name samples
    put16(0x24, std::uint32_t(samples));
    put16(0x26, std::uint32_t(patterns));
    put16(0x28, 0x0214);
    put16(0x2A, 0x0214);
    put16(0x2C, 0x0009); // stereo, linear slides
    m[0x30] = char(128); // global volume
    m[0x31] = char(48);  // mix volume
    m[0x32] = char(6);   // speed
    m[0x33] = char(125); // tempo
    m[0x34] = char(128); // separation
    for (int c = 0; c < 64; ++c) {
        m[0x40 + c] = char(32);
        m[0x80 + c] = char(64);
    }
    for (int p = 0; p < patterns; ++p)
        m += char(p);
    m += char(255);
    const std::size_t offsets_at = m.size();
    m.resize(offsets_at + 4 * std::size_t(samples + patterns), '\0');

    const std::size_t headers_at = m.size();
    const std::size_t pattern_bytes = 8 + 64 * (4 * std::size_t(channels) + 1);
    const std::size_t patterns_at = headers_at + 80 * std::size_t(samples);
    const std::size_t data_at = patterns_at + pattern_bytes * std::size_t(patterns);
    m.resize(patterns_at, '\0');
    for (int s = 0; s < samples; ++s) {
        const std::size_t at = headers_at + 80 * std::size_t(s);
        put32(offsets_at + 4 * std::size_t(s), std::uint32_t(at));
        m.replace(at, 4, "IMPS");
        m[at + 0x11] = char(64);   // global volume
        m[at + 0x12] = char(0x03); // data, 16-bit
        m[at + 0x13] = char(64);   // volume
        m.replace(at + 0x14, 8, "recorded");
        m[at + 0x2E] = char(0x01); // signed
        put32(at + 0x30, frames);
        put32(at + 0x3C, 44100);
        put32(at + 0x48, std::uint32_t(data_at + 2 * std::size_t(frames) * std::size_t(s)));
    }

    std::string pattern(8, '\0');
    for (int row = 0; row < 64; ++row) {
        for (int c = 0; c < channels; ++c) {
            pattern += char((c + 1) | 0x80);
            pattern += char(0x03); // a note and its sample
            pattern += char(48 + c % 24);
            pattern += char(1 + c % samples);
        }
        pattern += '\0';
    }
    pattern[0] = char((pattern.size() - 8) & 0xFF);
    pattern[1] = char((pattern.size() - 8) >> 8);
    pattern[2] = char(64);
    for (int p = 0; p < patterns; ++p) {
        put32(offsets_at + 4 * std::size_t(samples + p), std::uint32_t(m.size()));
        m += pattern;
    }

    m.reserve(m.size() + 2 * std::size_t(frames) * std::size_t(samples));
    std::uint32_t seed = 12345;
    for (int s = 0; s < samples; ++s)
        for (std::uint32_t i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int saw = int(i % 200) * 80 - 8000;
            const int value = saw + int(seed >> 20) - 2048;
            m += char(value & 0xFF);
            m += char(value >> 8 & 0xFF);
        }
    return m;
}

} // namespace corvane::audio::testing
