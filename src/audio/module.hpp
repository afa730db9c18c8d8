#pragma once
// Tracker-module clips: the file's bytes held in memory, rendered by libopenmpt at
// 48000 Hz stereo while a source reads them, repeated without end. A clip reads
// the module's headers when it is made (audio/module_header.hpp), and each
// source's player is refused before it is built when it would hold more than a
// piece's player may (audio/sound_bounds.hpp). A player does not scan the song
// for its length, nor load plugins: it only plays.

#include "audio/clip.hpp"
#include "audio/module_header.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace corvane::audio {

// The shape of the module in `bytes`, refused as data_error "music player
// too large (N bytes, at most M)" when its player would hold more than
// most_song_player_bytes, or as read_module_shape refuses it.
module_shape module_player_shape(std::string_view bytes);

// A clip over a copy of the bytes. Bytes that are no Impulse Tracker module, or
// that libopenmpt rejects, fail with data_error "Invalid tracker module: " and
// the reason; a player past its bound with module_player_shape's error.
clip_ptr make_module_clip(const std::string& bytes);
// The same over shared bytes, not copied: the engine keeps a piece's file
// once, and each play's player reads it (no null).
clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes);
// The same over bytes whose shape module_player_shape has read and bounded:
// their headers are not read again.
clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes, const module_shape& shape);

} // namespace corvane::audio
