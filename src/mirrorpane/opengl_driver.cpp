// The "opengl2" display driver's place in the registry. This build has no
// OpenGL 2 renderer yet: the factory refuses to open, and the display falls
// back to "software".

#include "core/error.hpp"
#include "core/log.hpp"
#include "mirrorpane/display_impl.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::mirrorpane {
namespace {

std::unique_ptr<display_impl> make_opengl2_display(const display_settings&)
{
    log(log_level::error, "OpenGL 2.0 not supported.");
    BOOST_THROW_EXCEPTION(exception());
}

const display_driver_registration registration(make_opengl2_display, "opengl2", 2);

} // namespace
} // namespace corvane::mirrorpane
