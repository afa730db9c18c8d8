#pragma once
// The cursor with which readers of game data files and the script compiler walk
// tokens, and the parse error it raises. A stream is a small value: copying it
// saves a position.

#include "engine/script/token.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace corvane::quorvin {

// A compile or data-file error. Copies share one message.
class parse_error : public std::exception {
public:
    // "Parse error on " + the printed token + ": " + message.
    parse_error(const token& at, const std::string& message);
    // "Parse error: " + message.
    explicit parse_error(const std::string& message);
    const char* what() const noexcept override;

private:
    std::shared_ptr<const std::string> message_;
};

// Tells the error's text to the file being read (core/text_errors.hpp: the
// first each, the rest counted; past the bound the file is refused), as the readers of game
// data files report what they skip.
void log_parse_error(const parse_error& e);

class token_stream {
public:
    // Over a whole token vector, which ends with its EOF token.
    explicit token_stream(const token_vector& tokens);
    // From `first` up to the end token `last` (which the stream never consumes).
    token_stream(const token* first, const token* last) : current_(first), last_(last) {}

    // Tests: they never move and are false at the end.
    bool at_end() const noexcept { return current_ == last_; }
    bool is_symbol(const char* text) const noexcept;
    bool is_word(const char* text) const noexcept;
    bool is_kind(token_type kind) const noexcept { return !at_end() && current_->kind == kind; }

    // Moves to the next token without any test; never at the end.
    void advance() noexcept { ++current_; }
    // The current token; at the end logs a warning and gives the end token.
    const token& current() const;
    const token* position() const noexcept { return current_; }
    const token* end_token() const noexcept { return last_; }
    // Throws parse_error on the current token (the end token at the end).
    [[noreturn]] void fail(const std::string& message) const;

    // Consuming operations: each consumes a fitting token, or fails without moving.
    void expect_symbol(const std::string& text);
    void expect_keyword(const std::string& text);
    std::string read_word();
    std::string read_string();
    void expect_newline();
    void expect_indent();
    void expect_dedent();

    // A number: any "-" signs, then a decimal or "0x" hexadecimal word.
    std::int32_t read_int();
    // The block after a header's ":": the indented lines under it, or the rest of the line.
    token_stream read_block();
    // Moves past the rest of the line and the indented block under it.
    void skip_line();

private:
    // From an INDENT: past the DEDENT that closes it; fails at the end with "indent unmatched by dedent".
    void skip_indented_block();

    const token* current_;
    const token* last_;
};

} // namespace corvane::quorvin
