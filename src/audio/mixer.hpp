#pragma once
// The mixer that the audio callback runs: it sums the playing streams into one
// buffer with their volumes and panning, restarts looping streams without a gap,
// and drops the finished ones.

#include "audio/stream.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::audio {

// Values asked of a source per read (one scratch buffer's worth).
inline constexpr std::size_t mix_chunk = 16384;

// Sets the count values of out to silence, adds every stream that is neither paused
// nor finished, and removes the finished streams from the list (their handles are
// dropped here), keeping the order of the others. Each value is clamped to
// -32767..32767 after every stream's addition. A stream whose source throws is
// logged and finished; a looping stream whose source gives nothing right after a
// restart is finished. Never throws.
void mix_streams(std::vector<stream_ptr>& streams, std::int16_t* out, std::size_t count) noexcept;

// Adds n values of in to out by the mixing rule: with left == right, 0 adds
// nothing, 256 adds plainly, anything else adds (s * v) >> 8; with left != right
// even values take the left volume and odd ones the right. Volumes are limited to
// -65536..65536.
void mix_add(std::int16_t* out, const std::int16_t* in, std::size_t n, std::int32_t left, std::int32_t right) noexcept;

} // namespace corvane::audio
