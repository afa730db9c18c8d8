#pragma once
// The "Sound" window of the options menu: under the title "Sound", two rows,
// "Sound effects: " and "Music: " with "on" or "off"; choosing a row flips that
// switch at once (see audio_switches.hpp). Main thread only.

namespace corvane::quorvin {

// Runs the window in a pull-down frame 320 pixels wide, as high as the title
// and the rows, until it is cancelled.
void run_sound_settings();

} // namespace corvane::quorvin
