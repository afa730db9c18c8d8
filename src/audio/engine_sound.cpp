#include "audio/engine_sound.hpp"

#include "audio/loader.hpp"
#include "audio/sample_clip.hpp"
#include "audio/sound_bounds.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/told_once.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::quorvin {

namespace {

// Stream volume (256 = unity) of a game volume (255 = full).
std::int32_t stream_volume(int volume) { return volume * 256 / 255; }

// The steps of a play are told once (the file's line once per name), then
// counted: a thousand pickups a tick play a thousand chimes.
void tell_play_step(const char* line)
{
    static told_places steps(8);
    if (steps.first(line))
        log(log_level::debug, line);
}

// "REFUSAL (N UNIT, at most MOST)": a file past a bound of its kind, refused
// before it is read or decoded.
void refuse_past(std::uint64_t n, std::uint64_t most, const char* refusal, const char* unit)
{
    if (n > most)
        BOOST_THROW_EXCEPTION(data_error(std::string(refusal) + " (" + std::to_string(n) + " " + unit + ", at most " +
                                         std::to_string(most) + ")"));
}

// The file's bytes, refused unread when the archive gives more than `most`.
std::string read_within(const std::string& file, std::uint64_t most, const char* refusal)
{
    refuse_past(fs::resource_archive.size_of(file), most, refusal, "bytes");
    return fs::resource_archive.read_string(file);
}

void tell_loading(const std::string& name)
{
    static told_places names(256);
    if (names.first(name))
        log(log_level::debug, "Loading sound file (%s)...", cut_text(name));
}

} // namespace

bool holds_sound_file(const std::string& file) { return fs::resource_archive.exists(file); }

Sound::Sound() = default;

Sound::Sound(const std::string& name, bool is_music) : name_(name), is_music_(is_music) {}

Sound::~Sound() { clip_.reset(); }

void Sound::drop_clip()
{
    clip_.reset();
    set_cached(false);
}

void Sound::drop_module_data()
{
    module_data_ = std::string();
    set_cached(false);
}

std::size_t Sound::kept_bytes() const
{
    std::size_t bytes = module_data_.capacity();
    if (const auto* decoded = dynamic_cast<const audio::sample_clip*>(clip_.get()))
        bytes += sizeof(audio::sample_clip) + decoded->values().capacity() * sizeof(std::int16_t);
    return bytes;
}

bool Sound::release_cache()
{
    // Runs under the registry's lock: frees only audio data and bytes, never
    // another cached object.
    if (clip_ && clip_->use_count() == 1) {
        clip_.reset();
        return true;
    }
    if (!module_data_.empty() && audio_state().current_music.get() != this) {
        module_data_ = std::string();
        return true;
    }
    return false;
}

void Sound::play(int left, int right)
{
    engine_audio& state = audio_state();
    if (!state.device.is_open())
        return;
    if (is_music_ ? !state.music_enabled : !state.effects_enabled)
        return;
    if (!is_music_ && state.voices_this_tick >= max_voices_per_tick) {
        count_left_out_line();
        return;
    }
    const std::string file = is_music_ ? "music/" + name_ + ".it" : "sounds/" + name_ + ".opus";
    // A monster's step played every tick does not read a damaged file every tick.
    data_failures<>& failed = state.failed_files;
    if (failed.find(file))
        return;
    tell_loading(name_);
    // A file that cannot be read or decoded is told once and not read again:
    // the sound is left out, and the caller (a step, a film, a script) goes on.
    const auto leave_out = [&](const std::string& name, const std::string& text) {
        if (failed.add(name, {}))
            log(log_level::error, "%s", text);
        module_data_ = std::string();
        if (!clip_)
            set_cached(false);
    };
    std::unique_ptr<audio::source> played;
    try {
        if (is_music_) {
            if (module_data_.empty())
                module_data_ = read_within(file, audio::most_song_file_bytes, audio::song_file_refusal);
            played = audio::load(module_data_, "module");
        } else {
            if (!clip_) {
                // Decoded whole in this tick: refused from its declared
                // length when it would take longer than the bound.
                std::unique_ptr<audio::source> source =
                    audio::load(read_within(file, audio::most_effect_file_bytes, audio::effect_values_refusal), "opus");
                refuse_past(source->length(), audio::most_effect_values, audio::effect_values_refusal, "values");
                clip_ = audio::make_sample_clip(std::move(source));
            }
            played = clip_->create_source();
        }
    } catch (const quit_request&) {
        throw;
    } catch (exception& e) {
        // A script's name may be as long as a string.
        name_file(e, cut_text(file));
        leave_out(file, data_fault_text(e));
        return;
    } catch (const std::exception& e) {
        leave_out(file, cut_text(file) + ": " + e.what());
        return;
    }
    // Played last: the least likely to be let go. A piece's file is kept for
    // this piece alone.
    set_cached_bytes(kept_bytes());
    if (is_music_)
        for (const auto& [other_name, other] : state.music_cache)
            if (other.get() != this && !other->module_data_.empty())
                other->drop_module_data();
    tell_play_step("Playing sound file...");
    audio::stream_ptr s = state.device.play(std::move(played));
    if (is_music_) {
        if (state.music_stream) {
            state.music_stream->stop();
            state.music_stream = s;
        } else if (s) {
            state.music_stream = s;
        }
    } else if (s) {
        ++state.voices_this_tick;
    }
    tell_play_step("Setting volume/panning...");
    if (s) {
        s->set_volume(stream_volume(left), stream_volume(right));
        s->play();
    }
    tell_play_step("Music or sound effect should now be playing.");
}

engine_audio& audio_state()
{
    static engine_audio state;
    return state;
}

void reset_audio_state()
{
    close_audio();
    engine_audio& state = audio_state();
    state.device.set_paused(false);
    state.current_music.reset();
    state.effects_enabled = false;
    state.music_enabled = false;
    state.voices_this_tick = 0;
    state.sound_cache.clear();
    state.failed_files.forget();
    forget_all_told_places();
    state.music_cache.clear();
}

audio::device& audio_device() { return audio_state().device; }
audio::stream_ptr& music_stream() { return audio_state().music_stream; }
std::shared_ptr<Sound>& current_music() { return audio_state().current_music; }
bool& effects_enabled() { return audio_state().effects_enabled; }
bool& music_enabled() { return audio_state().music_enabled; }

std::shared_ptr<Sound> get_sound(const std::string& name)
{
    std::shared_ptr<Sound>& entry = audio_state().sound_cache[name];
    if (!entry)
        entry = std::make_shared<Sound>(name, false);
    return entry;
}

std::shared_ptr<Sound> get_named_sound(const std::string& name)
{
    auto& cache = audio_state().sound_cache;
    if (const auto found = cache.find(name); found != cache.end())
        return found->second;
    if (fs::resource_archive.exists("sounds/" + name + ".opus"))
        return get_sound(name);
    return std::make_shared<Sound>(name, false);
}

std::shared_ptr<Sound> get_music(const std::string& name)
{
    if (name.empty())
        return {};
    std::shared_ptr<Sound>& entry = audio_state().music_cache[name];
    if (!entry)
        entry = std::make_shared<Sound>(name, true);
    return entry;
}

void play_music(const std::shared_ptr<Sound>& music)
{
    engine_audio& state = audio_state();
    if (music == state.current_music)
        return;
    if (state.music_stream) {
        state.music_stream->stop();
        state.music_stream.reset();
    }
    state.current_music = music;
    if (music)
        music->play(255, 255);
}

void stop_music()
{
    engine_audio& state = audio_state();
    if (state.music_stream) {
        state.music_stream->stop();
        state.music_stream.reset();
    }
    state.current_music.reset();
}

void pause_music() { audio_state().device.set_paused(true); }

void resume_music() { audio_state().device.set_paused(false); }

void update_audio()
{
    engine_audio& state = audio_state();
    state.voices_this_tick = 0;
}

void close_audio()
{
    engine_audio& state = audio_state();
    state.music_stream.reset();
    state.device.close();
}

void test_opus()
{
    log_debug("Running opus test, stage 1...");
    const std::string bytes = fs::resource_archive.read_string("sounds/step.opus");
    log_debug("Running opus test, stage 2...");
    std::unique_ptr<audio::source> s = audio::load(bytes, "opus");
    log_debug("Running opus test, stage 3...");
    audio::clip_ptr c = audio::make_sample_clip(std::move(s));
    log_debug("Finished running opus test.");
}

} // namespace corvane::quorvin
