// The "opengl2" display driver: every quad is drawn by one of four GLSL 1.20
// programs (textured or flat, lit or not), every bitmap is kept as a
// power-of-two texture, and the light map is a texture the light blend modes
// render into through a framebuffer object. Redundant state changes are
// avoided by caches of the program, framebuffer, textures, blend function
// and equation in use, and of every uniform.

#include <GL/glew.h>

#include "core/error.hpp"
#include "core/log.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display_impl.hpp"
#include "mirrorpane/opengl_program.hpp"
#include "mirrorpane/opengl_util.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <tuple>

namespace corvane::mirrorpane {
namespace {

// The largest texture side asked for; larger bitmaps fail their upload.
constexpr int max_texture_side = 8192;

// The smallest power of two at least n (1 for n ≤ 1).
int power_of_two_at_least(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

class opengl2_display_impl;

// A bitmap's texture: the bitmap's pixels in the top-left corner of a
// power-of-two texture, texel (TT, RR, GG, BB) for pixel 0xTTRRGGBB.
class opengl2_bitmap : public driver_bitmap {
public:
    // Uploads the pixels; mirrorpane::exception when GL refuses (nothing kept).
    opengl2_bitmap(bitmap& source, opengl2_display_impl& driver);
    ~opengl2_bitmap() override;

    GLuint texture() const { return texture_; }
    point texture_size() const { return texture_size_; }

private:
    opengl2_display_impl& gl_;
    GLuint texture_ = 0;
    point texture_size_;
};

class opengl2_display_impl : public display_impl {
public:
    explicit opengl2_display_impl(const display_settings& settings);
    ~opengl2_display_impl() override;

    void refresh() override;
    std::unique_ptr<native_bitmap> create_native_bitmap(bitmap& source) override;
    void draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state, const rect& clip) override;
    void draw_quad(const quad& q, native_bitmap* texture, const draw_state& state) override;
    void present() override;
    void clear(const clear_flags& flags) override;
    bitmap screenshot() override;
    void screenshot_into(corvane::multi_array<unsigned int, 2>& pixels) override;

    // Binds the texture on unit 0 (opengl2_bitmap's upload) unless it is bound there.
    void bind_texture(int unit, GLuint texture);
    // Forgets a texture about to be deleted, unbinding it where it is bound.
    void forget_texture(GLuint texture);

private:
    // The program of a (textured, lit) pair, made on first use.
    shader_program& program(bool textured, bool lit);
    void use_program(shader_program& p);
    void bind_framebuffer(GLuint framebuffer);
    // Binds the light framebuffer with the light texture attached.
    void bind_light_framebuffer();
    void set_blend(GLenum destination_factor, GLenum equation);
    // Makes the light map cover the window (a new texture, dark, when it does not).
    void fit_light_map();
    void tear_down();

    SDL_GLContext context_ = nullptr;
    bool has_margins_ = false;
    std::shared_ptr<shader> vertex_shader_;
    std::array<std::shared_ptr<shader>, 4> fragment_shaders_;
    std::array<std::unique_ptr<shader_program>, 4> programs_;
    GLuint light_texture_ = 0;
    GLuint light_framebuffer_ = 0;
    GLuint default_framebuffer_ = 0;
    point light_size_;

    // State caches
    GLuint current_program_ = 0;
    GLuint bound_framebuffer_ = 0;
    std::array<GLuint, 2> bound_texture_{0, 0};
    GLenum active_unit_ = GL_TEXTURE0;
    bool blend_function_set_ = false;
    GLenum blend_destination_ = GL_ZERO;
    GLenum blend_equation_ = GL_FUNC_ADD;
};

opengl2_bitmap::opengl2_bitmap(bitmap& source, opengl2_display_impl& driver)
    : driver_bitmap(source.data(), driver), gl_(driver)
{
    const int w = source.width(), h = source.height();
    texture_size_ = {std::min(power_of_two_at_least(w), max_texture_side),
                     std::min(power_of_two_at_least(h), max_texture_side)};
    CORVANE_GL(glGenTextures)(1, &texture_);
    gl_.bind_texture(0, texture_);
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Nearest when shrinking too: the software driver samples so, and only
    // the top-left part of the texture holds pixels, so a filter would blend
    // in texels that were never written.
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    try {
        CORVANE_GL(glTexImage2D)
        (GL_TEXTURE_2D, 0, GL_RGBA8, texture_size_.x, texture_size_.y, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, nullptr);
        gl_check("glTexImage2D");
        CORVANE_GL(glPixelStorei)(GL_UNPACK_ROW_LENGTH, w);
        CORVANE_GL(glTexSubImage2D)
        (GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, w > 0 && h > 0 ? source.row(0) : nullptr);
        gl_check("glTexSubImage2D");
    } catch (...) {
        gl_.forget_texture(texture_);
        CORVANE_GL(glDeleteTextures)(1, &texture_);
        throw;
    }
}

opengl2_bitmap::~opengl2_bitmap()
{
    gl_.forget_texture(texture_);
    CORVANE_GL(glDeleteTextures)(1, &texture_);
}

opengl2_display_impl::opengl2_display_impl(const display_settings& settings) : display_impl(settings)
{
    std::tie(window_, context_) = init_opengl(settings_);
    // Besides OpenGL 2.0 the light map needs framebuffer objects (core in 3.0).
    const char* missing = nullptr;
    if (!GLEW_VERSION_2_0)
        missing = "OpenGL 2.0 not supported.";
    else if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object)
        missing = "Framebuffer objects (OpenGL 3.0 or ARB_framebuffer_object) not supported.";
    if (missing) {
        log(log_level::error, missing);
        tear_down();
        BOOST_THROW_EXCEPTION(exception());
    }
    try {
        vertex_shader_ = std::make_shared<shader>(GL_VERTEX_SHADER, vertex_shader_source());
        GLint framebuffer = 0;
        CORVANE_GL(glGetIntegerv)(GL_FRAMEBUFFER_BINDING, &framebuffer);
        default_framebuffer_ = GLuint(framebuffer);
        bound_framebuffer_ = default_framebuffer_;
        CORVANE_GL(glGenFramebuffers)(1, &light_framebuffer_);
        gl_check("Error creating light map frame buffer object");
        fit_light_map();
        bind_framebuffer(default_framebuffer_);
        refresh();
    } catch (...) {
        tear_down();
        throw;
    }
}

opengl2_display_impl::~opengl2_display_impl() { tear_down(); }

void opengl2_display_impl::tear_down()
{
    if (!context_)
        return;
    programs_ = {};
    fragment_shaders_ = {};
    vertex_shader_.reset();
    if (light_framebuffer_)
        CORVANE_GL(glDeleteFramebuffers)(1, &light_framebuffer_);
    if (light_texture_)
        CORVANE_GL(glDeleteTextures)(1, &light_texture_);
    light_framebuffer_ = light_texture_ = 0;
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    // The base destroys the window.
}

void opengl2_display_impl::fit_light_map()
{
    const point want{power_of_two_at_least(settings_.window_size.x), power_of_two_at_least(settings_.window_size.y)};
    if (light_texture_ && want.x <= light_size_.x && want.y <= light_size_.y)
        return;
    // Off the light framebuffer while its texture changes: binding it again
    // attaches the new one.
    const GLuint before = bound_framebuffer_ == light_framebuffer_ ? default_framebuffer_ : bound_framebuffer_;
    bind_framebuffer(default_framebuffer_);
    if (light_texture_) {
        forget_texture(light_texture_);
        CORVANE_GL(glDeleteTextures)(1, &light_texture_);
        light_texture_ = 0;
    }
    light_size_ = {std::max(want.x, light_size_.x), std::max(want.y, light_size_.y)};
    CORVANE_GL(glGenTextures)(1, &light_texture_);
    bind_texture(1, light_texture_);
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    CORVANE_GL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    CORVANE_GL(glTexImage2D)
    (GL_TEXTURE_2D, 0, GL_RGBA, light_size_.x, light_size_.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_check("Error creating light map texture");
    // The light starts dark, as the software driver's does.
    bind_light_framebuffer();
    CORVANE_GL(glClear)(GL_COLOR_BUFFER_BIT);
    bind_framebuffer(before);
}

void opengl2_display_impl::refresh()
{
    const rect& m = settings_.margins;
    has_margins_ = m.x0 || m.y0 || m.x1 || m.y1;
    fit_light_map();
    CORVANE_GL(glViewport)(0, 0, settings_.window_size.x, settings_.window_size.y);
}

std::unique_ptr<native_bitmap> opengl2_display_impl::create_native_bitmap(bitmap& source)
{
    return std::make_unique<opengl2_bitmap>(source, *this);
}

void opengl2_display_impl::bind_texture(int unit, GLuint texture)
{
    if (bound_texture_[std::size_t(unit)] == texture)
        return;
    const GLenum wanted = GL_TEXTURE0 + GLenum(unit);
    if (active_unit_ != wanted) {
        CORVANE_GL(glActiveTexture)(wanted);
        active_unit_ = wanted;
    }
    CORVANE_GL(glBindTexture)(GL_TEXTURE_2D, texture);
    bound_texture_[std::size_t(unit)] = texture;
}

void opengl2_display_impl::forget_texture(GLuint texture)
{
    for (int unit = 0; unit < 2; ++unit)
        if (bound_texture_[std::size_t(unit)] == texture)
            bind_texture(unit, 0);
}

shader_program& opengl2_display_impl::program(bool textured, bool lit)
{
    const std::size_t index = (textured ? 1 : 0) + (lit ? 2 : 0);
    if (!programs_[index]) {
        if (!fragment_shaders_[index])
            fragment_shaders_[index] =
                std::make_shared<shader>(GL_FRAGMENT_SHADER, fragment_shader_source(textured, lit));
        programs_[index] = std::make_unique<shader_program>(vertex_shader_, fragment_shaders_[index], textured);
    }
    return *programs_[index];
}

void opengl2_display_impl::use_program(shader_program& p)
{
    if (current_program_ == p.name())
        return;
    CORVANE_GL(glUseProgram)(p.name());
    current_program_ = p.name();
}

void opengl2_display_impl::bind_framebuffer(GLuint framebuffer)
{
    if (bound_framebuffer_ == framebuffer)
        return;
    CORVANE_GL(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    bound_framebuffer_ = framebuffer;
}

void opengl2_display_impl::bind_light_framebuffer()
{
    if (bound_framebuffer_ == light_framebuffer_)
        return;
    bind_framebuffer(light_framebuffer_);
    CORVANE_GL(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, light_texture_, 0);
    gl_check("glFramebufferTexture2D");
    if (CORVANE_GL(glCheckFramebufferStatus)(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log(log_level::error, "glFramebufferTexture2D() failed.");
}

void opengl2_display_impl::set_blend(GLenum destination_factor, GLenum equation)
{
    if (!blend_function_set_ || blend_destination_ != destination_factor) {
        CORVANE_GL(glBlendFunc)(GL_ONE, destination_factor);
        blend_function_set_ = true;
        blend_destination_ = destination_factor;
    }
    if (blend_equation_ != equation) {
        CORVANE_GL(glBlendEquation)(equation);
        blend_equation_ = equation;
    }
}

void opengl2_display_impl::draw_quad(const quad& q, native_bitmap* texture, const draw_state& state)
{
    const auto mode = static_cast<std::int32_t>(state.blend_mode);
    // Opacity 0 shows nothing; modes beyond the seven draw nothing, as on the
    // software path.
    if (state.opacity == 0 || mode < 0 || mode >= blend_mode_count)
        return;
    const bool light_target = mode >= int(blend_mode::light_add);
    const bool lit = !light_target && state.colour_transform(0) != state.colour_transform(1);
    auto* source = static_cast<opengl2_bitmap*>(texture);
    shader_program& p = program(source != nullptr, lit);
    use_program(p);

    // Uniforms
    for (int k = 0; k < (lit ? 2 : 1); ++k) {
        if (source)
            p.set_transform(k, state.colour_transform(k));
        else
            p.set_colour(k, state.colour_transform(k).apply(0x00FFFFFFu));
    }
    if (source) {
        bind_texture(0, source->texture());
        p.set_texture_unit(0);
    }
    if (lit) {
        p.set_inv_screen_dim(1.0f / float(light_size_.x), 1.0f / float(light_size_.y));
        bind_texture(1, light_texture_);
        p.set_light_map_unit(1);
    }
    p.set_opacity(state.opacity);

    // Target and blending. light_max is a light mode like the other three: it
    // takes the per-channel maximum with the light map, as in the software driver.
    if (light_target)
        bind_light_framebuffer();
    else
        bind_framebuffer(default_framebuffer_);
    CORVANE_GL(glEnable)(GL_BLEND);
    switch (static_cast<blend_mode>(mode)) {
    case blend_mode::normal:
    case blend_mode::light_normal: set_blend(GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD); break;
    case blend_mode::add:
    case blend_mode::light_add: set_blend(GL_ONE, GL_FUNC_ADD); break;
    case blend_mode::subtract:
    case blend_mode::light_subtract: set_blend(GL_ONE, GL_FUNC_REVERSE_SUBTRACT); break;
    case blend_mode::light_max: set_blend(GL_ONE, GL_MAX); break;
    }

    // Vertices in normalised device coordinates over the window (the shader
    // turns y down); texture coordinates over the power-of-two texture.
    const double sx = 2.0 / (double(settings_.window_size.x) * 65536.0);
    const double sy = 2.0 / (double(settings_.window_size.y) * 65536.0);
    GLfloat positions[8];
    GLfloat coords[8] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        positions[2 * i] = GLfloat(double(q[i].x) * sx - 1.0);
        positions[2 * i + 1] = GLfloat(double(q[i].y) * sy - 1.0);
        if (source) {
            coords[2 * i] = GLfloat(double(q[i].u) / (double(source->texture_size().x) * 65536.0));
            coords[2 * i + 1] = GLfloat(double(q[i].v) / (double(source->texture_size().y) * 65536.0));
        }
    }
    // Both arrays on every draw (a flat quad's coordinates are 0), so no
    // attribute ever points at memory of an earlier draw.
    CORVANE_GL(glVertexAttribPointer)(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    CORVANE_GL(glEnableVertexAttribArray)(0);
    CORVANE_GL(glVertexAttribPointer)(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
    CORVANE_GL(glEnableVertexAttribArray)(1);
    CORVANE_GL(glDrawArrays)(GL_TRIANGLE_FAN, 0, 4);
    CORVANE_GL(glDisableVertexAttribArray)(0);
    CORVANE_GL(glDisableVertexAttribArray)(1);
    gl_check("glDrawArrays");
}

void opengl2_display_impl::draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state,
                                             const rect& clip)
{
    // An empty clip shows nothing (and GL refuses a negative scissor size).
    if (clip.empty())
        return;
    CORVANE_GL(glScissor)(clip.x0, settings_.window_size.y - clip.y1, clip.width(), clip.height());
    CORVANE_GL(glEnable)(GL_SCISSOR_TEST);
    try {
        draw_quad(q, texture, state);
    } catch (...) {
        CORVANE_GL(glDisable)(GL_SCISSOR_TEST);
        throw;
    }
    CORVANE_GL(glDisable)(GL_SCISSOR_TEST);
}

void opengl2_display_impl::present()
{
    bind_framebuffer(default_framebuffer_);
    SDL_GL_SwapWindow(window_);
    if (has_margins_)
        CORVANE_GL(glClear)(GL_COLOR_BUFFER_BIT);
}

void opengl2_display_impl::clear(const clear_flags& flags)
{
    // The clear colour is never set: everything clears to (0, 0, 0, 0).
    GLbitfield screen = 0;
    if (flags.has(clear_flags::screen))
        screen |= GL_COLOR_BUFFER_BIT;
    if (flags.has(clear_flags::stencil))
        screen |= GL_STENCIL_BUFFER_BIT;
    if (screen) {
        bind_framebuffer(default_framebuffer_);
        CORVANE_GL(glClear)(screen);
    }
    if (flags.has(clear_flags::light)) {
        bind_light_framebuffer();
        CORVANE_GL(glClear)(GL_COLOR_BUFFER_BIT);
    }
}

bitmap opengl2_display_impl::screenshot()
{
    corvane::multi_array<unsigned int, 2> pixels;
    screenshot_into(pixels);
    return bitmap(std::move(pixels));
}

void opengl2_display_impl::screenshot_into(corvane::multi_array<unsigned int, 2>& pixels)
{
    bind_framebuffer(default_framebuffer_);
    const int w = std::max(settings_.window_size.x, 0), h = std::max(settings_.window_size.y, 0);
    pixels.resize(w, h);
    if (w == 0 || h == 0)
        return;
    CORVANE_GL(glPixelStorei)(GL_PACK_ROW_LENGTH, 0);
    CORVANE_GL(glPixelStorei)(GL_PACK_ALIGNMENT, 4);
    CORVANE_GL(glReadPixels)(0, 0, w, h, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, pixels.data());
    gl_check("glReadPixels");
    // 0xRRGGBBAA becomes 0x00RRGGBB (the screen is opaque); GL's rows run bottom up.
    for (unsigned int& p : pixels.elements())
        p >>= 8;
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(pixels.row(y), pixels.row(y) + w, pixels.row(h - 1 - y));
}

std::unique_ptr<display_impl> make_opengl2_display(const display_settings& settings)
{
    return std::make_unique<opengl2_display_impl>(settings);
}

const display_driver_registration opengl2_registration(make_opengl2_display, "opengl2", 2);

} // namespace
} // namespace corvane::mirrorpane
