#pragma once
// The engine's sounds and music. Game code names sounds, never files: a Sound is
// one sound effect ("sounds/NAME.opus") or one music piece ("music/NAME.it",
// rendered while it plays), found by name in one of two caches and loaded from
// the game's resource archive on its first play. At most one music stream
// plays at a time. Everything here runs on the main thread.
//
// What a Sound reads is held to the budgets of what the data costs
// (util/data_budget.hpp): its file's read, an effect's decoding and a piece's
// player are charged to the tick that makes them, and what it keeps counts in
// the data's memory (util/cached.hpp) at what it costs. A read or decoding
// that does not fit now waits, and nothing is remembered as failed for it: an
// effect waits in a queue with its plays counted, heard at a later tick
// (late, never dropped, but in a flood no ordinary game makes); the music
// waits for a later tick. A wait for the data's memory, which only what goes
// out of use frees, is told once by file ("Sound effect 'NAME' waits: the
// memory of the game's data is full; it is heard once what is in use leaves
// it room", "Music 'NAME' waits: ...; it is played once ...").
//
// An effect whose decoding costs no more than a tick's budget holds
// (most_decoded_effect_cost) is decoded once and replayed from memory; a
// longer one plays as a stream decoded while it sounds, each play a decoder
// of its own over the file's bytes, which are all the Sound keeps. At most
// most_streamed_effect_voices such voices sound at once: one past them is left
// out before its file is read (once opened, what an effect is stays known).
//
// Music switches when asked: another piece stops the music that plays and
// starts at once. A start whose read or player waits for the budgets is
// pending, and update_audio starts it at the next tick; the last piece asked
// for is the one that plays. A piece's player is bounded from the module's
// own headers before it is built (audio/module.hpp): they are read from the
// first bytes of its file (an xz member of the archive inflated only as far
// as they go) before the file is read whole, so that a player past its bound
// is refused before its file is read or inflated. A player that takes more
// than its headers told is refused as the file's fault. A module's effect
// plugins play unless they pass their bound, told once by file.
//
// Memory: an effect keeps its decoded values, or its file's bytes and, while
// they sound, its voices' decoders; a piece keeps its file's bytes and, while
// it plays, its player. Once what is not in use passes the budget, the least
// recently played of it is let go and read again at its next play. In use: an effect while a
// voice of it sounds; a piece while it is the current music or plays. A
// piece's file stays after another plays, until the budget lets it go.

#include "audio/device.hpp"
#include "audio/module_header.hpp"
#include "audio/ogg_layout.hpp"
#include "audio/sound_bounds.hpp"
#include "audio/stream.hpp"
#include "core/data_failures.hpp"
#include "util/cached.hpp"
#include "util/fs/archive.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::quorvin {

class Sound final : public cached_base, public std::enable_shared_from_this<Sound> {
public:
    Sound();
    Sound(const std::string& name, bool is_music);
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound() override;

    // Plays the sound once at volumes 0..255 per side (255 is full volume). Nothing
    // happens without an open device or while the sound's kind is switched off; a
    // piece of music replaces the music that plays. A file that is missing or
    // cannot be read or decoded leaves the sound out (core/data_failures.hpp):
    // its line, naming the file ("music/NAME.it"), is told once, no stream is
    // made, and a file the data holds is not read again while the program
    // runs, whoever plays it; nothing reaches the caller.
    // A file past the bounds of its kind (audio/sound_bounds.hpp: an effect's
    // file size and length, a music file's size and its player's memory, as
    // its headers tell it and as the player takes it) or one whose reads
    // together cost more than one file may (util/fs/file_cost.hpp: an
    // effect's read, opening and decoding; a piece's headers, whole read and
    // player) is one that cannot be read, refused before it is read or
    // decoded where its figures allow.
    // A read or decoding that does not fit the budgets now waits (see above):
    // a piece until update_audio starts it, an effect in the queue of those
    // that wait, its plays counted with it (a play of an effect that waits
    // already adds a play, not a read), started by update_audio at a later
    // tick, oldest first. What waits is bounded by what its reads cost
    // (audio/sound_bounds.hpp, most_waiting_effects_cost), past which the
    // effects that wait longest are left out whole, and by its plays
    // (most_waiting_effect_plays), past which the oldest play of the effect
    // with the most plays waiting is, so that an effect's only play is never
    // left out for another's repeats; told once, the rest counted.
    // Each play is a voice of its own, so an effect played twice sounds twice,
    // overlapping. Voices are bounded per tick (update_audio): beyond
    // max_voices_per_tick new voices in a tick, or most_streamed_effect_voices
    // streamed ones sounding, an effect is not started (counted as a left-out
    // line, told_once.hpp). The steps of a play are logged at debug level once
    // (the file once per name), then counted.
    void play(int left, int right);
    // Forgets the effect's clip.
    void drop_clip();
    // Forgets the file of a piece (read again at its next play).
    void drop_module_data();

    const std::string& name() const { return name_; }
    bool is_music() const { return is_music_; }
    // An effect's clip, empty until its file is read: its decoded values
    // (audio::sample_clip), or its file's Opus clip, from which a long effect
    // streams (or a short one waits to be decoded).
    const audio::clip_ptr& clip() const { return clip_; }
    // Whether the effect plays as a stream decoded while it sounds (known
    // once its file was opened).
    bool streamed() const { return streamed_; }
    // A piece's file while it is kept (empty before its first play and once let go).
    const std::string& module_data() const;

    // Counts again what the Sound keeps, once voices of it ended or its
    // player stopped.
    void recount();

private:
    friend void update_audio();

    // Plays as play does; false when the play waits for a later tick (what
    // its read or decoding would cost is then wait_cost_).
    bool start(int left, int right);
    // The source of one play, null when it waits (waits_) or, for an effect,
    // when a streamed voice is left out. Errors are the file's failures.
    std::unique_ptr<audio::source> effect_source(const std::string& file);
    std::unique_ptr<audio::source> music_source(const std::string& file);
    // Reads a piece's headers from the first bytes of its file and bounds its
    // player from them (audio::bound_module_player), and its reads together
    // (fs::refuse_past_one_file), whose refusals pass on; false when a read
    // waits.
    bool music_headers_pass(const std::string& file, const fs::member_facts& facts);
    // Admits the work to the budgets; false when it waits, the Sound then
    // waiting with it.
    bool admit_or_wait(const std::string& file, load_cost cost, std::size_t memory);
    // The file's facts once its stored bytes' headers are walked
    // (fs::archive::walk), the walk admitted first; false when it waits.
    bool walked_or_wait(const std::string& file, fs::member_facts& facts);
    // Forgets what was read (a failed file).
    void forget_data();
    // Lets the clip go unless a voice sounds it (the mixer's sources hold the
    // clip themselves, so dropping this handle never frees audio under them),
    // or the file unless the piece is the current music or plays.
    bool release_cache() override;
    // Whether a voice sounds the clip, or the piece is the current music or plays.
    bool in_use() const override;
    // The bytes the Sound keeps now, its sounding voices and player included.
    std::size_t kept_bytes() const;

    audio::clip_ptr clip_;
    // An effect's length in values and its file's bytes, the memory of one
    // of its decoders (as its layout tells it), and whether it streams: known
    // once its file was opened, also after the clip is let go. What the walk
    // of its pages found (its links, packets and streams), known once it was
    // read.
    std::uint64_t values_ = 0;
    std::size_t file_bytes_ = 0;
    audio::ogg_layout layout_;
    std::size_t decoder_bytes_ = 0;
    bool streamed_ = false;
    bool opened_ = false;
    // A music piece's whole file, kept after its first read until the
    // caches' budget lets it go; each play's player reads it.
    std::shared_ptr<const std::string> module_data_;
    // What its player holds and costs, from the module's headers once read.
    std::optional<audio::module_shape> shape_;
    // The first bytes of the file its headers need, once a read of them
    // waited; and whether they were read and passed their bound.
    std::uint64_t head_wanted_ = 0;
    bool headers_passed_ = false;
    // What the reads of its headers cost, judged with its whole read and its
    // player as one file's cost.
    load_cost head_cost_ = 0;
    // What the piece's player took as it was made (counted while it plays).
    std::size_t player_bytes_ = 0;
    // Whether the last start waited, whether for the data's memory, and what
    // its read was to cost.
    bool waits_ = false;
    bool waits_for_memory_ = false;
    load_cost wait_cost_ = 0;
    std::string name_;
    bool is_music_ = false;
};

// Whether the game's data holds the file of a sound ("sounds/NAME.opus",
// "music/NAME.it"): an index lookup, no read.
bool holds_sound_file(const std::string& file);

// One play of an effect, at its volumes.
struct effect_play {
    int left = 0;
    int right = 0;
};

// An effect that waits for a tick with room, what its read or decoding
// costs, and its plays asked meanwhile, oldest first: each is a voice once
// the effect is read.
struct waiting_effect {
    std::shared_ptr<Sound> sound;
    load_cost cost = 0;
    std::deque<effect_play> plays;
};

// A voice of an effect played as a stream, while it sounds.
struct streamed_voice {
    audio::stream_ptr stream;
    std::shared_ptr<Sound> sound;
    // The memory of its decoder.
    std::size_t decoder_bytes = 0;
};

// The state of the engine's audio, one instance for the program.
struct engine_audio {
    audio::device device;
    // The music that plays, or empty, and the piece it plays.
    audio::stream_ptr music_stream;
    std::shared_ptr<Sound> music_piece;
    // The music chosen last; it survives closing audio and a switched-off music
    // setting, so that switching music on can restart it.
    std::shared_ptr<Sound> current_music;
    // The current music waits to be started by update_audio: its read or
    // its player did not fit the budgets.
    bool music_pending = false;
    bool effects_enabled = false;
    bool music_enabled = false;
    // The names the engine and the game's data give, and those of scripts
    // that name a sound the data holds (get_named_sound).
    std::map<std::string, std::shared_ptr<Sound>> sound_cache;
    std::map<std::string, std::shared_ptr<Sound>> music_cache;
    // The voices of effects started in this tick (update_audio starts the next).
    int voices_this_tick = 0;
    // The effects that wait, in the order of their first play waiting, what
    // they cost and the plays they hold together.
    std::deque<waiting_effect> waiting_effects;
    load_cost waiting_effects_cost = 0;
    int waiting_effect_plays = 0;
    // The voices of streamed effects that may sound; the ended are dropped at
    // each tick and before a new one starts.
    std::vector<streamed_voice> streamed_voices;
    // The files of effects and pieces that could not be read or decoded
    // ("sounds/NAME.opus", "music/NAME.it"), never read again.
    data_failures<> failed_files{holds_sound_file};
};

// The program's audio state (created on first use, destroyed at exit).
engine_audio& audio_state();
// Closes audio and puts the state back as at start-up, the lines told once
// and the files remembered as failed included (for tests).
void reset_audio_state();

// Shorthands into audio_state().
audio::device& audio_device();
audio::stream_ptr& music_stream();
std::shared_ptr<Sound>& current_music();
bool& effects_enabled();
bool& music_enabled();

// The effect of that name, made on first request and kept (every name is
// accepted): for the names the engine and the game's data give (a level, a
// description, a film), which are as many as the data holds.
std::shared_ptr<Sound> get_sound(const std::string& name);
// The effect of a name a script makes while it runs (a monster's play_sound),
// which may be any: as get_sound when the data holds the sound or it is known
// already; a name that names no sound gets a sound of its own that is not
// kept, whose play is left out as any missing sound's is, so that made-up
// names grow no cache.
std::shared_ptr<Sound> get_named_sound(const std::string& name);
// The piece of that name, made on first request and kept; an empty name gives
// an empty handle. Only the engine and the game's data name music.
std::shared_ptr<Sound> get_music(const std::string& name);

// Makes the piece the current music, stopping the music that plays, and
// starts it at full volume: at once, or at a later tick when its read or
// player waits (update_audio). The current piece again changes nothing; an
// empty handle stops the music and forgets it.
void play_music(const std::shared_ptr<Sound>& music);
// Stops the music and forgets the current piece, pending or playing.
void stop_music();
// Pause and resume all audio output (effects too); each takes effect once.
void pause_music();
void resume_music();
// The per-tick hook of the interaction runner, after the new tick of the
// reading budget and before the tick's update: a new tick for the voices,
// the streamed voices that ended dropped, the pending music started and the
// effects that wait started, oldest first, each with its plays, as far as the
// tick's budget reads them.
void update_audio();
// Drops the music stream (without stopping it) and the streamed voices, and
// closes the device's driver; nothing when none is open.
void close_audio();

// Reads and decodes "sounds/step.opus", logging each stage at debug level.
void test_opus();

} // namespace corvane::quorvin
