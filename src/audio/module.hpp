#pragma once
// Tracker-module clips: the file's bytes held in memory, rendered by libopenmpt at
// 48000 Hz stereo while a source reads them, repeated without end.

#include "audio/clip.hpp"

#include <memory>
#include <string>

namespace corvane::audio {

// A clip over a copy of the bytes. A source of bytes that libopenmpt rejects fails
// with data_error "Invalid tracker module: " and libopenmpt's reason.
clip_ptr make_module_clip(const std::string& bytes);
// The same over shared bytes, not copied: the engine keeps a piece's file
// once, and each play's player reads it (no null).
clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes);

} // namespace corvane::audio
