// The GPU quad base through a back end that records what it is asked to do:
// the passes and states of each blend mode and light setting, the texel
// kinds and their textures, and clipping.

#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/hw_display_impl.hpp"

#include <gtest/gtest.h>
#include <log_capture.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace corvane::mirrorpane::detail {
namespace {

// Keeps in memory what is uploaded, so that a test can check the area and the converted texels
// without a GPU.
struct recorded_texture : hw_texture {
    recorded_texture(int format, int w, int h) : hw_texture(w, h), format(format) {}
    void upload(int x, int y, int w, int h, const std::uint32_t* texels, int pitch) override
    {
        std::ostringstream out;
        out << x << "," << y << " " << w << "x" << h;
        uploads.push_back(out.str());
        // pitch counts texels, not bytes. The rows are joined without the gap between them, so a 3
        // × 2 upload adds six texels; a further upload would be appended after them.
        for (int row = 0; row < h; ++row)
            first_texels.insert(first_texels.end(), texels + row * pitch, texels + row * pitch + w);
    }
    int format;
    std::vector<std::string> uploads;
    std::vector<std::uint32_t> first_texels;
};

// Records every call of the back end as a line; binds name the texel kind.
class recording_back_end : public hw_display_impl {
public:
    // texture_alpha sets the base's flag that decides whether normal blending needs a pre-pass;
    // clips chooses between recording set_clip and leaving it to the base.
    explicit recording_back_end(bool texture_alpha = false, bool clips = false)
        : hw_display_impl(display_settings(64, 64)), clips_(clips)
    {
        uses_texture_alpha_ = texture_alpha;
    }

    void present() override {}
    void clear(const clear_flags&) override {}

    // The vector holds a reference of its own, so a test can still inspect the texture after the
    // draw that made it. Creation is not written to calls; tests look at textures for that.
    hw_texture_ref create_texture(int format, int w, int h) override
    {
        textures.push_back(new recorded_texture(format, w, h));
        return textures.back();
    }
    void set_colour(int r, int g, int b, int a) override
    {
        line() << "colour " << r << " " << g << " " << b << " " << a;
    }
    void set_mask_mode(bool on) override { line() << "mask " << on; }
    void set_blend(int a, int b, int c, int d) override { line() << "blend " << a << " " << b << " " << c << " " << d; }
    void bind_texture(const hw_texture_ref& texture) override
    {
        // The kind is found by comparing the texture with those the native bitmap already holds.
        // Without native set, or for another bitmap's texture, the line reads "bind ?".
        std::string kind = "?";
        for (int k = 0; k < hw_texel_kind_count && native; ++k)
            if (native->existing(hw_texel_kind(k)) == texture)
                kind = std::to_string(k);
        line() << "bind " << kind;
    }
    void draw_textured_quad(const std::array<float, 8>& p, const std::array<float, 8>& c) override
    {
        // The geometry is kept apart from the call lines, so the expected lists need no
        // coordinates. Each draw overwrites it, leaving that of the last pass.
        line() << "draw";
        positions = p;
        coords = c;
    }
    void set_clip(const rect& r) override
    {
        // Passing the call on lets the Clipping test see what the base does for a back end that
        // cannot clip.
        if (!clips_)
            return hw_display_impl::set_clip(r);
        line() << "clip " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
    }
    void reset_clip() override { line() << "reset clip"; }

    // Overwrites the limits that texture_size reads; call it before asking for a size or drawing
    // with a bitmap.
    void set_limits(point min, point max, bool npot, bool non_square)
    {
        min_texture_size_ = min;
        max_texture_size_ = max;
        non_power_of_two_textures_ = npot;
        non_square_textures_ = non_square;
    }

    std::vector<std::string> calls;
    std::vector<boost::intrusive_ptr<recorded_texture>> textures;
    // Not owned: the test keeps the native bitmap alive and sets this before a draw whose binds it
    // wants to name.
    hw_native_bitmap* native = nullptr;
    std::array<float, 8> positions{}, coords{};

private:
    // Collects one line and appends it to calls in its destructor. The temporary from line() dies
    // at the end of the full statement, after every << has run, so each statement records exactly
    // one complete line.
    struct line_writer {
        std::vector<std::string>& to;
        std::ostringstream out;
        ~line_writer() { to.push_back(out.str()); }
        template <class T> line_writer& operator<<(const T& v)
        {
            out << v;
            return *this;
        }
    };
    line_writer line() { return line_writer{calls, {}}; }
    bool clips_;
};

// Corners run (x, y), right, diagonally opposite, then below the first, in 16.16 fixed point: 2
// becomes 0x20000. Texture coordinates span 0 to size, one texel per pixel, or stay 0 for a flat
// quad. The shift is done unsigned so that a negative coordinate does not shift a negative int.
quad square(int x, int y, int size, bool textured)
{
    const auto f = [](int v) { return int(std::uint32_t(v) << 16); };
    const int t = textured ? size : 0;
    quad q;
    q[0] = {f(x), f(y), 0, 0};
    q[1] = {f(x + size), f(y), f(t), 0};
    q[2] = {f(x + size), f(y + size), f(t), f(t)};
    q[3] = {f(x), f(y + size), 0, f(t)};
    return q;
}

// t0 applies where there is no light and t1 where there is full light; equal transforms make the
// draw independent of the light map. opacity is cut to eight bits, so callers pass 0 to 255.
draw_state state_of(blend_mode mode, int opacity, const colour_transform& t0, const colour_transform& t1)
{
    draw_state s;
    s.blend_mode = mode;
    s.opacity = std::uint8_t(opacity);
    s.set_colour_transform(0, t0);
    s.set_colour_transform(1, t1);
    return s;
}

const colour_transform identity;
// Every weight set, as a grey conversion has it.
const colour_transform grey(std::array<std::uint8_t, 12>{77, 150, 28, 0, 77, 150, 28, 0, 77, 150, 28, 0});
// Each row of four holds the weights of red, green and blue for one output channel, then its
// offset. The offsets 10, 20, 30 come back as the colour of the fourth pass.
const colour_transform grey_with_offset(std::array<std::uint8_t, 12>{77, 150, 28, 10, 77, 150, 28, 20, 77, 150, 28,
                                                                     30});
// Only the first weight is set, so the passes for kinds 1 and 2 would add nothing and are left
// out.
const colour_transform red_only(std::array<std::uint8_t, 12>{255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

// One draw and the complete list of calls it must cause, in order.
struct pass_case {
    const char* what;
    bool texture_alpha;
    bool textured;
    blend_mode mode;
    int opacity;
    colour_transform t0, t1;
    std::vector<std::string> calls;
};

// A pass multiplies a texture by one colour, channel by channel, so a full weight matrix takes
// three passes with the channels rotated. For grey, red is 77 × R + 150 × G + 28 × B: 77 is the
// first number of pass 0, 150 of pass 1 (texels GBR) and 28 of pass 2 (texels BRG).
const std::vector<pass_case>& pass_cases()
{
    // In the colour passes the first blend number is 0 when both transforms agree, otherwise 4 for
    // the unlit and 5 for the lit one. Opacity scales the colours, so 255 at opacity 128 becomes
    // 128. The light modes ignore the transforms and put opacity in alpha alone, while mode 7
    // ignores even opacity: 10 still gives alpha 255.
    static const std::vector<pass_case> cases{
        {"normal, identity: the pre-pass, then one pass of kind 0",
         false,
         true,
         blend_mode::normal,
         255,
         identity,
         identity,
         {"bind 4", "blend 1 7 1 0", "colour 255 255 255 0", "draw", "blend 0 0 1 0", "bind 0", "colour 255 255 255 0",
          "draw"}},
        {"normal at opacity 128 with texture alpha: no pre-pass, the first pass carries alpha",
         true,
         true,
         blend_mode::normal,
         128,
         identity,
         identity,
         {"blend 0 3 1 0", "bind 0", "colour 128 128 128 128", "draw"}},
        {"add with texture alpha: no pass carries alpha",
         true,
         true,
         blend_mode::add,
         255,
         identity,
         identity,
         {"blend 0 0 1 0", "bind 0", "colour 255 255 255 0", "draw"}},
        {"subtract, grey: three passes (kinds 0, 1, 2)",
         false,
         true,
         blend_mode::subtract,
         255,
         grey,
         grey,
         {"blend 0 0 1 0", "bind 0", "colour 77 150 28 0", "draw", "blend 0 0 1 0", "bind 1", "colour 150 28 77 0",
          "draw", "blend 0 0 1 0", "bind 2", "colour 28 77 150 0", "draw"}},
        {"add, grey with offsets: four passes",
         false,
         true,
         blend_mode::add,
         255,
         grey_with_offset,
         grey_with_offset,
         {"blend 0 0 1 0", "bind 0", "colour 77 150 28 0", "draw", "blend 0 0 1 0", "bind 1", "colour 150 28 77 0",
          "draw", "blend 0 0 1 0", "bind 2", "colour 28 77 150 0", "draw", "blend 0 0 1 0", "bind 3",
          "colour 10 20 30 0", "draw"}},
        {"add, unlit and lit differ: set-ups 4 and 5",
         false,
         true,
         blend_mode::add,
         255,
         red_only,
         identity,
         {"blend 4 0 1 0", "bind 0", "colour 255 0 0 0", "draw", "blend 5 0 1 0", "bind 0", "colour 255 255 255 0",
          "draw"}},
        {"light subtract has no set-up of its own",
         false,
         true,
         blend_mode::light_subtract,
         255,
         identity,
         identity,
         {"blend 0 0 1 0", "bind 0", "colour 255 255 255 0", "draw"}},
        {"light add: the alpha texture",
         false,
         true,
         blend_mode::light_add,
         200,
         grey,
         identity,
         {"bind 5", "blend 0 0 0 0", "colour 0 0 0 200", "draw"}},
        {"light max likewise",
         true,
         true,
         blend_mode::light_max,
         90,
         identity,
         identity,
         {"bind 5", "blend 0 0 0 0", "colour 0 0 0 90", "draw"}},
        {"light normal",
         false,
         true,
         blend_mode::light_normal,
         255,
         identity,
         identity,
         {"bind 5", "blend 1 0 0 1", "colour 0 0 0 255", "draw"}},
        {"mode 7: the mask",
         false,
         true,
         blend_mode(7),
         10,
         identity,
         identity,
         {"bind 5", "blend 1 0 1 0", "colour 0 0 0 255", "mask 1", "draw", "mask 0"}},
        {"flat, normal at opacity 128: pre-pass and the transform's colour of white",
         false,
         false,
         blend_mode::normal,
         128,
         red_only,
         red_only,
         {"blend 1 7 1 0", "colour 128 128 128 0", "draw", "blend 0 0 1 0", "colour 128 0 0 0", "draw"}},
        {"flat, lit and unlit with texture alpha",
         true,
         false,
         blend_mode::normal,
         255,
         red_only,
         identity,
         {"blend 4 3 1 0", "colour 255 0 0 255", "draw", "blend 5 0 1 0", "colour 255 255 255 0", "draw"}},
    };
    return cases;
}

TEST(HwDisplay, ThePassesOfEachBlendModeAndLightSetting)
{
    for (const pass_case& c : pass_cases()) {
        SCOPED_TRACE(c.what);
        // A new back end for each case starts with an empty call list and its own texture alpha
        // setting.
        recording_back_end back_end(c.texture_alpha);
        bitmap b(8, 8);
        auto native = back_end.create_native_bitmap(b);
        // Set before the draw, because the binds look up their kind while it runs.
        back_end.native = static_cast<hw_native_bitmap*>(native.get());
        back_end.draw_quad(square(2, 3, 8, c.textured), c.textured ? native.get() : nullptr,
                           state_of(c.mode, c.opacity, c.t0, c.t1));
        // Whole lists are compared, so an extra, missing or reordered state change fails as well
        // as a wrong number.
        EXPECT_EQ(back_end.calls, c.calls);
    }
}

TEST(HwDisplay, OpacityZeroDrawsNothing)
{
    recording_back_end back_end;
    bitmap b(8, 8);
    auto native = back_end.create_native_bitmap(b);
    // All eight modes share one back end, since none may leave a trace. Mode 7 is included
    // although it ignores any other opacity. The empty texture list shows that the draw ends
    // before a texture is made.
    for (int m = 0; m < 8; ++m)
        back_end.draw_quad(square(0, 0, 8, true), native.get(), state_of(blend_mode(m), 0, grey, identity));
    EXPECT_TRUE(back_end.calls.empty());
    EXPECT_TRUE(back_end.textures.empty());
}

TEST(HwDisplay, CornersAreWholePixelsAndTextureCoordinatesCoverTheTexture)
{
    recording_back_end back_end;
    bitmap b(24, 10); // a 32 × 32 texture
    auto native = back_end.create_native_bitmap(b);
    quad q = square(5, 6, 8, true);
    q[1].x += 0xFFFF; // fractions are dropped
    // u is 24.5 and must count as 24. Coordinates are divided by the texture's size, not the
    // bitmap's, which gives 24 / 32 and 10 / 32 for the far corner.
    q[2].u = int(std::uint32_t(24) << 16) | 0x8000;
    q[2].v = int(std::uint32_t(10) << 16);
    back_end.draw_quad(q, native.get(), state_of(blend_mode::add, 255, identity, identity));
    EXPECT_EQ(back_end.positions, (std::array<float, 8>{5, 6, 13, 6, 13, 14, 5, 14}));
    EXPECT_EQ(back_end.coords, (std::array<float, 8>{0, 0, 8.0f / 32, 0, 24.0f / 32, 10.0f / 32, 0, 8.0f / 32}));
}

TEST(HwDisplay, TextureSizes)
{
    // Limits of a pretended device, the size of a bitmap and the texture size expected for it.
    struct size_case {
        point min, max;
        bool npot, non_square;
        point bitmap, texture;
    };
    // Sides are rounded up to powers of two unless npot is set, held between min and max, and made
    // equal to the longer one unless non_square is set. So 33 × 5 becomes 64 × 8 and then 64 × 64,
    // and 300 × 300 under a 64 × 1024 limit becomes 64 × 512.
    const size_case cases[] = {
        {{1, 1}, {256, 256}, false, false, {300, 20}, {256, 256}}, // 512 × 32, capped, made square
        {{1, 1}, {256, 256}, false, false, {0, 0}, {1, 1}},
        {{1, 1}, {256, 256}, false, false, {33, 5}, {64, 64}},
        {{1, 1}, {1024, 1024}, false, true, {300, 20}, {512, 32}},
        {{1, 1}, {1024, 1024}, true, true, {300, 20}, {300, 20}},
        {{16, 8}, {1024, 1024}, true, true, {3, 3}, {16, 8}},
        {{1, 1}, {64, 1024}, false, true, {300, 300}, {64, 512}},
    };
    for (const size_case& c : cases) {
        recording_back_end back_end;
        back_end.set_limits(c.min, c.max, c.npot, c.non_square);
        EXPECT_EQ(back_end.texture_size(c.bitmap), c.texture) << c.bitmap;
    }
}

TEST(HwDisplay, TexelKinds)
{
    // Opaque 0x00112233 and a = 0x7F (transparency 0x80) 0x80102030; bytes
    // listed most significant first.
    struct texel_case {
        hw_texel_kind kind;
        std::uint32_t opaque, translucent;
    };
    // The low byte is alpha, 0xFF minus the transparency: 0x80 gives 0x7F. The colour bytes are
    // only reordered, not multiplied by alpha. Coverage repeats alpha in all four bytes, the
    // pre-pass kind in the three colour bytes, and the alpha kind has it in the low byte alone.
    const texel_case cases[] = {
        {hw_texel_kind::direct, 0x112233FF, 0x1020307F},      {hw_texel_kind::rotated_gbr, 0x223311FF, 0x2030107F},
        {hw_texel_kind::rotated_brg, 0x331122FF, 0x3010207F}, {hw_texel_kind::coverage, 0xFFFFFFFF, 0x7F7F7F7F},
        {hw_texel_kind::pre_pass, 0xFFFFFF00, 0x7F7F7F00},    {hw_texel_kind::alpha, 0xFF, 0x7F},
    };
    for (const texel_case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(hw_texel(c.kind, 0x00112233, true), c.opaque);
        EXPECT_EQ(hw_texel(c.kind, 0x80102030, true), c.translucent);
        // With false as the last argument the low byte is zero, except for the alpha kind, which
        // would have nothing left.
        const std::uint32_t cleared = c.kind == hw_texel_kind::alpha ? 0xFFFFFFFFu : 0xFFFFFF00u;
        EXPECT_EQ(hw_texel(c.kind, 0x00112233, false), c.opaque & cleared);
        EXPECT_EQ(hw_texel(c.kind, 0x80102030, false), c.translucent & cleared);
    }
    EXPECT_EQ(hw_texel(hw_texel_kind::direct, 0xFF000000, true), 0u) << "fully transparent";
}

TEST(HwDisplay, TexturesAreMadePerKindOnFirstUse)
{
    recording_back_end back_end;
    bitmap b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            *b.pixel_for_write({x, y}) = std::uint32_t(x << 16 | y << 8 | 0x40);
    auto native = back_end.create_native_bitmap(b);
    back_end.native = static_cast<hw_native_bitmap*>(native.get());
    const draw_state plain = state_of(blend_mode::add, 255, identity, identity);
    back_end.draw_quad(square(0, 0, 3, true), native.get(), plain);
    // The second, equal draw must find the texture of the first one and upload nothing.
    back_end.draw_quad(square(0, 0, 3, true), native.get(), plain);
    ASSERT_EQ(back_end.textures.size(), 1u) << "kind 0 only, once";
    const recorded_texture& direct = *back_end.textures[0];
    EXPECT_EQ(direct.format, 1) << "opaque";
    EXPECT_EQ(direct.width(), 4);
    EXPECT_EQ(direct.height(), 4);
    EXPECT_EQ(direct.uploads, std::vector<std::string>{"0,0 3x2"});
    // Row by row from the top: pixel (2, 1) is 0x00020140 and becomes 0x02014000. The low bytes
    // are 0 because this back end does not use texture alpha.
    EXPECT_EQ(direct.first_texels,
              (std::vector<std::uint32_t>{0x00004000, 0x01004000, 0x02004000, 0x00014000, 0x01014000, 0x02014000}));
    // The offsets bring in kinds 1, 2 and 3, the normal draw the pre-pass kind 4 and light add
    // kind 5. Kind 0 is there already, which makes six textures in all.
    back_end.draw_quad(square(0, 0, 3, true), native.get(), state_of(blend_mode::add, 255, grey_with_offset, grey));
    back_end.draw_quad(square(0, 0, 3, true), native.get(), state_of(blend_mode::normal, 255, identity, identity));
    back_end.draw_quad(square(0, 0, 3, true), native.get(), state_of(blend_mode::light_add, 255, identity, identity));
    ASSERT_EQ(back_end.textures.size(), 6u);
    // Indexed by texel kind, for an opaque bitmap.
    const int formats[] = {1, 1, 1, 3, 3, 2};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(static_cast<recorded_texture&>(*back_end.native->existing(hw_texel_kind(k))).format, formats[k]) << k;

    // A bitmap with transparency gets format 0 for kind 0; a bitmap beyond
    // the largest texture uploads only what fits.
    bitmap glass(300, 2);
    *glass.pixel_for_write({0, 0}) = 0x80102030;
    auto big = back_end.create_native_bitmap(glass);
    // The quad covers just 3 × 3 pixels, but the upload takes in the bitmap as far as the texture
    // reaches. native still points at the first bitmap, which does no harm as the call lines are
    // not checked here.
    back_end.draw_quad(square(0, 0, 3, true), big.get(), plain);
    EXPECT_EQ(back_end.textures.back()->format, 0);
    EXPECT_EQ(back_end.textures.back()->width(), 256);
    EXPECT_EQ(back_end.textures.back()->uploads, std::vector<std::string>{"0,0 256x2"});
}

TEST(HwDisplay, Clipping)
{
    const quad q = square(0, 0, 4, false);
    const draw_state s = state_of(blend_mode::add, 255, identity, identity);
    {
        // This back end can clip: the clip is set before the first state change and taken back
        // after the last draw.
        recording_back_end back_end(false, true);
        back_end.draw_quad_clipped(q, nullptr, s, rect{1, 2, 3, 4});
        EXPECT_EQ(back_end.calls, (std::vector<std::string>{"clip 1 2 3 4", "blend 0 0 1 0", "colour 255 255 255 0",
                                                            "draw", "reset clip"}));
    }
    // Must exist before the draw to catch its message. This back end leaves set_clip to the base,
    // which logs once and lets the draw go on; reset_clip is called all the same.
    test::log_capture sink;
    recording_back_end back_end;
    back_end.draw_quad_clipped(q, nullptr, s, rect{1, 2, 3, 4});
    EXPECT_EQ(sink.count("Clipping not implemented."), 1);
    EXPECT_EQ(back_end.calls, (std::vector<std::string>{"blend 0 0 1 0", "colour 255 255 255 0", "draw", "reset clip"}))
        << "drawn unclipped";
}

} // namespace
} // namespace corvane::mirrorpane::detail
