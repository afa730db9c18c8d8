#pragma once
// The engine's sounds and music. Game code names sounds, never files: a Sound is
// one sound effect ("sounds/NAME.opus", decoded once and replayed) or one music
// piece ("music/NAME.it", rendered while it plays), found by name in one of two
// caches and loaded from the game's resource archive on its first play. At most
// one music stream plays at a time. Everything here runs on the main thread.
//
// What a Sound reads (an effect's decoded clip, a piece's file) counts against
// the budget of the data's caches (util/cached.hpp): past it, the least
// recently played that is not in use is let go and read again at its next
// play. An effect is in use while a voice of it sounds; a piece while it is
// the current music. A piece's file is let go as soon as another piece plays.

#include "audio/device.hpp"
#include "audio/stream.hpp"
#include "core/data_failures.hpp"
#include "util/cached.hpp"

#include <map>
#include <memory>
#include <string>

namespace corvane::quorvin {

class Sound final : public cached_base {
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
    // file size and decoded length, a music file's size) is one that cannot
    // be read, refused before it is read or decoded.
    // Each play is a voice of its own, so an effect played twice sounds twice,
    // overlapping. Voices are bounded per tick (update_audio): beyond
    // max_voices_per_tick new voices in a tick, an effect is not started
    // (counted as a left-out line, told_once.hpp). The steps of a play are
    // logged at debug level once (the file once per name), then counted.
    void play(int left, int right);
    // Forgets the decoded clip of an effect.
    void drop_clip();
    // Forgets the file of a piece (read again at its next play).
    void drop_module_data();

    const std::string& name() const { return name_; }
    bool is_music() const { return is_music_; }
    // An effect's decoded clip (empty until its first play).
    const audio::clip_ptr& clip() const { return clip_; }
    // A piece's file while it is kept (empty before its first play and once let go).
    const std::string& module_data() const { return module_data_; }

private:
    // Lets the clip go unless a voice sounds it (the mixer's sources hold the
    // clip themselves, so dropping this handle never frees audio under them),
    // or the file unless the piece is the current music.
    bool release_cache() override;
    // The bytes the Sound keeps now.
    std::size_t kept_bytes() const;

    audio::clip_ptr clip_;
    // A music piece's whole file, kept after its first read until another
    // piece plays or the caches' budget lets it go.
    std::string module_data_;
    std::string name_;
    bool is_music_ = false;
};

// Whether the game's data holds the file of a sound ("sounds/NAME.opus",
// "music/NAME.it"): an index lookup, no read.
bool holds_sound_file(const std::string& file);

// The most voices of effects started in one tick.
inline constexpr int max_voices_per_tick = 32;

// The state of the engine's audio, one instance for the program.
struct engine_audio {
    audio::device device;
    // The music that plays, or empty.
    audio::stream_ptr music_stream;
    // The music chosen last; it survives closing audio and a switched-off music
    // setting, so that switching music on can restart it.
    std::shared_ptr<Sound> current_music;
    bool effects_enabled = false;
    bool music_enabled = false;
    // The names the engine and the game's data give, and those of scripts
    // that name a sound the data holds (get_named_sound).
    std::map<std::string, std::shared_ptr<Sound>> sound_cache;
    std::map<std::string, std::shared_ptr<Sound>> music_cache;
    // The voices of effects started in this tick (update_audio starts the next).
    int voices_this_tick = 0;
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

// Makes the piece the current music and starts it at full volume; the current
// piece again changes nothing; an empty handle stops the music and forgets it.
void play_music(const std::shared_ptr<Sound>& music);
// Stops the music and forgets the current piece.
void stop_music();
// Pause and resume all audio output (effects too); each takes effect once.
void pause_music();
void resume_music();
// The per-tick hook of the interaction runner: a new tick for the bound on
// the voices started in one.
void update_audio();
// Drops the music stream (without stopping it) and closes the device's driver;
// nothing when none is open.
void close_audio();

// Reads and decodes "sounds/step.opus", logging each stage at debug level.
void test_opus();

} // namespace corvane::quorvin
