#pragma once
// The "Sound" window of the options menu: two rows, "Sound effects: " and
// "Music: " with "on" or "off"; choosing a row flips that switch at once (see
// audio_switches.hpp). Main thread only.

namespace corvane::quorvin {

// Runs the window in a 320 × 48 pull-down frame until it is cancelled.
void run_sound_settings();

} // namespace corvane::quorvin
