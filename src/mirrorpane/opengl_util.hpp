#pragma once
// OpenGL start-up and the error checks of the OpenGL display driver, and a
// count of the GL calls the driver makes (tests read it to see what a draw
// cost, benchmarks to report draw calls per frame).

#include <SDL_video.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace corvane::mirrorpane {

class display_settings;

// Start-up
// Creates the window of the settings with SDL_WINDOW_OPENGL, its context
// (current from then on, swap interval 1) and GLEW's entry points, and sets
// the viewport to the window. Logs why and throws mirrorpane::exception when
// the window, the context or GLEW cannot be made; nothing is left open then.
std::pair<SDL_Window*, SDL_GLContext> init_opengl(display_settings& settings);

// Errors
// Drains glGetError, logging each error at error level as "CONTEXT: Invalid
// value." and so on ("OpenGL error" when context is null). True when any
// error was drained.
bool gl_check_errors(const char* context);
// gl_check_errors; when an error was found throws mirrorpane::exception whose
// description is the first error's message, so it names the failing call.
void gl_check(const char* context);

// Counting
// The counter of one GL entry point, created at 0 on first use; it lives for
// the whole process.
std::uint64_t& gl_call_counter(const char* name);
// How often the driver called the entry point of that name ("glDrawArrays").
std::uint64_t gl_call_count(const std::string& name);
// The calls of every entry point together.
std::uint64_t gl_call_total();
// Every counter by entry point name.
std::map<std::string, std::uint64_t> gl_call_counts();

} // namespace corvane::mirrorpane

// Calls a GL entry point through its counter: CORVANE_GL(glBindTexture)(GL_TEXTURE_2D, name).
// Each call site finds its counter once.
#define CORVANE_GL(fn)                                                                                                 \
    (                                                                                                                  \
        ++[]() -> std::uint64_t& {                                                                                     \
            static std::uint64_t& counter = ::corvane::mirrorpane::gl_call_counter(#fn);                               \
            return counter;                                                                                            \
        }(),                                                                                                           \
        fn)
