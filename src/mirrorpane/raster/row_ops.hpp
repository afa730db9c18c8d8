#pragma once

// Row bodies shared by the kernel families: a run of pixels with the sources
// read from arrays (one texel per pixel), from constant colours, or gathered
// along a 16.16 line. Four pixels at a time where the variant has a
// four-pixel rule, one at a time otherwise. Internal to the rasteriser.

#include <cstdint>
#include <cstring>

#include "mirrorpane/raster/pixel_rules.hpp"
#include "mirrorpane/wrapping_int.hpp"

namespace corvane::mirrorpane::raster_detail {

// Whether variant K reads the unlit source (one-source variants take theirs
// there) and the lit source.
constexpr bool uses_unlit(raster_variant k) { return int(k) <= 9 || int(k) >= 15; }
constexpr bool uses_lit(raster_variant k) { return int(k) >= 5 && int(k) <= 14; }

#if CORVANE_RASTER_SSE2
inline __m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(std::uint32_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
#endif

// n pixels, texel i of each used source beside pixel i.
template <raster_variant K>
inline void row_from_arrays(std::uint32_t* d, const std::uint32_t* l, const std::uint32_t* u, const std::uint32_t* v,
                            std::uint32_t n)
{
    constexpr bool U = uses_unlit(K), V = uses_lit(K), L = reads_light(K);
    std::uint32_t i = 0;
    if constexpr (K == raster_variant::copy) {
        std::memcpy(d, u, std::size_t(n) * 4);
        return;
    }
#if CORVANE_RASTER_SSE2
    if constexpr (has_simd_rule<K>) {
        const __m128i zero = _mm_setzero_si128();
        const auto four = [&](std::uint32_t j) {
            return sse::simd_rule<K>::apply(load4(d + j), L ? load4(l + j) : zero, U ? load4(u + j) : zero,
                                            V ? load4(v + j) : zero);
        };
        // Eight pixels per step: two independent bodies keep the multipliers busy.
        for (; i + 8 <= n; i += 8) {
            const __m128i a = four(i), b = four(i + 4);
            store4(d + i, a);
            store4(d + i + 4, b);
        }
        for (; i + 4 <= n; i += 4)
            store4(d + i, four(i));
    }
#endif
    for (; i < n; ++i)
        apply_pixel<K>(d[i], L ? l[i] : 0, U ? u[i] : 0, V ? v[i] : 0);
}

#if CORVANE_RASTER_AVX2
CORVANE_TARGET_AVX2 inline __m256i load8(const std::uint32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
CORVANE_TARGET_AVX2 inline void store8(std::uint32_t* p, __m256i x)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

// row_from_arrays on AVX2 for a one-source variant with an eight-pixel rule:
// sixteen pixels a step, then eight, then the rest as row_from_arrays does.
template <raster_variant K>
CORVANE_TARGET_AVX2 inline void row_from_arrays_wide(std::uint32_t* d, const std::uint32_t* u, std::uint32_t n)
{
    static_assert(has_wide_rule<K> && uses_unlit(K) && !uses_lit(K) && !reads_light(K));
    using rule = avx2::wide_rule<K>;
    std::uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i a = rule::apply(load8(d + i), load8(u + i));
        const __m256i b = rule::apply(load8(d + i + 8), load8(u + i + 8));
        store8(d + i, a);
        store8(d + i + 8, b);
    }
    if (i + 8 <= n) {
        store8(d + i, rule::apply(load8(d + i), load8(u + i)));
        i += 8;
    }
    row_from_arrays<K>(d + i, nullptr, u + i, nullptr, n - i);
}
#endif

// n pixels with constant source words.
template <raster_variant K>
inline void row_from_colours(std::uint32_t* d, const std::uint32_t* l, std::uint32_t u, std::uint32_t v,
                             std::uint32_t n)
{
    constexpr bool L = reads_light(K);
    std::uint32_t i = 0;
#if CORVANE_RASTER_SSE2
    if constexpr (has_simd_rule<K>) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i uu = _mm_set1_epi32(int(u)), vv = _mm_set1_epi32(int(v));
        for (; i + 4 <= n; i += 4)
            store4(d + i, sse::simd_rule<K>::apply(load4(d + i), L ? load4(l + i) : zero, uu, vv));
    }
#endif
    for (; i < n; ++i)
        apply_pixel<K>(d[i], L ? l[i] : 0, u, v);
}

inline void fill_words(std::uint32_t* d, std::uint32_t word, std::uint32_t n)
{
    std::uint32_t i = 0;
#if CORVANE_RASTER_SSE2
    const __m128i w = _mm_set1_epi32(int(word));
    for (; i + 4 <= n; i += 4)
        store4(d + i, w);
#endif
    for (; i < n; ++i)
        d[i] = word;
}

// Colour run of variant K with the decisions a constant colour allows made
// once: fills for the copy rules, nothing for a keyed rule whose tested
// colour is transparent or an over rule whose colour has transparency 255,
// the copy rule for an over rule whose colour is opaque.
template <raster_variant K>
inline void colour_run(std::uint32_t* d, const std::uint32_t* l, std::uint32_t u, std::uint32_t v, std::uint32_t n)
{
    using enum raster_variant;
    if constexpr (K == copy) {
        fill_words(d, u, n);
    } else if constexpr (K == light_copy) {
        fill_words(d, u & colour_mask, n);
    } else if constexpr (K == keyed_copy) {
        if (u != transparent_pixel)
            fill_words(d, u, n);
    } else if constexpr (K == light_keyed_copy) {
        if (u != transparent_pixel)
            fill_words(d, u & colour_mask, n);
    } else if constexpr (K == blend || K == light_blend) {
        if ((u >> 24) == 255)
            return;
        if ((u >> 24) == 0)
            return fill_words(d, u, n);
        row_from_colours<K>(d, l, u, v, n);
    } else if constexpr (K == mix_keyed_copy) {
        if (u != transparent_pixel)
            row_from_colours<mix_copy>(d, l, u, v, n);
    } else if constexpr (K == lit_keyed_copy) {
        if (v != transparent_pixel)
            row_from_colours<lit_copy>(d, l, u, v, n);
    } else if constexpr (K == mix_blend) {
        if ((u >> 24) == 255)
            return;
        if ((u >> 24) == 0)
            return row_from_colours<mix_copy>(d, l, u, v, n);
        row_from_colours<K>(d, l, u, v, n);
    } else if constexpr (K == lit_blend) {
        if ((v >> 24) == 255)
            return;
        if ((v >> 24) == 0)
            return row_from_colours<lit_copy>(d, l, u, v, n);
        row_from_colours<K>(d, l, u, v, n);
    } else {
        row_from_colours<K>(d, l, u, v, n);
    }
}

// Texel bounds of a source, half-open: samples are clamped into
// [u0, u1) × [v0, v1).
struct texel_box {
    std::int32_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

constexpr std::int32_t clamp_texel(std::int32_t c, std::int32_t lo, std::int32_t hi)
{
    return c < lo ? lo : (c >= hi ? hi - 1 : c);
}

// n pixels sampled along a 16.16 line from (u, v) with step (du, dv), the
// first sample half a step in; every sample is clamped into box (an empty
// box draws nothing).
template <raster_variant K>
inline void row_sampled(std::uint32_t* d, const std::uint32_t* l, const std::uint32_t* us, const std::uint32_t* vs,
                        std::int32_t pitch, const texel_box& box, std::int32_t u, std::int32_t v, std::int32_t du,
                        std::int32_t dv, std::uint32_t n)
{
    constexpr bool U = uses_unlit(K), V = uses_lit(K), L = reads_light(K);
    if (n == 0 || box.u0 >= box.u1 || box.v0 >= box.v1)
        return;
    u = wrap_add(u, du >> 1);
    v = wrap_add(v, dv >> 1);
    // The samples lie on a line: when the first and the last are inside the
    // box (without wrapping), every one is.
    const std::int64_t ul = std::int64_t(u) + std::int64_t(n - 1) * du;
    const std::int64_t vl = std::int64_t(v) + std::int64_t(n - 1) * dv;
    const auto inside = [&](std::int64_t cu, std::int64_t cv) {
        return cu >= INT32_MIN && cu <= INT32_MAX && cv >= INT32_MIN && cv <= INT32_MAX && (cu >> 16) >= box.u0 &&
               (cu >> 16) < box.u1 && (cv >> 16) >= box.v0 && (cv >> 16) < box.v1;
    };
    std::uint32_t i = 0;
    if (inside(u, v) && inside(ul, vl)) {
        // Every sample is a valid 32-bit value here; 64-bit positions keep the
        // position after the last sample from overflowing.
        std::int64_t su = u, sv = v;
        const std::int64_t sdu = du, sdv = dv;
        const auto at = [&](std::int64_t cu, std::int64_t cv) {
            return std::ptrdiff_t(cv >> 16) * pitch + std::ptrdiff_t(cu >> 16);
        };
#if CORVANE_RASTER_SSE2
        if constexpr (has_simd_rule<K>) {
            const __m128i zero = _mm_setzero_si128();
            for (; i + 4 <= n; i += 4) {
                const std::ptrdiff_t a0 = at(su, sv);
                const std::ptrdiff_t a1 = at(su + sdu, sv + sdv);
                const std::ptrdiff_t a2 = at(su + 2 * sdu, sv + 2 * sdv);
                const std::ptrdiff_t a3 = at(su + 3 * sdu, sv + 3 * sdv);
                const __m128i uu = U ? _mm_set_epi32(int(us[a3]), int(us[a2]), int(us[a1]), int(us[a0])) : zero;
                const __m128i vv = V ? _mm_set_epi32(int(vs[a3]), int(vs[a2]), int(vs[a1]), int(vs[a0])) : zero;
                store4(d + i, sse::simd_rule<K>::apply(load4(d + i), L ? load4(l + i) : zero, uu, vv));
                su += 4 * sdu;
                sv += 4 * sdv;
            }
        }
#endif
        for (; i < n; ++i) {
            const std::ptrdiff_t a = at(su, sv);
            apply_pixel<K>(d[i], L ? l[i] : 0, U ? us[a] : 0, V ? vs[a] : 0);
            su += sdu;
            sv += sdv;
        }
        return;
    }
    for (; i < n; ++i) {
        const std::ptrdiff_t a =
            std::ptrdiff_t(clamp_texel(v >> 16, box.v0, box.v1)) * pitch + clamp_texel(u >> 16, box.u0, box.u1);
        apply_pixel<K>(d[i], L ? l[i] : 0, U ? us[a] : 0, V ? vs[a] : 0);
        u = wrap_add(u, du);
        v = wrap_add(v, dv);
    }
}

} // namespace corvane::mirrorpane::raster_detail
