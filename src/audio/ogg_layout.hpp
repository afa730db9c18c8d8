#pragma once
// What an Ogg file's pages tell of it, walked from its bytes before a decoder
// opens it: a page's header gives its stream's serial number, whether it
// begins that stream, and the lengths of the packets it holds or continues.
// What opening and decoding the file costs, and what its decoder keeps, grow
// with what the walk counts (engine_sound.cpp charges them, opus_memory.hpp
// counts them).

#include <cstdint>
#include <string_view>

namespace corvane::audio {

struct ogg_layout {
    // The bytes walked.
    std::uint64_t bytes = 0;
    // Pages libogg found in them (bytes between pages are skipped, as a
    // decoder skips them).
    std::uint64_t pages = 0;
    // The links of a chained file: runs of pages that begin streams, each
    // after pages that do not.
    std::uint64_t links = 0;
    // The packets of each link's first Opus stream.
    std::uint64_t packets = 0;
    // The bytes of the largest of those packets, what a decoder assembles
    // from every page it spans (one left unfinished at the end counted too).
    std::uint64_t largest_packet = 0;
    // The most streams one link begins: the serial numbers a decoder lists
    // for it.
    std::uint64_t most_serial_numbers = 0;
    // Each link's streams times its pages, summed: a decoder looks each page's
    // serial number up in its link's list.
    std::uint64_t serial_lookups = 0;
};

// Walks the Ogg pages of `bytes` with libogg, a piece of them at a time: no
// more memory than a page and a piece, whatever the file. Bytes that are not
// Ogg give no pages.
ogg_layout walk_ogg_pages(std::string_view bytes);

} // namespace corvane::audio
