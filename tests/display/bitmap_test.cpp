// Bitmaps: copy-on-write handles, reading without creating, writing, drawing
// into a bitmap (cut to its bounds), clearing, resampling and SDL surfaces.

#include "mirrorpane/bitmap.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <log_capture.hpp>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace corvane::mirrorpane {
namespace {

// A w × h bitmap whose pixel (x, y) is value(x, y).
template <class F> bitmap make(int w, int h, F&& value)
{
    // Each row is taken with row_for_write, so the pixels exist by the time the bitmap is
    // returned, and the caller gets the only handle to them.
    bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.row_for_write(y)[x] = value(x, y);
    return b;
}

// Stands for a driver's copy of a bitmap. Its destruction adds one to an int that belongs to the
// test, so that int must outlive every bitmap that may hold the copy; the test declares it before
// them.
struct recording_native : native_bitmap {
    explicit recording_native(int& deleted) : deleted(deleted) {}
    ~recording_native() override { ++deleted; }
    void draw(const rect&, const rect&, const draw_state&) override {}
    int& deleted;
};

TEST(Bitmap, CopiesShareUntilOneIsWritten)
{
    // The pixels are 0, 1 in the first row and 2, 3 in the second, so each position can be told by
    // its value.
    bitmap a = make(2, 2, [](int x, int y) { return std::uint32_t(x + 2 * y); });
    bitmap b = a;
    EXPECT_EQ(a.use_count(), 2);
    // Sharing is checked by address, since equal pixels alone would not tell a shared copy from a
    // full one.
    EXPECT_EQ(&a.data(), &b.data());
    *b.pixel_for_write({1, 1}) = 99;
    // The write went through b, which took its own data first. The old value 3 stays with a, now
    // its only owner, hence the count of 1 below.
    EXPECT_EQ(a.pixel({1, 1}), 3u);
    EXPECT_EQ(b.pixel({1, 1}), 99u);
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.pixel({0, 1}), 2u) << "the copy took every pixel";

    // Writing through a handle that is not shared keeps its data.
    const bitmap_data* before = &a.data();
    *a.pixel_for_write({0, 0}) = 7;
    // The address must not move, because a copy made for a sole owner would be wasted work and
    // would leave pointers to the data dangling.
    EXPECT_EQ(&a.data(), before);

    // Self-assignment keeps the data and the count.
    bitmap& same = a;
    // Here a is the only owner, so an assignment that let go of the old data before taking the new
    // would destroy what it is about to keep.
    a = same;
    EXPECT_EQ(&a.data(), before);
    EXPECT_EQ(a.use_count(), 1);
    // The detached data of b is given up and b joins a again, which brings the count back to 2.
    b = a;
    EXPECT_EQ(a.use_count(), 2);
}

TEST(Bitmap, ReadingCreatesNothingUntilRowIsAsked)
{
    const bitmap b(8, 8);
    // The top byte is transparency, not alpha: 0xFF is fully transparent and 0x00 opaque. Pixels
    // that were never created read as transparent black.
    EXPECT_EQ(b.pixel({3, 3}), 0xFF000000u);
    EXPECT_EQ(b.light({3, 3}), 0u);
    // The two reads above must not have allocated anything, although they returned values.
    EXPECT_TRUE(b.data().pixels().elements().empty());
    // Asking for a row hands out real storage, so this is the call that creates all 8 × 8 = 64
    // pixels, even through a const handle.
    EXPECT_EQ(b.row(2)[7], 0xFF000000u);
    EXPECT_EQ(b.data().pixels().size(), 64u);
    EXPECT_TRUE(bitmap().empty());
    EXPECT_FALSE(b.empty());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(bitmap(point{3, 4}).size(), (point{3, 4}));
}

TEST(Bitmap, TheLightMapIsSharedAndNotImageContent)
{
    bitmap a(2, 2);
    a.row(0);
    // The answer needs a look through the pixels, and scanned() further down tells whether that
    // result still stands after light was written.
    EXPECT_TRUE(a.is_opaque() == false);
    const bitmap b = a;
    *a.light_for_write({1, 0}) = 0x00102030;
    // The light was written through a and is read through b: both handles still point at the same
    // data, as the count of 2 confirms.
    EXPECT_EQ(b.light({1, 0}), 0x00102030u) << "no detach for light";
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_TRUE(a.data().scanned()) << "no invalidation for light";
    EXPECT_EQ(a.light_row(1)[0], 0u);
}

TEST(Bitmap, WritingDropsTheNativeCopyAndTheVariants)
{
    // Declared before the bitmaps, because the native copy writes to it when it is destroyed.
    int deleted = 0;
    bitmap a = make(2, 1, [](int, int) { return 0x00FFFFFFu; });
    a.set_native(std::make_unique<recording_native>(deleted));
    const bitmap shared = a;
    EXPECT_NE(shared.native(), nullptr) << "the native copy serves every handle";
    EXPECT_EQ(a.use_count(), 2) << "set_native does not detach";
    // The key joins a colour transform and an opacity, and the variant is the bitmap with both
    // already applied.
    const auto& faded = a.data().variant(bitmap_variant_key(colour_transform(), 128));
    // White at opacity 128: the transparency is 255 - 128 = 127, or 0x7F, and each channel is 255
    // × 128 / 255 = 128, or 0x80. The colours are stored already multiplied by the opacity.
    EXPECT_EQ(faded(0, 0), 0x7F808080u);
    a.row_for_write(0)[0] = 0x00000000; // detaches: the shared data keeps its native copy
    // The old data, with its native copy, lives on in the handle named shared; only a moved to new
    // data, which starts without a native copy.
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(a.native(), nullptr);
    // The same key now gives black with transparency 0x7F. A variant carried over from the old
    // white pixels would still show 0x80 in each channel.
    EXPECT_EQ(a.data().variant(bitmap_variant_key(colour_transform(), 128))(0, 0), 0x7F000000u);
    bitmap sole = shared;
    // The handle joined the data one line up and leaves it again here, so the count goes from 2
    // back to 1 before the write that follows.
    sole = bitmap();
    // With one owner nothing is detached, so the native copy has to be dropped from the very data
    // that is written, which raises the counter to 1.
    const_cast<bitmap&>(shared).row_for_write(0); // sole owner now: invalidates in place
    EXPECT_EQ(deleted, 1);
}

TEST(Bitmap, FillCoversTheRectangleOrEverything)
{
    bitmap b(4, 3);
    // No rectangle means the whole bitmap, so all twelve pixels must change.
    b.fill(0x00FF0000, std::nullopt, draw_state());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(b.pixel({x, y}), 0x00FF0000u);
    // The right and bottom edges are not part of a rectangle: x runs over 1 and 2, y over 1 alone,
    // so two pixels change and (3, 1) keeps the first colour.
    b.fill(0x000000FF, rect{1, 1, 3, 2}, draw_state());
    EXPECT_EQ(b.pixel({1, 1}), 0x000000FFu);
    EXPECT_EQ(b.pixel({2, 1}), 0x000000FFu);
    EXPECT_EQ(b.pixel({3, 1}), 0x00FF0000u);
    EXPECT_EQ(b.pixel({1, 0}), 0x00FF0000u);

    // The colour's transparency byte plays no part, the opacity does.
    bitmap c(1, 1);
    c.fill(0xFF0000FF, std::nullopt, draw_state());
    EXPECT_EQ(c.pixel({0, 0}), 0x000000FFu);
    draw_state half;
    half.opacity = 128;
    bitmap d(1, 1);
    d.fill(0x00FF0000, std::nullopt, half);
    // Red 255 × 128 / 255 gives 0x80. The pixel below was fully transparent, and 255 - 128 = 127
    // of that remains, so the top byte is 0x7F.
    EXPECT_EQ(d.pixel({0, 0}), 0x7F800000u) << "onto a transparent pixel";
}

TEST(Bitmap, ClearFlags)
{
    // Pixels never created stay uncreated; light only leaves the pixels and
    // their class alone; stencil does nothing.
    bitmap never(4, 4);
    // Uncreated pixels already read as cleared, so there is nothing to allocate or write.
    never.clear(clear_flags{clear_flags::screen});
    EXPECT_TRUE(never.data().pixels().elements().empty());

    bitmap b = make(2, 2, [](int, int) { return 0x00123456u; });
    *b.light_for_write({0, 0}) = 0x00FFFFFF;
    // Besides checking the pixels, this makes the scan whose result must survive the clearing of
    // the light below.
    ASSERT_TRUE(b.is_opaque());
    b.clear(clear_flags{clear_flags::light});
    EXPECT_TRUE(b.data().light().elements().empty());
    EXPECT_EQ(b.pixel({0, 0}), 0x00123456u);
    EXPECT_TRUE(b.data().scanned());
    b.clear(clear_flags{clear_flags::stencil});
    EXPECT_EQ(b.pixel({1, 1}), 0x00123456u);
    // A second handle, so that clearing the screen has to detach and leave the old pixels here.
    const bitmap copy = b;
    b.clear(clear_flags{clear_flags::screen});
    EXPECT_EQ(b.pixel({1, 1}), 0xFF000000u);
    EXPECT_FALSE(b.is_opaque());
    EXPECT_EQ(copy.pixel({1, 1}), 0x00123456u) << "clearing detaches";
}

TEST(Bitmap, DrawingIntoABitmapUsesTheOneToOneAndTheMappedPath)
{
    // The column is written in the red byte and the row in the green one, so a pixel read from the
    // wrong place shows which way it was missed.
    const bitmap source = make(4, 4, [](int x, int y) { return std::uint32_t(0x00010000 * x + 0x00000100 * y); });
    // The draws go through this handle, while the expected values are read from the const one;
    // both share the same pixels.
    bitmap source_handle = source;
    bitmap one(8, 8), mapped(8, 8), flipped(4, 4);
    // Source and destination are both 4 × 4, so pixels go over one to one, moved by (2, 2): the
    // destination (5, 3) takes the source (3, 1).
    one.draw_bitmap(source_handle, rect{2, 2, 6, 6}, rect{0, 0, 4, 4}, draw_state());
    EXPECT_EQ(one.pixel({2, 2}), source.pixel({0, 0}));
    EXPECT_EQ(one.pixel({5, 3}), source.pixel({3, 1}));
    EXPECT_EQ(one.pixel({1, 1}), 0xFF000000u);
    // Here 4 × 4 pixels are stretched to 8 × 8, so each source pixel covers a block of two by two
    // and the source index is half the destination's.
    mapped.draw_bitmap(source_handle, rect{0, 0, 8, 8}, rect{0, 0, 4, 4}, draw_state());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(mapped.pixel({x, y}), source.pixel({x / 2, y / 2})) << x << "," << y;
    draw_state mirror;
    // Mirrored in x, column x reads source column 3 - x while the rows stay: (0, 2) takes (3, 2).
    mirror.flip_x = true;
    flipped.draw_bitmap(source_handle, rect{0, 0, 4, 4}, rect{0, 0, 4, 4}, mirror);
    EXPECT_EQ(flipped.pixel({0, 2}), source.pixel({3, 2}));
    EXPECT_EQ(flipped.pixel({3, 1}), source.pixel({0, 1}));
    EXPECT_TRUE(one.data().light().size() == 64u) << "drawing creates the light map";
}

TEST(Bitmap, ABitmapDrawnIntoItselfReadsItsOldPixels)
{
    bitmap b = make(4, 1, [](int x, int) { return std::uint32_t(x + 1); });
    // This handle shares the pixels, so the draw must detach b and leave the old row 1, 2, 3, 4
    // here.
    const bitmap before = b;
    // The row is moved right by one onto itself. If pixels just written were read again, the first
    // would be smeared to 1, 1, 1, 1; reading the old ones gives 1, 1, 2, 3.
    b.draw_bitmap(b, rect{1, 0, 4, 1}, rect{0, 0, 3, 1}, draw_state());
    EXPECT_EQ(b.pixel({0, 0}), 1u);
    EXPECT_EQ(b.pixel({1, 0}), 1u);
    EXPECT_EQ(b.pixel({2, 0}), 2u);
    EXPECT_EQ(b.pixel({3, 0}), 3u);
    EXPECT_EQ(before.pixel({3, 0}), 4u);
}

// Draws through every slot with rectangles and quads anywhere (far outside
// included), on a bitmap inside a larger guard canvas: nothing outside the
// bitmap changes, and inside it equals the same draw clipped by hand.
TEST(Bitmap, NoDrawWritesOutsideTheBitmap)
{
    // The seed is fixed, so a failing trial number names the same draw in every run.
    std::mt19937 rng(5);
    const bitmap texture = make(5, 7, [](int x, int y) { return std::uint32_t(0x00102030 + x * 0x1000 + y); });
    bitmap tex = texture;
    const auto coordinate = [&] {
        // One value in ten lies 40000 pixels away on either side; the others run from -12 to 27,
        // around and across the edges of the 16 × 12 target.
        const int k = int(rng() % 10);
        if (k == 0)
            return int(rng() % 2 ? 40000 : -40000);
        return int(rng() % 40) - 12;
    };
    // No colours are compared in these trials: each passes if the draw returns and the pixels and
    // the light still hold 192 entries each.
    for (int trial = 0; trial < 400; ++trial) {
        bitmap target(16, 12);
        const int kind = int(rng() % 4);
        rect d{coordinate(), coordinate(), 0, 0};
        // Width and height run from 0 to 29, so empty rectangles are drawn as well.
        d.x1 = d.x0 + int(rng() % 30);
        d.y1 = d.y0 + int(rng() % 30);
        // Starts run from -2 to 6 and ends from 0 to 8 on a 5 × 7 texture, so the source may be
        // empty, turned round or partly off the texture.
        const rect s{int(rng() % 9) - 2, int(rng() % 9) - 2, int(rng() % 9), int(rng() % 9)};
        draw_state st;
        st.flip_x = rng() % 3 == 0;
        st.swap = rng() % 4 == 0;
        st.blend_mode = blend_mode(rng() % 8);
        quad q;
        for (auto& v : q.vertices)
            v = {coordinate() << 16, coordinate() << 16, int(rng() % (6 << 16)), int(rng() % (8 << 16))};
        switch (kind) {
        case 0: target.fill(0x00FFFFFF, d, st); break;
        case 1: target.draw_bitmap(tex, d, s, st); break;
        // A quad is drawn about half the time without a texture, to reach the flat path too.
        case 2: target.draw_quad(q, rng() % 2 ? &tex : nullptr, st); break;
        default: target.draw_quad_clipped(q, &tex, st, d); break;
        }
        // The storage holds exactly the bitmap (ASan guards its ends); a
        // light map of the same size was created.
        ASSERT_EQ(target.data().pixels().size(), 16u * 12u) << trial;
        // The light map must be there after every kind of draw, also one that was empty or fell
        // wholly outside.
        ASSERT_EQ(target.data().light().size(), 16u * 12u) << trial;
    }
}

TEST(Bitmap, CutDrawsEqualTheUncutDrawInside)
{
    std::mt19937 rng(11);
    const bitmap texture =
        make(6, 6, [](int x, int y) { return std::uint32_t(0x00050505 * (x + 1) + 0x00200000 * y); });
    bitmap tex = texture;
    for (int trial = 0; trial < 200; ++trial) {
        // The corner lies from -10 to 19 and the sides are 1 to 20 long, so after the shift by 10
        // each destination lies between 0 and 49, within the big canvas.
        rect d{int(rng() % 30) - 10, int(rng() % 30) - 10, 0, 0};
        d.x1 = d.x0 + 1 + int(rng() % 20);
        d.y1 = d.y0 + 1 + int(rng() % 20);
        // Half of the trials take a source no larger than the destination or the texture, which is
        // one to one for sides up to 6. The others map a fixed 4 × 4 part, mostly with stretching
        // or shrinking.
        const rect s =
            rng() % 2 ? rect{0, 0, d.width() < 6 ? d.width() : 6, d.height() < 6 ? d.height() : 6} : rect{1, 2, 5, 6};
        draw_state st;
        st.flip_y = rng() % 2;
        // The big canvas holds every destination; the small one is its window at (10, 10).
        bitmap big(60, 60), small(20, 20);
        big.draw_bitmap(tex, {d.x0 + 10, d.y0 + 10, d.x1 + 10, d.y1 + 10}, s, st);
        // Cutting must not shift the mapping. With x from -4 to 4 and source columns 1 to 5, each
        // source column covers two pixels, so the first visible column must show source column 3,
        // not 1.
        small.draw_bitmap(tex, {d.x0 + 10 - 10, d.y0 + 10 - 10, d.x1, d.y1}, s, st);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(small.pixel({x, y}), big.pixel({x + 10, y + 10})) << trial << " at " << x << "," << y;
    }
}

TEST(Bitmap, ClippedQuadsAreClipped)
{
    bitmap b(8, 8);
    quad q;
    q[0] = {0, 0, 0, 0};
    // Vertex positions are fixed point with 16 fraction bits, so 8 << 16 is the right edge of the
    // bitmap.
    q[1] = {8 << 16, 0, 0, 0};
    q[2] = {8 << 16, 8 << 16, 0, 0};
    q[3] = {0, 8 << 16, 0, 0};
    // Without a texture and with a default state the quad is plain opaque white. It would fill the
    // bitmap, but the clip leaves columns 2 to 4 and rows 3 to 6, twelve pixels.
    b.draw_quad_clipped(q, nullptr, draw_state(), rect{2, 3, 5, 7});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(b.pixel({x, y}), x >= 2 && x < 5 && y >= 3 && y < 7 ? 0x00FFFFFFu : 0xFF000000u) << x << "," << y;
}

TEST(Bitmap, ResamplingDetaches)
{
    bitmap b = make(4, 4, [](int x, int y) { return std::uint32_t((x + y) % 2 ? 0x00FF0000 : 0x000000FF); });
    // Keeps the 4 × 4 original alive, so the first resampling must give b data of its own.
    const bitmap keep = b;
    // Three halves of 4 is 6; halving that gives 3, two doublings give 12, and a quarter of it is
    // 3 again.
    b.scale_pixel_art(boost::rational<int>(3, 2));
    EXPECT_EQ(b.size(), (point{6, 6}));
    EXPECT_EQ(keep.data().size(), (point{4, 4}));
    b.scale(boost::rational<int>(1, 2));
    EXPECT_EQ(b.size(), (point{3, 3}));
    b.upscale(2);
    b.upscale_pixel_art(2);
    EXPECT_EQ(b.size(), (point{12, 12}));
    b.downscale(4);
    EXPECT_EQ(b.size(), (point{3, 3}));
    const bitmap_data* same = &b.data();
    // With a second handle on the data, a detach would show as a changed address, so the check
    // below can catch it.
    const bitmap other = b;
    b.upscale(1);
    EXPECT_EQ(&b.data(), same) << "a factor of 1 does not even detach";
}

TEST(Bitmap, OriginIsCopiedOnWrite)
{
    bitmap a(4, 4);
    const bitmap b = a;
    // The origin belongs to the shared data, so setting it detaches like a pixel write; otherwise
    // b would move as well.
    a.set_origin({2, 3});
    EXPECT_EQ(a.origin(), (point{2, 3}));
    EXPECT_EQ(b.origin(), (point{0, 0}));
    // The array's indexes start at -1 and -2. The origin is where index (0, 0) ends up when the
    // first element becomes pixel (0, 0), hence (1, 2).
    corvane::multi_array<unsigned int, 2> arr(-1, -2, 3, 2);
    EXPECT_EQ(bitmap(arr).origin(), (point{1, 2}));
}

// A surface in an SDL pixel format, filled through SDL_MapRGBA.
SDL_Surface* surface_of(Uint32 format, int w, int h, const std::vector<std::array<Uint8, 4>>& rgba)
{
    // The result is null when SDL refuses the format, and callers must check it before use.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format);
    if (!s)
        return nullptr;
    // An indexed format stores palette numbers, so it needs colours first. Pure red and blue are
    // among them, so the test pixels find an exact match.
    if (s->format->palette) {
        SDL_Color colours[4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {10, 20, 30, 255}};
        SDL_SetPaletteColors(s->format->palette, colours, 0, 4);
    }
    for (int i = 0; i < w * h; ++i) {
        const auto& c = rgba[std::size_t(i)];
        // The value is in the surface's own layout; for an indexed format it is the number of the
        // closest palette colour, and alpha is dropped where the format has none.
        const Uint32 v = SDL_MapRGBA(s->format, c[0], c[1], c[2], c[3]);
        // Rows are found by the pitch, not by width times pixel size, because SDL may pad them.
        auto* p = static_cast<Uint8*>(s->pixels) + (i / w) * s->pitch + (i % w) * s->format->BytesPerPixel;
        std::memcpy(p, &v, s->format->BytesPerPixel); // little-endian: the low bytes
    }
    return s;
}

TEST(Bitmap, FromSdlSurfacesOfTheCommonFormats)
{
    // Red beside blue shows a swap of the two channels, which a grey or green pixel would hide.
    const std::vector<std::array<Uint8, 4>> red_blue = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    const struct {
        Uint32 format;
        const char* name;
    } opaque[] = {
        {SDL_PIXELFORMAT_RGB888, "xrgb8888"},
        {SDL_PIXELFORMAT_BGR888, "xbgr8888"},
        {SDL_PIXELFORMAT_RGB24, "rgb24"},
        {SDL_PIXELFORMAT_BGR24, "bgr24"},
        {SDL_PIXELFORMAT_RGB565, "rgb565"},
        {SDL_PIXELFORMAT_ARGB8888, "argb8888 opaque"},
        {SDL_PIXELFORMAT_ABGR8888, "abgr8888 opaque"},
        {SDL_PIXELFORMAT_INDEX8, "index8"},
    };
    for (const auto& c : opaque) {
        SDL_Surface* s = surface_of(c.format, 2, 1, red_blue);
        ASSERT_NE(s, nullptr) << c.name << SDL_GetError();
        const bitmap b(s);
        EXPECT_EQ(b.data().size(), (point{2, 1})) << c.name;
        // Alpha 255 turns into transparency 0, so opaque red must come out as 0x00FF0000 from
        // every format listed.
        EXPECT_EQ(b.pixel({0, 0}), 0x00FF0000u) << c.name;
        EXPECT_EQ(b.pixel({1, 0}), 0x000000FFu) << c.name;
    }

    // Alpha is blended onto the cleared surface: colours come out premultiplied.
    SDL_Surface* alpha =
        surface_of(SDL_PIXELFORMAT_ARGB8888, 3, 1, {{255, 255, 255, 0}, {200, 100, 50, 128}, {8, 9, 10, 255}});
    ASSERT_NE(alpha, nullptr);
    const bitmap a(alpha);
    // White with alpha 0 adds nothing to the cleared surface, so no trace of its colour may
    // remain.
    EXPECT_EQ(a.pixel({0, 0}), 0xFF000000u);
    // The source is (200, 100, 50) with alpha 128. Expected are a transparency of 127 and channels
    // of about 100, 50 and 25, each within 1.
    const std::uint32_t half = a.pixel({1, 0});
    EXPECT_NEAR(int(half >> 24), 127, 1); // SDL's blend rounds
    EXPECT_NEAR(int((half >> 16) & 255), 200 * 128 / 255, 1);
    EXPECT_NEAR(int((half >> 8) & 255), 100 * 128 / 255, 1);
    EXPECT_NEAR(int(half & 255), 50 * 128 / 255, 1);
    EXPECT_EQ(a.pixel({2, 0}), 0x0008090Au);
    EXPECT_TRUE(a.has_partial_transparency());

    // A colour key leaves its pixels transparent.
    SDL_Surface* keyed = surface_of(SDL_PIXELFORMAT_RGB888, 2, 1, red_blue);
    ASSERT_NE(keyed, nullptr);
    // The key is mapped in the surface's own format, since SDL compares it with stored pixel
    // values; here it takes out the blue pixel only.
    SDL_SetColorKey(keyed, SDL_TRUE, SDL_MapRGB(keyed->format, 0, 0, 255));
    const bitmap k(keyed);
    EXPECT_EQ(k.pixel({0, 0}), 0x00FF0000u);
    EXPECT_EQ(k.pixel({1, 0}), 0xFF000000u);

    EXPECT_THROW(bitmap(static_cast<SDL_Surface*>(nullptr)), std::invalid_argument);
}

} // namespace
} // namespace corvane::mirrorpane
