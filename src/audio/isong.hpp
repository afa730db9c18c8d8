#pragma once
// Adaptive songs: a folder of Opus clips and the script "isong.txt" that says when
// which clip sounds. The script compiles into a flat program of play, wait and
// jump instructions, each guarded by a condition on named variables or on the
// current variant; every playback (isong_source) runs the program with timing
// exact to one value and cross-fades its clips as the variables change.
//
// The script, "#" starting a comment up to the line end:
//   :label:                         the index of the next instruction (top level only)
//   variant calm, battle;           the variant names (top level only)
//   play 'drum_%s' [if COND];       a clip by name; %s is the current variant
//   wait 48000 [if COND];           frames (48000 a second); "k" x1024, "M" x1048576
//   jump label [if COND];
//   alias name = other;             a second name for a clip
//   repeat 4 { ... }                the block four times over
//   section name { ... }            defines a named block; "section name;" inserts it
// where COND is a variable name (true when not 0) or "variant : name".

#include "audio/clip.hpp"
#include "util/fs/path.hpp"
#include "util/qstring.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {
class token_scanner;
}

namespace corvane::audio {

// Loads the song in the folder: its clips (kept encoded) and its compiled script.
// Scanner errors (corvane::parse_error) and file errors propagate.
clip_ptr load_isong(const fs::path& directory);

// Songs by name under a base folder, loaded on first use and kept. For one thread.
class isong_cache {
public:
    explicit isong_cache(fs::path base) : base_(std::move(base)) {}
    // The song in base / name; a failed load propagates and is tried again next time.
    clip_ptr get(const qstring& name);

private:
    fs::path base_;
    std::unordered_map<qstring, clip_ptr> songs_;
};

class isong : public clip {
public:
    // Scripts larger than this, after repeats and sections are expanded, are refused.
    static constexpr std::size_t max_instructions = std::size_t{1} << 16;
    // Blocks nested deeper than this are refused.
    static constexpr int max_nesting = 64;

    enum op_code : std::int32_t { op_jump = 0, op_play = 1, op_wait = 2 };

    struct condition {
        enum kind_code : std::int32_t { cond_constant = 0, cond_flag = 1, cond_variant = 2 };
        std::int32_t kind = cond_constant;
        std::int32_t value = 0;
        qstring name;
        // The constant, the variable's value (0 when unset), or 1 when the variant is name.
        std::int32_t evaluate(const qstring& variant, const variable_map& variables) const;
    };

    struct instruction {
        std::int32_t op = op_jump;
        // Wait: frames as written. Jump: the target index (-1: no such label).
        std::int64_t operand = 0;
        // Play: the clip-name pattern. Jump: the label.
        qstring text;
        condition guard;
    };

    // Loads the folder (see load_isong).
    explicit isong(const fs::path& directory);
    ~isong() override;

    // A new playback from the start.
    std::unique_ptr<source> create_source() override;
    // The clip under the name; null after logging "Audio clip not found: song:name".
    clip_ptr find_clip(const qstring& name) const;

    // The folder's path text, for messages.
    const std::string& name() const { return name_; }
    const std::vector<instruction>& program() const { return program_; }
    const std::vector<qstring>& variants() const { return variants_; }
    const std::unordered_map<qstring, std::int32_t>& labels() const { return labels_; }
    const std::unordered_map<qstring, std::vector<instruction>>& sections() const { return sections_; }
    const std::unordered_map<qstring, clip_ptr>& clips() const { return clips_; }

private:
    // Parsing: each appends to `out`; depth counts the enclosing blocks.
    void parse_statement(token_scanner& scanner, const qstring& keyword, std::vector<instruction>& out, int depth);
    condition parse_condition(token_scanner& scanner);
    void parse_block(token_scanner& scanner, std::vector<instruction>& out, int depth);
    // Appends `times` copies of the block, refusing a program beyond max_instructions.
    void append_copies(token_scanner& scanner, std::vector<instruction>& out, const std::vector<instruction>& block,
                       std::uint64_t times);

    std::string name_;
    std::vector<instruction> program_;
    std::vector<qstring> variants_;
    std::unordered_map<qstring, std::int32_t> labels_;
    std::unordered_map<qstring, std::vector<instruction>> sections_;
    std::unordered_map<qstring, clip_ptr> clips_;
};

// One playback of a song. Read on the audio thread, steered between reads (under
// the device lock) by variables and the variant.
class isong_source : public source {
public:
    // Gains are 16.16 fixed point.
    static constexpr std::int32_t unity_gain = 65536;
    // The most clips that sound at once; further plays are dropped with a message.
    static constexpr std::size_t max_voices = 64;

    explicit isong_source(boost::intrusive_ptr<isong> song);
    ~isong_source() override;

    // Runs the program and mixes the sounding clips into out. A result below count
    // means the song has ended. Never throws: a clip that cannot start or fails
    // while it plays is logged and dropped, and any other failure is logged and
    // gives a short read.
    std::size_t read(std::int16_t* out, std::size_t count) override;
    // Stores the value; the next read re-evaluates the conditions.
    void set_variable(const qstring& name, std::int32_t value) override;
    // Only "variant" is known: it becomes the current variant.
    void set_string_variable(const qstring& name, const qstring& value) override;

    // The clip name a play pattern gives under the current variant; none (after a
    // logged error) for a pattern that Boost.Format rejects.
    std::optional<qstring> expand_name(const qstring& pattern) const;

    // What tests look at
    struct voice_state {
        qstring clip_name;
        std::int32_t instruction;
        std::int32_t fade;
        std::int32_t gain;
        std::uint64_t position;
    };
    std::vector<voice_state> voices() const;
    std::size_t pending_plays() const { return pending_.size(); }
    std::int32_t pc() const { return pc_; }
    std::uint64_t wait_left() const { return wait_; }
    const qstring& variant() const { return variant_; }

private:
    struct voice {
        std::int32_t instruction = 0;
        std::int32_t fade = 1;
        std::int32_t gain = unity_gain;
        qstring clip_name;
        std::unique_ptr<source> clip_source;
    };
    struct pending_play {
        std::int32_t instruction;
        std::uint64_t position;
    };

    // Appends a voice for the clip; a clip that is missing or cannot start is logged
    // and no voice is added.
    void start_voice(const qstring& name, std::int32_t instruction, std::uint64_t start, bool fade_in);
    void reevaluate();
    std::size_t run(std::int16_t* out, std::size_t count);
    // Adds m values of every voice into out, dropping the voices that end.
    void mix_chunk(std::int16_t* out, std::size_t m);
    bool holds(const isong::instruction& ins) const { return ins.guard.evaluate(variant_, variables_) != 0; }

    bool changed_ = false;
    boost::intrusive_ptr<isong> song_;
    variable_map variables_;
    qstring variant_;
    std::vector<voice> voices_;
    std::vector<pending_play> pending_;
    std::int32_t pc_ = 0;
    std::uint64_t wait_ = 0;
    std::vector<std::int16_t> mix_buffer_;
};

} // namespace corvane::audio
