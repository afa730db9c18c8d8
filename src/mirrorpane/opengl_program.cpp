#include <GL/glew.h>

#include "mirrorpane/opengl_program.hpp"

#include "core/log.hpp"
#include "mirrorpane/opengl_util.hpp"

#include <algorithm>

namespace corvane::mirrorpane {

namespace {

// The first 1023 characters of an info log.
template <class Get> std::string info_log(Get get, GLuint name)
{
    char text[1024] = {};
    GLsizei length = 0;
    get(name, GLsizei(sizeof text), &length, text);
    return std::string(text, std::size_t(std::max<GLsizei>(0, std::min<GLsizei>(length, sizeof text - 1))));
}

} // namespace

const char* vertex_shader_source()
{
    return "#version 120\n"
           "attribute vec2 a_position;\n"
           "attribute vec2 a_tex_coords;\n"
           "varying vec2 v_tex_coords;\n"
           "void main() {\n"
           "  gl_Position = vec4(a_position.x, -a_position.y, 0.0, 1.0);\n"
           "  v_tex_coords = a_tex_coords;\n"
           "}\n";
}

std::string fragment_shader_source(bool textured, bool lit)
{
    // The arithmetic is the software rasteriser's, on whole numbers held in
    // floats (every value stays below 2^24, so each is exact): a variant's
    // channel is (m0 R + m1 G + m2 B + o a) / 255, then × opacity / 255, the
    // lit mix (unlit (255 - L) + lit L) / 255, each quotient rounded down.
    // Colours stay premultiplied: the offset is scaled by alpha. The result
    // leaves as whole bytes / 255, so the blend stage sees exactly the
    // software driver's source pixel.
    std::string s = "#version 120\n"
                    "uniform float u_alpha;\n";
    if (textured)
        s += "uniform mat3 u_colors0;\n";
    s += "uniform vec3 u_color0;\n";
    if (lit) {
        if (textured)
            s += "uniform mat3 u_colors1;\n";
        s += "uniform vec3 u_color1;\n"
             "uniform sampler2D u_light_map;\n"
             "uniform vec2 u_inv_screen_dim;\n";
    }
    if (textured)
        s += "uniform sampler2D u_texture;\n";
    s += "varying vec2 v_tex_coords;\n"
         // ⌊x / 255⌋ of whole numbers: adding 0.5 keeps the quotient off the
         // integers, where a float division may land just below.
         "vec3 div255(vec3 x) { return floor((x + 0.5) / 255.0); }\n"
         "float div255(float x) { return floor((x + 0.5) / 255.0); }\n"
         "vec3 bytes(vec3 x) { return floor(x * 255.0 + 0.5); }\n";
    if (textured)
        s += "mat3 bytes(mat3 m) { return mat3(bytes(m[0]), bytes(m[1]), bytes(m[2])); }\n";
    s += "void main() {\n"
         "  float opacity = floor(u_alpha * 255.0 + 0.5);\n";
    if (textured) {
        // Texels hold 0xTTRRGGBB as (TT, RR, GG, BB).
        s += "  vec4 c = floor(texture2D(u_texture, v_tex_coords).yzwx * 255.0 + 0.5);\n"
             "  float a = 255.0 - c.a;\n"
             "  vec3 colour = div255(div255(bytes(u_colors0) * c.rgb + bytes(u_color0) * a) * opacity);\n";
        if (lit)
            s += "  vec3 lit = div255(div255(bytes(u_colors1) * c.rgb + bytes(u_color1) * a) * opacity);\n";
        s += "  a = div255(a * opacity);\n";
    } else {
        s += "  float a = opacity;\n"
             "  vec3 colour = div255(bytes(u_color0) * opacity);\n";
        if (lit)
            s += "  vec3 lit = div255(bytes(u_color1) * opacity);\n";
    }
    if (lit)
        s += "  vec3 light = bytes(texture2D(u_light_map, gl_FragCoord.xy * u_inv_screen_dim).rgb);\n"
             "  colour = div255(colour * (255.0 - light) + lit * light);\n";
    s += "  gl_FragColor = vec4(colour, a) / 255.0;\n"
         "}\n";
    return s;
}

shader::shader(unsigned int type, const std::string& source)
{
    name_ = CORVANE_GL(glCreateShader)(type);
    const char* text = source.c_str();
    CORVANE_GL(glShaderSource)(name_, 1, &text, nullptr);
    CORVANE_GL(glCompileShader)(name_);
    log(log_level::info, "Compiled shader: %s", info_log(glGetShaderInfoLog, name_));
}

shader::~shader()
{
    if (name_)
        CORVANE_GL(glDeleteShader)(name_);
}

shader_program::shader_program(std::shared_ptr<shader> vertex, std::shared_ptr<shader> fragment, bool textured)
    : vertex_(std::move(vertex)), fragment_(std::move(fragment)), textured_(textured)
{
    name_ = CORVANE_GL(glCreateProgram)();
    CORVANE_GL(glBindAttribLocation)(name_, 0, "a_position");
    CORVANE_GL(glBindAttribLocation)(name_, 1, "a_tex_coords");
    CORVANE_GL(glAttachShader)(name_, vertex_->name());
    CORVANE_GL(glAttachShader)(name_, fragment_->name());
    CORVANE_GL(glLinkProgram)(name_);
    log(log_level::info, "Linked shader program: %s", info_log(glGetProgramInfoLog, name_));
    const auto location = [&](const char* uniform) { return CORVANE_GL(glGetUniformLocation)(name_, uniform); };
    if (textured_) {
        transforms_[0].matrix = location("u_colors0");
        transforms_[1].matrix = location("u_colors1");
    }
    transforms_[0].offset = location("u_color0");
    transforms_[1].offset = location("u_color1");
    texture_ = location("u_texture");
    light_map_ = location("u_light_map");
    alpha_ = location("u_alpha");
    inv_screen_dim_ = location("u_inv_screen_dim");
}

shader_program::~shader_program()
{
    if (name_)
        CORVANE_GL(glDeleteProgram)(name_);
}

void shader_program::set_transform(int k, const colour_transform& t)
{
    transform_slot& slot = transforms_[std::size_t(k & 1)];
    if (t == slot.last)
        return;
    slot.last = t;
    // Row j, column c of the matrix is byte 4j + c; GL takes the columns in turn.
    GLfloat matrix[9];
    GLfloat offset[3];
    for (int j = 0; j < 3; ++j) {
        const colour_transform::row& r = t[j];
        matrix[0 * 3 + j] = GLfloat(r.m0) / 255.0f;
        matrix[1 * 3 + j] = GLfloat(r.m1) / 255.0f;
        matrix[2 * 3 + j] = GLfloat(r.m2) / 255.0f;
        offset[j] = GLfloat(r.o) / 255.0f;
    }
    CORVANE_GL(glUniformMatrix3fv)(slot.matrix, 1, GL_FALSE, matrix);
    CORVANE_GL(glUniform3fv)(slot.offset, 1, offset);
}

void shader_program::set_colour(int k, std::uint32_t colour)
{
    transform_slot& slot = transforms_[std::size_t(k & 1)];
    colour &= 0x00FFFFFFu;
    if (colour == slot.last_colour)
        return;
    slot.last_colour = colour;
    CORVANE_GL(glUniform3f)
    (slot.offset, GLfloat((colour >> 16) & 255) / 255.0f, GLfloat((colour >> 8) & 255) / 255.0f,
     GLfloat(colour & 255) / 255.0f);
}

void shader_program::set_texture_unit(int unit)
{
    if (unit == texture_unit_)
        return;
    texture_unit_ = unit;
    CORVANE_GL(glUniform1i)(texture_, unit);
}

void shader_program::set_light_map_unit(int unit)
{
    if (unit == light_map_unit_)
        return;
    light_map_unit_ = unit;
    CORVANE_GL(glUniform1i)(light_map_, unit);
}

void shader_program::set_opacity(std::uint8_t opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    CORVANE_GL(glUniform1f)(alpha_, GLfloat(opacity) / 255.0f);
}

void shader_program::set_inv_screen_dim(float x, float y)
{
    if (inv_screen_dim_value_[0] == x && inv_screen_dim_value_[1] == y)
        return;
    inv_screen_dim_value_ = {x, y};
    CORVANE_GL(glUniform2f)(inv_screen_dim_, x, y);
}

} // namespace corvane::mirrorpane
