#pragma once

// An independent scalar model of the rasteriser's 21 pixel rules, written
// channel by channel from the rules' tables, and helpers that make test
// pixels. The kernels under test must write exactly the words it gives.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace raster_test {

struct channels {
    std::uint32_t t, c[3]; // c[0] red, c[1] green, c[2] blue
};

inline channels split(std::uint32_t w) { return {w >> 24, {(w >> 16) & 255, (w >> 8) & 255, w & 255}}; }

// Channels are stored modulo 256 (over rules with non-premultiplied input).
inline std::uint32_t join(std::uint32_t t, const std::uint32_t (&c)[3])
{
    return (t & 255) << 24 | (c[0] & 255) << 16 | (c[1] & 255) << 8 | (c[2] & 255);
}

// The word variant k leaves in D, given the light word L, the unlit word U
// (the single source of variants 0 to 4 and 15 to 20) and the lit word V.
inline std::uint32_t reference_rule(int k, std::uint32_t D, std::uint32_t L, std::uint32_t U, std::uint32_t V)
{
    const channels d = split(D), l = split(L), u = split(U), v = split(V);
    std::uint32_t out[3];
    const auto mixed = [&](int i) { return (u.c[i] * (255 - l.c[i]) + v.c[i] * l.c[i]) / 255; };
    const auto lit = [&](int i) { return v.c[i] * l.c[i] / 255; };
    const auto over = [&](const channels& s, std::uint32_t S) {
        if (s.t == 255)
            return D;
        if (s.t == 0)
            return S;
        for (int i = 0; i < 3; ++i)
            out[i] = s.c[i] + d.c[i] * s.t / 255;
        return join(d.t * s.t / 255, out);
    };
    const auto added = [&](auto src) {
        for (int i = 0; i < 3; ++i)
            out[i] = std::min<std::uint32_t>(d.c[i] + src(i), 255);
        return join(0, out);
    };
    const auto subtracted = [&](auto src) {
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t s = src(i);
            out[i] = d.c[i] > s ? d.c[i] - s : 0;
        }
        return join(0, out);
    };
    const auto mix_copy = [&] {
        if (L == 0x00FFFFFF)
            return V;
        if (L == 0)
            return U;
        for (int i = 0; i < 3; ++i)
            out[i] = mixed(i);
        return join(0, out);
    };
    const auto lit_copy = [&]() -> std::uint32_t {
        if (L == 0x00FFFFFF)
            return V;
        if (L == 0)
            return 0;
        for (int i = 0; i < 3; ++i)
            out[i] = lit(i);
        return join(0, out);
    };
    const auto single = [&](int i) { return u.c[i]; };
    switch (k) {
    case 0: return U;
    case 1: return U == 0xFF000000 ? D : U;
    case 2: return over(u, U);
    case 3: return added(single);
    case 4: return subtracted(single);
    case 5: return mix_copy();
    case 6: return U == 0xFF000000 ? D : mix_copy();
    case 7:
        if (u.t == 255)
            return D;
        if (u.t == 0)
            return mix_copy();
        for (int i = 0; i < 3; ++i)
            out[i] = (d.c[i] * u.t + v.c[i] * l.c[i] + u.c[i] * (255 - l.c[i])) / 255;
        return join(d.t * u.t / 255, out);
    case 8: return added(mixed);
    case 9: return subtracted(mixed);
    case 10: return lit_copy();
    case 11: return V == 0xFF000000 ? D : lit_copy();
    case 12:
        if (v.t == 255)
            return D;
        if (v.t == 0)
            return lit_copy();
        for (int i = 0; i < 3; ++i)
            out[i] = (d.c[i] * v.t + v.c[i] * l.c[i]) / 255;
        return join(d.t * v.t / 255, out);
    case 13: return added(lit);
    case 14: return subtracted(lit);
    case 15: return added(single);
    case 16:
        for (int i = 0; i < 3; ++i)
            out[i] = std::max(d.c[i], u.c[i]);
        return join(0, out);
    case 17: return subtracted(single);
    case 18: return U & 0x00FFFFFF;
    case 19: return U == 0xFF000000 ? D : U & 0x00FFFFFF;
    case 20: return over(u, U);
    }
    return D;
}

inline bool reads_light(int k) { return k >= 5 && k <= 14; }

// Test pixels: 70 % opaque, 15 % fully transparent (some with colour bytes
// left in), 15 % partial and premultiplied; `wild` adds words that are not
// premultiplied.
class pixel_source {
public:
    explicit pixel_source(std::uint32_t seed, bool wild = false) : rng_(seed), wild_(wild) {}

    std::uint32_t pixel()
    {
        const std::uint32_t kind = rng_() % 100;
        const std::uint32_t rgb = rng_() & 0x00FFFFFF;
        if (wild_ && kind < 10)
            return rng_();
        if (kind < 70)
            return rgb;
        if (kind < 80)
            return 0xFF000000;
        if (kind < 85)
            return 0xFF000000 | (rng_() % 4 == 0 ? rgb : 0);
        const std::uint32_t t = 1 + rng_() % 254, a = 255 - t;
        const std::uint32_t r = rng_() % (a + 1), g = rng_() % (a + 1), b = rng_() % (a + 1);
        return t << 24 | r << 16 | g << 8 | b;
    }

    // Light words: dark, full, nearly full and random channels, top byte 0.
    std::uint32_t light()
    {
        switch (rng_() % 6) {
        case 0: return 0;
        case 1: return 0x00FFFFFF;
        case 2: return 0x00FFFFFE;
        default: return rng_() & 0x00FFFFFF;
        }
    }

    std::vector<std::uint32_t> pixels(std::size_t n)
    {
        std::vector<std::uint32_t> v(n);
        for (auto& p : v)
            p = pixel();
        return v;
    }
    std::vector<std::uint32_t> lights(std::size_t n)
    {
        std::vector<std::uint32_t> v(n);
        for (auto& p : v)
            p = light();
        return v;
    }
    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
    bool wild_;
};

} // namespace raster_test
