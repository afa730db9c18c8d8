#include "audio/module_header.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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
constexpr std::uint64_t history_entry_size = 8;
constexpr std::uint64_t midi_configuration_bytes = 4896;
constexpr std::uint64_t channel_name_bytes = 20;
constexpr std::uint32_t plugin_slots = 250;
constexpr std::uint64_t plugin_information_bytes = 128;
constexpr std::uint64_t plugin_library_at = 0x40;
constexpr std::uint64_t plugin_library_bytes = 63;

// What each plugin holds besides what its kind does (the measure: about 13
// KB, its mixing buffers and its parameters), and the kinds libopenmpt 0.6
// plays itself, as it looks them up: by type and id, else by the library's
// name. What a kind holds once it plays (its delay lines, made at its first
// frame, at 48000 Hz) and what its rendering costs a second of music were
// measured on chains of 20 of a kind, over parameters of 0, 0.5 and 1, and
// rounded up: the delay lines of Chorus 737 KB, Compressor 77 KB, Echo 768
// KB, Flanger 1.47 MB (its first form 737 KB), I3DL2Reverb up to 274 KB,
// WavesReverb 95 KB, DigiBooster's echo 198 KB and SymMOD's 975 KB; the
// rendering up to 7 ms a second (Chorus), 10 (Compressor), 13 (Distortion),
// 5 (Echo), 12 (Flanger), 9 (its first form), 2 (Gargle), 44 (I3DL2Reverb),
// 4 (ParamEq), 5 (WavesReverb), 3 (DigiBooster's echo), 1 (LFO) and 2
// (SymMOD's echo).
constexpr std::uint64_t plugin_bytes_besides = 32 << 10;
constexpr std::uint32_t dmo_type = 0x44584D4F; // "OMXD" in the file

constexpr std::uint32_t le_code(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) | std::uint32_t(std::uint8_t(c[1])) << 8 |
           std::uint32_t(std::uint8_t(c[2])) << 16 | std::uint32_t(std::uint8_t(c[3])) << 24;
}

struct plugin_kind {
    const char* library;
    std::uint32_t type;
    std::uint32_t id;
    std::uint64_t bytes;
    load_cost render;
};

constexpr std::uint64_t kib = 1 << 10;
constexpr load_cost ms = 1'000'000;
constexpr plugin_kind plugin_kinds[] = {
    {"Chorus", dmo_type, 0xEFE6629C, 1024 * kib, 16 * ms},
    {"Compressor", dmo_type, 0xEF011F79, 128 * kib, 20 * ms},
    {"Distortion", dmo_type, 0xEF114C90, 0, 26 * ms},
    {"Echo", dmo_type, 0xEF3E932C, 1024 * kib, 10 * ms},
    {"Flanger", dmo_type, 0xEFCA3D92, 2048 * kib, 24 * ms},
    {"Gargle", dmo_type, 0xDAFD8210, 0, 4 * ms},
    {"I3DL2Reverb", dmo_type, 0xEF985E71, 512 * kib, 90 * ms},
    {"ParamEq", dmo_type, 0x120CED89, 0, 8 * ms},
    {"WavesReverb", dmo_type, 0x87FC0268, 128 * kib, 10 * ms},
    {"Flanger (Legacy)", dmo_type, 0xEFCA3D92, 1024 * kib, 18 * ms},
    {"DigiBooster Pro Echo", le_code("DBM0"), le_code("Echo"), 256 * kib, 8 * ms},
    {"LFO", le_code("OMPT"), le_code("LFO "), 0, 2 * ms},
    {"SymMOD Echo", le_code("SymM"), le_code("Echo"), 1280 * kib, 4 * ms},
};

[[noreturn]] void invalid(const std::string& fault)
{
    BOOST_THROW_EXCEPTION(data_error("Invalid tracker module: " + fault));
}

std::uint32_t u16_at(std::string_view bytes, std::uint64_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}

std::uint32_t u32_at(std::string_view bytes, std::uint64_t at)
{
    return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16;
}

bool same_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The kind of plugin libopenmpt makes for a slot of that type, id and
// library: the last kind that matches both, else the first whose type and id
// match, else the first whose library's name matches (letters in either
// case); none for a plugin of another library.
const plugin_kind* plugin_made(std::uint32_t type, std::uint32_t id, std::string_view library)
{
    const plugin_kind* found = nullptr;
    int match = 0;
    for (const plugin_kind& kind : plugin_kinds) {
        const bool by_id = kind.type == type && kind.id == id;
        const bool by_name = same_letters(kind.library, library);
        if (by_id && by_name) {
            found = &kind;
            match = 3;
        } else if (by_id && match < 2) {
            found = &kind;
            match = 2;
        } else if (by_name && match < 1) {
            found = &kind;
            match = 1;
        }
    }
    return found;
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

// A walk of the bytes as libopenmpt's reader walks them: a read that would
// pass the end gives 0 and does not move; a skip stops at the end. Whether a
// step looked at the end is kept: past the first bytes of a file, the file
// may go on.
class cursor {
public:
    cursor(std::string_view bytes, std::uint64_t at) : bytes_(bytes), at_(std::min<std::uint64_t>(at, bytes.size())) {}
    std::uint64_t at() const { return at_; }
    std::uint64_t left() const { return bytes_.size() - at_; }
    bool reached_end() const { return reached_end_; }
    bool can_read(std::uint64_t n)
    {
        if (n <= left())
            return true;
        reached_end_ = true;
        return false;
    }
    std::uint32_t u16()
    {
        if (!can_read(2))
            return 0;
        at_ += 2;
        return u16_at(bytes_, at_ - 2);
    }
    std::uint32_t u32()
    {
        if (!can_read(4))
            return 0;
        at_ += 4;
        return u32_at(bytes_, at_ - 4);
    }
    bool magic(std::string_view m)
    {
        if (!can_read(m.size()) || bytes_.substr(at_, m.size()) != m)
            return false;
        at_ += m.size();
        return true;
    }
    // The next `n` bytes, or as many as are left; the cursor moves past them.
    std::string_view chunk(std::uint64_t n)
    {
        can_read(n);
        const std::string_view c = bytes_.substr(at_, std::min(n, left()));
        at_ += c.size();
        return c;
    }
    void skip_back(std::uint64_t n) { at_ -= std::min(n, at_); }

private:
    std::string_view bytes_;
    std::uint64_t at_;
    bool reached_end_ = false;
};

// Reads the headers from the first bytes of a file, noting the bytes a
// header past them needs.
class head_reader {
public:
    head_reader(std::string_view head, std::uint64_t file_bytes) : head_(head), file_bytes_(file_bytes) {}

    // "WHAT (N bytes at X) runs past the file's M bytes" unless they lie
    // within the file; false, the bytes noted as needed, when they lie past
    // the head.
    bool within(std::uint64_t at, std::uint64_t size, const std::string& what)
    {
        if (at > file_bytes_ || size > file_bytes_ - at)
            invalid(what + " (" + std::to_string(size) + " bytes at " + std::to_string(at) + ") runs past the file's " +
                    std::to_string(file_bytes_) + " bytes");
        if (at + size <= head_.size())
            return true;
        needed_ = std::max(needed_, at + size);
        return false;
    }
    std::string_view bytes() const { return head_; }
    bool whole() const { return head_.size() >= file_bytes_; }
    std::uint64_t file_bytes() const { return file_bytes_; }
    std::uint64_t needed() const { return needed_; }
    void need_all() { needed_ = file_bytes_; }

private:
    std::string_view head_;
    std::uint64_t file_bytes_;
    std::uint64_t needed_ = 0;
};

// The effect plugins of the chunks `region` holds, as libopenmpt's reader
// takes them: the last chunk of a slot stands.
void read_plugins(std::string_view region, module_shape& shape)
{
    struct slot {
        std::uint32_t type = 0;
        std::uint32_t id = 0;
        std::string_view library;
    };
    std::array<slot, plugin_slots> slots{};
    cursor c(region, 0);
    while (c.can_read(9)) {
        const std::string_view code = c.chunk(4);
        const std::uint32_t size = c.u32();
        if (code == "IMPI" || code == "IMPS" || code == "XTPM" || code == "STPM" || !c.can_read(size))
            break;
        const std::string_view chunk = c.chunk(size);
        const auto digit = [](char d) { return d >= '0' && d <= '9'; };
        if (code[0] != 'F' || !(code[1] == 'X' || digit(code[1])) || !digit(code[2]) || !digit(code[3]))
            continue;
        const std::uint32_t number = (code[1] == 'X' ? 0 : std::uint32_t(code[1] - '0') * 100) +
                                     std::uint32_t(code[2] - '0') * 10 + std::uint32_t(code[3] - '0');
        if (number >= plugin_slots)
            continue;
        slot& s = slots[number];
        s = slot{};
        // Information cut short is read as none.
        if (chunk.size() < plugin_information_bytes)
            continue;
        s.type = u32_at(chunk, 0);
        s.id = u32_at(chunk, 4);
        s.library = chunk.substr(plugin_library_at, plugin_library_bytes);
        s.library = s.library.substr(0, s.library.find('\0'));
    }
    for (const slot& s : slots) {
        if ((s.type | s.id) == 0)
            continue;
        if (const plugin_kind* kind = plugin_made(s.type, s.id, s.library)) {
            ++shape.plugins;
            shape.plugin_bytes += plugin_bytes_besides + kind->bytes;
            shape.plugin_render += kind->render;
        }
    }
}

// What lies between the tables (ending at `at`) and the first offset they
// give, read as libopenmpt 0.6 reads it (see the layout above): the channels
// named, and the effect plugins made.
void read_chunks_after_tables(head_reader& reader, std::uint64_t at, module_shape& shape)
{
    const std::string_view b = reader.bytes();
    const std::uint32_t made_with = u16_at(b, 0x28);
    const std::uint32_t compatible_with = u16_at(b, 0x2A);
    const std::uint32_t flags = u16_at(b, 0x2C);
    const std::uint32_t special = u16_at(b, 0x2E);
    const std::uint64_t tables = header_bytes + std::uint64_t{shape.orders};
    std::uint64_t first_offset = 0xFFFFFFFF;
    const std::uint64_t offsets = std::uint64_t{shape.instruments} + shape.samples + shape.patterns;
    for (std::uint64_t i = 0; i < offsets; ++i)
        if (const std::uint32_t offset = u32_at(b, tables + 4 * i); offset > 0)
            first_offset = std::min<std::uint64_t>(first_offset, offset);
    if (special & 1)
        first_offset = std::min<std::uint64_t>(first_offset, u32_at(b, 0x38));
    // What lies up to that offset must be at hand; past it too, should the
    // walk below reach the head's end before the file's.
    if (!reader.whole() && first_offset > b.size()) {
        reader.within(0, std::min(first_offset, reader.file_bytes()), "the chunks after the tables");
        return;
    }
    cursor c(b, at);
    // A tracker that reserved room for instrument offsets in a module of
    // samples only (UNMO3 before 2.4.0.1): zero offsets, skipped.
    const bool maybe_unmo3 = compatible_with == 0x0214 && (made_with == 0x0214 || made_with == 0) && b[0x1E] == 0 &&
                             b[0x1F] == 0 && b[0x35] == 0 && u32_at(b, 0x3C) == 0 && (flags & 0xA0) == 0;
    if (maybe_unmo3 && shape.instruments == 0 && shape.samples > 0 && c.at() + 4 * shape.samples + 2 <= first_offset) {
        for (std::uint32_t i = 0; i < shape.samples; ++i)
            if (c.u32() != 0) {
                c.skip_back(4 + 4 * std::uint64_t{i});
                break;
            }
    }
    // The edit history, where it ends before the first offset.
    if (special & 2) {
        const std::uint64_t entries = c.u16();
        if (!c.can_read(entries * history_entry_size) || c.at() + entries * history_entry_size > first_offset)
            c.skip_back(2);
        else
            c.chunk(entries * history_entry_size);
    } else if (maybe_unmo3 && special <= 1) {
        if (c.u16() != 0)
            c.skip_back(2);
    }
    if (((flags & 0x80) || (special & 8)) && c.can_read(midi_configuration_bytes))
        c.chunk(midi_configuration_bytes);
    if (c.magic("PNAM"))
        c.chunk(c.u32());
    if (c.magic("CNAM")) {
        const std::uint64_t named = c.chunk(c.u32()).size() / channel_name_bytes;
        shape.channels = std::max<std::uint32_t>(
            shape.channels, static_cast<std::uint32_t>(std::min<std::uint64_t>(named, most_module_channels)));
    }
    const std::uint64_t length = first_offset >= c.at() ? first_offset - c.at() : c.left();
    const std::string_view region = c.chunk(length);
    if (!reader.whole() && c.reached_end()) {
        reader.need_all();
        return;
    }
    read_plugins(region, shape);
}

// The widest row the song extensions declare: libopenmpt follows their
// fields from the "STPM" after the samples' data; every "...C" field past
// the file's first "STPM" is taken for one it may reach (a walk from each
// "STPM" would cost a file of them the square of its length), its value's
// first two bytes read as libopenmpt reads them.
std::uint32_t extension_channels(std::string_view bytes)
{
    std::uint32_t widest = 0;
    const std::size_t start = bytes.find("STPM");
    if (start == std::string_view::npos)
        return 0;
    for (std::size_t found = bytes.find("...C", start + 4); found != std::string_view::npos;
         found = bytes.find("...C", found + 1)) {
        cursor c(bytes, found + 4);
        const std::uint32_t size = c.u16();
        const std::string_view value = c.chunk(std::min<std::uint32_t>(size, 2));
        std::uint32_t channels = 0;
        for (std::size_t i = 0; i < value.size(); ++i)
            channels |= std::uint32_t(std::uint8_t(value[i])) << (8 * i);
        widest = std::max(widest, std::min(channels, most_module_channels));
    }
    return widest;
}

module_head read_headers(std::string_view head, std::uint64_t file_bytes)
{
    head_reader reader(head, file_bytes);
    module_head result;
    if (file_bytes < 4 || (head.size() >= 4 && head.substr(0, 4) != "IMPM"))
        invalid("not an Impulse Tracker module (no \"IMPM\" at its start)");
    if (!reader.within(0, header_bytes, "the header")) {
        result.needed = reader.needed();
        return result;
    }
    const std::uint32_t made_with = u16_at(head, 0x28);
    if (made_with > 0x888 && made_with <= 0xFFF)
        invalid("an OpenMPT module (made with version " + std::to_string(made_with) +
                "), which these headers cannot bound");
    module_shape& shape = result.shape;
    shape.file_bytes = file_bytes;
    shape.orders = u16_at(head, 0x20);
    shape.instruments = u16_at(head, 0x22);
    shape.samples = u16_at(head, 0x24);
    shape.patterns = u16_at(head, 0x26);
    const std::uint32_t special = u16_at(head, 0x2E);
    const std::uint64_t tables = header_bytes + std::uint64_t{shape.orders};
    const std::uint64_t offsets = std::uint64_t{shape.instruments} + shape.samples + shape.patterns;
    if (!reader.within(header_bytes, shape.orders + 4 * offsets, "the table of orders and offsets")) {
        result.needed = reader.needed();
        return result;
    }
    if ((special & 2) && reader.within(tables + 4 * offsets, 2, "the edit history's count"))
        shape.history_entries = u16_at(head, tables + 4 * offsets);

    for (std::uint32_t i = 0; i < shape.instruments; ++i) {
        const std::uint32_t at = u32_at(head, tables + 4 * i);
        // Charged whatever they hold: only their place in the file is checked.
        if (at != 0 && (at > file_bytes || file_bytes - at < 4))
            reader.within(at, 4, "instrument " + std::to_string(i + 1) + "'s header");
    }
    for (std::uint32_t i = 0; i < shape.samples; ++i) {
        const std::uint32_t at = u32_at(head, tables + 4 * (shape.instruments + i));
        if (at == 0 || !reader.within(at, sample_header_bytes, "sample " + std::to_string(i + 1) + "'s header"))
            continue;
        const std::uint32_t flags = std::uint8_t(head[at + 0x12]);
        if ((flags & 1) == 0)
            continue;
        // The declared length bounds what the player keeps, whatever the
        // data gives: a compressed sample unpacks to it at most.
        const std::uint64_t channels = (flags & 4) ? 2 : 1;
        const std::uint64_t frames = u32_at(head, at + 0x30);
        const std::uint64_t frame_bytes = channels * ((flags & 2) ? 2 : 1);
        ++shape.samples_with_data;
        shape.sample_bytes += frames * frame_bytes;
        if (flags & 8)
            shape.packed_values += frames * channels;
    }
    for (std::uint32_t i = 0; i < shape.patterns; ++i) {
        const std::uint32_t at = u32_at(head, tables + 4 * (shape.instruments + shape.samples + i));
        if (at == 0) {
            shape.rows += empty_pattern_rows;
            continue;
        }
        const std::string pattern = "pattern " + std::to_string(i);
        if (!reader.within(at, pattern_header_bytes, pattern + "'s header"))
            continue;
        const std::uint32_t packed = u16_at(head, at);
        const std::uint32_t rows = u16_at(head, at + 2);
        if (rows > most_pattern_rows)
            invalid(pattern + " has " + std::to_string(rows) + " rows (at most " + std::to_string(most_pattern_rows) +
                    ")");
        shape.rows += rows;
        if (!reader.within(std::uint64_t{at} + pattern_header_bytes, packed, pattern + "'s packed rows"))
            continue;
        if (shape.channels < most_module_channels)
            shape.channels = std::max(shape.channels, widest_row(head.substr(at + pattern_header_bytes, packed)));
    }
    read_chunks_after_tables(reader, tables + 4 * offsets, shape);
    result.needed = reader.needed();
    if (result.needed == 0 && reader.whole())
        shape.channels = std::max(shape.channels, extension_channels(head));
    return result;
}

} // namespace

module_shape read_module_shape(std::string_view bytes) { return read_headers(bytes, bytes.size()).shape; }

module_head read_module_head(std::string_view head, std::uint64_t file_bytes)
{
    return read_headers(head.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), file_bytes))),
                        file_bytes);
}

std::uint64_t player_bytes(const module_shape& shape)
{
    return fixed_player_bytes + shape.sample_bytes +
           shape.samples_with_data * (sample_margin_frames * 4 + sample_bytes_besides) +
           shape.instruments * instrument_bytes + shape.rows * shape.channels * cell_bytes +
           shape.patterns * pattern_bytes_besides + shape.history_entries * history_entry_bytes +
           shape.orders * order_bytes + (shape.plugins_left_out ? 0 : shape.plugin_bytes) + shape.file_bytes;
}

load_cost player_cost(const module_shape& shape)
{
    // The memory the build fills, but its fixed part (whose cost is the
    // player's set-up), its patterns' cells (charged by the cell) and the
    // file's bytes (charged as read).
    const std::uint64_t cells = shape.rows * shape.channels;
    const std::uint64_t filled = player_bytes(shape) - fixed_player_bytes - cells * cell_bytes - shape.file_bytes;
    return load_rates::module_player_setup + shape.file_bytes * load_rates::module_per_byte +
           filled * load_rates::module_player_per_byte + cells * load_rates::module_per_cell +
           shape.packed_values * load_rates::module_per_packed_value;
}

} // namespace corvane::audio
