/*
 * Turns a directory of Opus files and its script isong.txt into a song: named clips plus one flat
 * list of instructions with guards. The constructor loads the clips first, since alias statements
 * look them up while the script is parsed, then parses statement by statement, and resolves jumps
 * last. Repeats and sections are expanded into copies during parsing, so jump, play and wait are
 * what remains in the list. Parsing recurses between parse_statement and parse_block, with bounds
 * on nesting depth and on the list's length.
 */
#include "audio/isong.hpp"

#include "audio/loader.hpp"
#include "core/log.hpp"
#include "core/text_errors.hpp"
#include "util/lexer.hpp"
#include "util/token_scanner.hpp"

#include <algorithm>

namespace corvane::audio {

namespace {

const qstring& keyword(static_string_id id) { return qstring_table::instance().static_string(id); }

} // namespace

clip_ptr load_isong(const fs::path& directory) { return clip_ptr(new isong(directory)); }

clip_ptr isong_cache::get(const qstring& name)
{
    // The lookup itself adds an empty entry, so a directory whose load throws is tried again at
    // the next request.
    clip_ptr& entry = songs_[name];
    if (!entry)
        entry = load_isong(base_ / name.str());
    return entry;
}

std::int32_t isong::condition::evaluate(const qstring& variant, const variable_map& variables) const
{
    switch (kind) {
    case cond_constant: return value;
    case cond_flag: {
        const auto it = variables.find(name);
        // A flag that was not set counts as 0, the same as one set to 0.
        return it == variables.end() ? 0 : it->second;
    }
    case cond_variant: return variant == name ? 1 : 0;
    default: return 0;
    }
}

isong::isong(const fs::path& directory) : name_(directory.str())
{
    clip_cache cache(directory, keyword(ss_opus), false);
    std::vector<std::string> files = directory.list();
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    const std::string extension = ".opus";
    for (const std::string& file : files) {
        // The length test comes first because the subtraction would wrap around for a name shorter
        // than the extension. "step.opus" has 9 characters, so the last 5 are compared and the
        // clip is named "step".
        if (file.size() < extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension))
            continue;
        const qstring clip_name(file.substr(0, file.size() - extension.size()));
        clips_[clip_name] = cache.get(clip_name);
    }

    // The file's errors are told (the first each, the rest counted); past
    // their bound it is refused.
    const text_errors errors((directory / "isong.txt").str());
    const token_list tokens = lex_file(directory / "isong.txt", true);
    token_scanner scanner(tokens);
    while (!scanner.at_end()) {
        // Several labels may stand before one statement. They are read here only, so a block's
        // body cannot hold any.
        while (scanner.peek_symbol(":")) {
            scanner.next();
            const qstring label = scanner.read_word();
            // A label is the index of the next instruction to be added, counted after expansion:
            // behind "repeat 2" of a block of two plays at the start of the script, it is 4. A
            // label at the very end equals the list's size.
            labels_[label] = static_cast<std::int32_t>(program_.size());
            scanner.expect_symbol(":");
        }
        if (scanner.at_end())
            break;
        const qstring word = scanner.read_word();
        if (word == keyword(ss_variant)) {
            while (!scanner.at_end()) {
                variants_.push_back(scanner.read_word());
                if (scanner.peek_symbol(";"))
                    break;
                scanner.expect_symbol(",");
            }
            scanner.expect_symbol(";");
        } else {
            parse_statement(scanner, word, program_, 0);
        }
    }

    // Done after the whole script is read, so a jump may name a label further down. Copies made by
    // repeats and sections carry the label's text and are resolved here one by one.
    for (instruction& ins : program_) {
        if (ins.op != op_jump)
            continue;
        const auto it = labels_.find(ins.text);
        if (it != labels_.end()) {
            ins.operand = it->second;
        } else {
            // A jump to nowhere is left out of the flow: playback goes on after it.
            tell_text_error("Undefined isong label: " + ins.text.str());
            ins.operand = -1;
        }
    }
}

isong::~isong() = default;

std::unique_ptr<source> isong::create_source()
{
    // The count lives in the song itself, so this handle shares ownership with those already held,
    // and the song must be one made with new.
    return std::make_unique<isong_source>(boost::intrusive_ptr<isong>(this));
}

clip_ptr isong::find_clip(const qstring& clip_name) const
{
    const auto it = clips_.find(clip_name);
    // An entry can exist and be empty: an alias of an unknown clip leaves such entries.
    if (it == clips_.end() || !it->second) {
        log(log_level::error, "Audio clip not found: %s:%s", name_, clip_name);
        return {};
    }
    return it->second;
}

void isong::append_copies(token_scanner& scanner, std::vector<instruction>& out, const std::vector<instruction>& block,
                          std::uint64_t times)
{
    if (block.empty() || times == 0)
        return;
    // Dividing the room left avoids a product that could overflow: with room for 10 and a block of
    // 3, three copies pass and four are refused. The subtraction relies on out never exceeding the
    // limit, so additions to a list should go through here. The block must not be out itself, as
    // inserting a vector's own range is undefined.
    if (times > (max_instructions - out.size()) / block.size())
        scanner.fail("isong script too long: more than " + std::to_string(max_instructions) + " instructions");
    for (std::uint64_t i = 0; i < times; ++i)
        out.insert(out.end(), block.begin(), block.end());
}

isong::condition isong::parse_condition(token_scanner& scanner)
{
    condition c;
    if (scanner.peek_keyword(keyword(ss_variant).str())) {
        scanner.next();
        scanner.expect_symbol(":");
        c.kind = condition::cond_variant;
        c.name = scanner.read_word();
    } else {
        c.kind = condition::cond_flag;
        c.name = scanner.read_word();
    }
    return c;
}

void isong::parse_statement(token_scanner& scanner, const qstring& word, std::vector<instruction>& out, int depth)
{
    // An optional "if" condition, then ";"; the instruction goes to out.
    const auto finish = [&](instruction ins) {
        // This is what evaluate returns for a constant guard; an "if" replaces the whole guard.
        ins.guard.value = 1;
        if (scanner.peek_keyword(keyword(ss_if).str())) {
            scanner.next();
            ins.guard = parse_condition(scanner);
        }
        scanner.expect_symbol(";");
        append_copies(scanner, out, {ins}, 1);
    };

    instruction ins;
    if (word == keyword(ss_jump)) {
        ins.op = op_jump;
        ins.text = scanner.read_word();
        finish(std::move(ins));
    } else if (word == keyword(ss_play)) {
        ins.op = op_play;
        ins.text = scanner.read_single_quoted_string();
        finish(std::move(ins));
    } else if (word == keyword(ss_wait)) {
        ins.op = op_wait;
        ins.operand = scanner.read_int();
        finish(std::move(ins));
    } else if (word == keyword(ss_alias)) {
        const qstring alias = scanner.read_word();
        scanner.expect_symbol("=");
        const qstring target = scanner.read_word();
        scanner.expect_symbol(";");
        // Aliases act at once while parsing, even inside a section that is not played, and bind to
        // the clip the target has now. The handle is copied before the second lookup, which may
        // add an entry.
        const clip_ptr clip = clips_[target];
        clips_[alias] = clip;
    } else if (word == keyword(ss_repeat)) {
        const auto count = static_cast<std::int32_t>(scanner.read_int());
        std::vector<instruction> block;
        // The body is parsed even for a count of zero or less, so that its tokens are consumed;
        // its aliases and sections take effect all the same.
        parse_block(scanner, block, depth + 1);
        if (count > 0)
            append_copies(scanner, out, block, static_cast<std::uint64_t>(count));
    } else if (word == keyword(ss_section)) {
        const qstring section = scanner.read_word();
        // A ";" after the name inserts the section's instructions here; otherwise a body follows,
        // which is stored and adds nothing to out.
        if (scanner.peek_symbol(";")) {
            scanner.next();
            const auto it = sections_.find(section);
            if (it == sections_.end()) {
                tell_text_error("Undefined isong section: " + section.str());
                // The empty entry makes later uses of the same name expand to nothing without
                // telling the error again.
                sections_[section];
            } else {
                const std::vector<instruction> copy = it->second;
                append_copies(scanner, out, copy, 1);
            }
        } else {
            if (sections_.count(section))
                tell_text_error("Duplicate defined isong section: " + section.str());
            std::vector<instruction> block;
            // The body is stored only once parsed, so a section naming itself finds no definition,
            // or the earlier one, and cannot expand endlessly.
            parse_block(scanner, block, depth + 1);
            sections_[section] = std::move(block);
        }
    } else {
        tell_text_error("Syntax error: invalid isong instruction '" + word.str() + "'.");
    }
}

void isong::parse_block(token_scanner& scanner, std::vector<instruction>& out, int depth)
{
    // The script's top level is depth 0 and each enclosing block adds one; the bound keeps nested
    // input from exhausting the call stack.
    if (depth > max_nesting)
        scanner.fail("isong blocks nested more than " + std::to_string(max_nesting) + " deep");
    scanner.expect_symbol("{");
    while (!scanner.at_end() && !scanner.peek_symbol("}")) {
        const qstring word = scanner.read_word();
        parse_statement(scanner, word, out, depth);
    }
    scanner.expect_symbol("}");
}

} // namespace corvane::audio
