#pragma once
// What an Ogg Opus decoder keeps, told from its stream's own layout. opusfile
// and libopus allocate with malloc, which the heap meter leaves to the C
// library (util/heap_meter.hpp): a decoder is counted by this size instead,
// an upper bound of the blocks glibc gives it once it is open and decoding.

#include <cstddef>
#include <cstdint>

struct OggOpusFile;

namespace corvane::audio {

// The bytes an opened OggOpusFile over `file_bytes` bytes in memory keeps
// while it decodes (opus_memory.cpp lists them): its own state, libogg's
// buffers for its pages at their largest, the libopus decoder of its largest
// link, its buffer of decoded values and every link's tags. An audio packet
// that runs over more than two pages, which no encoder writes, grows libogg's
// buffer past what this counts.
std::size_t opus_decoder_bytes(const OggOpusFile& file, std::uint64_t file_bytes);

} // namespace corvane::audio
