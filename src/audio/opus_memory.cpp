#include "audio/opus_memory.hpp"

#include <opus_multistream.h>
#include <opusfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace corvane::audio {

namespace {

// What glibc's allocator gives a block of `bytes` at most: a multiple of 16
// past an 8-byte header, 32 bytes at least, or, from 128 KiB (where it maps a
// block of its own), whole pages.
constexpr std::size_t block(std::size_t bytes)
{
    return bytes < (std::size_t{128} << 10) ? std::max<std::size_t>(bytes + 16, 32) : (bytes + 16 + 4095) / 4096 * 4096;
}

// The largest Ogg page: its 27 bytes of header, 255 lengths and 255 segments
// of 255 bytes.
constexpr std::size_t most_page_bytes = 27 + 255 + 255 * 255;
// opusfile reads its stream at most 2048 bytes at a time into libogg's sync
// buffer, which keeps the page it has not finished and grows by 4096 more
// than it needs.
constexpr std::size_t sync_margin = 2048 + 4096;
// libogg's stream buffers at their first size: 16 KiB of packet bytes, 1024
// segments' lengths (an int) and granule positions (64 bits); each growth adds
// what a page needs and 1024 bytes, or 32 segments.
constexpr std::size_t first_body_bytes = 16 * 1024;
constexpr std::size_t first_segments = 1024;
// opusfile's OggOpusFile (13200 bytes in Debian's build for x86-64, most of
// it room for a page's packets), its memory stream and its lists of links
// and serial numbers: its interface does not tell them, so a bound well above
// what they were measured to take.
constexpr std::size_t opusfile_state_bytes = 24 * 1024;
// The serial numbers of the streams a link begins, which opusfile lists as it
// reads the link's headers, in a list it doubles as it grows.
constexpr std::size_t serial_number_bytes = 2 * sizeof(std::uint32_t);
// A link beyond the first: its OggOpusLink (its head, offsets and serial
// number, 376 bytes in the same build) in the list opusfile doubles as it
// opens the file, the old list and the new held together as it grows (three
// times the links at most), with room to spare.
constexpr std::size_t link_bytes = 3 * 400;
// opusfile decodes up to 120 ms at 48 kHz of each channel into a buffer of
// its own, of floats in Debian's build.
constexpr std::size_t decoded_values_per_channel = 120 * 48;

// A link's tags as opusfile copies them: the vendor string, each comment
// with its terminating zero, their lists of pointers and lengths, and the
// binary data after them.
std::size_t tag_bytes(const OpusTags& tags)
{
    std::size_t bytes = block(std::strlen(tags.vendor) + 1);
    const std::size_t comments = std::size_t(std::max(tags.comments, 0));
    bytes += block((comments + 1) * sizeof(char*)) + block((comments + 1) * sizeof(int));
    for (std::size_t i = 0; i < comments; ++i)
        bytes += block(std::size_t(tags.comment_lengths[i]) + 1);
    int binary = 0;
    if (opus_tags_get_binary_suffix(&tags, &binary) && binary > 0)
        bytes += block(std::size_t(binary));
    return bytes;
}

// The tags' packet as the file holds it, which libogg's stream buffer holds
// whole while opusfile reads it.
std::size_t tag_packet_bytes(const OpusTags& tags)
{
    std::size_t bytes = 8 + 4 + std::strlen(tags.vendor) + 4;
    for (int i = 0; i < tags.comments; ++i)
        bytes += 4 + std::size_t(tags.comment_lengths[i]);
    int binary = 0;
    if (opus_tags_get_binary_suffix(&tags, &binary) && binary > 0)
        bytes += std::size_t(binary);
    return bytes;
}

} // namespace

std::size_t opus_decoder_bytes(const OggOpusFile& file, const ogg_layout& layout)
{
    const std::size_t page = std::size_t(std::min<std::uint64_t>(layout.bytes, most_page_bytes));
    std::size_t tags = 0;
    // Its largest packet, whole in libogg's buffer once its last page is read.
    std::size_t packet = std::max(page, std::size_t(std::min<std::uint64_t>(layout.largest_packet, layout.bytes)));
    std::size_t decoder = 0;
    std::size_t channels = 0;
    const int links = std::max(op_link_count(&file), 1);
    for (int li = 0; li < links; ++li) {
        const OpusHead* head = op_head(&file, li);
        if (head) {
            // One decoder at a time, made again for a link of another layout.
            decoder = std::max(
                decoder,
                std::size_t(std::max(opus_multistream_decoder_get_size(head->stream_count, head->coupled_count), 0)));
            channels = std::max(channels, std::size_t(std::max(head->channel_count, 0)));
        }
        if (const OpusTags* link_tags = op_tags(&file, li)) {
            tags += tag_bytes(*link_tags);
            packet = std::max(packet, tag_packet_bytes(*link_tags));
        }
    }
    // The stream buffer holds the packet it assembles, and grows by a page
    // beyond it, twice at most.
    const std::size_t body = first_body_bytes + packet + 2 * page + 1024;
    const std::size_t segments = first_segments + packet / 255 + 1 + 2 * 255 + 32;
    return opusfile_state_bytes + std::size_t(links - 1) * link_bytes +
           block(std::size_t(layout.most_serial_numbers) * serial_number_bytes) + block(page + sync_margin) +
           block(body) + block(segments * sizeof(int)) + block(segments * sizeof(std::int64_t)) + block(decoder) +
           block(channels * decoded_values_per_channel * sizeof(float)) + tags;
}

} // namespace corvane::audio
