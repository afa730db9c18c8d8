#pragma once
// The bounds of the game's sound files, which the engine's sounds hold to as
// they read them (engine_sound.hpp). They belong to the game's table of bounds
// (engine/script/game_bounds.hpp), which names them; they are defined here
// because this layer reads the files and cannot look above itself.

#include "util/data_budget.hpp"
#include "util/fs/member_storage.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::audio {

// An effect whose decoding costs no more than this (util/data_budget.hpp) is
// decoded whole at its first play and replayed from memory: what one tick's
// budget holds, about 40 seconds of ordinary Opus (a 5 s effect costs an
// eighth of it, a 20 s one half), so that only long ambient sounds stream.
// A longer one plays as a stream decoded while it sounds, from its file's
// bytes, which are all it keeps.
inline constexpr load_cost most_decoded_effect_cost = default_tick_load_budget;
// Opening an effect's file reads its headers and finds its last page, which
// may lie past bytes it skips: a scan of the file at worst, at this rate a
// byte (engine_sound.cpp).
inline constexpr load_cost effect_opening_per_byte = load_rates::raw_per_byte;
// The bytes of one sound effect's file: 16 MiB, minutes of sound (an ambient
// loop of a minute is about 350 KB of Opus, a fanfare of ten seconds 80 KB),
// far beyond the sample game's largest (a few KB); or fewer where its read,
// stored the costliest way an archive may keep it (util/fs/member_storage.hpp),
// its opening and its decoding whole (at most most_decoded_effect_cost)
// would cost more than one file may (most_file_load_cost): 10 MB at the rates
// this was written at, half an hour of such an ambient loop. A larger file is
// refused from the size the archive gives, before it is read.
inline constexpr std::uint64_t effect_bytes_within_file_cost =
    fs::most_bytes_within(most_file_load_cost, [](std::uint64_t bytes) {
        return bytes * effect_opening_per_byte + most_decoded_effect_cost;
    });
inline constexpr std::uint64_t most_effect_file_bytes =
    std::min(std::uint64_t{16} << 20, effect_bytes_within_file_cost);
inline constexpr const char* effect_file_refusal = most_effect_file_bytes < (std::uint64_t{16} << 20)
                                                       ? "sound effect file larger than one file may cost to read"
                                                       : "sound effect file too large";
// The length of one sound effect, in 16-bit values, interleaved stereo at
// 48000 Hz: an hour, which no effect of minutes comes near; a file declaring
// more is refused from its header, before anything is decoded.
inline constexpr std::uint64_t most_effect_values = std::uint64_t{48000} * 2 * 60 * 60;
inline constexpr const char* effect_values_refusal = "sound effect too long";
// The effects playing as streams at once: each decodes on the audio thread
// while it sounds (a few percent of a core each), so a new one beyond them is
// not heard, as a voice past those a tick starts is not.
inline constexpr int most_streamed_effect_voices = 8;
// The effects that may wait for a tick whose budget has room to read or
// decode their files, by what that costs: four ticks' budget (their plays
// are bounded besides: most_waiting_effect_plays, engine_sound.hpp). Each
// is started at a later tick, oldest first, before the world asks for more;
// only a flood that no ordinary game makes (more new effects asked, tick
// after tick, than a tick's budget decodes) passes it, and then the oldest
// plays waiting are left out.
inline constexpr load_cost most_waiting_effects_cost = 4 * default_tick_load_budget;

// What one music piece costs, its file read and its player built, is held to
// what one file may cost (most_file_load_cost): reading the file, stored the
// costliest way, and the file's bytes read into its player (module_per_byte)
// take at most two thirds of it at the file's bound, building the rest of
// the player the rest.
inline constexpr load_cost song_file_share = most_file_load_cost / 3 * 2;
// Building a player, each byte it holds besides the file's: the byte
// (module_player_per_byte) and a value unpacked into it (module_per_packed_value;
// a packed sample of 8 bits unpacks a value a byte).
inline constexpr load_cost song_player_work_per_byte =
    load_rates::module_player_per_byte + load_rates::module_per_packed_value;
// The bytes of one music file: 16 MiB, four times a large tracker module
// with recorded instruments (commonly 1 to 4 MB), two hundred times the
// sample game's largest (80 KB); or fewer where its read, stored the
// costliest way, passes the file's share of what one file may cost: 8.5 MB
// at the rates this was written at. A larger file is refused from the size
// the archive gives, before it is read.
inline constexpr std::uint64_t song_bytes_within_file_cost =
    fs::most_bytes_within(song_file_share, [](std::uint64_t bytes) { return bytes * load_rates::module_per_byte; });
inline constexpr std::uint64_t most_song_file_bytes = std::min(std::uint64_t{16} << 20, song_bytes_within_file_cost);
inline constexpr const char* song_file_refusal = most_song_file_bytes < (std::uint64_t{16} << 20)
                                                     ? "music file larger than one file may cost to read"
                                                     : "music file too large";
// The most a player may hold so that a file of `file_bytes` read the
// costliest way and its player built cost no more than one file may.
constexpr std::uint64_t player_bytes_within_file_cost(std::uint64_t file_bytes)
{
    const load_cost reading = fs::costliest_read_cost(file_bytes) + file_bytes * load_rates::module_per_byte;
    return reading > most_file_load_cost ? 0 : file_bytes + (most_file_load_cost - reading) / song_player_work_per_byte;
}
// The memory one music piece's player may take (its instruments unpacked,
// its patterns' cells, the file it copies), as the module's headers declare
// it (audio/module_header.hpp): 64 MiB, four times the largest file, since
// packed instruments unpack to several times their bytes; or less where its
// building, after a file at its bound (or none) is read, would cost more than
// one file may: 21 MB at the rates this was written at, a file at its bound
// and its samples unpacked to a quarter more than it. A module past it
// is refused as a damaged one, before its player is built.
inline constexpr std::uint64_t song_player_bytes_within_file_cost =
    std::min(player_bytes_within_file_cost(0), player_bytes_within_file_cost(most_song_file_bytes));
inline constexpr std::uint64_t most_song_player_bytes =
    std::min(std::uint64_t{64} << 20, song_player_bytes_within_file_cost);
inline constexpr const char* song_player_refusal = most_song_player_bytes < (std::uint64_t{64} << 20)
                                                       ? "music player larger than one file may cost to build"
                                                       : "music player too large";
// A player found, once built, to take more than its headers told (and so its
// bound allowed) is refused as a damaged module, never given room for more.
inline constexpr const char* song_player_past_foretold = "music player larger than its headers tell";
// The work the effect plugins of one music piece's player may cost, as the
// module's headers tell them (audio/module_header.hpp), in nanoseconds of one
// core for each second of music: half a core, on the audio thread, which
// renders the music and the effects. An ordinary module's plugins (a reverb,
// an echo or two and an equaliser) are charged about 120 ms a second, and
// take about 60 ms measured. A module whose plugins pass it plays without
// them.
inline constexpr load_cost most_song_plugin_render = 500'000'000;

} // namespace corvane::audio
