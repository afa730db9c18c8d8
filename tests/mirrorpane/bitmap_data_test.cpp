/*
 * Pins down how bitmap_data behaves, using small literal pixel arrays. The top byte of a pixel is
 * its transparency, 0x00 for opaque and 0xFF for fully transparent, and colour is premultiplied by
 * alpha. The tests follow a bitmap from storage that is created late, through the transparency
 * scan it remembers, to the variants it caches and the native copy it owns. Code that writes
 * pixels directly must call invalidate() before relying on that derived state again. The variant
 * cache limit and the list of bitmaps with native copies are process-wide, so one test can disturb
 * another through them.
 */
#include "mirrorpane/bitmap_data.hpp"
#include "mirrorpane/upscale.hpp"

#include <gtest/gtest.h>

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corvane::mirrorpane {
namespace {

using pixels = corvane::multi_array<unsigned int, 2>;

// Restores the process-wide variant cache limit after a test changes it.
struct limit_guard {
    // The limit is read when the guard is constructed, so the guard must exist before the first
    // call that changes it. Restoring in the destructor also covers a test that returns early
    // through a failed ASSERT.
    std::size_t saved = bitmap_data::variant_cache_limit();
    ~limit_guard() { bitmap_data::set_variant_cache_limit(saved); }
};

// Builds a zero-based array from values listed row by row. The caller must supply exactly w * h of
// them, because the assignment replaces the elements while the extents stay as constructed.
pixels array_of(int w, int h, std::vector<unsigned int> values)
{
    pixels a(w, h);
    a.elements() = std::move(values);
    return a;
}

bitmap_variant_key key(const colour_transform& t, std::uint8_t opacity) { return bitmap_variant_key(t, opacity); }

TEST(BitmapData, PixelsAndLightAreCreatedOnFirstAccess)
{
    bitmap_data d(4, 3);
    // Reading pixels() does not create the storage; materialise() does.
    EXPECT_TRUE(d.pixels().elements().empty());
    d.materialise();
    ASSERT_EQ(d.pixels().size(), 12u);
    // New storage is filled with transparent black. A zero word would be opaque black instead.
    for (unsigned int p : d.pixels().elements())
        EXPECT_EQ(p, 0xFF000000u);
    EXPECT_EQ(d.pixels().stride_y(), 4);
    // Row y starts y strides into the storage, so row 2 of a bitmap 4 wide begins at element 8.
    EXPECT_EQ(d.row(2), d.pixels().data() + 8);
    EXPECT_TRUE(d.light().elements().empty());
    d.materialise_light();
    ASSERT_EQ(d.light().size(), 12u);
    EXPECT_EQ(d.light_row(1), d.light().data() + 4);
    for (unsigned int l : d.light().elements())
        EXPECT_EQ(l, 0u);
    d.reset_light();
    EXPECT_TRUE(d.light().empty());
    EXPECT_EQ(d.light().stride_y(), 0);

    // With no pixel to contradict it, an empty bitmap counts as opaque and has no partial
    // transparency.
    const bitmap_data none;
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.is_opaque());
    EXPECT_FALSE(none.has_partial_transparency());
}

TEST(BitmapData, OversizedOrNegativeSizesThrow)
{
    EXPECT_THROW(bitmap_data(-1, 2), std::length_error);
    EXPECT_THROW(bitmap_data(2, -1), std::length_error);
    // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic, so the size check must not work
    // on a wrapped product.
    EXPECT_THROW(bitmap_data(65536, 65536), std::length_error);
    EXPECT_THROW(bitmap_data(INT_MAX, INT_MAX), std::length_error);
}

TEST(BitmapData, ConstructedFromAnArrayItsIndexZeroBecomesTheOrigin)
{
    // The bounds are half-open: x runs from -16 to 15 and y from -32 to -1, which makes 32 by 32.
    // The stored array is rebased to zero and the place of the old index (0, 0) is kept as the
    // origin, (16, 32). The old index (0, -1) therefore lands at (16, 31).
    pixels a(-16, -32, 16, 0);
    a(-16, -32) = 0x00000001;
    a(0, 0 - 1) = 0x00000002;
    const bitmap_data d(a);
    EXPECT_EQ(d.width(), 32);
    EXPECT_EQ(d.height(), 32);
    EXPECT_EQ(d.origin_x(), 16);
    EXPECT_EQ(d.origin_y(), 32);
    EXPECT_EQ(d.pixels().base_x(), 0);
    EXPECT_EQ(d.pixels().origin_offset(), 0);
    EXPECT_EQ(d.pixels()(0, 0), 1u);
    EXPECT_EQ(d.pixels()(16, 31), 2u);
    // Construction does not scan the pixels; the first transparency query does.
    EXPECT_FALSE(d.scanned());
}

TEST(BitmapData, TransparencyClass)
{
    // The two answers separate three classes. A bitmap is opaque when its top bytes are all 0x00,
    // and partial when at least one lies from 0x01 to 0xFE. Both answers are false when 0xFF
    // occurs with nothing in between, as in the keyed case and the lone transparent pixel at the
    // end.
    const struct {
        std::vector<unsigned int> pixels;
        bool opaque, partial;
    } cases[] = {
        {{0x00123456, 0x00000000}, true, false},
        {{0x00123456, 0xFF000000}, false, false}, // keyed
        {{0x00123456, 0xFF000000, 0x80404040}, false, true},
        {{0x01000000}, false, true},
        {{0xFE000000}, false, true},
        {{0xFF000000}, false, false},
    };
    for (const auto& c : cases) {
        const bitmap_data d(array_of(int(c.pixels.size()), 1, c.pixels));
        EXPECT_EQ(d.is_opaque(), c.opaque);
        EXPECT_EQ(d.has_partial_transparency(), c.partial);
        EXPECT_TRUE(d.scanned());
    }
    // A bitmap never written is all transparent once created.
    bitmap_data fresh(2, 2);
    fresh.materialise();
    EXPECT_FALSE(fresh.is_opaque());
    EXPECT_FALSE(fresh.has_partial_transparency());
}

TEST(BitmapData, TransparencyClassIsComputedOnceUntilInvalidated)
{
    bitmap_data d(array_of(2, 1, {0x00000000, 0x00FFFFFF}));
    // This query runs the scan whose cached result the next checks depend on.
    ASSERT_TRUE(d.is_opaque());
    // A write that bypasses invalidation is not seen: the answer is cached.
    d.row(0)[1] = 0x80000000;
    EXPECT_TRUE(d.is_opaque());
    EXPECT_FALSE(d.has_partial_transparency());
    d.invalidate();
    EXPECT_FALSE(d.scanned());
    EXPECT_FALSE(d.is_opaque());
    EXPECT_TRUE(d.has_partial_transparency());

    // A copy inherits the scan state.
    d.row(0)[1] = 0x00000000; // not invalidated: only a copy of the scan can still say partial
    const bitmap_data copy(d);
    EXPECT_TRUE(copy.scanned());
    EXPECT_TRUE(copy.has_partial_transparency());
}

TEST(BitmapData, VariantKeyEqualityAndHash)
{
    const bitmap_variant_key base;
    EXPECT_EQ(base.transform, colour_transform());
    EXPECT_EQ(base.opacity, 255);
    EXPECT_EQ(base.scale_x, boost::rational<int>(1));
    // The exact constants tie the hash to its present mixing, so a change in how the fields are
    // combined shows up even while equality still works.
    EXPECT_EQ(hash_value(base), std::size_t(7327638955025036238ull));
    EXPECT_EQ(hash_value(key(colour_transform(), 128)), std::size_t(7329382716638272095ull));
    bitmap_variant_key other;
    other.scale_y = boost::rational<int>(2, 3);
    // Scale and flips must take part in equality, or a request for one variant could be answered
    // with another one from the cache.
    EXPECT_NE(other, base);
    EXPECT_NE(hash_value(other), hash_value(base));
    other = base;
    other.flip_y = true;
    EXPECT_NE(other, base);
}

TEST(BitmapData, VariantsRecolourAndFade)
{
    const colour_transform paint_white(0, 0, 0xFFFFFF);
    // Opacity scales alpha and colour together and rounds down. For 0x80404040 at 128, alpha is
    // 255 - 0x80 = 127, 127 * 128 / 255 gives 63, and the stored transparency is 255 - 63 = 0xC0.
    // A channel of 0x40 becomes 0x20.
    const struct {
        bitmap_variant_key key;
        unsigned int in, out;
    } cases[] = {
        {key(colour_transform(), 128), 0x00FF8040, 0x7F804020},
        {key(colour_transform(), 128), 0x80404040, 0xC0202020},
        {key(colour_transform(), 0), 0x00FF8040, 0xFF000000},
        {key(colour_transform(), 0), 0x80404040, 0xFF000000},
        // The offset is scaled by alpha: premultiplied white at alpha 127.
        {key(paint_white, 255), 0x80404040, 0x807F7F7F},
        {key(paint_white, 255), 0xFF000000, 0xFF000000},
        {key(colour_transform::zero(), 255), 0x00ABCDEF, 0x00000000},
        {key(colour_transform(0, 0x0000FF, 0), 255), 0x00FFFFFF, 0x000000FE},
        // Transform first, then opacity.
        {key(paint_white, 128), 0x00000000, 0x7F808080},
    };
    for (const auto& c : cases) {
        // A new bitmap per case means the count of 1 below can come only from this key.
        const bitmap_data d(array_of(1, 1, {c.in}));
        const pixels& v = d.variant(c.key);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v(0, 0), c.out) << std::hex << c.in << " opacity " << std::dec << int(c.key.opacity);
        EXPECT_EQ(d.variant_count(), 1u);
    }

    bitmap_data d(array_of(2, 1, {1, 2}));
    EXPECT_EQ(&d.variant(bitmap_variant_key()), &d.pixels()) << "the default key is the bitmap's own pixels";
    EXPECT_EQ(d.variant_count(), 0u);
    // With no pixels to recolour, even a key other than the default yields the bitmap's own array.
    const bitmap_data nothing;
    EXPECT_EQ(&nothing.variant(key(colour_transform(), 3)), &nothing.pixels());
    // A bitmap never written is materialised by the request.
    const bitmap_data fresh(3, 2);
    const pixels& faded = fresh.variant(key(colour_transform(), 100));
    EXPECT_EQ(faded.width(), 3);
    EXPECT_EQ(faded.stride_y(), 3);
    // Transparent black has alpha 0, so fading leaves it unchanged.
    EXPECT_EQ(faded(2, 1), 0xFF000000u);
}

TEST(BitmapData, MakeVariantFlipsAndTurns)
{
    // 3 × 2: a b c / d e f.
    const pixels src = array_of(3, 2, {'a', 'b', 'c', 'd', 'e', 'f'});
    // Flips come before the turn. With flip_x and swap, abc/def first becomes cba/fed, and the
    // clockwise turn then reads the columns from bottom to top as fc, eb, da. Turning first and
    // mirroring x afterwards would give adbecf.
    const struct {
        bool flip_x, flip_y, swap;
        int width, height;
        const char* out; // row by row
    } cases[] = {
        {false, false, false, 3, 2, "abcdef"}, {true, false, false, 3, 2, "cbafed"},
        {false, true, false, 3, 2, "defabc"},  {true, true, false, 3, 2, "fedcba"},
        {false, false, true, 2, 3, "daebfc"}, // quarter turn clockwise: top row on the right
        {true, false, true, 2, 3, "fcebda"},
    };
    for (const auto& c : cases) {
        bitmap_variant_key k;
        k.flip_x = c.flip_x;
        k.flip_y = c.flip_y;
        k.swap = c.swap;
        const pixels out = bitmap_data::make_variant(src, k);
        ASSERT_EQ(out.width(), c.width);
        ASSERT_EQ(out.height(), c.height);
        // The source pixels are character codes, so the result can be compared as text.
        std::string text;
        for (unsigned int p : out.elements())
            text += char(p);
        EXPECT_EQ(text, c.out) << c.flip_x << c.flip_y << c.swap;
    }
}

TEST(BitmapData, VariantReferencesStayPutWhileTheCacheGrows)
{
    bitmap_data d(array_of(2, 2, {0x00FFFFFF, 0x00808080, 0x80404040, 0xFF000000}));
    const pixels& unlit = d.variant(key(colour_transform::zero(), 255));
    const pixels& lit = d.variant(key(colour_transform(), 200));
    // The contents are copied as well, because an unchanged address alone would not show that the
    // pixels survived.
    const pixels unlit_copy = unlit, lit_copy = lit;
    // Adds 100 distinct keys to the two already cached. At o = 0 the transform equals zero(), but
    // opacity 0 keeps that key apart from the one for unlit.
    for (int o = 0; o < 100; ++o)
        d.variant(key(colour_transform(0, 0, 0x010101 * unsigned(o)), std::uint8_t(o)));
    EXPECT_EQ(d.variant_count(), 102u);
    EXPECT_EQ(&d.variant(key(colour_transform::zero(), 255)), &unlit);
    EXPECT_EQ(&d.variant(key(colour_transform(), 200)), &lit);
    EXPECT_EQ(unlit, unlit_copy);
    EXPECT_EQ(lit, lit_copy);

    // After the pixels change, the same key gives the new pixels.
    d.row(0)[0] = 0x00000000;
    d.invalidate();
    EXPECT_EQ(d.variant_count(), 0u);
    // The new pixel is opaque black, so opacity 200 leaves a transparency of 255 - 200 = 55, or
    // 0x37. A stale variant would still show the faded white, 0x37C8C8C8.
    EXPECT_EQ(d.variant(key(colour_transform(), 200))(0, 0), 0x37000000u);
}

TEST(BitmapData, VariantCacheIsBoundedAndKeepsTheNewestTwo)
{
    limit_guard guard;
    // One variant takes 4 * 4 * 4 = 64 bytes with a 4-byte unsigned int, so the limit of 192 has
    // room for three.
    const std::size_t one = 4 * 4 * sizeof(unsigned int);
    bitmap_data::set_variant_cache_limit(3 * one);
    bitmap_data d(array_of(4, 4, std::vector<unsigned int>(16, 0x00FFFFFF)));
    for (int o = 0; o < 50; ++o) {
        const pixels& a = d.variant(key(colour_transform(), std::uint8_t(o)));
        // This request may evict older variants but has to spare a, whose reference is still in
        // use.
        const pixels& b = d.variant(key(colour_transform::zero(), std::uint8_t(o)));
        // The pair of one draw is intact after both were requested.
        EXPECT_EQ(a(3, 3), scale_pixel_opacity(0x00FFFFFF, unsigned(o)));
        EXPECT_EQ(b(3, 3), scale_pixel_opacity(0x00000000, unsigned(o)));
        EXPECT_LE(d.variant_bytes(), 3 * one);
        EXPECT_LE(d.variant_count(), 3u);
    }
    // Over the limit even with two: the two newest are kept regardless.
    bitmap_data::set_variant_cache_limit(0);
    const pixels& first = d.variant(key(colour_transform(), 1));
    const pixels& second = d.variant(key(colour_transform(), 2));
    EXPECT_EQ(d.variant_count(), 2u);
    EXPECT_EQ(first(0, 0), scale_pixel_opacity(0x00FFFFFF, 1));
    EXPECT_EQ(second(0, 0), scale_pixel_opacity(0x00FFFFFF, 2));
    // Requesting an older key again makes it the newest.
    EXPECT_EQ(&d.variant(key(colour_transform(), 1)), &first);
    // Key 1 was requested just before, so the new key displaces key 2 and the reference in first
    // stays valid.
    d.variant(key(colour_transform(), 3));
    EXPECT_EQ(&d.variant(key(colour_transform(), 1)), &first);
}

TEST(BitmapData, FadingAFullScreenBitmapStaysWithinTheCacheLimit)
{
    bitmap_data d(array_of(640, 480, std::vector<unsigned int>(640 * 480, 0x00336699)));
    std::size_t peak = 0;
    // Opacity 255 with the identity transform is the default key, which returns the bitmap's own
    // pixels. The 256 requests therefore build 255 copies, the last one for opacity 254.
    for (int o = 0; o < 256; ++o) {
        d.variant(key(colour_transform(), std::uint8_t(o)));
        peak = std::max(peak, d.variant_bytes());
    }
    // Unbounded, the 255 faded copies would hold 255 × 1228800 bytes (about 299 MiB).
    EXPECT_LE(peak, bitmap_data::variant_cache_limit());
    EXPECT_GE(d.variant_count(), 2u);
    EXPECT_EQ(d.variant(key(colour_transform(), 254))(639, 479), scale_pixel_opacity(0x00336699, 254));
}

// A native copy that records when it is deleted.
struct recording_native : native_bitmap {
    recording_native(std::vector<int>& log, int id) : log(log), id(id) {}
    ~recording_native() override { log.push_back(id); }
    void draw(const rect&, const rect&, const draw_state&) override {}
    // Written from the destructor, so the vector must outlive the bitmaps that own these objects.
    // The tests declare it before the bitmaps, which makes it the last to be destroyed.
    std::vector<int>& log;
    int id;
};

void give_native(bitmap_data& d, std::vector<int>& log, int id)
{
    d.set_native(std::make_unique<recording_native>(log, id));
}

TEST(BitmapData, NativeCopiesAreReleasedLastLinkedFirst)
{
    std::vector<int> deleted;
    bitmap_data a(1, 1), b(1, 1), c(1, 1), plain(1, 1);
    give_native(a, deleted, 1);
    give_native(b, deleted, 2);
    give_native(c, deleted, 3);
    give_native(b, deleted, 4); // already on the list: stays where it is, the old copy goes
    EXPECT_EQ(deleted, (std::vector<int>{2}));
    EXPECT_EQ(native_bitmap_list().members(), (std::vector<const bitmap_data*>{&a, &b, &c}));
    // One linked and one unlinked bitmap get a variant, so the effect of the release can be
    // compared.
    plain.variant(key(colour_transform(), 9));
    a.variant(key(colour_transform(), 9));
    EXPECT_TRUE(a.linked() && b.linked() && c.linked());
    EXPECT_FALSE(plain.linked());
    release_native_bitmaps();
    // The release works back from the end of a, b, c. Copy 2 was deleted when b received copy 4,
    // so the log gains 3, 4, 1.
    EXPECT_EQ(deleted, (std::vector<int>{2, 3, 4, 1}));
    EXPECT_TRUE(native_bitmap_list().empty());
    EXPECT_FALSE(a.linked() || b.linked() || c.linked());
    EXPECT_EQ(a.native(), nullptr);
    EXPECT_EQ(a.variant_count(), 0u) << "variants go with the native copy";
    EXPECT_EQ(plain.variant_count(), 1u) << "a bitmap without native copy is untouched";
}

TEST(BitmapData, InvalidationAndDestructionDropTheNativeCopy)
{
    std::vector<int> deleted;
    bitmap_data a(1, 1);
    {
        // Leaves scope while linked. Its destructor must delete copy 2 and take b off the list,
        // which would otherwise keep a pointer to a dead object.
        bitmap_data b(1, 1);
        give_native(a, deleted, 1);
        give_native(b, deleted, 2);
    }
    EXPECT_EQ(deleted, (std::vector<int>{2}));
    EXPECT_EQ(native_bitmap_list().members(), (std::vector<const bitmap_data*>{&a}));
    a.variant(key(colour_transform(), 5));
    a.invalidate();
    EXPECT_EQ(deleted, (std::vector<int>{2, 1}));
    EXPECT_FALSE(a.linked());
    EXPECT_EQ(a.variant_count(), 0u);
    a.release_native(); // none: nothing happens
    EXPECT_EQ(deleted.size(), 2u);

    // release_native keeps the scan; copies are never linked.
    give_native(a, deleted, 3);
    // Runs the scan so that the check after release_native() has a cached result to find.
    a.is_opaque();
    const bitmap_data copy(a);
    EXPECT_FALSE(copy.linked());
    EXPECT_EQ(copy.native(), nullptr);
    a.release_native();
    EXPECT_TRUE(a.scanned());
    EXPECT_EQ(deleted.back(), 3);
}

TEST(BitmapData, HandlesShareAndFreeTheData)
{
    // The count sits in the bitmap itself, so copying the handle raises it to 2 and use_count()
    // can be asked of the object.
    boost::intrusive_ptr<bitmap_data_base<unsigned int>> one(new bitmap_data(2, 2));
    auto two = one;
    EXPECT_EQ(one->use_count(), 2u);
    two.reset();
    EXPECT_EQ(one->use_count(), 1u);
    one.reset(); // deleted through the virtual destructor (ASan checks)
}

TEST(BitmapData, PixelArtUpscaleCombinesScalersByFactor)
{
    // A diagonal pattern where Scale2x, Scale3x and nearest all differ.
    const pixels src = array_of(3, 3, {1, 2, 2, 2, 1, 2, 2, 2, 1});
    // Factors of 2 are taken out first, then 3, and the rest falls to nearest. So 12 runs as 2, 2,
    // 3, while 10 runs as 2 and then nearest by 5.
    const struct {
        int factor;
        pixels expected;
    } cases[] = {
        {2, scale2x(src)},
        {3, scale3x(src)},
        {4, scale2x(scale2x(src))},
        {5, upscale_nearest(src, 5)},
        {6, scale3x(scale2x(src))},
        {10, upscale_nearest(scale2x(src), 5)},
        {12, scale3x(scale2x(scale2x(src)))},
    };
    for (const auto& c : cases) {
        bitmap_data d(src);
        d.set_origin({-1, 2});
        // The light plane gets the same pattern as the pixels, so one expected array checks both.
        // No materialise_light() comes first, so the test relies on light_row() to supply the
        // storage.
        for (int y = 0; y < 3; ++y)
            std::copy(src.row(y), src.row(y) + 3, d.light_row(y));
        // The scan and a cached variant are put in place so that the checks below can show the
        // upscale discards them.
        d.is_opaque();
        d.variant(key(colour_transform(), 7));
        d.upscale_pixel_art(c.factor);
        EXPECT_EQ(d.pixels(), c.expected) << c.factor;
        EXPECT_EQ(d.light(), c.expected) << c.factor;
        EXPECT_EQ(d.width(), 3 * c.factor);
        EXPECT_EQ(d.height(), 3 * c.factor);
        EXPECT_EQ(d.origin_x(), -c.factor);
        EXPECT_EQ(d.origin_y(), 2 * c.factor);
        EXPECT_FALSE(d.scanned());
        EXPECT_EQ(d.variant_count(), 0u);
    }
    // These two lines check the pattern itself. If it gave the same result in another order, the
    // case for 12 could not reveal a change of order.
    EXPECT_NE(scale3x(scale2x(scale2x(src))), upscale_nearest(src, 12));
    EXPECT_NE(scale3x(scale2x(scale2x(src))), scale2x(scale2x(scale3x(src))));

    // No pixels exist yet, so the upscale has just the size and origin to change.
    bitmap_data small(2, 2);
    small.set_origin({1, 1});
    small.upscale_pixel_art(6);
    EXPECT_EQ(small.width(), 12);
    EXPECT_EQ(small.height(), 12);
    EXPECT_EQ(small.origin_x(), 6);
    EXPECT_EQ(small.origin_y(), 6);
    EXPECT_TRUE(small.pixels().elements().empty()) << "storage is still created lazily";
}

TEST(BitmapData, NearestUpscaleAndDownscale)
{
    bitmap_data d(array_of(2, 1, {7, 9}));
    d.set_origin({-3, 1});
    d.upscale(3);
    EXPECT_EQ(d.width(), 6);
    EXPECT_EQ(d.height(), 3);
    EXPECT_EQ(d.origin_x(), -9);
    EXPECT_EQ(d.pixels(), upscale_nearest(array_of(2, 1, {7, 9}), 3));

    // Sizes round down but not below 1, so a width of 2 reduced by 3 gives 1. Origins round toward
    // minus infinity: -7 by 2 gives -4, and -1 by 4 gives -1 where truncation would give 0.
    const struct {
        int width, height, origin_x, origin_y, factor;
        int out_width, out_height, out_origin_x, out_origin_y;
    } cases[] = {
        {2, 5, 0, 0, 3, 1, 1, 0, 0},
        {8, 6, -7, 7, 2, 4, 3, -4, 3},
        {8, 6, 5, -1, 4, 2, 1, 1, -1},
    };
    for (const auto& c : cases) {
        bitmap_data s(c.width, c.height);
        s.set_origin({c.origin_x, c.origin_y});
        s.materialise();
        s.downscale(c.factor);
        EXPECT_EQ(s.width(), c.out_width);
        EXPECT_EQ(s.height(), c.out_height);
        EXPECT_EQ(s.origin_x(), c.out_origin_x);
        EXPECT_EQ(s.origin_y(), c.out_origin_y);
        EXPECT_EQ(s.pixels().width(), c.out_width);
        EXPECT_EQ(s.pixels()(0, 0), 0xFF000000u);
        EXPECT_TRUE(s.light().empty());
    }
}

TEST(BitmapData, BadResamplingLeavesTheDataUnchanged)
{
    bitmap_data d(array_of(2, 1, {7, 9}));
    d.is_opaque();
    for (int n : {0, -2}) {
        EXPECT_THROW(d.upscale(n), std::invalid_argument);
        EXPECT_THROW(d.upscale_pixel_art(n), std::invalid_argument);
        EXPECT_THROW(d.downscale(n), std::invalid_argument);
    }
    // The width would be 2 * 2^30 = 2^31, one more than an int can hold. The size must be checked
    // before the pixels are touched, since d has to be intact afterwards.
    EXPECT_THROW(d.upscale(1 << 30), std::length_error);
    EXPECT_THROW(d.upscale_pixel_art(1 << 30), std::length_error);
    // A width of 0 is refused here, not rounded up to 1 as a small non-zero width is.
    bitmap_data line(0, 4);
    EXPECT_THROW(line.downscale(2), std::invalid_argument);
    EXPECT_EQ(line.height(), 4);
    EXPECT_EQ(d.width(), 2);
    EXPECT_EQ(d.pixels(), array_of(2, 1, {7, 9}));
    EXPECT_TRUE(d.scanned());
    d.upscale(1);
    d.downscale(1);
    EXPECT_EQ(d.width(), 2);
    EXPECT_TRUE(d.scanned()) << "a factor of 1 changes nothing";
}

} // namespace
} // namespace corvane::mirrorpane
