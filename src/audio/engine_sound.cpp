#include "audio/engine_sound.hpp"

#include "audio/loader.hpp"
#include "audio/module.hpp"
#include "audio/opus.hpp"
#include "audio/opus_cost.hpp"
#include "audio/sample_clip.hpp"
#include "audio/sound_bounds.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/file_cost.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <iterator>
#include <optional>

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

// What the archive tells of the file, refused past `most` bytes; a missing
// file is one the data cannot give.
fs::member_facts facts_within(const std::string& file, std::uint64_t most, const char* refusal)
{
    const std::optional<fs::member_facts> facts = fs::resource_archive.facts(file);
    if (!facts)
        BOOST_THROW_EXCEPTION(file_not_found(cut_text(file)));
    refuse_past(facts->size, most, refusal, "bytes");
    return *facts;
}

// What an effect's file of `bytes` bytes is known to hold before it is read:
// one link, nothing counted of its pages.
audio::ogg_layout unread_layout(std::uint64_t bytes)
{
    audio::ogg_layout layout;
    layout.bytes = bytes;
    return layout;
}

// What an effect's file of `layout` costs besides its read, at its first
// play: the walk of its pages, its opening, then its decoding whole (a
// second opening, and at most what an effect decoded whole may cost, where
// what its walk tells does not cost more) or, where it plays as a stream, the
// opening of its voice's decoder.
load_cost effect_work(const audio::ogg_layout& layout)
{
    const bool may_be_decoded = audio::opus_decoding_cost(0, layout) <= audio::most_decoded_effect_cost;
    return audio::opus_walk_cost(layout.bytes) + 2 * audio::opus_opening_cost(layout) +
           (may_be_decoded ? audio::most_decoded_effect_cost : 0);
}

void tell_loading(const std::string& name)
{
    static told_places names(256);
    if (names.first(name))
        log(log_level::debug, "Loading sound file (%s)...", cut_text(name));
}

// Drops the streamed voices that ended (all of them when closing), and
// counts again what their effects keep.
void drop_ended_voices(engine_audio& state, bool all)
{
    std::vector<std::shared_ptr<Sound>> ended;
    auto& voices = state.streamed_voices;
    for (auto v = voices.begin(); v != voices.end();) {
        if (all || !v->stream || v->stream->finished_now()) {
            if (v->sound)
                ended.push_back(std::move(v->sound));
            v = voices.erase(v);
        } else {
            ++v;
        }
    }
    for (const std::shared_ptr<Sound>& sound : ended)
        sound->recount();
}

// Stops the music stream (only drops it when audio closes): the piece that
// played no longer counts its player.
void end_music_stream(engine_audio& state, bool stop)
{
    if (state.music_stream) {
        if (stop)
            state.music_stream->stop();
        state.music_stream.reset();
    }
    if (std::shared_ptr<Sound> piece = std::move(state.music_piece)) {
        state.music_piece.reset();
        piece->recount();
    }
}

} // namespace

bool holds_sound_file(const std::string& file) { return fs::resource_archive.exists(file); }

Sound::Sound() = default;

Sound::Sound(const std::string& name, bool is_music) : name_(name), is_music_(is_music) {}

Sound::~Sound() { clip_.reset(); }

bool Sound::admit_or_wait(const std::string& file, load_cost cost, std::size_t memory)
{
    const admission a = data_budget::admit(file, cost, memory, read_need::shown);
    if (a == admission::admitted)
        return true;
    waits_ = true;
    waits_for_memory_ = a == admission::past_memory_guard;
    wait_cost_ = cost;
    return false;
}

bool Sound::walked_or_wait(const std::string& file, fs::member_facts& facts)
{
    if (facts.walk_pending && !admit_or_wait(file, facts.walk_cost, 0))
        return false;
    if (const std::optional<fs::member_facts> walked = fs::resource_archive.walked_facts(file))
        facts = *walked;
    return true;
}

void Sound::drop_clip()
{
    clip_.reset();
    recount();
}

void Sound::drop_module_data()
{
    module_data_.reset();
    recount();
}

const std::string& Sound::module_data() const
{
    static const std::string none;
    return module_data_ ? *module_data_ : none;
}

void Sound::forget_data()
{
    clip_.reset();
    opened_ = false;
    streamed_ = false;
    values_ = 0;
    file_bytes_ = 0;
    layout_ = {};
    module_data_.reset();
    shape_.reset();
    head_wanted_ = 0;
    head_cost_ = 0;
    headers_passed_ = false;
    player_bytes_ = 0;
    set_cached(false);
}

std::size_t Sound::kept_bytes() const
{
    const engine_audio& state = audio_state();
    std::size_t bytes = module_data_ ? module_data_->size() : 0;
    if (state.music_piece.get() == this)
        bytes += player_bytes_;
    if (const auto* decoded = dynamic_cast<const audio::sample_clip*>(clip_.get())) {
        bytes += sizeof(audio::sample_clip) + decoded->values().capacity() * sizeof(std::int16_t);
    } else if (clip_) {
        bytes += file_bytes_;
        for (const streamed_voice& voice : state.streamed_voices)
            if (voice.sound.get() == this)
                bytes += voice.decoder_bytes;
    }
    return bytes;
}

void Sound::recount()
{
    const std::size_t bytes = kept_bytes();
    if (bytes > 0)
        set_cached_bytes(bytes);
    else
        set_cached(false);
}

bool Sound::release_cache()
{
    // Runs under the registry's lock: frees only audio data and bytes, never
    // another cached object. A clip a voice sounds is held by its source too.
    if (clip_ && clip_->use_count() == 1) {
        clip_.reset();
        return true;
    }
    const engine_audio& state = audio_state();
    if (module_data_ && state.current_music.get() != this && state.music_piece.get() != this) {
        module_data_.reset();
        return true;
    }
    return false;
}

bool Sound::in_use() const
{
    if (clip_)
        return clip_->use_count() > 1;
    const engine_audio& state = audio_state();
    return module_data_ && (state.current_music.get() == this || state.music_piece.get() == this);
}

std::unique_ptr<audio::source> Sound::effect_source(const std::string& file)
{
    engine_audio& state = audio_state();
    // A streamed voice past those that may sound is left out before anything
    // is read: once its file was opened, what it is stays known.
    const auto streamed_voices_full = [&state] {
        drop_ended_voices(state, false);
        return state.streamed_voices.size() >= std::size_t(audio::most_streamed_effect_voices);
    };
    if (opened_ && streamed_ && streamed_voices_full())
        return nullptr;
    if (!clip_) {
        fs::member_facts facts = facts_within(file, audio::most_effect_file_bytes, audio::effect_file_refusal);
        if (!walked_or_wait(file, facts))
            return nullptr;
        // Never opened yet: a file whose bytes alone cost more to decode than
        // an effect decoded whole may is streamed, whatever its length.
        if (!opened_ && facts.size * load_rates::opus_per_byte > audio::most_decoded_effect_cost &&
            streamed_voices_full())
            return nullptr;
        // Its reads together, before it is read (what its size tells) and
        // once its pages are walked: past what one file may cost it is
        // refused, told once.
        fs::refuse_past_one_file({facts, effect_work(opened_ ? layout_ : unread_layout(facts.size))});
        if (!admit_or_wait(file, facts.read_cost() + audio::opus_walk_cost(facts.size), facts.size))
            return nullptr;
        audio::clip_ptr read = audio::make_opus_clip(fs::resource_archive.read_string(file));
        layout_ = *audio::opus_clip_layout(*read);
        file_bytes_ = facts.size;
        fs::refuse_past_one_file({facts, effect_work(layout_)});
        // The file is kept while its opening waits, its decoding, or for a
        // later voice.
        clip_ = std::move(read);
        recount();
    }
    if (!opened_) {
        // Opening the stream reads its headers and its last page: its length,
        // and the layout that tells what one decoder of it keeps.
        const audio::clip_ptr held = clip_;
        if (!admit_or_wait(file, audio::opus_opening_cost(layout_), 0))
            return nullptr;
        std::unique_ptr<audio::source> opened = held->create_source();
        decoder_bytes_ = audio::opus_source_bytes(*opened);
        values_ = opened->length();
        opened.reset();
        refuse_past(values_, audio::most_effect_values, audio::effect_values_refusal, "values");
        streamed_ = audio::opus_decoding_cost(values_, layout_) > audio::most_decoded_effect_cost;
        opened_ = true;
        recount();
    }
    if (!streamed_ && !dynamic_cast<const audio::sample_clip*>(clip_.get())) {
        const audio::clip_ptr file_clip = clip_;
        if (!admit_or_wait(file, audio::opus_opening_cost(layout_) + audio::opus_decoding_cost(values_, layout_),
                           sizeof(audio::sample_clip) + values_ * sizeof(std::int16_t)))
            return nullptr;
        clip_ = audio::make_sample_clip(file_clip->create_source());
    }
    if (!streamed_)
        return clip_->create_source();
    if (streamed_voices_full())
        return nullptr;
    // Held, so that making room for the decoder does not let the file go.
    const audio::clip_ptr held = clip_;
    if (!admit_or_wait(file, audio::opus_opening_cost(layout_), decoder_bytes_))
        return nullptr;
    return held->create_source();
}

bool Sound::music_headers_pass(const std::string& file, const fs::member_facts& facts)
{
    std::uint64_t want = std::max(head_wanted_, audio::first_module_head_bytes);
    // A file whose whole read costs little more than its first bytes' (the
    // sample game's songs of 80 KB) is read whole at once.
    const auto first_cost = [&] { return facts.head_cost(want, facts.head_stored(want)); };
    if (want >= facts.size || (head_wanted_ == 0 && facts.read_cost() <= 2 * first_cost())) {
        headers_passed_ = true;
        return true;
    }
    while (want < facts.size) {
        const std::uint64_t stored = facts.head_stored(want);
        const load_cost cost = facts.head_cost(want, stored);
        if (!admit_or_wait(file, cost, static_cast<std::size_t>(want))) {
            // Asked again, the read starts with as many bytes.
            head_wanted_ = want;
            return false;
        }
        const fs::head_bytes head = fs::resource_archive.read_head(file, want);
        head_cost_ += cost;
        // An xz member whose first bytes took more of its stored bytes than
        // its blocks should is charged what it took.
        if (head.stored > stored) {
            data_budget::charge(facts.head_cost(want, head.stored) - cost);
            head_cost_ += facts.head_cost(want, head.stored) - cost;
        }
        audio::module_head read = audio::read_module_head(head.bytes, facts.size);
        if (read.needed == 0) {
            // Refused here, before the file is read whole: a player past its
            // bound, or the piece's reads together (these, its whole read
            // and its player, no smaller than these headers tell) past what
            // one file may cost.
            audio::bound_module_player(read.shape);
            fs::refuse_past_one_file({facts, head_cost_ + audio::player_cost(read.shape)});
            break;
        }
        // At least twice as many, so that the reads are few.
        want = std::max(read.needed, 2 * want);
    }
    head_wanted_ = 0;
    headers_passed_ = true;
    return true;
}

std::unique_ptr<audio::source> Sound::music_source(const std::string& file)
{
    // Held here, so that making room lets neither the file nor the player go.
    std::shared_ptr<const std::string> bytes = module_data_;
    if (!bytes) {
        fs::member_facts facts = facts_within(file, audio::most_song_file_bytes, audio::song_file_refusal);
        if (!walked_or_wait(file, facts))
            return nullptr;
        // The module's headers first, from its first bytes: a player past its
        // bound is refused before the file is read (or inflated) whole.
        if (!shape_ && !headers_passed_ && !music_headers_pass(file, facts))
            return nullptr;
        if (!admit_or_wait(file, facts.read_cost(), static_cast<std::size_t>(facts.size)))
            return nullptr;
        bytes = std::make_shared<const std::string>(fs::resource_archive.read_string(file));
        module_data_ = bytes;
        recount();
    }
    // What the player will hold and cost, from the whole file's headers: a
    // player past its bound is refused before anything of it is built.
    if (!shape_) {
        // Its reads together, the whole file's headers read: past what one
        // file may cost, refused before the player is built.
        const audio::module_shape shape = audio::module_player_shape(*bytes);
        if (const std::optional<fs::member_facts> facts = fs::resource_archive.facts(file))
            fs::refuse_past_one_file({*facts, head_cost_ + audio::player_cost(shape)});
        shape_ = shape;
        if (shape_->plugins_left_out) {
            static told_places told(256);
            tell_once(told, file, log_level::warning, "%s: plays without its %u effect plugins: %s", cut_text(file),
                      shape_->plugins, audio::plugins_left_out_reason(*shape_));
        }
    }
    const std::uint64_t estimate = audio::player_bytes(*shape_);
    if (!admit_or_wait(file, audio::player_cost(*shape_), static_cast<std::size_t>(estimate)))
        return nullptr;
    // Kept (again, should making room have let it go) and counted, also
    // when the player waits.
    module_data_ = bytes;
    recount();
    // A player that takes more than its headers told is refused as the
    // file's fault (and remembered), not given room for more.
    audio::module_player made = audio::make_module_player(bytes, *shape_);
    player_bytes_ = made.bytes;
    return std::move(made.player);
}

void Sound::play(int left, int right)
{
    if (start(left, right))
        return;
    engine_audio& state = audio_state();
    if (is_music_) {
        if (state.current_music.get() == this)
            state.music_pending = true;
        return;
    }
    // The effect waits once, its plays counted with it: its decoding is read
    // once for all of them. A flood leaves plays out, told once, the rest
    // counted: past what a few ticks read, the effects that wait longest,
    // whole (only a new effect adds to what the reads cost); past the plays
    // a few ticks start, the oldest play of the effect with the most plays
    // waiting, so that an effect's only play is never left out for another's
    // repeats.
    std::deque<waiting_effect>& waiting = state.waiting_effects;
    const auto leave_out_oldest_play = [&state](waiting_effect& w) {
        static told_places told(1);
        tell_once(told, "effects", log_level::warning,
                  "Sound effects asked for faster than the ticks read them: some that wait are left out");
        w.plays.pop_front();
        --state.waiting_effect_plays;
    };
    auto found =
        std::find_if(waiting.begin(), waiting.end(), [this](const waiting_effect& w) { return w.sound.get() == this; });
    if (found == waiting.end()) {
        const load_cost most = audio::most_waiting_effects_cost;
        while (!waiting.empty() && wait_cost_ > most - std::min(most, state.waiting_effects_cost)) {
            waiting_effect& oldest = waiting.front();
            while (!oldest.plays.empty())
                leave_out_oldest_play(oldest);
            state.waiting_effects_cost -= oldest.cost;
            waiting.pop_front();
        }
        waiting.push_back({shared_from_this(), wait_cost_, {}});
        state.waiting_effects_cost += wait_cost_;
        found = std::prev(waiting.end());
    }
    found->plays.push_back({left, right});
    ++state.waiting_effect_plays;
    while (state.waiting_effect_plays > audio::most_waiting_effect_plays) {
        // The first of the most played: where every effect waits with one
        // play, the one that waits longest.
        const auto most_played =
            std::max_element(waiting.begin(), waiting.end(), [](const waiting_effect& a, const waiting_effect& b) {
                return a.plays.size() < b.plays.size();
            });
        leave_out_oldest_play(*most_played);
        if (most_played->plays.empty()) {
            state.waiting_effects_cost -= most_played->cost;
            waiting.erase(most_played);
        }
    }
}

bool Sound::start(int left, int right)
{
    engine_audio& state = audio_state();
    if (!state.device.is_open())
        return true;
    if (is_music_ ? !state.music_enabled : !state.effects_enabled)
        return true;
    if (!is_music_ && state.voices_this_tick >= audio::max_voices_per_tick) {
        count_left_out_line();
        return true;
    }
    const std::string file = is_music_ ? "music/" + name_ + ".it" : "sounds/" + name_ + ".opus";
    // A monster's step played every tick does not read a damaged file every tick.
    data_failures<>& failed = state.failed_files;
    if (failed.find(file))
        return true;
    tell_loading(name_);
    std::unique_ptr<audio::source> played;
    waits_ = false;
    waits_for_memory_ = false;
    try {
        played = is_music_ ? music_source(file) : effect_source(file);
    } catch (const quit_request&) {
        throw;
    } catch (exception& e) {
        // A file that cannot be read or decoded is told once and not read
        // again: the sound is left out, and the caller (a step, a film, a
        // script) goes on. A script's name may be as long as a string.
        name_file(e, cut_text(file));
        if (failed.add(file, {}))
            log(log_level::error, "%s", data_fault_text(e));
        forget_data();
        return true;
    } catch (const std::exception& e) {
        if (failed.add(file, {}))
            log(log_level::error, "%s", cut_text(file) + ": " + e.what());
        forget_data();
        return true;
    }
    if (!played) {
        // Waits for a later tick, or (a streamed voice past those that may
        // sound) is not heard this time. A later tick comes by itself; room
        // in the data's memory only once what is in use goes, which may be
        // never: that wait is told, once for the file.
        if (waits_) {
            if (waits_for_memory_) {
                static told_places told(told_data_failures);
                tell_once(told, file, log_level::warning,
                          "%s '%s' waits: %s; it is %s once what is in use leaves it room",
                          is_music_ ? "Music" : "Sound effect", cut_text(name_),
                          waiting_reason(admission::past_memory_guard), is_music_ ? "played" : "heard");
            }
            return false;
        }
        count_left_out_line();
        return true;
    }
    tell_play_step("Playing sound file...");
    audio::stream_ptr s = state.device.play(std::move(played));
    if (is_music_) {
        if (state.music_stream || s) {
            end_music_stream(state, true);
            state.music_stream = s;
            state.music_piece = s ? weak_from_this().lock() : nullptr;
        }
    } else if (s) {
        ++state.voices_this_tick;
        if (streamed_)
            state.streamed_voices.push_back({s, weak_from_this().lock(), decoder_bytes_});
    }
    // Played last: the least likely to be let go.
    recount();
    tell_play_step("Setting volume/panning...");
    if (s) {
        s->set_volume(stream_volume(left), stream_volume(right));
        s->play();
    }
    tell_play_step("Music or sound effect should now be playing.");
    return true;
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
    state.music_pending = false;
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
    end_music_stream(state, true);
    state.current_music = music;
    state.music_pending = false;
    // Pending when its start waits (Sound::play).
    if (music)
        music->play(255, 255);
}

void stop_music()
{
    engine_audio& state = audio_state();
    end_music_stream(state, true);
    state.current_music.reset();
    state.music_pending = false;
}

void pause_music() { audio_state().device.set_paused(true); }

void resume_music() { audio_state().device.set_paused(false); }

void update_audio()
{
    engine_audio& state = audio_state();
    state.voices_this_tick = 0;
    drop_ended_voices(state, false);
    if (state.music_pending && state.current_music) {
        state.music_pending = false;
        if (!state.current_music->start(255, 255))
            state.music_pending = true;
    }
    // Each play of an effect read is a voice, as many as the tick starts; the
    // rest wait for the next tick, as does a play that waits again (a
    // streamed voice's decoder past the memory guard), with those after it.
    while (!state.waiting_effects.empty()) {
        waiting_effect& w = state.waiting_effects.front();
        while (!w.plays.empty()) {
            if (state.voices_this_tick >= audio::max_voices_per_tick ||
                !w.sound->start(w.plays.front().left, w.plays.front().right))
                return;
            w.plays.pop_front();
            --state.waiting_effect_plays;
        }
        state.waiting_effects_cost -= w.cost;
        state.waiting_effects.pop_front();
    }
}

void close_audio()
{
    engine_audio& state = audio_state();
    end_music_stream(state, false);
    drop_ended_voices(state, true);
    state.waiting_effects.clear();
    state.waiting_effects_cost = 0;
    state.waiting_effect_plays = 0;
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
