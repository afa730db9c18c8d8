/*
 * Feeds a byte string to libogg piece by piece and totals what the page headers tell, decoding no
 * audio. Each page found goes to a counter that keeps sums for the current link and folds them
 * into the result when the next link begins or the input ends. Pages must come in file order, and
 * the last link counts only once the walk is finished.
 */
#include "audio/ogg_layout.hpp"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

namespace corvane::audio {

namespace {

// The bytes handed to libogg's sync buffer at a time.
constexpr std::size_t piece_bytes = 64 * 1024;

// Counts the pages of one link after another.
class page_walk {
public:
    void page(const ogg_page& page)
    {
        ++layout_.pages;
        const bool begins = ogg_page_bos(&page) != 0;
        // Streams that begin side by side share a link, so only a beginning page after another
        // kind of page opens a new one. Pages B B d d B d give two links and 2 * 4 + 1 * 2 = 10
        // look-ups.
        if (begins && !in_beginning_) {
            end_link();
            ++layout_.links;
            has_opus_ = false;
        }
        in_beginning_ = begins;
        ++link_pages_;
        const std::uint32_t serial = static_cast<std::uint32_t>(ogg_page_serialno(&page));
        if (begins) {
            ++link_serials_;
            // A decoder plays a link's first Opus stream.
            if (!has_opus_ && page.body_len >= 8 && std::memcmp(page.body, "OpusHead", 8) == 0) {
                has_opus_ = true;
                opus_serial_ = serial;
                // Bytes left open by the previous link's stream must not be added to this stream's
                // first packet.
                packet_ = 0;
            }
        }
        if (has_opus_ && serial == opus_serial_)
            count_packets(page);
    }

    ogg_layout finish(std::uint64_t bytes)
    {
        end_link();
        layout_.largest_packet = std::max(layout_.largest_packet, packet_);
        layout_.bytes = bytes;
        return layout_;
    }

private:
    void count_packets(const ogg_page& page)
    {
        // A page that does not continue a packet drops what was left open, as
        // libogg's stream does.
        if (!ogg_page_continued(&page))
            packet_ = 0;
        const int segments = page.header[26];
        // A length of 255 means the packet goes on and a smaller one ends it: 255, 255, 10 is one
        // packet of 520 bytes. A last length of 255 leaves packet_ open for the next page.
        for (int i = 0; i < segments; ++i) {
            const unsigned lacing = page.header[27 + i];
            packet_ += lacing;
            if (lacing < 255) {
                layout_.largest_packet = std::max(layout_.largest_packet, packet_);
                ++layout_.packets;
                packet_ = 0;
            }
        }
        layout_.largest_packet = std::max(layout_.largest_packet, packet_);
    }

    void end_link()
    {
        layout_.most_serial_numbers = std::max(layout_.most_serial_numbers, link_serials_);
        layout_.serial_lookups += link_serials_ * link_pages_;
        link_serials_ = 0;
        link_pages_ = 0;
    }

    ogg_layout layout_;
    bool in_beginning_ = false;
    bool has_opus_ = false;
    std::uint32_t opus_serial_ = 0;
    std::uint64_t packet_ = 0;
    std::uint64_t link_serials_ = 0;
    std::uint64_t link_pages_ = 0;
};

} // namespace

ogg_layout walk_ogg_pages(std::string_view bytes)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    page_walk walk;
    std::size_t given = 0;
    for (;;) {
        ogg_page page;
        // The page points into libogg's buffer, so it is counted before the next call. Zero asks
        // for more bytes; a negative result means some were skipped.
        const int found = ogg_sync_pageout(&sync, &page);
        if (found > 0) {
            walk.page(page);
            continue;
        }
        if (found < 0)
            continue;
        if (given >= bytes.size())
            break;
        const std::size_t n = std::min(piece_bytes, bytes.size() - given);
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
        if (!buffer)
            break;
        std::memcpy(buffer, bytes.data() + given, n);
        ogg_sync_wrote(&sync, static_cast<long>(n));
        given += n;
    }
    ogg_sync_clear(&sync);
    return walk.finish(bytes.size());
}

} // namespace corvane::audio
