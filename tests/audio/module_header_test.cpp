// The reader of a tracker module's headers: a module spelled out byte by byte
// from the format's layout, each damaged header refused with its fault, other
// formats and packed containers refused, and what the headers promise held to
// what libopenmpt's player really takes and costs, on the costliest shapes.

#include "audio/module.hpp"
#include "audio/module_header.hpp"
#include "audio/sound_bounds.hpp"
#include "audio_test_support.hpp"
#include "core/error.hpp"
#include "cpu_time.hpp"
#include "util/heap_meter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace corvane::audio {
namespace {

using testing::fixture;

void put_u16(std::string& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8 & 0xFF);
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    put_u16(bytes, at, value & 0xFFFF);
    put_u16(bytes, at + 2, value >> 16);
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

// Where the parts of the spelled-out module lie.
constexpr std::size_t orders_at = 0xC0;         // 3 orders: 0, 1, end
constexpr std::size_t offsets_at = 0xC3;        // 1 instrument, 2 samples, 2 patterns
constexpr std::size_t history_at = 0xD7;        // a count of 1, then 8 bytes
constexpr std::size_t instrument_at = 0xE1;     // 554 bytes
constexpr std::size_t stereo_sample_at = 0x30B; // 80 bytes
constexpr std::size_t plain_sample_at = 0x35B;  // 80 bytes
constexpr std::size_t pattern_at = 0x3AB;       // 8 bytes, then 51 packed
constexpr std::size_t stereo_data_at = 0x3E6;   // 2 blocks of 130 bytes
constexpr std::size_t plain_data_at = 0x4EA;    // 64 bytes
constexpr std::size_t module_bytes = 0x52A;

// A module of one instrument, a 16-bit stereo sample of 1000 frames packed
// at one bit a value, an 8-bit mono sample of 64 frames, an empty pattern
// (offset 0) and a pattern of 32 rows whose notes lie in one channel (6),
// and an edit history of one entry.
std::string spelled_module(int channel = 6)
{
    std::string m(module_bytes, '\0');
    std::memcpy(&m[0x00], "IMPM", 4);
    std::memcpy(&m[0x04], "spelled", 7);
    put_u16(m, 0x20, 3);      // orders
    put_u16(m, 0x22, 1);      // instruments
    put_u16(m, 0x24, 2);      // samples
    put_u16(m, 0x26, 2);      // patterns
    put_u16(m, 0x28, 0x0214); // made with
    put_u16(m, 0x2A, 0x0214); // compatible with
    put_u16(m, 0x2C, 0x000D); // stereo, instruments, linear slides
    put_u16(m, 0x2E, 0x0002); // an edit history follows
    m[0x30] = char(128);      // global volume
    m[0x31] = char(48);       // mix volume
    m[0x32] = char(6);        // speed
    m[0x33] = char(125);      // tempo
    m[0x34] = char(128);      // separation
    for (int c = 0; c < 64; ++c) {
        m[0x40 + c] = char(32); // pans: centred
        m[0x80 + c] = char(64); // volumes: full
    }
    m[orders_at] = char(0);
    m[orders_at + 1] = char(1);
    m[orders_at + 2] = char(255);
    put_u32(m, offsets_at, instrument_at);
    put_u32(m, offsets_at + 4, stereo_sample_at);
    put_u32(m, offsets_at + 8, plain_sample_at);
    put_u32(m, offsets_at + 12, 0); // pattern 0: empty
    put_u32(m, offsets_at + 16, pattern_at);
    put_u16(m, history_at, 1);
    std::memcpy(&m[instrument_at], "IMPI", 4);

    std::memcpy(&m[stereo_sample_at], "IMPS", 4);
    m[stereo_sample_at + 0x11] = char(64);   // global volume
    m[stereo_sample_at + 0x12] = char(0x0F); // data, 16-bit, stereo, compressed
    m[stereo_sample_at + 0x13] = char(64);   // volume
    m[stereo_sample_at + 0x2E] = char(0x01); // signed
    put_u32(m, stereo_sample_at + 0x30, 1000);
    put_u32(m, stereo_sample_at + 0x3C, 44100);
    put_u32(m, stereo_sample_at + 0x48, stereo_data_at);

    std::memcpy(&m[plain_sample_at], "IMPS", 4);
    m[plain_sample_at + 0x11] = char(64);
    m[plain_sample_at + 0x12] = char(0x11); // data, looped
    m[plain_sample_at + 0x13] = char(64);
    m[plain_sample_at + 0x2E] = char(0x01);
    put_u32(m, plain_sample_at + 0x30, 64);
    put_u32(m, plain_sample_at + 0x38, 64);
    put_u32(m, plain_sample_at + 0x3C, 8363);
    put_u32(m, plain_sample_at + 0x48, plain_data_at);

    // 32 rows: row 0 a note with its mask (channel 6 is 5 + 1, bit 7 for the
    // mask), rows 1 to 5 notes under the channel's last mask, then 26 empty.
    put_u16(m, pattern_at, 51);
    put_u16(m, pattern_at + 2, 32);
    std::size_t at = pattern_at + 8;
    for (const int b : {0x80 | channel, 0x03, 60, 1, 0})
        m[at++] = char(b);
    for (int row = 1; row < 6; ++row)
        for (const int b : {channel, 60 + row, 1, 0})
            m[at++] = char(b);
    at += 26;
    EXPECT_EQ(at, stereo_data_at);

    // Each channel's block: its byte count, then 17 + 1000 bits. The first
    // 17-bit value, 0x10000, sets the width to one bit; then 1000 zero bits.
    for (std::size_t block = stereo_data_at; block < plain_data_at; block += 130) {
        put_u16(m, block, 128);
        m[block + 2 + 2] = char(0x01);
    }
    for (int i = 0; i < 64; ++i)
        m[plain_data_at + i] = char(i * 4 - 128);
    return m;
}

// A chunk of the format's kind: a four-byte code, a u32 length, the body.
std::string chunk(std::string_view code, const std::string& body)
{
    std::string c = std::string(code) + std::string(4, '\0') + body;
    put_u32(c, 4, static_cast<std::uint32_t>(body.size()));
    return c;
}

// The DirectX effects' type as a module stores it, and the ids of two.
constexpr std::string_view dmo_type{"OMXD"};
constexpr std::uint32_t echo_id = 0xEF3E932C;
constexpr std::uint32_t reverb_id = 0xEF985E71;

// A plugin's chunk ("FX00" and so on): 128 bytes of information (its type
// and id, the master mix's routing bit, the library's name at 0x40), then
// no parameters and no further fields.
std::string plugin(std::string_view code, std::string_view type, std::uint32_t id, const std::string& library)
{
    std::string info(128, '\0');
    std::memcpy(&info[0], type.data(), 4);
    put_u32(info, 4, id);
    info[8] = char(0x01);
    std::memcpy(&info[0x40], library.data(), std::min<std::size_t>(library.size(), 64));
    return chunk(code, info + std::string(8, '\0'));
}

// The spelled-out module with `chunks` after its edit history, before its
// first instrument (where players look for plugins and names), every offset
// past them moved.
std::string with_chunks(const std::string& chunks, std::string m = spelled_module())
{
    const auto moved = static_cast<std::uint32_t>(chunks.size());
    for (std::size_t at = offsets_at; at < history_at; at += 4)
        if (const std::uint32_t offset = u32_at(m, at); offset != 0)
            put_u32(m, at, offset + moved);
    for (const std::size_t header : {stereo_sample_at, plain_sample_at})
        put_u32(m, header + 0x48, u32_at(m, header + 0x48) + moved);
    m.insert(instrument_at, chunks);
    return m;
}

// Follows read_module_head from the file's first `first` bytes, reading as
// many as it asks each time; the shape, and the bytes it read last.
std::pair<module_shape, std::size_t> read_from_head(const std::string& file, std::size_t first)
{
    std::size_t head = std::min(first, file.size());
    for (int reads = 0; reads < 8; ++reads) {
        const module_head read = read_module_head(std::string_view(file).substr(0, head), file.size());
        if (read.needed == 0)
            return {read.shape, head};
        EXPECT_GT(read.needed, head);
        EXPECT_LE(read.needed, file.size());
        head = static_cast<std::size_t>(read.needed);
    }
    ADD_FAILURE() << "the headers asked for more bytes again and again";
    return {};
}

void expect_same_shape(const module_shape& a, const module_shape& b)
{
    EXPECT_EQ(a.file_bytes, b.file_bytes);
    EXPECT_EQ(a.orders, b.orders);
    EXPECT_EQ(a.instruments, b.instruments);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.patterns, b.patterns);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.sample_bytes, b.sample_bytes);
    EXPECT_EQ(a.packed_values, b.packed_values);
    EXPECT_EQ(a.samples_with_data, b.samples_with_data);
    EXPECT_EQ(a.history_entries, b.history_entries);
    EXPECT_EQ(a.plugins, b.plugins);
    EXPECT_EQ(a.plugin_bytes, b.plugin_bytes);
    EXPECT_EQ(a.plugin_render, b.plugin_render);
}

// Song extensions as OpenMPT writes them after the samples' data: "STPM",
// then a tempo field and the channels' field ("C...", stored "...C").
std::string song_extensions(std::uint32_t channels)
{
    std::string e = "STPM";
    e += std::string("..TD") + char(4) + char(0) + std::string("\x7D\0\0\0", 4);
    e += std::string("...C") + char(2) + char(0) + char(channels & 0xFF) + char(channels >> 8);
    return e;
}

// A module of `patterns` patterns of 1024 rows without cells (rows that the
// player keeps as wide as the song's channels), `chunks` after its tables
// and `tail` after its patterns.
std::string long_rows_module(std::uint32_t patterns, const std::string& chunks, const std::string& tail = "")
{
    std::string m(0xC0 + 2 + 4 * patterns, '\0');
    std::memcpy(&m[0], "IMPM", 4);
    put_u16(m, 0x20, 2);
    put_u16(m, 0x26, patterns);
    put_u16(m, 0x28, 0x0214);
    put_u16(m, 0x2A, 0x0214);
    put_u16(m, 0x2C, 0x0009);
    m[0x30] = char(128);
    m[0x32] = char(6);
    m[0x33] = char(125);
    for (int c = 0; c < 64; ++c) {
        m[0x40 + c] = char(32);
        m[0x80 + c] = char(64);
    }
    m[0xC1] = char(255);
    const std::size_t first = m.size() + chunks.size();
    for (std::uint32_t p = 0; p < patterns; ++p)
        put_u32(m, 0xC2 + 4 * p, static_cast<std::uint32_t>(first + 8 * p));
    m += chunks;
    for (std::uint32_t p = 0; p < patterns; ++p) {
        std::string header(8, '\0');
        put_u16(header, 2, most_pattern_rows);
        m += header;
    }
    return m + tail;
}

// The spelled-out module with a plugin of each kind libopenmpt plays
// itself, each on the master mix, by its type and id and its library's name.
std::string every_plugin_module()
{
    const auto le = [](const char* code) { return u32_at(std::string(code, 4), 0); };
    const struct {
        std::string_view type;
        std::uint32_t id;
        const char* library;
    } kinds[] = {
        {dmo_type, 0xEFE6629C, "Chorus"},
        {dmo_type, 0xEF011F79, "Compressor"},
        {dmo_type, 0xEF114C90, "Distortion"},
        {dmo_type, echo_id, "Echo"},
        {dmo_type, 0xEFCA3D92, "Flanger"},
        {dmo_type, 0xDAFD8210, "Gargle"},
        {dmo_type, reverb_id, "I3DL2Reverb"},
        {dmo_type, 0x120CED89, "ParamEq"},
        {dmo_type, 0x87FC0268, "WavesReverb"},
        {dmo_type, 0xEFCA3D92, "Flanger (Legacy)"},
        {"DBM0", le("Echo"), "DigiBooster Pro Echo"},
        {"OMPT", le("LFO "), "LFO"},
        {"SymM", le("Echo"), "SymMOD Echo"},
    };
    std::string chunks;
    unsigned slot = 0;
    for (const auto& k : kinds) {
        const std::string code = "FX" + std::to_string(slot / 10) + std::to_string(slot % 10);
        ++slot;
        chunks += plugin(code, k.type, k.id, k.library);
    }
    return with_chunks(chunks);
}

TEST(ModuleHeader, ASpelledOutModuleGivesItsShape)
{
    const module_shape s = read_module_shape(spelled_module());
    EXPECT_EQ(s.file_bytes, module_bytes);
    EXPECT_EQ(s.orders, 3u);
    EXPECT_EQ(s.instruments, 1u);
    EXPECT_EQ(s.samples, 2u);
    EXPECT_EQ(s.patterns, 2u);
    EXPECT_EQ(s.channels, 6u);
    EXPECT_EQ(s.rows, 64u + 32u);
    EXPECT_EQ(s.sample_bytes, 1000u * 4 + 64u);
    EXPECT_EQ(s.packed_values, 2000u);
    EXPECT_EQ(s.samples_with_data, 2u);
    EXPECT_EQ(s.history_entries, 1u);
}

// The player's memory and work grow with each part the headers declare: a
// longer sample by its bytes, a wider row by its cells in every row, and
// compression by its work.
TEST(ModuleHeader, ThePlayersMemoryAndWorkGrowWithWhatTheHeadersDeclare)
{
    const std::string base = spelled_module();
    const module_shape before = read_module_shape(base);
    std::string longer = base;
    put_u32(longer, plain_sample_at + 0x30, 64 + 100000);
    const module_shape after = read_module_shape(longer);
    EXPECT_EQ(player_bytes(after) - player_bytes(before), 100000u);
    EXPECT_GT(player_cost(after), player_cost(before));

    const module_shape wide = read_module_shape(spelled_module(40));
    EXPECT_EQ(wide.channels, 40u);
    EXPECT_GE(player_bytes(wide) - player_bytes(before), (40u - 6u) * 96u);

    std::string unpacked = base;
    unpacked[stereo_sample_at + 0x12] = char(0x07); // the same frames, stored plain
    const module_shape plain = read_module_shape(unpacked);
    EXPECT_EQ(plain.packed_values, 0u);
    EXPECT_EQ(player_bytes(plain), player_bytes(before));
    EXPECT_LT(player_cost(plain), player_cost(before));
}

// A cell addressing a channel past 64 (only the format's extended form
// does) makes the rows as wide as a cell can address, whatever follows.
TEST(ModuleHeader, AChannelPast64MakesTheWidestRows)
{
    for (const int head : {0xC1, 0x41, 0xFF}) {
        SCOPED_TRACE(head);
        std::string m = spelled_module();
        m[pattern_at + 8 + 5] = char(head); // row 1's first cell
        EXPECT_EQ(read_module_shape(m).channels, most_module_channels);
    }
}

// Each damage to the headers, in one table: the fault told, nothing read
// past the bytes.
TEST(ModuleHeader, DamagedHeadersAreRefusedWithTheirFault)
{
    struct row {
        const char* label;
        std::function<void(std::string&)> damage;
        const char* fault;
    };
    const row rows[] = {
        {"empty", [](std::string& m) { m.clear(); }, "not an Impulse Tracker module"},
        {"magic only", [](std::string& m) { m.resize(4); }, "the header (192 bytes at 0) runs past the file's 4 bytes"},
        {"header cut", [](std::string& m) { m.resize(0xBF); }, "the header (192 bytes at 0)"},
        {"orders past the end", [](std::string& m) { put_u16(m, 0x20, 0xFFFF); },
         "the table of orders and offsets (65555 bytes at 192) runs past the file's 1322 bytes"},
        {"offsets past the end", [](std::string& m) { put_u16(m, 0x24, 400); },
         "the table of orders and offsets (1615 bytes at 192)"},
        {"tables cut", [](std::string& m) { m.resize(offsets_at + 10); }, "the table of orders and offsets"},
        {"history count cut", [](std::string& m) { m.resize(history_at + 1); }, "the edit history's count"},
        {"instrument past the end", [](std::string& m) { put_u32(m, offsets_at, module_bytes - 3); },
         "instrument 1's header (4 bytes at 1319)"},
        {"instrument far past", [](std::string& m) { put_u32(m, offsets_at, 0xFFFFFFFF); },
         "instrument 1's header (4 bytes at 4294967295)"},
        {"sample header cut", [](std::string& m) { put_u32(m, offsets_at + 8, module_bytes - 79); },
         "sample 2's header (80 bytes at 1243)"},
        {"sample far past", [](std::string& m) { put_u32(m, offsets_at + 4, 0xFFFFFFF0); },
         "sample 1's header (80 bytes at 4294967280)"},
        {"pattern header cut", [](std::string& m) { put_u32(m, offsets_at + 16, module_bytes - 7); },
         "pattern 1's header (8 bytes at 1315)"},
        {"packed rows past the end", [](std::string& m) { put_u16(m, pattern_at, 0xFFFF); },
         "pattern 1's packed rows (65535 bytes at 947)"},
        {"too many rows", [](std::string& m) { put_u16(m, pattern_at + 2, 1025); },
         "pattern 1 has 1025 rows (at most 1024)"},
        {"the most rows", [](std::string& m) { put_u16(m, pattern_at + 2, 0xFFFF); }, "pattern 1 has 65535 rows"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::string m = spelled_module();
        r.damage(m);
        try {
            read_module_shape(m);
            ADD_FAILURE() << "read";
        } catch (const data_error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(std::string("Invalid tracker module: ") + r.fault));
        }
        // The whole clip refuses it alike, before any player is built.
        EXPECT_THROW(make_module_clip(m), data_error);
    }
}

// What the headers do not follow is no fault: a zero offset is no sample or
// instrument, a sample without data counts none of its declared frames, and
// a pattern's packed rows may end in the middle of a cell.
TEST(ModuleHeader, WhatTheHeadersDoNotFollowIsNoFault)
{
    std::string m = spelled_module();
    put_u32(m, offsets_at, 0);
    put_u32(m, offsets_at + 4, 0);
    m[plain_sample_at + 0x12] = char(0x10); // no data, yet a length of 64
    put_u16(m, pattern_at, 2);              // the first cell cut after its mask
    const module_shape s = read_module_shape(m);
    EXPECT_EQ(s.sample_bytes, 0u);
    EXPECT_EQ(s.samples_with_data, 0u);
    EXPECT_EQ(s.channels, 6u);
}

// Other formats and packed containers (which may unpack to anything) are no
// module these headers can bound: refused before libopenmpt sees them.
TEST(ModuleHeader, OtherFormatsAndPackedContainersAreRefused)
{
    std::string mod(1084 + 1024, '\0');
    std::memcpy(&mod[1080], "M.K.", 4);
    const std::string others[] = {
        "ziRCONia" + std::string(64, '\0'),                   // MMCMP
        "XPKF" + std::string(64, '\0'),                       // XPK
        "PP20" + std::string(64, '\0'),                       // PowerPacker
        "Extended Module: " + std::string(64, '\0'),          // XM
        std::string(44, '\0') + "SCRM" + std::string(64, 0),  // S3M
        mod,                                                  // a 4-channel MOD
        std::string("PK\x03\x04", 4) + std::string(64, '\0'), // a zip
        "impm" + spelled_module().substr(4),
    };
    for (const std::string& other : others) {
        SCOPED_TRACE(other.substr(0, 8));
        try {
            read_module_shape(other);
            ADD_FAILURE() << "read";
        } catch (const data_error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("Invalid tracker module: not an Impulse Tracker module"));
        }
        EXPECT_THROW(make_module_clip(other), data_error);
    }
}

// What a player really takes, measured as it is built (its first frame
// rendered, when its plugins make their delay lines), never passes what its
// headers promise, for every shape: the spelled-out module, a plain tune,
// recorded instruments, samples packed at one bit a value and at 17, pattern
// loops in 64 channels, effect plugins (played, and left out past their
// bound), and long rows widened by the channels a song names or its
// extensions declare.
TEST(ModuleHeader, ThePlayerTakesNoMoreThanItsHeadersPromise)
{
    const std::pair<const char*, std::string> modules[] = {
        {"spelled out", spelled_module()},
        {"loop.it", fixture("loop.it")},
        {"recorded_4mb.it", fixture("recorded_4mb.it")},
        {"packed_2mb.it", fixture("packed_2mb.it")},
        {"noisy_packed.it", fixture("noisy_packed.it")},
        {"loops_64ch.it", fixture("loops_64ch.it")},
        {"echo.it", fixture("echo.it")},
        {"reverbs_6.it, its plugins left out", fixture("reverbs_6.it")},
        {"a plugin of each kind", every_plugin_module()},
        {"8192 rows, 127 channels named", long_rows_module(8, chunk("CNAM", std::string(127 * 20, 'c')))},
        {"8192 rows, 127 channels in the song extensions", long_rows_module(8, "", song_extensions(127))},
    };
    for (const auto& [label, bytes] : modules) {
        SCOPED_TRACE(label);
        const module_shape shape = module_player_shape(bytes);
        const clip_ptr clip = make_module_clip(bytes);
        const heap_meter meter;
        const std::unique_ptr<source> player = clip->create_source();
        const std::size_t taken = meter.gained();
        EXPECT_GT(taken, 0u);
        EXPECT_LE(taken, player_bytes(shape));
        // Not far above: the promise is what is held, with room to spare (a
        // pattern's cell, held in 6 bytes, is charged 16 for its filling).
        EXPECT_LE(player_bytes(shape), 3 * taken + shape.file_bytes + (std::size_t{1} << 20));
        // It plays.
        std::vector<std::int16_t> buffer(9600);
        EXPECT_EQ(player->read(buffer.data(), buffer.size()), buffer.size());
    }
}

// The packed sample that unpacks to 80 MB is refused from its headers, with
// the figures, before a player is built: its refusal costs next to nothing.
TEST(ModuleHeader, APlayerPastItsBoundIsRefusedBeforeItIsBuilt)
{
    const std::string bytes = fixture("packed_80mb.it");
    const auto start = corvane::test::thread_cpu_time();
    const heap_meter meter;
    try {
        make_module_clip(bytes);
        ADD_FAILURE() << "made";
    } catch (const data_error& e) {
        EXPECT_THAT(e.what(),
                    ::testing::MatchesRegex(std::string(".*") + song_player_refusal + " \\(8[0-9]{7} bytes, at most " +
                                            std::to_string(most_song_player_bytes) + "\\).*"));
    }
    EXPECT_LT(meter.gained(), std::size_t{1} << 20);
    // Building the player takes seconds in a sanitizer build; the refusal a
    // walk of the file's headers, whatever else the machine runs.
    EXPECT_LT(corvane::test::thread_cpu_time() - start, std::chrono::milliseconds(250));
}

// A song of pattern loops nested across 64 channels is very long to follow
// to its end; its player is built without following it (libopenmpt scans
// the whole song otherwise, a tenth of a second or more; a sanitizer build
// makes the player in about 10 ms). The quickest of three builds is held to
// the bar, so that a busy machine does not fail it.
TEST(ModuleHeader, APlayerIsBuiltWithoutFollowingTheWholeSong)
{
    const clip_ptr clip = make_module_clip(fixture("loops_64ch.it"));
    clip->create_source(); // libopenmpt's tables made once
    std::unique_ptr<source> player;
    auto quickest = std::chrono::nanoseconds::max();
    for (int i = 0; i < 3; ++i) {
        player.reset();
        const auto start = corvane::test::thread_cpu_time();
        player = clip->create_source();
        quickest = std::min<std::chrono::nanoseconds>(quickest, corvane::test::thread_cpu_time() - start);
    }
    EXPECT_LT(quickest, std::chrono::milliseconds(40));
    std::vector<std::int16_t> buffer(9600);
    EXPECT_EQ(player->read(buffer.data(), buffer.size()), buffer.size());
    EXPECT_GT(testing::rms(buffer, 0, buffer.size()), 100.0);
}

// The headers read from a file's first bytes tell what the whole tells,
// from any number of first bytes: what lies past them is asked for, never
// guessed. A module of a large recorded instrument tells all from its first
// 64 KiB, its instrument's values unread; damage is refused from the first
// bytes alike.
TEST(ModuleHeader, TheHeadersAreReadFromTheFilesFirstBytes)
{
    const std::string modules[] = {spelled_module(), with_chunks(plugin("FX00", dmo_type, echo_id, "Echo")),
                                   with_chunks(chunk("CNAM", std::string(40 * 20, 'c')))};
    for (const std::string& m : modules) {
        const module_shape whole = read_module_shape(m);
        for (std::size_t first = 0; first <= m.size(); ++first) {
            SCOPED_TRACE(first);
            const module_shape from_head = read_from_head(m, first).first;
            ASSERT_EQ(player_bytes(from_head), player_bytes(whole));
            ASSERT_EQ(from_head.channels, whole.channels);
            ASSERT_EQ(from_head.plugins, whole.plugins);
        }
    }
    const std::string recorded = fixture("recorded_4mb.it");
    const auto [shape, read] = read_from_head(recorded, first_module_head_bytes);
    EXPECT_EQ(read, first_module_head_bytes);
    expect_same_shape(shape, read_module_shape(recorded));

    std::string damaged = spelled_module();
    put_u32(damaged, offsets_at + 8, module_bytes - 79);
    EXPECT_THAT([&] { read_from_head(damaged, 0x100); },
                ::testing::ThrowsMessage<data_error>(::testing::HasSubstr("sample 2's header (80 bytes at 1243)")));
}

// The effect plugins of a module are told as libopenmpt makes them: by
// their type and id, else by their library's name (its letters in either
// case); not a plugin of another library, nor a slot without type and id,
// nor one past the 250 slots; the last chunk of a slot stands; chunks are
// read up to a sample's or an instrument's header, or one longer than what
// is left. Each told plugin is one libopenmpt makes: the player built with
// its plugins takes an Echo's delay line (768 KB) exactly where the headers
// tell of one.
TEST(ModuleHeader, EffectPluginsAreToldAsTheyAreMade)
{
    std::string cut_short = plugin("FX00", dmo_type, echo_id, "Echo").substr(8, 100);
    struct row {
        const char* label;
        std::string chunks;
        std::uint32_t plugins;
    };
    const row rows[] = {
        {"an echo by its type and id", plugin("FX00", dmo_type, echo_id, ""), 1},
        {"an echo by its library's name", plugin("FX00", "PtsV", 0x12345678, "eCHO"), 1},
        {"a plugin of another library", plugin("FX00", "PtsV", 0x12345678, "Some Synth"), 0},
        {"no type nor id", plugin("FX00", std::string(4, '\0'), 0, "Echo"), 0},
        {"the last chunk of a slot stands",
         plugin("FX03", dmo_type, echo_id, "Echo") + plugin("FX03", "PtsV", 0x12345678, "Some Synth"), 0},
        {"the last slot", plugin("F249", dmo_type, echo_id, "Echo"), 1},
        {"past the last slot", plugin("F250", dmo_type, echo_id, "Echo"), 0},
        {"information cut short", chunk("FX00", cut_short), 0},
        {"after other chunks",
         chunk("CHFX", std::string(256, '\0')) + chunk("ABCD", "xyz") + plugin("FX01", dmo_type, echo_id, "Echo"), 1},
        {"after a sample header's code", chunk("IMPS", "") + plugin("FX00", dmo_type, echo_id, "Echo"), 0},
        {"in a chunk longer than what is left", plugin("FX00", dmo_type, echo_id, "Echo").substr(0, 100), 0},
        {"two echoes and a reverb",
         plugin("FX00", dmo_type, echo_id, "Echo") + plugin("FX01", dmo_type, echo_id, "Echo") +
             plugin("F102", dmo_type, reverb_id, "I3DL2Reverb"),
         3},
    };
    // A player made with its plugins, whatever its headers tell; what it
    // takes, its first frame rendered.
    const auto taken = [](const std::string& bytes) {
        module_shape shape = read_module_shape(bytes);
        shape.plugins = std::max<std::uint32_t>(shape.plugins, 1);
        const clip_ptr clip = make_module_clip(std::make_shared<const std::string>(bytes), shape);
        const heap_meter meter;
        const std::unique_ptr<source> player = clip->create_source();
        return meter.gained();
    };
    taken(spelled_module()); // libopenmpt's tables made once
    const std::size_t without = taken(spelled_module());
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string m = with_chunks(r.chunks);
        const module_shape shape = read_module_shape(m);
        EXPECT_EQ(shape.plugins, r.plugins);
        EXPECT_EQ(shape.plugin_bytes > 0, r.plugins > 0);
        EXPECT_EQ(taken(m) > without + 700000, r.plugins > 0);
    }
}

// The channels every row keeps: the widest the cells address, or more where
// the song names more channels (after the MIDI configuration and the
// pattern names, which are passed over) or its extensions declare more, up
// to 127 (a channels' field is taken wherever the extensions may reach it).
TEST(ModuleHeader, ChannelsNamedOrDeclaredInTheSongExtensionsWidenTheRows)
{
    std::string midi = spelled_module();
    midi[0x2C] = char(0x8D); // the MIDI configuration follows the edit history
    const std::string names_after_midi =
        std::string(4896, 'm') + chunk("PNAM", std::string(64, 'p')) + chunk("CNAM", std::string(40 * 20, 'c'));
    std::string fields_end = song_extensions(90);
    fields_end[4] = char(0x80); // a code past ASCII, where libopenmpt stops
    const std::string no_extensions = std::string("...C") + char(2) + char(0) + char(100) + char(0);
    const std::pair<const char*, std::string> rows[] = {
        {"100 channels named", with_chunks(chunk("CNAM", std::string(100 * 20, 'c')))},
        {"200 channels named", with_chunks(chunk("CNAM", std::string(200 * 20, 'c')))},
        {"40 named after the MIDI configuration and the pattern names", with_chunks(names_after_midi, midi)},
        {"127 in the song extensions", spelled_module() + song_extensions(127)},
        {"10 in the song extensions", spelled_module() + song_extensions(10)},
        {"3 in the song extensions", spelled_module() + song_extensions(3)},
        {"300 in the song extensions", spelled_module() + song_extensions(300)},
        {"past a field where libopenmpt stops: taken all the same", spelled_module() + fields_end},
        {"a channels' field without song extensions", spelled_module() + no_extensions},
    };
    const std::uint32_t channels[] = {100, 127, 40, 127, 10, 6, 127, 90, 6};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].first);
        EXPECT_EQ(read_module_shape(rows[i].second).channels, channels[i]);
    }
    // 65536 rows without a cell, kept 127 channels wide (50 MB, built in a
    // third of a second), pass a player's bound: refused before they are built.
    for (const std::string& wide : {long_rows_module(64, chunk("CNAM", std::string(127 * 20, 'c'))),
                                    long_rows_module(64, "", song_extensions(127))}) {
        EXPECT_EQ(read_module_shape(wide).rows, 65536u);
        EXPECT_THAT([&] { make_module_clip(wide); },
                    ::testing::ThrowsMessage<data_error>(::testing::HasSubstr(song_player_refusal)));
    }
    EXPECT_NO_THROW(make_module_clip(long_rows_module(64, ""))) << "a channel's rows";
}

// Modules of OpenMPT's own format wear the same magic, with a tracker
// version from 0x889 to 0xFFF: refused, as what these headers cannot bound.
TEST(ModuleHeader, OpenMptsOwnModulesAreRefused)
{
    for (const std::uint32_t version : {0x889u, 0x891u, 0xFFFu}) {
        std::string m = spelled_module();
        put_u16(m, 0x28, version);
        EXPECT_THAT([&] { read_module_shape(m); },
                    ::testing::ThrowsMessage<data_error>(::testing::HasSubstr("an OpenMPT module")));
    }
    for (const std::uint32_t version : {0x888u, 0x1000u, 0x5130u}) {
        std::string m = spelled_module();
        put_u16(m, 0x28, version);
        EXPECT_NO_THROW(read_module_shape(m)) << version;
    }
}

// A player found, once built, to take more than its headers told is
// refused with the figures and let go: never given room for more.
TEST(ModuleHeader, APlayerLargerThanItsHeadersToldIsRefused)
{
    const auto bytes = std::make_shared<const std::string>(fixture("recorded_4mb.it"));
    const module_shape told = module_player_shape(*bytes);
    const module_player made = make_module_player(bytes, told);
    ASSERT_TRUE(made.player);
    EXPECT_GT(made.bytes, 2000000u);
    EXPECT_LE(made.bytes, player_bytes(told));

    module_shape understated = told;
    understated.sample_bytes = 0;
    understated.file_bytes = 0;
    const std::string most = std::to_string(player_bytes(understated));
    EXPECT_THAT([&] { make_module_player(bytes, understated); },
                ::testing::ThrowsMessage<data_error>(::testing::MatchesRegex(
                    ".*music player larger than its headers tell \\([0-9]+ bytes, at most " + most + "\\).*")));
}

// What another thread makes while a player is built (the audio's, a
// savegame writer's: here a megabyte every tenth of a millisecond, held, up
// to 512) is not the player's: each player built meanwhile is counted at what
// it took, within what its headers tell, and plays.
TEST(ModuleHeader, AnotherThreadsAllocationsAreNeverTakenForThePlayers)
{
    const auto bytes = std::make_shared<const std::string>(fixture("recorded_4mb.it"));
    const module_shape told = module_player_shape(*bytes);
    std::atomic<int> blocks{0};
    std::vector<std::unique_ptr<char[]>> held;
    std::thread other([&] {
        for (int i = 0; i < 512; ++i) {
            held.emplace_back(new char[std::size_t{1} << 20]);
            blocks.store(i + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    while (blocks.load() == 0)
        std::this_thread::yield();
    int built = 0;
    while (blocks.load() < 512) {
        try {
            const module_player made = make_module_player(bytes, told);
            EXPECT_GT(made.bytes, 2000000u);
            EXPECT_LE(made.bytes, player_bytes(told));
            std::vector<std::int16_t> buffer(9600);
            EXPECT_EQ(made.player->read(buffer.data(), buffer.size()), buffer.size());
            ++built;
        } catch (const data_error& e) {
            ADD_FAILURE() << e.what();
            break;
        }
    }
    other.join();
    EXPECT_GT(built, 0);
}

// A module's effect plugins play: a tone of a tenth of a second through an
// Echo sounds again half a second later, where the same module without the
// plugin is silent. Plugins whose rendering would pass their bound (six
// reverbs) are left out, told with the figures, and the module plays as
// without them.
TEST(ModuleHeader, EffectPluginsPlayUnlessTheyPassTheirBound)
{
    // The first 1.2 s of a module's player: its tone, then 0.45 to 0.65 s,
    // where an echo's first repeat sounds.
    const auto heard = [](const std::string& name) {
        const std::string bytes = fixture(name);
        const module_shape shape = module_player_shape(bytes);
        const std::unique_ptr<source> player = make_module_clip(bytes)->create_source();
        std::vector<std::int16_t> values(2 * 57600);
        EXPECT_EQ(player->read(values.data(), values.size()), values.size());
        return std::tuple{shape, testing::rms(values, 0, 9600), testing::rms(values, 43200, 62400)};
    };
    const auto [dry, dry_tone, dry_after] = heard("dry.it");
    EXPECT_EQ(dry.plugins, 0u);
    EXPECT_GT(dry_tone, 1000.0);
    EXPECT_LT(dry_after, 1.0) << "silent, but for the player's dither";

    const auto [echo, echo_tone, echo_after] = heard("echo.it");
    EXPECT_EQ(echo.plugins, 1u);
    EXPECT_FALSE(echo.plugins_left_out);
    EXPECT_TRUE(plugins_left_out_reason(echo).empty());
    EXPECT_GT(echo_tone, 300.0);
    EXPECT_GT(echo_after, 100.0) << "the echo's first repeat";

    const auto [reverbs, reverbs_tone, reverbs_after] = heard("reverbs_6.it");
    EXPECT_EQ(reverbs.plugins, 6u);
    EXPECT_TRUE(reverbs.plugins_left_out);
    EXPECT_GT(reverbs.plugin_render, most_song_plugin_render);
    EXPECT_THAT(plugins_left_out_reason(reverbs),
                ::testing::MatchesRegex("their rendering would cost [0-9]+ ns of work a second of music, at most "
                                        "500000000"));
    EXPECT_EQ(player_bytes(reverbs) - reverbs.file_bytes, player_bytes(dry) - dry.file_bytes) << "charged without them";
    EXPECT_NEAR(reverbs_tone, dry_tone, dry_tone / 100);
    EXPECT_LT(reverbs_after, 1.0);
}

} // namespace
} // namespace corvane::audio
