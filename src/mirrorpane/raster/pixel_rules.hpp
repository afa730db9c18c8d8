#pragma once

// The per-pixel rules of the 21 raster variants, one pixel at a time, on
// SSE2 four pixels at a time and, for some, on AVX2 eight at a time. Every
// four- and eight-pixel rule writes exactly the words of the one-pixel rule.
// Internal to the rasteriser's kernels.
//
// Common shape: D is the destination word (a light-buffer word for the light
// variants), L the light word beside it (variants 5 to 14), U the unlit and V
// the lit source word. One-source variants take their source in U, the lit
// variants (10 to 14) in V.
//
// Over rules do not clamp: with premultiplied sources no channel exceeds 255;
// with other input each written channel is its sum modulo 256.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVANE_RASTER_SSE2 1
#else
#define CORVANE_RASTER_SSE2 0
#endif

// Eight-pixel rules on AVX2, compiled for that instruction set alone and taken
// only where the processor has it (simd_level.hpp): the build itself targets
// every x86-64.
#if CORVANE_RASTER_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CORVANE_RASTER_AVX2 1
#define CORVANE_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define CORVANE_RASTER_AVX2 0
#endif

#include "mirrorpane/raster/raster_variant.hpp"

namespace corvane::mirrorpane::raster_detail {

inline constexpr std::uint32_t transparent_pixel = 0xFF000000u;
inline constexpr std::uint32_t full_light = 0x00FFFFFFu;
inline constexpr std::uint32_t colour_mask = 0x00FFFFFFu;

// ⌊x / 255⌋ for every 32-bit x.
constexpr std::uint32_t div255(std::uint32_t x) { return std::uint32_t((std::uint64_t(x) * 0x80808081u) >> 39); }

constexpr std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// Applies f to the three colour channels and assembles the word with
// transparency byte t; every channel is kept modulo 256.
template <class F> constexpr std::uint32_t per_channel(std::uint32_t t, F f)
{
    return (t << 24) | ((f(16) & 0xFFu) << 16) | ((f(8) & 0xFFu) << 8) | (f(0) & 0xFFu);
}

constexpr std::uint32_t over(std::uint32_t d, std::uint32_t s)
{
    const std::uint32_t t = s >> 24;
    if (t == 255)
        return d;
    if (t == 0)
        return s;
    return per_channel(div255((d >> 24) * t), [&](int sh) { return channel(s, sh) + div255(channel(d, sh) * t); });
}

constexpr std::uint32_t saturating_add(std::uint32_t d, std::uint32_t s)
{
    return per_channel(0, [&](int sh) {
        const std::uint32_t c = channel(d, sh) + channel(s, sh);
        return c > 255 ? 255u : c;
    });
}

constexpr std::uint32_t clamped_subtract(std::uint32_t d, std::uint32_t s)
{
    return per_channel(0, [&](int sh) {
        const std::uint32_t a = channel(d, sh), b = channel(s, sh);
        return a > b ? a - b : 0u;
    });
}

constexpr std::uint32_t channel_max(std::uint32_t d, std::uint32_t s)
{
    return per_channel(0, [&](int sh) {
        const std::uint32_t a = channel(d, sh), b = channel(s, sh);
        return a > b ? a : b;
    });
}

// The light-mixed word of the mixed variants, transparency 0.
constexpr std::uint32_t light_mix(std::uint32_t l, std::uint32_t u, std::uint32_t v)
{
    return per_channel(0, [&](int sh) {
        const std::uint32_t lc = channel(l, sh);
        return div255(channel(u, sh) * (255 - lc) + channel(v, sh) * lc);
    });
}

// The lit word scaled by the light, transparency 0.
constexpr std::uint32_t light_scale(std::uint32_t l, std::uint32_t v)
{
    return per_channel(0, [&](int sh) { return div255(channel(v, sh) * channel(l, sh)); });
}

constexpr std::uint32_t mix_copy(std::uint32_t l, std::uint32_t u, std::uint32_t v)
{
    if (l == full_light)
        return v;
    if (l == 0)
        return u;
    return light_mix(l, u, v);
}

constexpr std::uint32_t lit_copy(std::uint32_t l, std::uint32_t v)
{
    if (l == full_light)
        return v;
    if (l == 0)
        return 0;
    return light_scale(l, v);
}

// One pixel of variant K.
template <raster_variant K>
constexpr void apply_pixel(std::uint32_t& d, std::uint32_t l, std::uint32_t u, std::uint32_t v)
{
    using enum raster_variant;
    if constexpr (K == copy) {
        d = u;
    } else if constexpr (K == keyed_copy) {
        if (u != transparent_pixel)
            d = u;
    } else if constexpr (K == blend || K == light_blend) {
        d = over(d, u);
    } else if constexpr (K == add || K == light_add) {
        d = saturating_add(d, u);
    } else if constexpr (K == subtract || K == light_subtract) {
        d = clamped_subtract(d, u);
    } else if constexpr (K == mix_copy) {
        d = raster_detail::mix_copy(l, u, v);
    } else if constexpr (K == mix_keyed_copy) {
        if (u != transparent_pixel)
            d = raster_detail::mix_copy(l, u, v);
    } else if constexpr (K == mix_blend) {
        const std::uint32_t t = u >> 24;
        if (t == 255)
            return;
        if (t == 0) {
            d = raster_detail::mix_copy(l, u, v);
            return;
        }
        d = per_channel(div255((d >> 24) * t), [&](int sh) {
            const std::uint32_t lc = channel(l, sh);
            return div255(channel(d, sh) * t + channel(v, sh) * lc + channel(u, sh) * (255 - lc));
        });
    } else if constexpr (K == mix_add) {
        d = saturating_add(d, light_mix(l, u, v));
    } else if constexpr (K == mix_subtract) {
        d = clamped_subtract(d, light_mix(l, u, v));
    } else if constexpr (K == lit_copy) {
        d = raster_detail::lit_copy(l, v);
    } else if constexpr (K == lit_keyed_copy) {
        if (v != transparent_pixel)
            d = raster_detail::lit_copy(l, v);
    } else if constexpr (K == lit_blend) {
        const std::uint32_t t = v >> 24;
        if (t == 255)
            return;
        if (t == 0) {
            d = raster_detail::lit_copy(l, v);
            return;
        }
        d = per_channel(div255((d >> 24) * t),
                        [&](int sh) { return div255(channel(d, sh) * t + channel(v, sh) * channel(l, sh)); });
    } else if constexpr (K == lit_add) {
        d = saturating_add(d, light_scale(l, v));
    } else if constexpr (K == lit_subtract) {
        d = clamped_subtract(d, light_scale(l, v));
    } else if constexpr (K == light_max) {
        d = channel_max(d, u);
    } else if constexpr (K == light_copy) {
        d = u & colour_mask;
    } else if constexpr (K == light_keyed_copy) {
        if (u != transparent_pixel)
            d = u & colour_mask;
    }
}

#if CORVANE_RASTER_SSE2

// Four-pixel rules on SSE2. simd_rule<K>::available tells whether K has one;
// apply returns the four words to store.
namespace sse {

inline __m128i select(__m128i mask, __m128i a, __m128i b)
{ // mask ? a : b
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// ⌊x / 255⌋ of unsigned 16-bit lanes: ⌊x × 0x8081 / 2^23⌋, exact for every
// 16-bit x.
inline __m128i div255_epu16(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7); }

// x − 255 q in 16-bit lanes.
inline __m128i rem255_epu16(__m128i x, __m128i q) { return _mm_sub_epi16(x, _mm_sub_epi16(_mm_slli_epi16(q, 8), q)); }

// ⌊(a + b) / 255⌋ modulo 256 of 16-bit lanes holding a, b ≤ 65025.
inline __m128i div255_sum_epu16(__m128i a, __m128i b)
{
    const __m128i qa = div255_epu16(a), qb = div255_epu16(b);
    const __m128i r = _mm_add_epi16(rem255_epu16(a, qa), rem255_epu16(b, qb));
    const __m128i carry = _mm_cmpgt_epi16(r, _mm_set1_epi16(254));
    return _mm_and_si128(_mm_sub_epi16(_mm_add_epi16(qa, qb), carry), _mm_set1_epi16(0xFF));
}

// Each pixel's transparency byte, repeated in its four 16-bit lanes, for the
// low (pixels 0, 1) and high (pixels 2, 3) halves.
inline void spread_transparency(__m128i s, __m128i& lo, __m128i& hi)
{
    const __m128i t = _mm_srli_epi32(s, 24);
    const __m128i t2 = _mm_or_si128(t, _mm_slli_epi32(t, 16));
    lo = _mm_unpacklo_epi32(t2, t2);
    hi = _mm_unpackhi_epi32(t2, t2);
}

inline __m128i colour_bytes(__m128i p) { return _mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF)); }

inline __m128i transparency_is(__m128i p, int t) { return _mm_cmpeq_epi32(_mm_srli_epi32(p, 24), _mm_set1_epi32(t)); }

// Premultiplied over: D where t = 255, else per byte s + ⌊d t / 255⌋ with
// the transparency byte ⌊d_T t / 255⌋ (t = 0 gives S).
inline __m128i over4(__m128i d, __m128i s)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i tlo, thi;
    spread_transparency(s, tlo, thi);
    const __m128i qlo = div255_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), tlo));
    const __m128i qhi = div255_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), thi));
    const __m128i r = _mm_add_epi8(_mm_packus_epi16(qlo, qhi), colour_bytes(s));
    return select(transparency_is(s, 255), d, r);
}

// 16-bit lanes of the low or high two pixels.
inline __m128i lo16(__m128i p) { return _mm_unpacklo_epi8(p, _mm_setzero_si128()); }
inline __m128i hi16(__m128i p) { return _mm_unpackhi_epi8(p, _mm_setzero_si128()); }

// Mask that clears the transparency lanes of 16-bit pixel halves.
inline __m128i colour_lanes() { return _mm_set1_epi64x(0x0000FFFFFFFFFFFFll); }

// Lit over: T = ⌊d_T t / 255⌋, c = ⌊(d_c t + v_c l_c) / 255⌋, t from V.
inline __m128i lit_over4(__m128i d, __m128i l, __m128i v)
{
    __m128i tlo, thi;
    spread_transparency(v, tlo, thi);
    const __m128i lc = colour_bytes(l);
    const __m128i alo = _mm_mullo_epi16(lo16(d), tlo), ahi = _mm_mullo_epi16(hi16(d), thi);
    const __m128i blo = _mm_mullo_epi16(lo16(v), lo16(lc)), bhi = _mm_mullo_epi16(hi16(v), hi16(lc));
    const __m128i r = _mm_packus_epi16(div255_sum_epu16(alo, blo), div255_sum_epu16(ahi, bhi));
    return select(transparency_is(v, 255), d, r);
}

// Mixed over: T = ⌊d_T t / 255⌋, c = ⌊(d_c t + v_c l_c + u_c (255 − l_c)) / 255⌋,
// t from U; V whole where t = 0 and L is full light.
inline __m128i mix_over4(__m128i d, __m128i l, __m128i u, __m128i v)
{
    __m128i tlo, thi;
    spread_transparency(u, tlo, thi);
    const __m128i lc = colour_bytes(l);
    const __m128i n255 = _mm_set1_epi16(255);
    const __m128i alo = _mm_mullo_epi16(lo16(d), tlo), ahi = _mm_mullo_epi16(hi16(d), thi);
    const __m128i llo = lo16(lc), lhi = hi16(lc);
    const __m128i blo =
        _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(lo16(v), llo), _mm_mullo_epi16(lo16(u), _mm_sub_epi16(n255, llo))),
                      colour_lanes());
    const __m128i bhi =
        _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(hi16(v), lhi), _mm_mullo_epi16(hi16(u), _mm_sub_epi16(n255, lhi))),
                      colour_lanes());
    const __m128i r = _mm_packus_epi16(div255_sum_epu16(alo, blo), div255_sum_epu16(ahi, bhi));
    const __m128i whole_v = _mm_and_si128(transparency_is(u, 0), _mm_cmpeq_epi32(l, _mm_set1_epi32(int(full_light))));
    return select(transparency_is(u, 255), d, select(whole_v, v, r));
}

inline __m128i not_transparent_pixel(__m128i s)
{
    return _mm_xor_si128(_mm_cmpeq_epi32(s, _mm_set1_epi32(int(transparent_pixel))), _mm_set1_epi32(-1));
}

template <raster_variant K> struct simd_rule {
    static constexpr bool available = false;
};

#define CORVANE_SIMD_RULE(K, EXPR)                                                                                     \
    template <> struct simd_rule<raster_variant::K> {                                                                  \
        static constexpr bool available = true;                                                                        \
        static __m128i apply([[maybe_unused]] __m128i d, [[maybe_unused]] __m128i l, [[maybe_unused]] __m128i u,       \
                             [[maybe_unused]] __m128i v)                                                               \
        {                                                                                                              \
            return EXPR;                                                                                               \
        }                                                                                                              \
    };

CORVANE_SIMD_RULE(copy, u)
CORVANE_SIMD_RULE(keyed_copy, select(not_transparent_pixel(u), u, d))
CORVANE_SIMD_RULE(blend, over4(d, u))
CORVANE_SIMD_RULE(add, colour_bytes(_mm_adds_epu8(d, u)))
CORVANE_SIMD_RULE(subtract, colour_bytes(_mm_subs_epu8(d, u)))
CORVANE_SIMD_RULE(mix_blend, mix_over4(d, l, u, v))
CORVANE_SIMD_RULE(lit_blend, lit_over4(d, l, v))
CORVANE_SIMD_RULE(light_add, colour_bytes(_mm_adds_epu8(d, u)))
CORVANE_SIMD_RULE(light_max, colour_bytes(_mm_max_epu8(d, u)))
CORVANE_SIMD_RULE(light_subtract, colour_bytes(_mm_subs_epu8(d, u)))
CORVANE_SIMD_RULE(light_copy, colour_bytes(u))
CORVANE_SIMD_RULE(light_keyed_copy, select(not_transparent_pixel(u), colour_bytes(u), d))
CORVANE_SIMD_RULE(light_blend, over4(d, u))

#undef CORVANE_SIMD_RULE

} // namespace sse

template <raster_variant K> inline constexpr bool has_simd_rule = sse::simd_rule<K>::available;

#else

template <raster_variant K> inline constexpr bool has_simd_rule = false;

#endif

#if CORVANE_RASTER_AVX2

// Eight-pixel rules on AVX2 for the variants whose arithmetic keeps the
// processor busy (the others wait on memory as much with four pixels a step).
namespace avx2 {

// Premultiplied over on eight pixels, the colour and transparency bytes split
// into even and odd bytes (16-bit lanes) instead of widened: D where t = 255,
// else per byte s + ⌊d t / 255⌋ with the transparency byte ⌊d_T t / 255⌋.
CORVANE_TARGET_AVX2 inline __m256i over8(__m256i d, __m256i s)
{
    const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    const __m256i by_255 = _mm256_set1_epi16(short(0x8081));
    // t in both 16-bit halves of each pixel.
    const __m256i t_bytes = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, //
                                             3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    const __m256i tt = _mm256_shuffle_epi8(s, t_bytes);
    // d × t ≤ 65025 in each lane; ⌊x × 0x8081 / 2^23⌋ = ⌊x / 255⌋ there.
    const __m256i even = _mm256_mullo_epi16(_mm256_and_si256(d, low_bytes), tt);
    const __m256i odd = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), tt);
    const __m256i q_even = _mm256_srli_epi16(_mm256_mulhi_epu16(even, by_255), 7);
    const __m256i q_odd = _mm256_srli_epi16(_mm256_mulhi_epu16(odd, by_255), 7);
    const __m256i q = _mm256_or_si256(q_even, _mm256_slli_epi16(q_odd, 8));
    const __m256i r = _mm256_add_epi8(q, _mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)));
    return _mm256_blendv_epi8(r, d, _mm256_cmpeq_epi32(tt, _mm256_set1_epi32(0x00FF00FF)));
}

template <raster_variant K> struct wide_rule {
    static constexpr bool available = false;
};

template <> struct wide_rule<raster_variant::blend> {
    static constexpr bool available = true;
    CORVANE_TARGET_AVX2 static __m256i apply(__m256i d, __m256i u) { return over8(d, u); }
};

template <> struct wide_rule<raster_variant::light_blend> : wide_rule<raster_variant::blend> {};

} // namespace avx2

template <raster_variant K> inline constexpr bool has_wide_rule = avx2::wide_rule<K>::available;

#else

template <raster_variant K> inline constexpr bool has_wide_rule = false;

#endif

} // namespace corvane::mirrorpane::raster_detail
