#pragma once
// Tracker-module clips: the file's bytes held in memory, rendered by libopenmpt at
// 48000 Hz stereo while a source reads them, repeated without end.

#include "audio/clip.hpp"

#include <string>

namespace corvane::audio {

// A clip over a copy of the bytes. A source of bytes that libopenmpt rejects fails
// with data_error "Invalid tracker module: " and libopenmpt's reason.
clip_ptr make_module_clip(const std::string& bytes);

} // namespace corvane::audio
