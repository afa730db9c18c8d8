/*
 * Enlarges 32-bit pixel arrays by whole factors without creating new values. Except for factors 0
 * and 1, the output comes from enlarged() and is written through raw pointers, which relies on
 * compact rows based at (0, 0). Scale2x and Scale3x pass their edge rules to scale_edges, which
 * gathers each pixel's neighbours and writes one block at a time. The nearest-neighbour functions
 * build one output row per source row and copy it downwards.
 */
#include "mirrorpane/upscale.hpp"

#include <algorithm>
#include <boost/throw_exception.hpp>
#include <cstdint>
#include <stdexcept>

namespace corvane::mirrorpane {

using pixels_t = corvane::multi_array<unsigned int, 2>;

namespace {

// The output array for factor n; its size is checked before allocation.
pixels_t enlarged(const pixels_t& source, int n)
{
    // The products are formed in 64 bits because width times factor can exceed an int, so the
    // check sees the true size and not a wrapped one.
    const std::int64_t w = std::int64_t(source.width()) * n, h = std::int64_t(source.height()) * n;
    corvane::array_detail::checked_element_count(w, h);
    return pixels_t(int(w), int(h));
}

// The nine neighbours of (x, y) with coordinates clamped to the array.
struct neighbours {
    unsigned int a, b, c, d, e, f, g, h, i;

    neighbours(const unsigned int* src, int w, int hgt, int x, int y)
    {
        // Clamping repeats the border pixel: at x = 0 the left column is column 0 again, so d
        // equals e there. The array must hold at least one pixel, which the caller's loops ensure.
        const int xl = std::max(x - 1, 0), xr = std::min(x + 1, w - 1);
        const unsigned int* up = src + std::size_t(std::max(y - 1, 0)) * w;
        const unsigned int* mid = src + std::size_t(y) * w;
        const unsigned int* down = src + std::size_t(std::min(y + 1, hgt - 1)) * w;
        a = up[xl], b = up[x], c = up[xr];
        d = mid[xl], e = mid[x], f = mid[xr];
        g = down[xl], h = down[x], i = down[xr];
    }
};

// Scales by K: each source pixel becomes a K x K block of its centre colour,
// which `edge_rule(n, block)` rewrites (row by row) where the pixel lies on an
// edge, that is where its vertical and its horizontal neighbours differ.
template <int K, typename EdgeRule> pixels_t scale_edges(const pixels_t& source, EdgeRule edge_rule)
{
    pixels_t out = enlarged(source, K);
    const int w = source.width(), hgt = source.height(), ow = out.width();
    const unsigned int* src = source.data();
    unsigned int* dst = out.data();
    for (int y = 0; y < hgt; ++y) {
        for (int x = 0; x < w; ++x) {
            const neighbours n(src, w, hgt, x, y);
            unsigned int e[K * K];
            // Cells the rule leaves alone keep the centre colour; the Scale3x rule relies on this
            // for e[4], which it never writes.
            std::fill(e, e + K * K, n.e);
            // Past this test two adjoining corners cannot both match: d == b together with b == f
            // would make d equal f. The rules count on this when they pick one colour for a cell.
            if (n.b != n.h && n.d != n.f)
                edge_rule(n, e);
            unsigned int* top = dst + std::size_t(K * y) * ow + K * x;
            for (int r = 0; r < K; ++r)
                std::copy(e + K * r, e + K * r + K, top + std::size_t(r) * ow);
        }
    }
    return out;
}

} // namespace

pixels_t scale2x(const pixels_t& source)
{
    return scale_edges<2>(source, [](const neighbours& n, unsigned int* e) {
        // Cells run left to right, then down. With b = d = 1 and e = f = h = 0, only e[0] becomes
        // 1 and the other three cells stay 0.
        e[0] = n.d == n.b ? n.b : n.e;
        e[1] = n.b == n.f ? n.f : n.e;
        e[2] = n.d == n.h ? n.d : n.e;
        e[3] = n.h == n.f ? n.h : n.e;
    });
}

pixels_t scale3x(const pixels_t& source)
{
    return scale_edges<3>(source, [](const neighbours& n, unsigned int* e) {
        const bool db = n.d == n.b, bf = n.b == n.f, dh = n.d == n.h, hf = n.h == n.f;
        e[0] = db ? n.b : n.e;
        // A cell between two corners changes only if one of these corners matched and the diagonal
        // neighbour at the other end differs from the centre: with d == b, e[1] becomes b unless c
        // equals e.
        e[1] = (db && n.e != n.c) || (bf && n.e != n.a) ? n.b : n.e;
        e[2] = bf ? n.f : n.e;
        e[3] = (db && n.e != n.g) || (dh && n.e != n.a) ? n.d : n.e;
        e[5] = (bf && n.e != n.i) || (hf && n.e != n.c) ? n.f : n.e;
        e[6] = dh ? n.d : n.e;
        e[7] = (dh && n.e != n.i) || (hf && n.e != n.g) ? n.h : n.e;
        e[8] = hf ? n.f : n.e;
    });
}

namespace {

template <int N> pixels_t nearest_fixed(const pixels_t& source)
{
    pixels_t out = enlarged(source, N);
    const int w = source.width(), hgt = source.height(), ow = out.width();
    const unsigned int* src = source.data();
    unsigned int* dst = out.data();
    for (int y = 0; y < hgt; ++y) {
        unsigned int* first = dst + std::size_t(N * y) * ow;
        const unsigned int* row = src + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < N; ++k)
                first[N * x + k] = row[x];
        for (int r = 1; r < N; ++r)
            std::copy(first, first + ow, first + std::size_t(r) * ow);
    }
    return out;
}

} // namespace

pixels_t upscale_nearest_2(const pixels_t& source) { return nearest_fixed<2>(source); }
pixels_t upscale_nearest_3(const pixels_t& source) { return nearest_fixed<3>(source); }
pixels_t upscale_nearest_4(const pixels_t& source) { return nearest_fixed<4>(source); }

pixels_t upscale_nearest(const pixels_t& source, int n)
{
    if (n < 0)
        boost::throw_exception(std::invalid_argument("upscale_nearest: negative factor"));
    if (n == 0)
        return pixels_t();
    if (n == 1)
        return source;
    if (n == 2)
        return upscale_nearest_2(source);
    if (n == 3)
        return upscale_nearest_3(source);
    if (n == 4)
        return upscale_nearest_4(source);
    // Factors of 5 and more get here. With n = 5, source column 2 fills output columns 10 to 14.
    pixels_t out = enlarged(source, n);
    const int w = source.width(), hgt = source.height(), ow = out.width();
    const unsigned int* src = source.data();
    unsigned int* dst = out.data();
    for (int y = 0; y < hgt; ++y) {
        unsigned int* first = dst + std::size_t(n) * y * ow;
        const unsigned int* row = src + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            std::fill(first + std::size_t(n) * x, first + std::size_t(n) * (x + 1), row[x]);
        for (int r = 1; r < n; ++r)
            std::copy(first, first + ow, first + std::size_t(r) * ow);
    }
    return out;
}

} // namespace corvane::mirrorpane
