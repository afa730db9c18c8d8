#pragma once
// The tokens of one indentation-based text file: the script lexer makes them,
// every reader of a game data file walks them with a token_stream.

#include "util/qstring.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace corvane::quorvin {

// The kinds, in the order of their numbers; END_OF_FILE prints as "EOF" (<cstdio> owns the name EOF).
enum class token_type : std::int32_t {
    INDENT = 0,
    DEDENT = 1,
    NEWLINE = 2,
    SYMBOL = 3,
    WORD = 4,
    STRING = 5,
    END_OF_FILE = 6
};

// The name the token printer writes for a kind ("INDENT" ... "EOF").
const char* token_type_name(token_type kind) noexcept;

struct token {
    token_type kind = token_type::END_OF_FILE;
    // The symbol's one or two characters, the word, or the decoded string; empty otherwise.
    std::string text;
    // The file name given to the lexer; only used in messages.
    qstring file;
    std::int32_t line = 1;
    std::int32_t column = 1;
};

using token_vector = std::vector<token>;

// "WORD ('x') [File: 'a.txt' Line: 3 Column: 5]"; the text part only for SYMBOL, WORD and STRING.
std::ostream& operator<<(std::ostream& out, const token& t);

// The printed form as a string.
std::string to_string(const token& t);

} // namespace corvane::quorvin
