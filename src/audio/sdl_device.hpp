#pragma once
// The "sdl" audio driver: SDL's legacy audio device at 48000 Hz, signed 16-bit
// little-endian stereo, 4096 frames per buffer, mixed in SDL's audio callback. It
// registers itself under "sdl" from a static initialiser, so the library must be
// linked whole. SDL's audio subsystem must be started before a driver is made.

#include "audio/stream.hpp"

#include <memory>

namespace corvane::audio {

// Opens SDL's audio device, paused. Throws corvane::error "No SDL audio device
// available." or "Failed to open SDL audio device: " and SDL's error.
std::unique_ptr<device_impl> make_sdl_device_impl();

} // namespace corvane::audio
