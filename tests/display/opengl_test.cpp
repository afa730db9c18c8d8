#include <GL/glew.h>

#include "frame.hpp"
#include "golden.hpp"

#include "mirrorpane/display.hpp"
#include "mirrorpane/opengl_util.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <log_capture.hpp>

#include <cstdio>

namespace corvane::mirrorpane {
namespace {

struct sdl_video {
    sdl_video() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~sdl_video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    bool ok = false;
};

TEST(OpenGl, Explore)
{
    sdl_video video;
    ASSERT_TRUE(video.ok);
    test::log_capture sink;
    test::frame_assets assets;
    display_settings s(test::frame_size);
    s.driver = "software";
    display d(s);
    const render_context screen(d);
    test::draw_frame_body(screen, assets);
    const bitmap soft = d.screenshot();
    s.driver = "opengl2";
    d.open(s);
    for (auto& t : sink.texts())
        std::printf("%s\n", t.c_str());
    ASSERT_EQ(d.settings().driver, "opengl2");
    const render_context gl(d);
    d.clear(clear_flags{clear_flags::screen | clear_flags::light});
    test::draw_frame_body(gl, assets);
    const bitmap hard = d.screenshot();
    test::write_png("/tmp/glx/soft.png", soft);
    test::write_png("/tmp/glx/gl.png", hard);
    bitmap diff(test::frame_size);
    int hist[256] = {};
    for (int y = 0; y < soft.height(); ++y)
        for (int x = 0; x < soft.width(); ++x) {
            const std::uint32_t a = soft.pixel({x, y}), b = hard.pixel({x, y});
            int m = 0;
            for (int sh : {0, 8, 16})
                m = std::max(m, std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)));
            hist[m]++;
            *diff.pixel_for_write({x, y}) = m == 0 ? 0 : m == 1 ? 0x404040 : m == 2 ? 0x0000FF : 0xFF0000;
        }
    test::write_png("/tmp/glx/diff.png", diff);
    for (int i = 0; i < 256; ++i)
        if (hist[i])
            std::printf("diff %d: %d\n", i, hist[i]);
    // bounding boxes of diff categories
    for (int lo : {2, 3}) {
        int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
        for (int y = 0; y < soft.height(); ++y)
            for (int x = 0; x < soft.width(); ++x) {
                const std::uint32_t a = soft.pixel({x, y}), b = hard.pixel({x, y});
                int m = 0;
                for (int sh : {0, 8, 16})
                    m = std::max(m, std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)));
                if ((lo == 2 && m == 2) || (lo == 3 && m == 8)) {
                    x0 = std::min(x0, x); y0 = std::min(y0, y); x1 = std::max(x1, x); y1 = std::max(y1, y);
                    if (lo == 3 && x < 200) std::printf("d8 at %d %d soft %08x gl %08x\n", x, y, a, b);
                }
            }
        std::printf("box %d: %d %d %d %d\n", lo, x0, y0, x1, y1);
    }
}

} // namespace
} // namespace corvane::mirrorpane
namespace corvane::mirrorpane {
namespace {
TEST(OpenGl, ExploreFill)
{
    sdl_video video;
    ASSERT_TRUE(video.ok);
    display_settings s(64, 48);
    display d(s);
    ASSERT_EQ(d.settings().driver, "opengl2");
    for (std::uint32_t c : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00203040u, 0x00FFFFFFu}) {
        d.fill_with_default_state(c, std::nullopt);
        std::printf("fill %08x -> %08x\n", c, d.screenshot().pixel({1, 1}));
    }
    d.fill_with_default_state(0x00FF0000u, std::nullopt);
    unsigned char raw[4];
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
    std::printf("raw %02x %02x %02x %02x\n", raw[0], raw[1], raw[2], raw[3]);
    GLint prog = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    GLfloat v[3] = {9, 9, 9};
    glGetUniformfv(GLuint(prog), glGetUniformLocation(GLuint(prog), "u_color0"), v);
    std::printf("prog %d color0 %f %f %f\n", prog, v[0], v[1], v[2]);
    GLint len = 0;
    glGetProgramiv(GLuint(prog), GL_LINK_STATUS, &len);
    std::printf("link %d\n", len);
    GLfloat alpha = 7;
    glGetUniformfv(GLuint(prog), glGetUniformLocation(GLuint(prog), "u_alpha"), &alpha);
    std::printf("alpha %f\n", alpha);
    GLint eq = 0, src = 0, dst = 0, blend = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND, &blend);
    std::printf("blend %d eq %x src %x dst %x\n", blend, eq, src, dst);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    std::printf("mask %d %d %d %d\n", mask[0], mask[1], mask[2], mask[3]);
    glDisable(GL_BLEND);
    const GLfloat pos[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, pos);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, pos);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
    std::printf("noblend raw %02x %02x %02x %02x\n", raw[0], raw[1], raw[2], raw[3]);
    glDisableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
    std::printf("noattr1 raw %02x %02x %02x %02x\n", raw[0], raw[1], raw[2], raw[3]);
    {
        const char* vs = "#version 120\nattribute vec2 a_position;\nvoid main(){gl_Position=vec4(a_position,0.0,1.0);}\n";
        const char* fs = "#version 120\nuniform float u_alpha;\nuniform vec3 u_color0;\nvoid main(){gl_FragColor=vec4(u_color0,1.0);\n gl_FragColor = u_alpha*gl_FragColor;}\n";
        GLuint v = glCreateShader(GL_VERTEX_SHADER); glShaderSource(v,1,&vs,0); glCompileShader(v);
        GLuint f = glCreateShader(GL_FRAGMENT_SHADER); glShaderSource(f,1,&fs,0); glCompileShader(f);
        GLuint p2 = glCreateProgram(); glBindAttribLocation(p2,0,"a_position"); glAttachShader(p2,v); glAttachShader(p2,f); glLinkProgram(p2);
        glUseProgram(p2);
        glUniform1f(glGetUniformLocation(p2,"u_alpha"),1.0f);
        glUniform3f(glGetUniformLocation(p2,"u_color0"),1.0f,0.0f,0.0f);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
        std::printf("fresh raw %02x %02x %02x %02x\n", raw[0], raw[1], raw[2], raw[3]);
        for (int k = 0; k < 6; ++k) {
            const float cs[6][3] = {{1,0,0},{0,1,0},{0,0,1},{0.5f,0,0},{0,0.5f,0},{0,0,0.5f}};
            glClear(GL_COLOR_BUFFER_BIT);
            glUniform3f(glGetUniformLocation(p2,"u_color0"),cs[k][0],cs[k][1],cs[k][2]);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
            glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
            std::printf("colour %g %g %g raw %02x %02x %02x %02x\n", cs[k][0],cs[k][1],cs[k][2], raw[0], raw[1], raw[2], raw[3]);
        }
        GLint lo = 0; glGetIntegerv(GL_COLOR_LOGIC_OP, &lo); GLint dith=0; glGetIntegerv(GL_DITHER,&dith);
        GLint tex2d = 0; glGetIntegerv(GL_TEXTURE_2D, &tex2d); GLint fog=0; glGetIntegerv(GL_FOG,&fog);
        std::printf("logicop %d dither %d tex2d %d fog %d\n", lo, dith, tex2d, fog);
        glUseProgram(GLuint(prog));
        glUniform3f(1,1.0f,0.0f,0.0f);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
        std::printf("again raw %02x %02x %02x %02x\n", raw[0], raw[1], raw[2], raw[3]);
        GLint ds=0, fb=0, rb=0; glGetIntegerv(GL_DRAW_BUFFER, &ds); glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb); glGetIntegerv(GL_READ_BUFFER, &rb);
        std::printf("drawbuf %x readbuf %x fb %d\n", ds, rb, fb);
    }
    GLuint shaders[4];
    GLsizei count = 0;
    glGetAttachedShaders(GLuint(prog), 4, &count, shaders);
    for (int i = 0; i < count; ++i) {
        char text[2000];
        GLsizei n = 0;
        glGetShaderSource(shaders[i], 2000, &n, text);
        std::printf("shader %u:\n%s\n", shaders[i], text);
    }
    gl_check_errors("test");
}
} // namespace
} // namespace corvane::mirrorpane
