#include "audio/module_header.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace corvane::audio {

namespace {

// What the player holds besides what the headers count, as libopenmpt 0.6
// keeps it, with room to spare: its fixed part (1.35 MB measured), each
// sample's margin around its values (about 220 frames measured), each
// instrument (600 bytes measured; envelopes may grow past), each cell of a
// pattern (about 9 bytes measured), each pattern besides its cells and each
// entry of the edit history.
constexpr std::uint64_t fixed_player_bytes = std::uint64_t{2} << 20;
constexpr std::uint64_t sample_margin_frames = 512;
constexpr std::uint64_t sample_bytes_besides = 256;
constexpr std::uint64_t instrument_bytes = 8 << 10;
constexpr std::uint64_t cell_bytes = 16;
constexpr std::uint64_t pattern_bytes_besides = 256;
constexpr std::uint64_t history_entry_bytes = 64;
constexpr std::uint64_t order_bytes = 2;

constexpr std::size_t header_bytes = 0xC0;
constexpr std::size_t sample_header_bytes = 0x50;
constexpr std::size_t pattern_header_bytes = 8;
constexpr std::uint32_t empty_pattern_rows = 64;

[[noreturn]] void invalid(const std::string& fault)
{
    BOOST_THROW_EXCEPTION(data_error("Invalid tracker module: " + fault));
}

std::uint32_t u16_at(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}

std::uint32_t u32_at(std::string_view bytes, std::size_t at) { return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16; }

// "WHAT (N bytes at X) runs past the file's M bytes" unless they lie within it.
void require_within(std::string_view bytes, std::uint64_t at, std::uint64_t size, const std::string& what)
{
    if (at > bytes.size() || size > bytes.size() - at)
        invalid(what + " (" + std::to_string(size) + " bytes at " + std::to_string(at) + ") runs past the file's " +
                std::to_string(bytes.size()) + " bytes");
}

// The widest row a pattern's packed cells address. A cell's channel number
// beyond 64 (which only the format's extended form addresses) makes every
// row as wide as the 7 bits of a cell allow, and the rest is not read: the
// widest the player could keep.
std::uint32_t widest_row(std::string_view packed)
{
    std::array<std::uint8_t, 64> last_mask{};
    std::uint32_t widest = 0;
    std::size_t at = 0;
    while (at < packed.size()) {
        const std::uint32_t head = std::uint8_t(packed[at++]);
        if (head == 0)
            continue;
        const std::uint32_t channel = (head - 1) & 0x7F;
        if (channel >= last_mask.size())
            return most_module_channels;
        widest = std::max(widest, channel + 1);
        if (head & 0x80) {
            if (at == packed.size())
                break;
            last_mask[channel] = std::uint8_t(packed[at++]);
        }
        const std::uint32_t mask = last_mask[channel];
        at += ((mask & 1) != 0) + ((mask & 2) != 0) + ((mask & 4) != 0) + 2 * ((mask & 8) != 0);
    }
    return widest;
}

} // namespace

module_shape read_module_shape(std::string_view bytes)
{
    if (bytes.size() < 4 || bytes.substr(0, 4) != "IMPM")
        invalid("not an Impulse Tracker module (no \"IMPM\" at its start)");
    require_within(bytes, 0, header_bytes, "the header");
    module_shape shape;
    shape.file_bytes = bytes.size();
    shape.orders = u16_at(bytes, 0x20);
    shape.instruments = u16_at(bytes, 0x22);
    shape.samples = u16_at(bytes, 0x24);
    shape.patterns = u16_at(bytes, 0x26);
    const std::uint32_t special = u16_at(bytes, 0x2E);
    const std::uint64_t tables = header_bytes + std::uint64_t{shape.orders};
    const std::uint64_t offsets = std::uint64_t{shape.instruments} + shape.samples + shape.patterns;
    require_within(bytes, header_bytes, shape.orders + 4 * offsets, "the table of orders and offsets");
    if (special & 2) {
        require_within(bytes, tables + 4 * offsets, 2, "the edit history's count");
        shape.history_entries = u16_at(bytes, tables + 4 * offsets);
    }

    for (std::uint32_t i = 0; i < shape.instruments; ++i) {
        const std::uint32_t at = u32_at(bytes, tables + 4 * i);
        if (at != 0)
            require_within(bytes, at, 4, "instrument " + std::to_string(i + 1) + "'s header");
    }
    for (std::uint32_t i = 0; i < shape.samples; ++i) {
        const std::uint32_t at = u32_at(bytes, tables + 4 * (shape.instruments + i));
        if (at == 0)
            continue;
        require_within(bytes, at, sample_header_bytes, "sample " + std::to_string(i + 1) + "'s header");
        const std::uint32_t flags = std::uint8_t(bytes[at + 0x12]);
        if ((flags & 1) == 0)
            continue;
        // The declared length bounds what the player keeps, whatever the
        // data gives: a compressed sample unpacks to it at most.
        const std::uint64_t channels = (flags & 4) ? 2 : 1;
        const std::uint64_t frames = u32_at(bytes, at + 0x30);
        const std::uint64_t frame_bytes = channels * ((flags & 2) ? 2 : 1);
        ++shape.samples_with_data;
        shape.sample_bytes += frames * frame_bytes;
        if (flags & 8)
            shape.packed_values += frames * channels;
    }
    for (std::uint32_t i = 0; i < shape.patterns; ++i) {
        const std::uint32_t at = u32_at(bytes, tables + 4 * (shape.instruments + shape.samples + i));
        if (at == 0) {
            shape.rows += empty_pattern_rows;
            continue;
        }
        const std::string pattern = "pattern " + std::to_string(i);
        require_within(bytes, at, pattern_header_bytes, pattern + "'s header");
        const std::uint32_t packed = u16_at(bytes, at);
        const std::uint32_t rows = u16_at(bytes, at + 2);
        if (rows > most_pattern_rows)
            invalid(pattern + " has " + std::to_string(rows) + " rows (at most " + std::to_string(most_pattern_rows) +
                    ")");
        require_within(bytes, std::uint64_t{at} + pattern_header_bytes, packed, pattern + "'s packed rows");
        shape.rows += rows;
        if (shape.channels < most_module_channels)
            shape.channels = std::max(shape.channels, widest_row(bytes.substr(at + pattern_header_bytes, packed)));
    }
    return shape;
}

std::uint64_t player_bytes(const module_shape& shape)
{
    return fixed_player_bytes + shape.sample_bytes +
           shape.samples_with_data * (sample_margin_frames * 4 + sample_bytes_besides) +
           shape.instruments * instrument_bytes + shape.rows * shape.channels * cell_bytes +
           shape.patterns * pattern_bytes_besides + shape.history_entries * history_entry_bytes +
           shape.orders * order_bytes + shape.file_bytes;
}

load_cost player_cost(const module_shape& shape)
{
    return shape.file_bytes * load_rates::module_per_byte +
           (player_bytes(shape) - shape.file_bytes) * load_rates::module_player_per_byte +
           shape.packed_values * load_rates::module_per_packed_value;
}

} // namespace corvane::audio
