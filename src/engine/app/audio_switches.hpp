#pragma once
// The two audio switches, sound effects and music ("audio" "effects" and
// "audio" "music" in the settings file; only "off" switches one off). The audio
// device is open exactly while at least one switch is on. Main thread only.

namespace corvane::quorvin {

// Sets both switches from the settings file and opens the audio device when
// either is on (a device that does not open is logged and the game runs mute).
void start_audio_from_config();
// Closes the audio (the music stream is dropped, the device closed), with a log
// line before and after.
void shutdown_audio();

// Flipping a switch takes effect at once and is saved at once: the device opens
// when the first switch goes on and closes when the last one goes off; music
// switched on restarts the current piece, switched off stops it (the piece stays
// the current one).
void flip_sound_effects();
void flip_music();

} // namespace corvane::quorvin
