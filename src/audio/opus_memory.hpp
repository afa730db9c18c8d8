#pragma once
// What an Ogg Opus decoder keeps, told from its stream's own layout. opusfile
// and libopus allocate with malloc, which the heap meter leaves to the C
// library (util/heap_meter.hpp): a decoder is counted by this size instead,
// an upper bound of the blocks glibc gives it from its opening through its
// decoding.

#include "audio/ogg_layout.hpp"

#include <cstddef>

struct OggOpusFile;

namespace corvane::audio {

// The most bytes an OggOpusFile over a file in memory of `layout` (its pages
// walked) holds from its opening through its decoding (opus_memory.cpp lists
// them): its own state, libogg's buffers for its pages at their largest and
// its largest packet (a packet may span any number of pages), its list of a
// link's serial numbers, the libopus decoder of its largest link, its buffer
// of decoded values and every link's tags. `file` is the decoder opened.
std::size_t opus_decoder_bytes(const OggOpusFile& file, const ogg_layout& layout);

} // namespace corvane::audio
