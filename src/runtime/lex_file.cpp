#include "util/lexer.hpp"

#include "util/fs/path.hpp"

namespace corvane {

token_list lex_file(const fs::path& file, const bool& hash_comments)
{
    const qstring file_name(file.str());
    return lex(file.read_text(), file_name, hash_comments);
}

} // namespace corvane
