#include "engine/app/audio_switches.hpp"

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/input/config.hpp"

namespace corvane::quorvin {

namespace {

const char* switch_text(bool on) { return on ? "on" : "off"; }

void reopen_audio()
{
    close_audio();
    audio_device().open();
}

} // namespace

void start_audio_from_config()
{
    config::settings_section& audio = config::section("audio");
    effects_enabled() = config::get(audio, "effects") != "off";
    music_enabled() = config::get(audio, "music") != "off";
    if (effects_enabled() || music_enabled())
        reopen_audio();
}

void shutdown_audio()
{
    // Both lines go to the error log as well: they bracket the step where a
    // broken audio driver would hang or crash the exit.
    log(log_level::error, "Shutting down sound system...");
    close_audio();
    log(log_level::error, "Sound system successfully shut down.");
}

void flip_sound_effects()
{
    effects_enabled() = !effects_enabled();
    if (!music_enabled()) {
        if (effects_enabled())
            reopen_audio();
        else
            close_audio();
    }
    config::set(config::section("audio"), "effects", switch_text(effects_enabled()));
}

void flip_music()
{
    music_enabled() = !music_enabled();
    if (music_enabled()) {
        if (!effects_enabled())
            reopen_audio();
        // A piece that cannot be read is left out (told once): the game stays mute.
        if (const std::shared_ptr<Sound> music = current_music())
            music->play(255, 255);
    } else {
        if (audio::stream_ptr& playing = music_stream()) {
            playing->stop();
            playing.reset();
        }
        if (!effects_enabled())
            close_audio();
    }
    config::set(config::section("audio"), "music", switch_text(music_enabled()));
}

} // namespace corvane::quorvin
