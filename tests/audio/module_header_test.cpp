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
#include <chrono>
#include <cstring>
#include <functional>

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

// What a player really takes, measured as it is built, never passes what its
// headers promise, for every shape: the spelled-out module, a plain tune,
// recorded instruments, samples packed at one bit a value and at 17, pattern
// loops in 64 channels.
TEST(ModuleHeader, ThePlayerTakesNoMoreThanItsHeadersPromise)
{
    const std::pair<const char*, std::string> modules[] = {
        {"spelled out", spelled_module()},
        {"loop.it", fixture("loop.it")},
        {"recorded_4mb.it", fixture("recorded_4mb.it")},
        {"packed_2mb.it", fixture("packed_2mb.it")},
        {"noisy_packed.it", fixture("noisy_packed.it")},
        {"loops_64ch.it", fixture("loops_64ch.it")},
    };
    for (const auto& [label, bytes] : modules) {
        SCOPED_TRACE(label);
        const module_shape shape = read_module_shape(bytes);
        const clip_ptr clip = make_module_clip(bytes);
        const heap_meter meter;
        const std::unique_ptr<source> player = clip->create_source();
        const std::size_t taken = meter.gained();
        EXPECT_GT(taken, 0u);
        EXPECT_LE(taken, player_bytes(shape));
        // Not far above: the promise is what is held, with room to spare.
        EXPECT_LE(player_bytes(shape), 2 * taken + shape.file_bytes + (std::size_t{1} << 20));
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

} // namespace
} // namespace corvane::audio
