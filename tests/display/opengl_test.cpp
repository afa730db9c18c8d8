// The "opengl2" driver under Xvfb with Mesa's software OpenGL: the test frame
// against the software driver's, what each draw costs in GL calls (the
// driver counts them), textures, the light map, clipping, clears, driver
// switches and the fallbacks when OpenGL lacks what the driver needs.

#include <GL/glew.h>

#include "display_test_support.hpp"
#include "frame.hpp"
#include "golden.hpp"

#include "core/error.hpp"
#include "mirrorpane/display.hpp"
#include "mirrorpane/native_copy.hpp"
#include "mirrorpane/opengl_util.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <keep_mesa_loaded.hpp>
#include <log_capture.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace corvane::mirrorpane {
namespace {

display_settings gl_settings(point size)
{
    display_settings s(size);
    s.driver = "opengl2";
    s.title = "opengl2";
    return s;
}

// The GL calls made while f runs, by entry point (only those made).
std::map<std::string, std::uint64_t> calls_during(const std::function<void()>& f)
{
    const auto before = gl_call_counts();
    f();
    std::map<std::string, std::uint64_t> made;
    for (const auto& [name, count] : gl_call_counts()) {
        const auto it = before.find(name);
        const std::uint64_t earlier = it == before.end() ? 0 : it->second;
        if (count != earlier)
            made[name] = count - earlier;
    }
    return made;
}

std::string describe(const std::map<std::string, std::uint64_t>& calls)
{
    std::ostringstream out;
    for (const auto& [name, count] : calls)
        out << name << " ×" << count << " ";
    return out.str();
}

std::uint64_t count_of(const std::map<std::string, std::uint64_t>& calls, const std::string& name)
{
    const auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}

bitmap solid(int w, int h, std::uint32_t colour)
{
    bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        std::fill_n(b.row_for_write(y), w, colour);
    return b;
}

// The size of the texture bound on unit 0 (the one the last textured draw used).
point texture_size_on_unit0()
{
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glActiveTexture(GLenum(active)); // the driver's own record of the active unit stays right
    return {w, h};
}

bool inside(const rect& r, point p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

std::uint32_t colour_at(display& d, point p) { return d.screenshot().pixel(p) & 0x00FFFFFF; }

// The test frame: how the picture of "opengl2" may differ from the software
// driver's. Everything outside the areas below is exact: opaque and keyed
// copies, add, subtract, light add, light subtract and light max (which this
// driver, like the software one, takes in the light map), lit and mixed draws
// and fills, whole-number scales and quarter turns. The shaders compute the
// source pixel with the rasteriser's own integer arithmetic; what differs is
// only what the fixed-function blender does with the destination.
struct frame_area {
    const char* what;
    rect area;
    int tolerance;           // largest difference per channel
    int reach = 0;           // how far away (in pixels) the software pixel it matches may lie
    bool tile_texel = false; // or the tile's texel one step from the software's
};

const frame_area frame_areas[] = {
    // Over a translucent source GL rounds d × t / 255 where the rasteriser
    // truncates it: normal blending of partly transparent pixels and of any
    // pixel at an opacity below 255 is within 1.
    {"glass in blend mode 0", {4, 4, 40, 36}, 1},
    {"sprite and glass at opacity 128", {4, 40, 54, 64}, 1},
    {"light normal into the light map, then lit tiles", {110, 76, 150, 108}, 1},
    {"fill at opacity 100", {284, 40, 316, 90}, 1},
    {"glass scaled 3/2", {270, 150, 300, 175}, 1},
    // Free geometry: GL decides coverage and texel by its own edge and
    // sampling rules (pixel centres), the rasteriser by its own (edges
    // stepped per row, texels from the left end of each span). Edges of
    // turned quads may lie a pixel further, a turned tile may show the texel
    // next to the one the rasteriser took (each texel of the tile has its own
    // colour), and a mirrored scaled bitmap may take a texel met exactly on its
    // border from the other side.
    {"tile turned by 30 degrees", {170, 108, 220, 150}, 0, 1, true},
    {"flat quad turned by 30 degrees at opacity 160", {220, 108, 262, 150}, 1, 1},
    {"sprite mapped to 60 × 20 and mirrored", {4, 180, 64, 200}, 0, 1},
};

// The texel of the test frame's tile that has this colour, if any.
std::optional<point> tile_texel(std::uint32_t p)
{
    const std::uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    if ((p >> 24) != 0 || r % 8 || g % 8 || (b != 200 && b != 60))
        return std::nullopt;
    return point{int(r / 8), int(g / 8)};
}

// The largest channel difference between two pixels.
int difference(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return most;
}

TEST(OpenGl2Frame, DrawsTheTestFrameLikeTheSoftwareDriver)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    test::frame_assets assets;

    // The software picture: the frame drawn into a bitmap, which is the
    // golden frame above its reflected band.
    bitmap reference(test::frame_size);
    test::draw_frame_body(render_context(reference), assets);
    const bitmap golden = test::read_png(std::string(CORVANE_SOURCE_DIR) + "/tests/data/display/frame.png");
    ASSERT_EQ(golden.width(), test::frame_size.x);
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < test::frame_size.x; ++x)
            ASSERT_EQ(reference.pixel({x, y}) & 0xFFFFFF, golden.pixel({x, y}) & 0xFFFFFF) << x << ", " << y;

    display d(gl_settings(test::frame_size));
    ASSERT_EQ(d.settings().driver, "opengl2");
    ::test::keep_mesa_loaded();
    test::draw_frame_body(render_context(d), assets);
    const bitmap shot = d.screenshot();
    ASSERT_EQ(shot.width(), test::frame_size.x);
    ASSERT_EQ(shot.height(), test::frame_size.y);
    EXPECT_TRUE(shot.is_opaque());
    EXPECT_TRUE(test::matches_golden("frame_opengl2", shot));

    int wrong = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const std::uint32_t got = shot.pixel({x, y});
            if (got == reference.pixel({x, y}))
                continue;
            const auto* in = std::find_if(std::begin(frame_areas), std::end(frame_areas), [&](const frame_area& a) {
                return inside(a.area, {x, y});
            });
            bool near = false;
            if (in != std::end(frame_areas) && in->tile_texel) {
                const auto a = tile_texel(got), b = tile_texel(reference.pixel({x, y}));
                near = a && b && std::abs(a->x - b->x) <= 1 && std::abs(a->y - b->y) <= 1;
            }
            if (in != std::end(frame_areas))
                for (int dy = -in->reach; dy <= in->reach && !near; ++dy)
                    for (int dx = -in->reach; dx <= in->reach && !near; ++dx)
                        near = inside(rect{0, 0, reference.width(), reference.height()}, {x + dx, y + dy}) &&
                               difference(got, reference.pixel({x + dx, y + dy})) <= in->tolerance;
            if (!near && wrong++ < 10)
                ADD_FAILURE() << "(" << x << ", " << y << ") is 0x" << std::hex << got << ", software 0x"
                              << reference.pixel({x, y}) << std::dec << " in "
                              << (in == std::end(frame_areas) ? "an exact area" : in->what);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(OpenGl2, DrawsAreCachedDownToTheDrawCall)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    display d(gl_settings({64, 48}));
    ASSERT_EQ(d.settings().driver, "opengl2");
    ::test::keep_mesa_loaded();
    render_context c(d);
    bitmap tile = solid(8, 8, 0x00806040);
    render_context lit = c;
    lit.state().set_colour_transform(0, colour_transform::zero());

    // One program for each (textured, lit) pair, made on first use.
    const auto first = calls_during([&] {
        c.fill(0x00102030);
        c.draw_at_origin(tile);
        lit.fill(0x00FFFFFF);
        lit.draw_at_origin(tile);
    });
    EXPECT_EQ(count_of(first, "glCreateProgram"), 4u) << describe(first);
    EXPECT_EQ(count_of(first, "glLinkProgram"), 4u);
    EXPECT_EQ(count_of(first, "glCompileShader"), 4u) << "the vertex shader exists from the start";
    const auto again = calls_during([&] {
        c.fill(0x00102030);
        c.draw_at_origin(tile);
        lit.fill(0x00FFFFFF);
        lit.draw_at_origin(tile);
        // Light subtract with two different transforms is not lit: it draws
        // with the unlit program into the light map.
        lit.draw_at_origin(tile, blend_mode::light_subtract);
    });
    EXPECT_EQ(count_of(again, "glCreateProgram"), 0u) << describe(again);
    EXPECT_EQ(count_of(again, "glFramebufferTexture2D"), 1u) << "the light map became the target";

    // The same draw twice: the second sets no state.
    c.draw_at_origin(tile);
    const auto repeated = calls_during([&] { c.draw_at_origin(tile); });
    const std::map<std::string, std::uint64_t> bare{
        {"glEnable", 1},     {"glVertexAttribPointer", 2},      {"glEnableVertexAttribArray", 2},
        {"glDrawArrays", 1}, {"glDisableVertexAttribArray", 2}, {"glGetError", 1}};
    EXPECT_EQ(repeated, bare) << describe(repeated);

    // Opacity 0 makes no GL call at all.
    render_context hidden = c;
    hidden.multiply_opacity(0);
    EXPECT_TRUE(calls_during([&] {
                    hidden.draw_at_origin(tile);
                    hidden.fill(0x00FFFFFF);
                }).empty());
    EXPECT_EQ(colour_at(d, {1, 1}), 0x806040u);
}

TEST(OpenGl2, TexturesFollowTheBitmapsPixels)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    test::log_capture sink;
    display d(gl_settings({64, 48}));
    ASSERT_EQ(d.settings().driver, "opengl2");
    ::test::keep_mesa_loaded();
    render_context c(d);

    // Uploaded on the first draw only, again after the pixels change.
    bitmap tile = solid(8, 8, 0x00806040);
    EXPECT_EQ(count_of(calls_during([&] { c.draw_at_origin(tile); }), "glTexSubImage2D"), 1u);
    EXPECT_EQ(count_of(calls_during([&] { c.draw_at_origin(tile); }), "glTexSubImage2D"), 0u);
    const auto changed = calls_during([&] {
        *tile.pixel_for_write({0, 0}) = 0x00FF0000; // drops the texture
        c.draw_at_origin(tile);
    });
    EXPECT_EQ(count_of(changed, "glDeleteTextures"), 1u) << describe(changed);
    EXPECT_EQ(count_of(changed, "glTexSubImage2D"), 1u);
    EXPECT_EQ(colour_at(d, {0, 0}), 0xFF0000u);
    EXPECT_EQ(colour_at(d, {1, 0}), 0x806040u);

    // Power-of-two textures hold the pixels in their top-left corner.
    bitmap wide = solid(300, 20, 0x00000000);
    *wide.pixel_for_write({299, 19}) = 0x0000FF00;
    render_context shifted = c;
    shifted.translate(-299 + 63, -19 + 47);
    shifted.draw_at_origin(wide);
    EXPECT_EQ(texture_size_on_unit0(), (point{512, 32}));
    EXPECT_EQ(colour_at(d, {63, 47}), 0x00FF00u);
    EXPECT_EQ(colour_at(d, {62, 47}), 0u);

    // Too wide for a texture: the upload fails, naming the call, and the
    // display goes on drawing.
    bitmap huge = solid(10000, 10, 0x00FFFFFF);
    sink.clear();
    EXPECT_THROW(c.draw_at_origin(huge), exception);
    EXPECT_EQ(sink.count("glTexSubImage2D: Invalid value."), 1) << ::testing::PrintToString(sink.texts());
    EXPECT_EQ(huge.native(), nullptr);
    c.fill(0x00000000);
    c.draw_at_origin(tile);
    EXPECT_EQ(colour_at(d, {0, 0}), 0xFF0000u);
}

TEST(OpenGl2, TheLightMapClipsAndClears)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    display d(gl_settings({640, 480}));
    ASSERT_EQ(d.settings().driver, "opengl2");
    ::test::keep_mesa_loaded();
    render_context c(d);
    bitmap grey = solid(16, 16, 0x00808080);
    bitmap light = solid(8, 8, 0x00FF8000);

    // Lit draws read the light map, which covers the logical screen.
    render_context lit = c;
    lit.state().set_colour_transform(0, colour_transform::zero());
    c.draw(light, {4, 4}, blend_mode::light_add);
    lit.draw_at_origin(grey);
    EXPECT_EQ(colour_at(d, {0, 0}), 0u) << "dark without light";
    EXPECT_EQ(colour_at(d, {5, 5}), 0x804000u) << "lit by orange";
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLfloat inverse[2] = {0, 0};
    glGetUniformfv(GLuint(program), glGetUniformLocation(GLuint(program), "u_inv_screen_dim"), inverse);
    EXPECT_EQ(inverse[0], 1.0f / 1024);
    EXPECT_EQ(inverse[1], 1.0f / 512);

    // Stencil alone clears neither picture nor light.
    d.clear(clear_flags{clear_flags::stencil});
    EXPECT_EQ(colour_at(d, {5, 5}), 0x804000u);
    lit.draw_at_origin(grey);
    EXPECT_EQ(colour_at(d, {5, 5}), 0x804000u);
    // Screen and light together.
    d.clear(clear_flags{clear_flags::screen | clear_flags::light});
    EXPECT_EQ(colour_at(d, {5, 5}), 0u);
    render_context full = lit;
    full.state().set_colour_transform(0, colour_transform());
    full.draw_at_origin(grey);
    lit.draw_at_origin(grey);
    EXPECT_EQ(colour_at(d, {5, 5}), 0u) << "the light is gone";

    // Clipping in window pixels, whose rows GL counts from the bottom.
    d.clear(clear_flags{clear_flags::screen});
    render_context clipped = c;
    clipped.clip(10, 20, 110, 220);
    clipped.fill(0x00FFFFFF);
    const bitmap shot = d.screenshot();
    for (const point& p : {point{10, 20}, point{109, 20}, point{10, 219}, point{109, 219}})
        EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p;
    for (const point& p : {point{9, 20}, point{110, 20}, point{10, 19}, point{10, 220}, point{50, 300}})
        EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, 0u) << p;
    // An empty clip shows nothing.
    render_context none = c;
    none.clip(30, 30, 30, 40);
    none.fill(0x00FF0000);
    EXPECT_EQ(colour_at(d, {30, 30}), 0xFFFFFFu);
}

TEST(OpenGl2, SwitchingDriversKeepsBitmapsDrawable)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    bitmap a = solid(4, 4, 0x00FF0000), b = solid(4, 4, 0x000000FF);
    display_settings s = gl_settings({32, 32});
    s.driver = "software";
    display d(s);
    const auto draw_both = [&] {
        render_context c(d);
        c.draw(a, {0, 0});
        c.draw(b, {8, 0});
        EXPECT_EQ(colour_at(d, {1, 1}), 0xFF0000u) << d.settings().driver;
        EXPECT_EQ(colour_at(d, {9, 1}), 0x0000FFu) << d.settings().driver;
    };
    draw_both();
    ASSERT_NE(a.native(), nullptr);
    for (const char* driver : {"opengl2", "software"}) {
        s.driver = driver;
        const auto switched = calls_during([&] { d.open(s); });
        ASSERT_EQ(d.settings().driver, driver);
        ::test::keep_mesa_loaded();
        EXPECT_EQ(a.native(), nullptr) << "released with the driver that made it";
        EXPECT_TRUE(native_bitmap_list().empty());
        if (std::string(driver) == "software") {
            EXPECT_EQ(count_of(switched, "glDeleteTextures"), 2u + 1u) << "two bitmaps and the light map";
        }
        draw_both();
    }
}

TEST(OpenGl2, ErrorsAreLoggedWithTheCallsName)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    display d(gl_settings({16, 16}));
    ASSERT_EQ(d.settings().driver, "opengl2");
    ::test::keep_mesa_loaded();
    test::log_capture sink;
    struct error_case {
        std::function<void()> cause;
        const char* context;
        const char* line;
    };
    const error_case cases[] = {
        {[] { glEnable(GL_TEXTURE_WIDTH); }, "glEnable", "glEnable: Invalid enum."},
        {[] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }, nullptr,
         "OpenGL error: Invalid value."},
        {[] { glUseProgram(0xFFFF); }, "glUseProgram", "glUseProgram: Invalid value."},
        {[] { glEndQuery(GL_SAMPLES_PASSED); }, "glEndQuery", "glEndQuery: Invalid operation."},
    };
    EXPECT_FALSE(gl_check_errors("nothing"));
    for (const error_case& e : cases) {
        sink.clear();
        e.cause();
        EXPECT_TRUE(gl_check_errors(e.context)) << e.line;
        EXPECT_EQ(sink.texts(), std::vector<std::string>{e.line});
        EXPECT_FALSE(gl_check_errors(e.context)) << "drained";
    }
    glEnable(GL_TEXTURE_WIDTH);
    try {
        gl_check("glEnable");
        ADD_FAILURE() << "no exception";
    } catch (const exception& e) {
        const std::string* description = boost::get_error_info<error_description_info>(e);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(*description, "glEnable: Invalid enum.");
    }
}

// Mesa can pretend to be an older OpenGL: the driver then refuses to open and
// the display falls back to the software driver.
struct fallback_case {
    const char* name;
    const char* version;
    const char* extensions;
    const char* line;
};

void PrintTo(const fallback_case& c, std::ostream* out) { *out << c.name; }

class OpenGl2Fallback : public ::testing::TestWithParam<fallback_case> {};

TEST_P(OpenGl2Fallback, TheSoftwareDriverOpensInstead)
{
    ::setenv("MESA_GL_VERSION_OVERRIDE", GetParam().version, 1);
    ::setenv("MESA_EXTENSION_OVERRIDE", GetParam().extensions, 1);
    // The display closes the context it tried before it falls back.
    ::test::load_mesa_for_good();
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    test::log_capture sink;
    display d(gl_settings({32, 32}));
    ASSERT_TRUE(d.is_open());
    EXPECT_EQ(d.settings().driver, "software");
    EXPECT_EQ(sink.count(GetParam().line), 1) << ::testing::PrintToString(sink.texts());
    render_context(d).fill(0x00123456);
    EXPECT_EQ(colour_at(d, {3, 3}), 0x123456u);
}

INSTANTIATE_TEST_SUITE_P(
    OldOpenGl, OpenGl2Fallback,
    ::testing::Values(fallback_case{"OpenGl15", "1.5", "", "OpenGL 2.0 not supported."},
                      fallback_case{"NoFramebufferObjects", "2.1",
                                    "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object",
                                    "Framebuffer objects (OpenGL 3.0 or ARB_framebuffer_object) not supported."}),
    [](const ::testing::TestParamInfo<fallback_case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::mirrorpane
