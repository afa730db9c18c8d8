#pragma once
// The script lexer: the text of one game data file to tokens with indentation.
// Every fault is told with its position to the file being read
// (core/text_errors.hpp: the first each, the rest counted), the offending bytes
// are skipped and scanning goes on to the end; a file past max_text_errors is
// refused with a corvane::data_error naming it.

#include "engine/script/token.hpp"
#include "util/load_rates.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::quorvin {

// The deepest indentation the lexer tracks; a line indented past it logs
// "Indentation too deep" and stays at the level above.
inline constexpr std::size_t max_indentation_levels = 200;

// Appends the tokens of `text` (UTF-8, LF line ends) to `out`, which always ends with one EOF token.
// The errors go to the text_errors of the file when its reader opened one,
// else to the lexer's own, told when it returns.
void tokenize(const std::string& text, const std::string& file_name, token_vector& out);
// The number of tokens tokenize makes of `text`, counted in a pass that
// makes and tells nothing (a few nanoseconds a byte): what compiling the
// text will cost, known before it is made (engine/game/data_file.hpp).
std::size_t count_tokens(const std::string& text);

// "Lexer error in file \"NAME\" at line L, column C": the start of every lexer message.
std::string lexer_error_text(const std::string& file_name, std::int32_t line, std::int32_t column);

} // namespace corvane::quorvin
