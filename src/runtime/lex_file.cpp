/*
 * Loads a whole file as text and lexes it, turning an invalid code point into a data_error that
 * carries the file's name.
 */
#include "util/lexer.hpp"

#include "core/error.hpp"
#include "util/fs/path.hpp"

#include <boost/throw_exception.hpp>
#include <utf8.h>

#include <cstdio>

namespace corvane {

token_list lex_file(const fs::path& file, const bool& hash_comments)
{
    const qstring file_name(file.str());
    const std::string text = file.read_text();
    try {
        return lex(text, file_name, hash_comments);
    } catch (const utf8::invalid_code_point& e) {
        // The longest text is eleven bytes: 0x, eight digits of a 32-bit value and the terminator.
        char code[16];
        std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(e.code_point()));
        data_error error(std::string("Invalid escape in text: code point ") + code + " is no character");
        error << file_name_info(file.str());
        BOOST_THROW_EXCEPTION(error);
    }
}

} // namespace corvane
