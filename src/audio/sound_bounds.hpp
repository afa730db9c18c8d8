#pragma once
// The bounds of the game's sound files, which the engine's sounds hold to as
// they read them (engine_sound.hpp). They belong to the game's table of bounds
// (engine/script/game_bounds.hpp), which names them; they are defined here
// because this layer reads the files and cannot look above itself.

#include "util/data_budget.hpp"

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
// byte, besides its links and its streams' serial numbers (opus_cost.hpp);
// the walk of its pages as it is read is charged at it too.
inline constexpr load_cost effect_opening_per_byte = load_rates::raw_per_byte;
// The bytes of one sound effect's file: 16 MiB, minutes of sound (an ambient
// loop of a minute is about 350 KB of Opus, a fanfare of ten seconds 80 KB),
// far beyond the sample game's largest (a few KB). A larger file is refused
// from the size the archive gives, before it is read. Within it, a file is
// refused for time only by what its own reads cost (util/fs/file_cost.hpp):
// its read as stored, the walk of its pages, its opening and its decoding
// whole (a second opening, and at most most_decoded_effect_cost), or a
// second opening for its first voice where it plays as a stream, each
// opening charged by the file's links and streams as its walk counts them
// (audio/opus_cost.hpp), refused once its pages are walked, before it is
// opened. Stored raw, as mkres stores Opus (which xz cannot shrink), an
// ordinary one at the bound costs about half a second.
inline constexpr std::uint64_t most_effect_file_bytes = std::uint64_t{16} << 20;
inline constexpr const char* effect_file_refusal = "sound effect file too large";
// The length of one sound effect, in 16-bit values, interleaved stereo at
// 48000 Hz: an hour, which no effect of minutes comes near; a file declaring
// more is refused from its header, before anything is decoded.
inline constexpr std::uint64_t most_effect_values = std::uint64_t{48000} * 2 * 60 * 60;
inline constexpr const char* effect_values_refusal = "sound effect too long";
// The effects playing as streams at once: each decodes on the audio thread
// while it sounds (a few percent of a core each), so a new one beyond them is
// not heard, as a voice past those a tick starts is not.
inline constexpr int most_streamed_effect_voices = 8;
// The most voices of effects started in one tick; plays past them wait for
// the next tick.
inline constexpr int max_voices_per_tick = 32;
// The plays of effects that may wait, all effects together: what four ticks
// start as voices, so that what waits holds a few ticks' worth of plays, in
// memory and in the ticks they take to be heard. Past it the plays left out
// are those of the effect with the most plays waiting, its oldest first (the
// effect that waits longest among equals), told once, the rest counted: an
// effect's only play is never left out for another's repeats.
inline constexpr int most_waiting_effect_plays = 4 * max_voices_per_tick;
// The effects that may wait for a tick whose budget has room to read or
// decode their files, by what that costs: four ticks' budget (their plays
// are bounded besides: most_waiting_effect_plays). Each
// is started at a later tick, oldest first, before the world asks for more;
// only a flood that no ordinary game makes (more new effects asked, tick
// after tick, than a tick's budget decodes) passes it, and then the effects
// that wait longest are left out whole, as many as the new one needs. Only a
// new effect adds to it: another play of one that waits costs nothing more.
inline constexpr load_cost most_waiting_effects_cost = 4 * default_tick_load_budget;

// The bytes of one music file: 16 MiB, four times a large tracker module
// with recorded instruments (commonly 1 to 4 MB; one of 12.8 MB is read in
// about 300 ms), two hundred times the sample game's largest (80 KB). A
// larger file is refused from the size the archive gives, before it is read.
inline constexpr std::uint64_t most_song_file_bytes = std::uint64_t{16} << 20;
inline constexpr const char* song_file_refusal = "music file too large";
// The memory one music piece's player may take (its instruments unpacked,
// its patterns' cells, the file it copies), as the module's headers declare
// it (audio/module_header.hpp): 64 MiB, four times the largest file, since
// packed instruments unpack to several times their bytes (a module of 220
// patterns in 64 channels and 8 recorded instruments, 5.5 MB, holds 25 MB).
// A module past it is refused as a damaged one, before its player is built.
// Within it, a piece is refused for time only by what its own reads cost
// together (util/fs/file_cost.hpp): its headers read from its first bytes,
// its file read whole and its player built (player_cost), judged from its
// headers before the file is read whole and again from the whole file's
// before the player is built.
inline constexpr std::uint64_t most_song_player_bytes = std::uint64_t{64} << 20;
inline constexpr const char* song_player_refusal = "music player too large";
// A player found, once built, to take more than its headers told (and so its
// bound allowed) is refused as a damaged module, never given room for more.
// What it took is measured on the thread that built it alone
// (util/heap_meter.hpp), which no other thread's allocations move.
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
