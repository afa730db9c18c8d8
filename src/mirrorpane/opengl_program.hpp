#pragma once
// The GLSL 1.20 programs of the OpenGL display driver. One vertex shader
// serves all; four fragment programs cover the two questions of a draw:
// textured (a bitmap's texture, recoloured by the colour transforms) or flat
// (one colour), and lit (the unlit and lit appearance mixed by the light map)
// or not. Each program remembers the uniform values it was given last, so a
// value is uploaded only when it changes.

#include "mirrorpane/colour_transform.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane::mirrorpane {

// The source of the one vertex shader: attribute 0 "a_position" (normalised
// device coordinates, y pointing down), attribute 1 "a_tex_coords".
const char* vertex_shader_source();
// The source of the fragment shader for a (textured, lit) pair.
std::string fragment_shader_source(bool textured, bool lit);

// A compiled GL shader; deleting it deletes the GL object.
class shader {
public:
    // Compiles the source (type GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) and
    // logs the info log at info level as "Compiled shader: ...".
    shader(unsigned int type, const std::string& source);
    shader(const shader&) = delete;
    shader& operator=(const shader&) = delete;
    ~shader();

    unsigned int name() const { return name_; }

private:
    unsigned int name_ = 0;
};

// A linked program with its uniform locations and their last values. Every
// cache starts where OpenGL starts a uniform (all zero).
class shader_program {
public:
    // Links the two shaders with the attributes bound to 0 and 1, logs the
    // info log at info level as "Linked shader program: ...", and looks up
    // the uniforms (those the program lacks get -1; uploads to them do nothing).
    shader_program(std::shared_ptr<shader> vertex, std::shared_ptr<shader> fragment, bool textured);
    shader_program(const shader_program&) = delete;
    shader_program& operator=(const shader_program&) = delete;
    ~shader_program();

    unsigned int name() const { return name_; }
    bool textured() const { return textured_; }

    // Uniforms (the program must be in use)
    // Textured programs: colour transform k (0 unlit, 1 lit) as u_colorsK
    // (weights / 255) and u_colorK (offsets / 255).
    void set_transform(int k, const colour_transform& t);
    // Flat programs: u_colorK = the 0x00RRGGBB colour / 255.
    void set_colour(int k, std::uint32_t colour);
    void set_texture_unit(int unit);
    void set_light_map_unit(int unit);
    // u_alpha = opacity / 255.
    void set_opacity(std::uint8_t opacity);
    void set_inv_screen_dim(float x, float y);

private:
    unsigned int name_ = 0;
    std::shared_ptr<shader> vertex_;
    std::shared_ptr<shader> fragment_;
    bool textured_;

    struct transform_slot {
        int matrix = -1; // u_colorsK
        int offset = -1; // u_colorK
        colour_transform last = colour_transform::zero();
        std::uint32_t last_colour = 0;
    };
    std::array<transform_slot, 2> transforms_;
    int texture_ = -1;
    int texture_unit_ = 0;
    int light_map_ = -1;
    int light_map_unit_ = 0;
    int alpha_ = -1;
    std::uint8_t opacity_ = 0;
    int inv_screen_dim_ = -1;
    std::array<float, 2> inv_screen_dim_value_{0.0f, 0.0f};
};

} // namespace corvane::mirrorpane
