#include <GL/glew.h>

#include "mirrorpane/opengl_util.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "mirrorpane/display_settings.hpp"

#include <boost/format.hpp>
#include <boost/throw_exception.hpp>

#include <map>
#include <optional>

namespace corvane::mirrorpane {

namespace {

// The texts of the GL errors, as they are logged.
std::string error_text(const char* context, GLenum error)
{
    const char* format = nullptr;
    switch (error) {
    case GL_INVALID_ENUM: format = "%s: Invalid enum."; break;
    case GL_INVALID_VALUE: format = "%s: Invalid value."; break;
    case GL_INVALID_OPERATION: format = "%s: Invalid operation."; break;
    case GL_STACK_OVERFLOW: format = "%s: Stack overflow."; break;
    case GL_STACK_UNDERFLOW: format = "%s: Stack underflow."; break;
    case GL_OUT_OF_MEMORY: format = "%s: Out of memory."; break;
    case GL_TABLE_TOO_LARGE: format = "%s: Table too large."; break;
    default: return (boost::format("%s: unknown error (%s).") % context % error).str();
    }
    return (boost::format(format) % context).str();
}

// Drains the errors; the first one's message, if any.
std::optional<std::string> drain_errors(const char* context)
{
    if (!context)
        context = "OpenGL error";
    std::optional<std::string> first;
    // A lost context can report the same error for ever; a bounded drain still
    // reports it.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = CORVANE_GL(glGetError)();
        if (error == GL_NO_ERROR)
            break;
        std::string text = error_text(context, error);
        log(log_level::error, text);
        if (!first)
            first = std::move(text);
    }
    return first;
}

// One counter per GL entry point. Nodes of a map never move: every call site
// keeps a reference to its counter.
std::map<std::string, std::uint64_t, std::less<>>& call_counters()
{
    static std::map<std::string, std::uint64_t, std::less<>> counters;
    return counters;
}

} // namespace

std::pair<SDL_Window*, SDL_GLContext> init_opengl(display_settings& settings)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);

    SDL_Window* window = settings.create_window(SDL_WINDOW_OPENGL);
    if (!window) {
        log(log_level::error, "Failed to open window.");
        BOOST_THROW_EXCEPTION(exception());
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        log(log_level::error, "Failed to create OpenGL context.");
        BOOST_THROW_EXCEPTION(exception());
    }
    // The swap interval belongs to the context, so it is set once one exists.
    // The game loop has no other pacing: a failure is worth a line in the log.
    if (SDL_GL_SetSwapInterval(1) != 0)
        log(log_level::warning, "Failed to set the swap interval: %s", std::string(SDL_GetError()));
    const GLenum glew = glewInit();
    if (glew != GLEW_OK) {
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        log(log_level::error, "Failed to initialize glew, error = %s.", int(glew));
        BOOST_THROW_EXCEPTION(exception());
    }
    CORVANE_GL(glDisable)(GL_DEPTH_TEST);
    CORVANE_GL(glDisable)(GL_CULL_FACE);
    CORVANE_GL(glViewport)(0, 0, settings.window_size.x, settings.window_size.y);
    return {window, context};
}

bool gl_check_errors(const char* context) { return drain_errors(context).has_value(); }

void gl_check(const char* context)
{
    if (std::optional<std::string> first = drain_errors(context))
        BOOST_THROW_EXCEPTION(exception() << error_description_info(*first));
}

std::uint64_t& gl_call_counter(const char* name) { return call_counters()[name]; }

std::uint64_t gl_call_count(const std::string& name) { return gl_call_counter(name.c_str()); }

std::uint64_t gl_call_total()
{
    std::uint64_t total = 0;
    for (const auto& [name, count] : call_counters())
        total += count;
    return total;
}

std::map<std::string, std::uint64_t> gl_call_counts()
{
    const auto& counters = call_counters();
    return {counters.begin(), counters.end()};
}

} // namespace corvane::mirrorpane
