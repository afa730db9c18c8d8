#pragma once
// The bounds of the game's sound files, which the engine's sounds hold to as
// they read them (engine_sound.hpp). They belong to the game's table of bounds
// (engine/script/game_bounds.hpp), which names them; they are defined here
// because this layer reads the files and cannot look above itself.

#include <cstdint>

namespace corvane::audio {

// The decoded length of one sound effect, in 16-bit values, interleaved
// stereo at 48000 Hz: 2^19, about 5.5 seconds and 1 MiB in memory, four and a
// half times the sample game's longest effect (1.2 seconds, 115,200 values);
// a longer sound is music. An effect is decoded whole at its first play, in
// that tick: one at this length, encoded at the highest rate in the shortest
// frames, decodes in about 100 ms. A longer one is refused from the length its
// file declares, before anything is decoded.
inline constexpr std::uint64_t most_effect_values = std::uint64_t{1} << 19;
inline constexpr const char* effect_values_refusal = "sound effect too long";
// The bytes of one sound effect's file: no more than its decoded values take
// (an encoded effect is far smaller than its samples, 2 bytes a value), so
// that a file is refused by its size before it is read.
inline constexpr std::uint64_t most_effect_file_bytes = 2 * most_effect_values;

// The bytes of one music file: 1 MiB, thirteen times the sample game's
// largest module (80 KB), as much as most tracker modules with recorded
// instruments take. The file is read whole at the piece's first play, in that
// tick, and a packed archive's member of barely compressible bytes inflates
// at about 10 MB a second: one of this size is read and loaded in 50 ms, or
// 200 ms at worst. A larger file is refused from the size the archive gives,
// before it is read.
inline constexpr std::uint64_t most_song_file_bytes = std::uint64_t{1} << 20;
inline constexpr const char* song_file_refusal = "music file too large";

} // namespace corvane::audio
