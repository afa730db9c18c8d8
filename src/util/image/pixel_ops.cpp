/*
 * Works on packed words one byte at a time in integer arithmetic, with divisions that truncate.
 * Compositing writes into the destination it is given, while blending and shrinking return new
 * arrays. Both shrinking functions go through one template, with four byte channels for pixels and
 * one for masks. Compositing and blending turn the top byte into alpha and back; shrinking
 * averages it as it stands.
 */
#include "util/image/pixel_ops.hpp"

#include <algorithm>
#include <boost/throw_exception.hpp>
#include <cstdint>
#include <stdexcept>

namespace corvane {

void composite_over(multi_array<unsigned int, 2>& destination, const multi_array<unsigned int, 2>& source,
                    std::pair<int, int> offset)
{
    const auto [ox, oy] = offset;
    // 64-bit bounds: an offset near the int range must not wrap into the array.
    const std::int64_t x0 = std::max<std::int64_t>(destination.base_x(), std::int64_t(source.base_x()) + ox);
    const std::int64_t x1 = std::min<std::int64_t>(destination.end_x(), std::int64_t(source.end_x()) + ox);
    const std::int64_t y0 = std::max<std::int64_t>(destination.base_y(), std::int64_t(source.base_y()) + oy);
    const std::int64_t y1 = std::min<std::int64_t>(destination.end_y(), std::int64_t(source.end_y()) + oy);
    // Without overlap in x, the row pointers below would be formed from coordinates outside the
    // arrays.
    if (x0 >= x1 || y0 >= y1)
        return;
    for (std::int64_t y = y0; y < y1; ++y) {
        unsigned int* d = &destination(int(x0), int(y));
        const unsigned int* s = &source(int(x0 - ox), int(y - oy));
        for (std::int64_t x = x0; x < x1; ++x, ++d, ++s) {
            const unsigned int sp = *s, dp = *d;
            // The top byte already is the 255 - alpha weight that source-over gives the
            // destination. Source 0x7F800000 over 0x000000FF has ts = 127: blue becomes 255 * 127
            // / 255 = 127, alpha 128 + 127 = 255, and the result is 0x0080007F.
            const unsigned int ts = sp >> 24;
            const unsigned int as = 255 - ts;
            const unsigned int ad = 255 - (dp >> 24);
            unsigned int out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const unsigned int dc = (dp >> shift) & 0xFF, sc = (sp >> shift) & 0xFF;
                // Premultiplied input keeps the sum within 255; for other input the mask stops a
                // carry into the next channel.
                out |= ((dc * ts / 255 + sc) & 0xFF) << shift;
            }
            const unsigned int aout = as + ad * ts / 255;
            *d = out | ((255 - aout) & 0xFF) << 24;
        }
    }
}

multi_array<unsigned int, 2> colorize(const multi_array<unsigned char, 2>& values, unsigned int colour0,
                                      unsigned int colour1)
{
    // Sharing the bounds of values lets one flat index address matching elements in both arrays.
    multi_array<unsigned int, 2> result(values.base_x(), values.base_y(), values.end_x(), values.end_y());
    const unsigned int a0 = 255 - (colour0 >> 24), a1 = 255 - (colour1 >> 24);
    const unsigned char* in = values.data();
    unsigned int* out = result.data();
    for (std::size_t i = 0, n = values.size(); i < n; ++i) {
        // The weights add up to 255, so no blended byte can exceed 255 and no mask is needed.
        const unsigned int v = in[i], w = 255 - v;
        unsigned int p = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const unsigned int c0 = (colour0 >> shift) & 0xFF, c1 = (colour1 >> shift) & 0xFF;
            p |= ((c0 * w + c1 * v) / 255) << shift;
        }
        // Blending alpha rather than the top byte rounds it down like the colours, so
        // premultiplied inputs never yield a colour above its alpha.
        const unsigned int alpha = (a0 * w + a1 * v) / 255;
        out[i] = p | (255 - alpha) << 24;
    }
    return result;
}

namespace {

template <typename T, int Channels> multi_array<T, 2> box_downscale_impl(const multi_array<T, 2>& source, int factor)
{
    if (factor < 1)
        boost::throw_exception(std::invalid_argument("box_downscale: factor below 1"));
    if (factor == 1 || source.empty())
        return source;
    const int width = source.width(), height = source.height();
    // A zero side would make area 0, and the averages divide by it.
    if (width == 0 || height == 0)
        boost::throw_exception(std::invalid_argument("box_downscale: array empty in one dimension"));
    // Columns and rows left over after the last whole block are dropped: width 10 with factor 4
    // gives 2 columns and ignores the last two. Width 3 gives one column averaged over 3.
    const int out_w = std::max(1, width / factor), out_h = std::max(1, height / factor);
    const int bw = std::min(factor, width), bh = std::min(factor, height);
    const std::uint64_t area = std::uint64_t(bw) * std::uint64_t(bh);
    multi_array<T, 2> result(out_w, out_h);
    // Source blocks are addressed from storage position (0, 0), i.e. from the base.
    const T* src = source.data();
    for (int y = 0; y < out_h; ++y) {
        for (int x = 0; x < out_w; ++x) {
            std::uint64_t sums[Channels] = {};
            for (int by = 0; by < bh; ++by) {
                const T* r = src + std::size_t(bh * y + by) * std::size_t(width) + std::size_t(bw) * x;
                for (int bx = 0; bx < bw; ++bx)
                    for (int c = 0; c < Channels; ++c)
                        sums[c] += (std::uint64_t(r[bx]) >> (8 * c)) & 0xFF;
            }
            std::uint64_t v = 0;
            for (int c = 0; c < Channels; ++c)
                v |= (sums[c] / area) << (8 * c);
            result(x, y) = static_cast<T>(v);
        }
    }
    return result;
}

} // namespace

multi_array<unsigned int, 2> box_downscale(const multi_array<unsigned int, 2>& source, int factor)
{
    return box_downscale_impl<unsigned int, 4>(source, factor);
}

multi_array<unsigned char, 2> box_downscale_u8(const multi_array<unsigned char, 2>& source, int factor)
{
    return box_downscale_impl<unsigned char, 1>(source, factor);
}

} // namespace corvane
