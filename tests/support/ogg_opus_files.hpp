#pragma once
// Ogg Opus files made by libogg and libopus in the test, of shapes no encoder
// writes: links chained by the thousand, a packet over many pages, a link
// that begins thousands of streams. Their audio packets are valid Opus (a
// 2.5 ms frame the decoder conceals, padded where a packet must be large).

#include <ogg/ogg.h>
#include <opus.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::test {

class ogg_opus_writer {
public:
    // One link of stereo Opus, its stream numbered `serial`: its head, then
    // `other_streams` streams it begins besides (numbered after it, each a
    // page of one byte), its tags, and `packets`, each 2.5 ms.
    void link(std::uint32_t serial, const std::vector<std::string>& packets, std::uint32_t other_streams = 0)
    {
        ogg_stream_state stream;
        ogg_stream_init(&stream, int(serial));
        put(stream, head(), true, false, 0, 0);
        for (std::uint32_t i = 0; i < other_streams; ++i) {
            ogg_stream_state other;
            ogg_stream_init(&other, int(serial + 1 + i));
            put(other, "x", true, false, 0, 0);
            ogg_stream_clear(&other);
        }
        put(stream, tags(), false, false, 0, 1);
        std::int64_t granule = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            granule += 120;
            put(stream, packets[i], false, i + 1 == packets.size(), granule, std::int64_t(i) + 2);
        }
        ogg_stream_clear(&stream);
    }
    const std::string& bytes() const { return bytes_; }

private:
    static void put16(std::string& s, unsigned v)
    {
        s += char(v & 0xff);
        s += char(v >> 8 & 0xff);
    }
    static void put32(std::string& s, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s += char(v >> (8 * i) & 0xff);
    }
    static std::string head()
    {
        std::string s = "OpusHead";
        s += char(1);
        s += char(2);
        put16(s, 0);
        put32(s, 48000);
        put16(s, 0);
        s += char(0);
        return s;
    }
    static std::string tags()
    {
        std::string s = "OpusTags";
        put32(s, 1);
        s += "t";
        put32(s, 0);
        return s;
    }
    // The packet on pages of its own, flushed.
    void put(ogg_stream_state& stream, const std::string& data, bool first, bool last, std::int64_t granule,
             std::int64_t number)
    {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
        packet.bytes = long(data.size());
        packet.b_o_s = first;
        packet.e_o_s = last;
        packet.granulepos = granule;
        packet.packetno = number;
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        while (ogg_stream_flush(&stream, &page)) {
            bytes_.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
            bytes_.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
        }
    }

    std::string bytes_;
};

// A 2.5 ms Opus packet of `bytes` bytes (1 at least): one CELT frame the
// decoder conceals, padded to its size.
inline std::string opus_short_packet(std::size_t bytes = 1)
{
    std::vector<unsigned char> packet(std::max<std::size_t>(bytes, 1));
    packet[0] = 16 << 3;
    if (bytes > 1 && opus_packet_pad(packet.data(), 1, opus_int32(bytes)) != OPUS_OK)
        throw std::runtime_error("opus_packet_pad failed");
    return std::string(packet.begin(), packet.end());
}

// `links` chained links of one 2.5 ms packet each.
inline std::string chained_opus(std::uint32_t links)
{
    ogg_opus_writer w;
    const std::vector<std::string> one = {opus_short_packet()};
    for (std::uint32_t i = 0; i < links; ++i)
        w.link(1000 + i, one);
    return w.bytes();
}

} // namespace corvane::test
