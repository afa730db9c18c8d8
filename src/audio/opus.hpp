#pragma once
// Ogg Opus clips: the file's bytes held in memory, decoded by opusfile while a
// source reads them (48000 Hz stereo, whatever the file's own channel count).

#include "audio/clip.hpp"
#include "audio/ogg_layout.hpp"

#include <cstddef>
#include <string>

namespace corvane::audio {

// A clip over a copy of the bytes, their Ogg pages walked as it is made
// (audio/ogg_layout.hpp): a few nanoseconds a byte. Any bytes are accepted here; a source of a clip
// that is not Ogg Opus fails with data_error "Not an opus file." after logging
// opusfile's reason, one without a positive length with "Cannot get number of
// samples.".
clip_ptr make_opus_clip(const std::string& bytes);
// The same over the bytes themselves, moved in: every source of the clip
// decodes from them, so a file played as a stream is held once.
clip_ptr make_opus_clip(std::string&& bytes);

// What the walk of an Opus clip's pages found; null for another kind of clip.
const ogg_layout* opus_clip_layout(const clip& made);

// What a source of an Opus clip keeps while it decodes, its decoder's
// memory (audio/opus_memory.hpp) besides the clip's bytes; 0 for a source of
// another kind of clip.
std::size_t opus_source_bytes(const source& opened);

// Logs the explanation of an opusfile result code at error level; 0 logs
// nothing. Each code is told once, and counted after that (core/told_once.hpp):
// a damaged sound is decoded again at each play.
void log_opus_error(int code);

} // namespace corvane::audio
