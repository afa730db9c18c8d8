#pragma once
// The bounds of a game, in one table: every count and size that the game holds
// to when it makes a thing a savegame keeps. Each bound is defined here once
// and used by all three that touch the thing: what makes it (a built-in, the
// lexer and parser, the engine) keeps to it; the savegame writer refuses to
// write past it, so that a save its own load would refuse fails and leaves the
// last good file in place; the reader refuses a record beyond it, so that a
// load never brings a world the game could not have made. A bound changes
// here or nowhere.
//
// A field that the table does not bound takes every value of its type, and
// the game can make each of them (a number a script sets, a position a script
// moves an entity to). The bounds of the game's data (the kinds of missiles,
// particles, items and monsters a savegame names) are the data's: a name that
// names none of them is refused as it is read.

#include "audio/sound_bounds.hpp"
#include "core/text_errors.hpp"
#include "core/told_once.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <cstddef>
#include <cstdint>

namespace corvane::quorvin {

// A whole number that the game keeps within [lo, hi]. `refusal` is the error
// the writer and the reader give for one outside ("beam length out of range").
struct int_bound {
    std::int32_t lo;
    std::int32_t hi;
    const char* refusal;

    constexpr bool holds(std::int64_t v) const noexcept { return v >= lo && v <= hi; }
    // The nearest number within the bound.
    constexpr std::int32_t clamp(std::int64_t v) const noexcept
    {
        return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
    }
};

// A count of things that the game keeps to `most`, and the error for more.
struct count_bound {
    std::size_t most;
    const char* refusal;

    constexpr bool holds(std::size_t n) const noexcept { return n <= most; }
};

// Texts and the scripts' memory ----------------------------------------------------------

// Bytes of one string: what concatenation may make while the memory limit is in
// force, what a string or word written in a script or data file keeps, and
// every text a savegame holds ("text too long").
inline constexpr std::int64_t script_string_bytes = 64ll << 10;
// Bytes that the scripts' memory account holds at most while a script runs:
// every object a script value can reach (strings, lists, entities, each at
// its size with what it keeps) and the texts the engine keeps for scripts,
// all scripts together (object.hpp, limits.hpp).
inline constexpr std::int64_t script_memory_bytes = 64ll << 20;
// An answer a script gives to a speech bubble or a story box: besides its
// text, the menu item it becomes (the item, its laid-out label, its place in
// the menu), counted as a text of this many bytes. So a bubble's answers are
// bounded by the one-string limit as its words are, empty answers too.
inline constexpr std::int64_t answer_item_bytes = 256;
// The answers of one speech bubble: as many as one string's length holds items.
inline constexpr count_bound bubble_answers{static_cast<std::size_t>(script_string_bytes / answer_item_bytes),
                                            "speech bubble longer than a string"};

// The longest name of the game's data that the game keeps (a level's, a
// tileset's, a monster's, a minimap's, a game flag's): a file name holds at
// most 255 bytes, and the game's own names a few dozen. A longer one names
// nothing; it is refused before anything keeps it, so that no save grows by
// what names nothing.
inline constexpr std::size_t max_kept_name_bytes = 256;
inline constexpr count_bound level_name_bytes{max_kept_name_bytes, "level name too long"};
inline constexpr count_bound tileset_name_bytes{max_kept_name_bytes, "tileset name too long"};
inline constexpr count_bound monster_name_bytes{max_kept_name_bytes, "monster name too long"};
inline constexpr count_bound minimap_name_bytes{max_kept_name_bytes, "minimap name too long"};
inline constexpr count_bound flag_name_bytes{max_kept_name_bytes, "flag name too long"};
// The level of a change that a savegame carries (the save at a level change,
// made before the change and loaded to make it again): a level's name.
inline constexpr count_bound pending_level_name_bytes{max_kept_name_bytes, "pending level name too long"};

// What the game's data costs --------------------------------------------------------------

// What reading the game's data may cost (util/data_budget.hpp states the
// rules, the library below the engine defines the figures with the rates of
// each kind of work): the work one tick may spend on what is only seen or
// heard (200 ms: an effect, a song's start, a picture only drawn wait for a
// tick with room); the hang guard, the most the reads of one drawn frame may
// cost together, its updates included (a second: what the game's state needs
// is read at once and meets only it; a level is read whole over frames with
// the game held); the most one file may cost (a second: a file past it is
// refused). The sample game's heaviest frame is charged 40 ms, a room's
// entry at most 28 ms.
inline constexpr load_cost tick_load_budget = corvane::default_tick_load_budget;
inline constexpr load_cost frame_hang_guard = corvane::default_frame_hang_guard;
inline constexpr load_cost file_load_cost = corvane::most_file_load_cost;
// The bytes the caches of what the engine read from the data hold beyond
// what is in use: sound clips and song files with their players, tilesets with their
// display copies and glows, tile maps, minimap pictures, monster
// descriptions, areas and levels, each counted at what it keeps
// (util/cached.hpp, where the library below the engine defines it). 256 MiB:
// the sample game keeps about 6 MB with all its rooms entered and none let
// go (world_bench's content/rooms, every_room_kept_MB), and an ordinary large
// room (four backgrounds of 2048 x 1536 pixels, a few sprite sheets, a long
// ambient sound and a large module) about 150 MB; past it what was used least
// recently and is not in use is let go, and read again when asked, however
// much is in use. What is in use is bounded by the memory guard, 1 GiB, which
// only hostile content reaches: past it what is only seen or heard waits;
// what the game's state needs is read up to the hard bound, the two together
// (1.25 GiB), the caches letting go first, so that the data keeps at most
// that; past it a level cannot be had, and an event's read ends the game,
// what was taken written (the heroine, her bars and the interface are never
// refused).
inline constexpr std::size_t data_memory_guard_bytes = corvane::default_memory_guard;
inline constexpr std::size_t data_cache_budget_bytes = corvane::default_cache_budget;
inline constexpr std::size_t data_memory_hard_bound_bytes = corvane::default_memory_hard_bound;

// Counts of ticks ------------------------------------------------------------------------

// A count of ticks, which the game only counts up from 0 or down to 0 (ages,
// timers, ticks in a posture, the frame counter): 0 to max_ticks, about 248
// days at 50 ticks a second, far beyond any the game makes, and as far again
// from the end of the int range that counting on would overflow. A count that
// counts on starts again at 0 after max_ticks - 1 (game::next_tick).
inline constexpr std::int32_t max_ticks = std::int32_t{1} << 30;
// A door of the level (its entries 0..15) stands open this many ticks after
// it is opened, counted down to 0.
inline constexpr std::int32_t door_count = 16;
inline constexpr std::int32_t door_open_ticks = 32;
inline constexpr int_bound door_timer{0, door_open_ticks, "door timer out of range"};
// The entry of a level change: any number a script gives (a room has places
// for 0..15, an overland level reads the low 12 bits of another); a change to
// an entry its level has no place for leaves her where she is.
inline constexpr int_bound level_entry{INT32_MIN, INT32_MAX, "level entry out of range"};
// Ticks under water that a creature holds its breath, counted up; then it drowns.
inline constexpr std::int32_t breath_ticks = 32;

// The world ------------------------------------------------------------------------------

// The entities of the world, the heroine among them: any other entity is
// refused (told once) while the world holds max_entities - 1, so that her
// place is kept. Scripts make at most max_entities_from_scripts; the rest is
// what the engine makes around them (bursts of particles, missiles, air
// bubbles). A world at the cap ticks in a few milliseconds.
inline constexpr std::size_t max_entities = 8192;
inline constexpr count_bound world_entities{max_entities, "too many entities"};
// The entity the keys steer: the heroine, or the overland token in her place.
// The game makes one at each level's entry, after the one before has left
// the world, so that one of them is ever in it.
inline constexpr count_bound world_players{1, "more than one player"};
// While a script runs (call_guarded), the world takes no entity beyond this
// many: a script that makes entities without end fills it, and no more.
inline constexpr std::size_t max_entities_from_scripts = 4096;
// What the world's own entities, which the engine makes outside scripts (a
// level's, bursts of particles, missiles, air bubbles), may add to the
// scripts' memory account beyond script_memory_bytes: 1 KiB for each place of
// the world, more than any kind takes with the names of the game's data (130
// to 400 bytes; a bolt with all it struck 900). While a script runs the world
// takes no entity past script_memory_bytes; outside one, none past both, so
// that the entities that scripts keep out of the world (taken out, or dead)
// stay bounded whoever made them.
inline constexpr std::int64_t world_memory_bytes = std::int64_t{max_entities} << 10;
// What one record holds of the scripts' memory account: its objects (each
// class's size with what the object keeps) and the texts the engine keeps
// for its scripts (the overlay text, the speech bubbles): whatever the world
// takes, which always saves.
inline constexpr count_bound record_script_memory{static_cast<std::size_t>(script_memory_bytes + world_memory_bytes),
                                                  "more than the scripts' memory"};
// While a script runs, the world takes no entity that may be solid or take
// damage (a monster) where its box would overlap the boxes of this many such
// entities: a mover that is solid meets everything in its way and damage
// looks at everything that may take it, so a crowd of them at one place
// would cost every tick the square of its size.
inline constexpr std::size_t max_crowd_from_scripts = 8;
// Speech bubbles shown at once: an entity's "speak" replaces every bubble by
// its own, and a film's "speak" gives one to each actor of the name, to this
// many at most.
inline constexpr std::size_t max_speech_bubbles = 16;
inline constexpr count_bound speech_bubbles{max_speech_bubbles, "too many speech bubbles"};
// The cells whose map code ran and that the game remembers: only those of the
// active area, the screen (640 x 480 pixels) and as much again on every side,
// in cells of 32 pixels.
inline constexpr std::size_t max_triggered_cells = (3 * 640 / 32) * (3 * 480 / 32);
inline constexpr count_bound triggered_cells{max_triggered_cells, "too many triggered cells"};

// Flags and minimaps ---------------------------------------------------------------------

// The level flags the game holds in all levels together, and the levels that
// hold any: a level whose last flag goes is forgotten, so each holds one at
// least, and the flags bound them. Scripts can name any number (a random one
// in a loop): at these bounds every game still saves, the flags taking at
// most 320 KiB of the record and their levels' names 17 MiB (a game of as
// many rooms, each named in max_kept_name_bytes).
inline constexpr std::size_t max_level_flags = 65536;
inline constexpr std::size_t max_flagged_levels = max_level_flags;
inline constexpr count_bound flagged_levels{max_flagged_levels, "too many levels with flags"};
// The game flags (the scripts' global variables and the engine's own): the
// scripts name their globals in their text, a few dozen in a game.
inline constexpr std::size_t max_game_flags = 16384;
inline constexpr count_bound game_flags{max_game_flags, "too many game flags"};
// The minimaps whose visited rooms are remembered (names of at most
// max_kept_name_bytes). The sample game has one.
inline constexpr std::size_t max_minimaps = 256;
inline constexpr count_bound minimaps{max_minimaps, "too many minimaps"};

// The inventory --------------------------------------------------------------------------

// The count of one item kind: at most 999 (scripts may take it below 0).
inline constexpr int_bound item_count_carried{INT32_MIN, 999, "inventory count out of range"};

// The heroine ----------------------------------------------------------------------------

// Speeds in 1/8 pixel a tick: at most 56 sideways (running with the speed
// potion and the ring), 70 rising (a morphed jump's start) and 128 falling.
inline constexpr int_bound heroine_speed_x{-56, 56, "player speed out of range"};
inline constexpr int_bound heroine_speed_y{-70, 128, "player speed out of range"};
// Her postures, spells, cast phases and aims (Player's enums).
inline constexpr int_bound heroine_posture{0, 10, "player posture out of range"};
inline constexpr int_bound heroine_spell{0, 6, "player spell kind out of range"};
inline constexpr int_bound heroine_cast_phase{0, 4, "player cast phase out of range"};
inline constexpr int_bound heroine_aim{0, 3, "player aim out of range"};
// Her charge levels, kept in the beam's length while a spell charges.
inline constexpr int_bound heroine_charge_limit{0, 10, "player charge limit out of range"};
// The flame beam reaches until it is blocked or this long (pixels); one probe
// step adds at most beam_step. Its length is the number of pixels its parts
// are drawn over.
inline constexpr std::int32_t heroine_beam_reach = 5120;
inline constexpr std::int32_t heroine_beam_step = 32;
inline constexpr int_bound heroine_beam_length{0, heroine_beam_reach + heroine_beam_step,
                                               "player beam length out of range"};
inline constexpr int_bound heroine_breath{0, breath_ticks, "player underwater ticks out of range"};

// Monsters and the overland map ----------------------------------------------------------

// A monster description's numbered states.
inline constexpr std::int32_t monster_state_count = 16;
inline constexpr int_bound monster_state{0, monster_state_count - 1, "monster state out of range"};
inline constexpr int_bound monster_breath{0, breath_ticks, "monster drowning ticks out of range"};
// The overland token: its eight directions, its ways of travel (walking, by
// boat, flying, mounting, dismounting) and the ticks of mounting a dragon or
// getting off one.
inline constexpr int_bound overland_direction{0, 7, "overland token direction out of range"};
inline constexpr int_bound overland_travel_mode{0, 4, "overland travel out of range"};
inline constexpr std::int32_t mount_ticks = 32;
inline constexpr int_bound overland_travel_ticks{0, mount_ticks - 1, "overland travel ticks out of range"};

// Effects --------------------------------------------------------------------------------

inline constexpr int_bound effect_direction{0, 7, "effect direction out of range"};
// A fire attack rises from 1 pixel, its growth up by 1 every other tick while
// it is lower than 65 and down by 1 above, turned round when it meets a
// ceiling: it reaches 121 pixels at most, and grows by -12 to 11.
inline constexpr int_bound fire_height{1, 121, "fire attack height out of range"};
inline constexpr int_bound fire_growth{-12, 11, "fire attack growth out of range"};
// A beam of light (kind 0) lives 64 ticks, one of fire (1) 32; it starts 16
// pixels long and grows by what is clear ahead, at most 32 pixels a tick.
inline constexpr int_bound beam_kind{0, 1, "beam kind out of range"};
inline constexpr std::int32_t beam_life_ticks = 64;
inline constexpr int_bound beam_age{0, beam_life_ticks - 1, "beam age out of range"};
inline constexpr std::int32_t beam_start_length = 16;
inline constexpr std::int32_t beam_growth = 32;
inline constexpr int_bound beam_length{beam_start_length, beam_start_length + (beam_life_ticks - 1) * beam_growth,
                                       "beam length out of range"};
// Frost shards sprayed at a strength of 1 to 8: 8 ticks of life for each, and
// a speed of at most 256 for each, slowing. Nothing of the game sprays them.
inline constexpr std::int32_t most_frost_strength = 8;
inline constexpr int_bound frost_speed{-256 * most_frost_strength, 256 * most_frost_strength,
                                       "frost particle speed out of range"};
inline constexpr int_bound frost_life{1, 8 * most_frost_strength, "frost particle life out of range"};
// A bolt of lightning is 16 pixels long for each power: at most as long as
// the screen is wide (640 pixels). Nothing of the game launches one (the
// engine's launcher gives at most this power).
inline constexpr int_bound lightning_power{1, 640 / 16, "lightning power out of range"};
// Entities a bolt struck, each once: 64 at most, and then it strikes no more.
inline constexpr count_bound lightning_struck{64, "too many entities struck"};
// A poison cloud is 16 pixels wide for each size and 64 more: at most as wide
// as the screen (640 pixels). Nothing of the game launches one (the engine's
// launcher gives at most this size).
inline constexpr int_bound cloud_size{0, 640 / 16 - 4, "cloud size out of range"};

// Speech bubbles -------------------------------------------------------------------------

// Revealing, shown, closing.
inline constexpr int_bound bubble_phase{0, 2, "speech bubble phase out of range"};

// Drawing --------------------------------------------------------------------------------

// The pixels that the entities of one frame draw at most, all together: their
// pictures and their draw events' fills, each counted where it meets the
// logical screen (640 x 480), in every place a wrapping level repeats it.
// Once a draw does not fit in what is left, the rest of the frame's entities
// are not drawn (told once). 32 screens: the sample game's busiest frame
// draws 12,432 (about 800 times less), and a frame at the bound draws in
// about 2 ms (an optimised build, software drawing, scale 1), where an
// appearance of 64 parts the size of the screen on each of 256 monsters took
// 0.9 s a frame.
inline constexpr std::int64_t frame_entity_pixels = std::int64_t{640} * 480 * 32;

// The game's data files ------------------------------------------------------------------

// What one data file may hold: what the game may keep of one file of its
// kind, each bound set from what an ordinary content maker's files of the
// kind hold first, and well above it (the sample game's figures are given
// too). A file past a bound is refused whole, by its reader's own error
// naming the figures, from the size the archive gives or its header where it
// can, before it is read, and left out as any damaged file is (told once,
// never read again; core/data_failures.hpp). Within its bounds a file is
// refused for time only by what its own reads cost together, judged before
// it is read from the archive's index and its header (util/fs/file_cost.hpp):
// past file_load_cost, a second, whatever its kind. So every file within its
// kind's bounds that mkres packs is read (fs::xz_worth_keeping: what mkres
// keeps as xz costs at most a tick's budget more than raw), but a text whose
// tokens, a module whose player or a tileset whose tiles (tens of thousands
// of them beside the most pixels) cost more than one file may however they
// are stored; a file another packer stored as xz that inflates slowly may
// cost more than the same bytes stored raw, and is refused with both figures.

// A sound effect's file and its length, a music file's size and what its
// player takes (audio/sound_bounds.hpp: the sounds are read below the engine,
// which names their bounds here). An effect longer than what decodes within a
// tick's budget (about 40 seconds) plays as a stream decoded while it sounds;
// a module's player is bounded from the module's own headers
// (audio/module_header.hpp), before it is built. The voices a tick starts,
// the streamed voices sounding at once and the plays waiting for a tick with
// room are bounded there too (max_voices_per_tick, most_streamed_effect_voices,
// most_waiting_effect_plays and most_waiting_effects_cost).
inline constexpr count_bound sound_effect_file_bytes{audio::most_effect_file_bytes, audio::effect_file_refusal};
inline constexpr count_bound sound_effect_values{audio::most_effect_values, audio::effect_values_refusal};
inline constexpr count_bound song_file_bytes{audio::most_song_file_bytes, audio::song_file_refusal};
inline constexpr count_bound song_player_bytes{audio::most_song_player_bytes, audio::song_player_refusal};
// The work a music piece's effect plugins (reverb, echo and the like) may
// cost as it plays, told by its headers, in nanoseconds of one core for each
// second of music: half a core. A piece whose plugins pass it plays without
// them, told once.
inline constexpr load_cost song_plugin_render = audio::most_song_plugin_render;
// A tileset's images: no more than a tile's frames can name (frame values
// carry the image number in 13 bits, 1 to 8191; tileset_file.hpp). The sample
// game's largest tileset holds 152.
inline constexpr count_bound tileset_images{8191, "more images than frames can name"};
// A tileset's tile records: no more than a tile number can name (a record's
// number is 16 bits, 0 to 65535; tileset_file.hpp), so that a file of empty
// records, four bytes each, makes no more tiles than a sprite sheet of its
// size would. The sample game's tilesets hold at most 78.
inline constexpr count_bound tileset_tiles{65536, "more tile records than tile numbers can name"};
// What making a tileset costs besides reading its file (tileset.cpp charges
// it): each pixel its head tells (load_rates::pixel), where it is read, else
// each byte of the file as a pixel's (a pixel of 4 bytes, rounded up to a
// whole rate a byte: the most its bytes may make), and each of its images
// and tiles (load_rates::tile_image), as many as its header tells and its
// bytes hold.
inline constexpr load_cost tileset_work_per_byte = (load_rates::pixel + 3) / 4;
// A tileset file's bytes, its images' pixels and its tiles' frames together:
// the pixels of a picture of 4096 x 4096 (64 MiB), a painted layer or
// background twice as wide and tall as the 2048 x 2048 that large ordinary
// pictures reach (a boss's sheet of 64 images of 96 x 96 is 2.4 MB), and
// 64 KiB for its header and a sheet's tile records (thousands of them); the
// sample game's largest (the title picture) is 1.2 MB. Stored raw, as mkres
// stores a picture this large whatever xz makes of it, a picture of
// 4096 x 4096 is charged about 940 ms (its read and its pixels), one of
// 4096 x 2048 about 470 ms, and read and made in about a quarter of that
// (util/huge_pages.hpp); stored as xz that cannot shrink it (by another
// packer), a file past about 10 MB costs more than one file may, and is
// refused for its cost. Refused from the size the archive gives, before it
// is read.
inline constexpr std::size_t tileset_picture_bytes = std::size_t{4096} * 4096 * 4;
inline constexpr count_bound tileset_file_bytes{tileset_picture_bytes + (std::size_t{64} << 10),
                                                "tileset file too large"};
// A tile map's cells: 2^16, a map of 256 x 256 cells (12 x 17 screens, 35
// times the sample game's largest room, 1,860 cells of 30 x 62).
inline constexpr count_bound tile_map_cells{std::size_t{1} << 16, "too many cells"};
// A tile map file's bytes: 1 MiB, a map of the most cells (12 bytes a cell,
// 768 KiB) and room to spare, so that a map of more cells is refused by its
// count. Refused from the size the archive gives, before it is read.
inline constexpr count_bound tile_map_file_bytes{std::size_t{1} << 20, "tile map file too large"};
// A minimap picture's pixels (width x height): those of the screen, 640 x 480,
// of which no more than the 624 x 464 at its top-right corner can ever show
// (minimap_picture.hpp); the sample game's largest minimap is 85 x 50 (4,250
// pixels). Run-length data, which can stand for any size in a few bytes, is
// held to it too.
inline constexpr count_bound minimap_picture_pixels{640 * 480, "minimap picture too large"};
// A minimap picture file's bytes: its pixels at 32 bits, and 64 KiB for the
// headers, the colour table and what lies between them and the pixels.
// Refused from the size the archive gives, before it is read.
inline constexpr count_bound minimap_file_bytes{4 * minimap_picture_pixels.most + (std::size_t{64} << 10),
                                                "minimap picture file too large"};
// The entries of items.txt: 4096, each with its picture, text and scripts;
// the sample game has 22. The table is read at start-up, not in play: at the
// bound in about 300 ms and 25 MB.
inline constexpr count_bound item_kinds{4096, "too many items"};
// The commands a film runs in one tick before it waits (an `advance`, a wait
// for the player); its comments and blank lines are no commands: 1024, a few
// milliseconds of work; the sample game's films run at most 7. A film past it
// stops as a script past its step limit does.
inline constexpr count_bound film_lines_per_tick{1024, "too many commands in one tick"};
// A text file of the data read in play or at the first new game (an area, a
// monster description, a film, a minimap's rooms, game.txt, items.txt,
// missiles.txt, particles.txt): 1 MiB, about a hundred times the sample
// game's largest (areas/cavern.txt, 9 KB), lexed and compiled in about
// 100 ms (a description of 600 KB in about 60 ms). Refused from the size the
// archive gives, before it is read. A text's tokens are known once it is
// read: one as dense in them as text can be (more than about 0.7 tokens a
// byte at the bound) costs more than one file may to compile, and is refused
// for its cost, its read and its tokens judged together.
inline constexpr count_bound data_text_file_bytes{std::size_t{1} << 20, "text file too large"};
// version.txt: one line, shown on the title screen and in the window's title:
// at most 255 characters once its text is normalised (UTF-8 or UTF-16 with its
// byte-order mark, read as every text file of the data); its file at most
// 1 KiB, four bytes for each of them and a byte-order mark. The sample game's
// is 4 bytes ("0.1"). Past either bound the start is refused.
inline constexpr count_bound version_text_characters{255, "version text longer than one line"};
inline constexpr count_bound version_text_bytes{1024, "version file longer than one line"};

// Data files: text errors ---------------------------------------------------------------

// The errors one text file of the data (a description, an area, items.txt,
// game.txt, a table of kinds, a film) may hold before it is refused whole: the
// first told_text_errors are each told on a line of their own, the rest
// counted into one line; each costs the reader a recovery. A file written by
// hand holds a few while it is being made; a damaged or hostile one holds one
// a byte. Defined with the lexers, which the core's own readers share
// (core/text_errors.hpp).
inline constexpr std::size_t text_file_errors = corvane::max_text_errors;
inline constexpr std::size_t told_text_errors = corvane::max_told_text_errors;
// The files of the data whose faults are told in a run, all kinds together:
// a text file's errors, and the failures of every kind of named data (a
// sound, a song, a tileset, a tile map, a description, a film, a minimap, a
// missile or particle kind, a level, the game's script), each told once. A
// game being made has a few such files; a data folder of 20,000 broken
// descriptions would write megabytes in seconds. Past about a hundred the
// rest are counted in the summary of lines left out (once a minute and at
// shutdown), and what the first ones tell is unchanged. Defined beside the
// lines told once (core/told_once.hpp).
inline constexpr std::size_t data_files_told = corvane::max_told_data_files;

} // namespace corvane::quorvin
