#pragma once
// Tracker-module clips: the file's bytes held in memory, rendered by libopenmpt at
// 48000 Hz stereo while a source reads them, repeated without end. A clip reads
// the module's headers when it is made (audio/module_header.hpp), and each
// source's player is refused before it is built when it would hold more than a
// piece's player may (audio/sound_bounds.hpp). A player does not scan the song
// for its length. It plays the module's effect plugins that libopenmpt plays
// itself (reverbs, echoes, ...: audio/module_header.hpp), unless they would
// pass a bound of their own (their rendering, or the player's memory with
// them), when it is made without them. A player renders its first frame as it
// is built, so that what its plugins take once they play is taken then.
// libopenmpt's own lines (a plugin of another library not found, ...) are told
// once each.

#include "audio/clip.hpp"
#include "audio/module_header.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::audio {

// Bounds a module's player from its shape: leaves its plugins out (sets
// plugins_left_out) when their rendering would pass
// most_song_plugin_render, or the player with them most_song_player_bytes;
// refuses it as data_error "music player too large (N bytes, at most M)"
// when it passes most_song_player_bytes without them. Also for a shape read
// from the file's first bytes alone: a player of the whole holds no less.
void bound_module_player(module_shape& shape);
// The shape of the module in `bytes`, bounded as above, or as
// read_module_shape refuses it.
module_shape module_player_shape(std::string_view bytes);
// Why the plugins of a module of that shape are left out: the bound they pass,
// with the figures ("their rendering would cost N ns of work a second of
// music, at most M"); empty when they are played.
std::string plugins_left_out_reason(const module_shape& shape);

// A clip over a copy of the bytes. Bytes that are no Impulse Tracker module, or
// that libopenmpt rejects, fail with data_error "Invalid tracker module: " and
// the reason; a player past its bound with module_player_shape's error.
clip_ptr make_module_clip(const std::string& bytes);
// The same over shared bytes, not copied: the engine keeps a piece's file
// once, and each play's player reads it (no null).
clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes);
// The same over bytes whose shape module_player_shape has read and bounded:
// their headers are not read again, and the player plays the plugins unless
// the shape leaves them out.
clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes, const module_shape& shape);

// A player built, and the memory it took as it was built, its first frame
// rendered: what the heap gained for the thread that built it meanwhile
// (util/heap_meter.hpp), which no other thread's allocations move.
struct module_player {
    std::unique_ptr<source> player;
    std::size_t bytes = 0;
};
// Builds a player of the bytes of that shape (as make_module_clip(bytes,
// shape)->create_source() does) and measures it: one that takes more than
// player_bytes(shape) is refused as data_error "music player larger than its
// headers tell (N bytes, at most M)", and let go.
module_player make_module_player(std::shared_ptr<const std::string> bytes, const module_shape& shape);

} // namespace corvane::audio
