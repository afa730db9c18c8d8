#pragma once
// The core lexer: UTF-8 text to a flat list of tokens with their kind, text, file
// name and 1-based line and byte column (tab stops at 1, 5, 9 ...). Line ends and
// indentation make no tokens; structure by indentation is read from the columns
// by corvane::token_scanner. Problems in the text are logged and skipped.

#include "util/qstring.hpp"

#include <boost/container/vector.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace corvane {

namespace fs {
class path;
}

enum class token_kind : std::int32_t {
    SYMBOL = 0,
    WORD = 1,
    STRING = 2,
    SINGLE_QUOTE_STRING = 3,
    RESOURCE = 4,
    // Never produced; named END_OF_FILE because <cstdio> owns the name EOF.
    END_OF_FILE = 5,
};

struct token {
    token(qstring file_name, std::int32_t line, std::int32_t column, token_kind kind, qstring text)
        : kind(kind), text(std::move(text)), file_name(std::move(file_name)), line(line), column(column)
    {}

    token_kind kind;
    // The operator, the word, the decoded string without its quotes, or the resource name.
    qstring text;
    qstring file_name;
    std::int32_t line;
    std::int32_t column;
};

using token_list = boost::container::vector<token>;

// The read position of the lexer: the next byte and its place in the text.
struct lex_position {
    const char* next;
    std::string file_name;
    std::int32_t line;
    std::int32_t column;
};

// Tokens of a text in order, without an end token. "#" starts a comment up to the
// line end when hash_comments is set. Throws utf8::invalid_code_point for a \u or
// \U escape beyond U+10FFFF or in the surrogate range.
token_list lex(const std::string& text, const qstring& file_name, const bool& hash_comments);

// Reads the file as normalised text through the path and lexes it; the path's text
// form is the tokens' file name. file_not_found passes through; damaged text and an
// escape of no character are a corvane::data_error naming the file.
token_list lex_file(const fs::path& file, const bool& hash_comments);

// KIND ('text') [File: 'name' Line: n Column: n]
std::ostream& operator<<(std::ostream& out, const token& t);

// "Lexer error in file \"name\" at line n, column n"
std::string lex_error_prefix(const std::string& file_name, std::int32_t line, std::int32_t column);

// Skips spaces, "#" comments (when enabled), block comments and backslash line
// continuations; a stray backslash is logged and dropped.
void skip_whitespace_and_comments(lex_position& position, const char* end, const bool& hash_comments);

} // namespace corvane
