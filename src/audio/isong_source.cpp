/*
 * Plays a compiled adaptive song by stepping through its instructions and summing the clips they
 * start into 16-bit output. The setters only store values and raise changed_; the next read first
 * lets reevaluate adjust voices_ and pending_, then run alternates between executing instructions
 * and mixing up to the end of the current wait. Each voice and pending play keeps its
 * instruction's index, through which guard and name pattern are looked up again after a change.
 * Positions and waits count single values, two per frame.
 */
#include "audio/isong.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

#include <boost/format.hpp>

#include <algorithm>

namespace corvane::audio {

namespace {

// Doubling a fade-out step stops here: a voice at unity gain is silent after one value.
constexpr std::int32_t fastest_fade = -isong_source::unity_gain;

// Voices saturate like the device's mixer.
inline std::int16_t add_clamped(std::int16_t out, std::int32_t value)
{
    // Clamping after each voice makes the order matter: 30000 + 10000 - 10000 ends at 22767, not
    // 30000.
    return static_cast<std::int16_t>(std::clamp(std::int32_t{out} + value, min_sample, max_sample));
}

// Ceiling of a / b for a >= 0, b > 0.
inline std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

void log_failure(const char* what) noexcept
{
    try {
        log(log_level::error, "Adaptive song failed: %s", what);
    } catch (...) {
    }
}

} // namespace

isong_source::isong_source(boost::intrusive_ptr<isong> song) : song_(std::move(song)) {}

isong_source::~isong_source() = default;

void isong_source::set_variable(const qstring& name, std::int32_t value)
{
    variables_[name] = value;
    // An equal value counts as a change too, while several sets between two reads cause one
    // re-evaluation.
    changed_ = true;
}

void isong_source::set_string_variable(const qstring& name, const qstring& value)
{
    if (name == qstring_table::instance().static_string(ss_variant)) {
        variant_ = value;
        changed_ = true;
    }
}

std::optional<qstring> isong_source::expand_name(const qstring& pattern) const
{
    if (pattern.str().find('%') == std::string::npos)
        return pattern;
    try {
        boost::format f(pattern.str());
        // A pattern may leave the variant out ("%%" only).
        f.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
        // With the variant calm, 'drum_%s' gives drum_calm. Only one argument is fed, so a pattern
        // with two %s throws and ends in the handler below.
        return qstring((f % variant_.str()).str());
    } catch (const std::exception&) {
        log(log_level::error, "Invalid clip name pattern in adaptive song %s: '%s'", song_->name(), pattern);
        return std::nullopt;
    }
}

std::vector<isong_source::voice_state> isong_source::voices() const
{
    std::vector<voice_state> states;
    for (const voice& v : voices_)
        states.push_back({v.clip_name, v.instruction, v.fade, v.gain, v.clip_source->position()});
    return states;
}

// The voice is built locally and appended last, so a throw from create_source or seek leaves
// voices_ as it was.
void isong_source::start_voice(const qstring& name, std::int32_t instruction, std::uint64_t start, bool fade_in)
{
    try {
        const clip_ptr clip = song_->find_clip(name);
        if (!clip)
            return;
        if (voices_.size() >= max_voices) {
            log(log_level::error, "Too many clips sound at once in adaptive song %s; '%s' left out", song_->name(),
                name);
            return;
        }
        voice v;
        v.instruction = instruction;
        v.clip_name = name;
        v.clip_source = clip->create_source();
        if (start != 0)
            v.clip_source->seek(start);
        // A fade of 1 climbs from 0 to 65536 in as many values, which is 32768 frames or about
        // 0.68 seconds; a fade of 0 keeps the gain fixed.
        v.fade = fade_in ? 1 : 0;
        v.gain = fade_in ? 0 : unity_gain;
        voices_.push_back(std::move(v));
    } catch (const corvane::exception& e) {
        log_exception(e, log_level::error);
    } catch (const std::exception& e) {
        log_failure(e.what());
    }
}

void isong_source::reevaluate()
{
    const std::vector<isong::instruction>& program = song_->program();
    // Voices appended below already match the current state, so only the earlier ones are visited.
    // start_voice may reallocate voices_, so elements are reached by index and no reference is
    // held across it.
    const std::size_t existing = voices_.size();
    for (std::size_t i = 0; i < existing; ++i) {
        const isong::instruction& ins = program[static_cast<std::size_t>(voices_[i].instruction)];
        if (!holds(ins)) {
            // The first change that fails the guard starts a fade of -1 per value; each later one
            // doubles the step (-2, -4, down to -65536), so frequent changes clear the voice
            // sooner.
            voices_[i].fade = voices_[i].fade >= 0 ? -1 : std::max(voices_[i].fade * 2, fastest_fade);
            continue;
        }
        const std::optional<qstring> name = expand_name(ins.text);
        if (!name || *name == voices_[i].clip_name)
            continue;
        // A voice already fading out gets no successor here, only a faster fade; otherwise each
        // variant change could add another clip for the same play.
        if (voices_[i].fade < 0) {
            voices_[i].fade = std::max(voices_[i].fade * 2, fastest_fade);
            continue;
        }
        // The new clip starts at the old one's position and rises by 1 per value while the old one
        // falls by 1, so from full gain the two gains add up to 65536.
        voices_[i].fade = -1;
        start_voice(*name, voices_[i].instruction, voices_[i].clip_source->position(), true);
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        const isong::instruction& ins = program[static_cast<std::size_t>(it->instruction)];
        if (!holds(ins)) {
            ++it;
            continue;
        }
        // Where the clip would be had it started on time (its start when a seek moved
        // this source back before the play).
        const std::uint64_t late = position_ >= it->position ? position_ - it->position : 0;
        // A play passed over at position 96000 whose guard turns true at 100096 starts 4096 values
        // into its clip, fading in.
        if (const std::optional<qstring> name = expand_name(ins.text))
            start_voice(*name, it->instruction, late, true);
        it = pending_.erase(it);
    }
    // Cleared last: if something above throws, the flag stays set and the next read evaluates
    // again.
    changed_ = false;
}

std::size_t isong_source::read(std::int16_t* out, std::size_t count)
{
    std::size_t produced = 0;
    try {
        if (changed_)
            reevaluate();
        if (mix_buffer_.size() < count)
            mix_buffer_.resize(count);
        std::fill(out, out + count, std::int16_t{0});
        // Assigned only when run returns, so a throw from it gives 0 values even if part of out is
        // already mixed.
        produced = run(out, count);
    } catch (const corvane::exception& e) {
        log_exception(e, log_level::error);
    } catch (const std::exception& e) {
        log_failure(e.what());
    }
    return produced;
}

// Each pass either mixes part of the current wait or executes instructions up to the next one.
// With 1000 values asked, "wait 300" and then a play, 600 values are mixed, the play starts, and
// the last 400 include it.
std::size_t isong_source::run(std::int16_t* out, std::size_t n)
{
    const std::vector<isong::instruction>& program = song_->program();
    const auto end = static_cast<std::int32_t>(program.size());
    std::size_t produced = 0;
    // Instructions run since time last moved on. Variables do not change within a
    // read, so more of them than the program holds means a loop without a wait.
    std::size_t executed = 0;
    const auto mix = [&](std::size_t m) {
        produced += m;
        position_ += m;
        mix_chunk(out, m);
        out += m;
        executed = 0;
    };
    // A wait just executed goes straight to choosing its chunk; every other pass
    // first checks whether the song is over.
    bool wait_started = false;
    while (true) {
        if (!wait_started && pc_ >= end && voices_.empty())
            return produced;
        wait_started = false;
        if (wait_ != 0) {
            std::size_t chunk = 0;
            // The wait ends inside this read and instructions follow, so only its remainder is
            // mixed now. Plays passed over before the wait lapse with it.
            if (n > wait_ && pc_ < end) {
                chunk = static_cast<std::size_t>(wait_);
                n -= chunk;
                wait_ = 0;
                pending_.clear();
            } else if (n == 0) {
                return produced;
            } else if (n < wait_) {
                chunk = n;
                wait_ -= n;
                n = 0;
            } else {
                // The wait ends exactly with the read, or inside it with no instruction left to
                // time. In the exact case the next pass still executes what follows the wait
                // before returning.
                chunk = n;
                n = 0;
                wait_ = 0;
                pending_.clear();
            }
            mix(chunk);
            continue;
        }
        while (pc_ < end && wait_ == 0) {
            if (++executed > program.size()) {
                log(log_level::error, "Adaptive song %s loops without waiting; it stops here", song_->name());
                pc_ = end;
                break;
            }
            const std::int32_t index = pc_++;
            const isong::instruction& ins = program[static_cast<std::size_t>(index)];
            switch (ins.op) {
            case isong::op_play:
                if (holds(ins)) {
                    if (const std::optional<qstring> name = expand_name(ins.text))
                        start_voice(*name, index, 0, false);
                } else {
                    // The guard may turn true during the coming wait; the recorded position then
                    // lets reevaluate start the clip in step.
                    pending_.push_back({index, position_});
                }
                break;
            case isong::op_wait: wait_ = static_cast<std::uint64_t>(ins.operand) * 2; break;
            case isong::op_jump:
                // An unknown label (-1) falls through to the next instruction; a target equal to
                // end is valid and finishes the program.
                if (ins.operand >= 0 && ins.operand <= end && holds(ins))
                    pc_ = static_cast<std::int32_t>(ins.operand);
                break;
            default: break;
            }
        }
        if (wait_ != 0) {
            wait_started = true;
            continue;
        }
        if (n == 0)
            return produced;
        // The program is over, so the rest is mixed at once; voices that end midway leave silence
        // that still counts as produced.
        const std::size_t chunk = n;
        n = 0;
        mix(chunk);
    }
}

void isong_source::mix_chunk(std::int16_t* out, std::size_t m)
{
    if (mix_buffer_.size() < m)
        mix_buffer_.resize(m);
    const std::int16_t* s = mix_buffer_.data();
    for (std::size_t i = 0; i < voices_.size();) {
        voice& v = voices_[i];
        std::size_t got = 0;
        try {
            // A short read does not end a voice, only 0 does. A throw leaves got at 0, so a
            // failing clip is dropped the same way.
            got = std::min(v.clip_source->read(mix_buffer_.data(), m), m);
        } catch (const corvane::exception& e) {
            log_exception(e, log_level::error);
        } catch (const std::exception& e) {
            log_failure(e.what());
        }
        if (got == 0) {
            voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const auto g_count = static_cast<std::int64_t>(got);
        if (v.fade == 0) {
            for (std::size_t k = 0; k < got; ++k)
                out[k] = add_clamped(out[k], s[k]);
        } else if (v.fade > 0) {
            // The number of values until unity gain: from 65000 in steps of 1 it is 536, and the
            // rest of the chunk is added unscaled.
            const std::int64_t ramp = std::min(g_count, ceil_div(unity_gain - v.gain, v.fade));
            std::int32_t g = v.gain;
            for (std::int64_t k = 0; k < ramp; ++k, g += v.fade)
                out[k] = add_clamped(out[k], (g * std::int32_t{s[k]}) >> 16);
            for (std::int64_t k = ramp; k < g_count; ++k)
                out[k] = add_clamped(out[k], s[k]);
            v.gain = static_cast<std::int32_t>(std::min<std::int64_t>(v.gain + ramp * v.fade, unity_gain));
        } else {
            const std::int64_t ramp = std::min(g_count, ceil_div(v.gain, -std::int64_t{v.fade}));
            std::int32_t g = v.gain;
            for (std::int64_t k = 0; k < ramp; ++k, g += v.fade)
                out[k] = add_clamped(out[k], (g * std::int32_t{s[k]}) >> 16);
            const std::int64_t after = v.gain + ramp * v.fade;
            // Landing on 0 drops the voice now. Gain 5 with step -2 scales three values by 5, 3
            // and 1 and overshoots to -1; that is stored as 0, and the next chunk, with an empty
            // ramp, drops the voice.
            if (after == 0) {
                voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            v.gain = after < 0 ? 0 : static_cast<std::int32_t>(after);
        }
        ++i;
    }
}

} // namespace corvane::audio
