/*
 * Gets the text of a kind file for its reader and moves the reader past a bad entry. A missing or
 * undecodable file and a failed skip are logged here and come back as empty text or false.
 */
#include "engine/entities/kind_file.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/game/data_file.hpp"
#include "engine/script/token_stream.hpp"
#include "util/fs/compound_archive.hpp"

namespace corvane::quorvin {

void tell_kind_file_fault(const data_error& e) { log(log_level::error, "%s", exception_text(e)); }

std::string read_kind_file(const std::string& name)
{
    std::string text;
    try {
        text = read_data_text(name);
    } catch (const file_not_found&) {
        log(log_level::error, "Unable to find file '%s'.", name);
        text.clear();
    } catch (const data_error& e) {
        // Text that cannot be decoded counts as no file; the error names it.
        tell_kind_file_fault(e);
        text.clear();
    }
    return text;
}

// Answering false instead of throwing lets the caller stop, as no tokens are left to resume at.
bool skip_entry(token_stream& in)
{
    try {
        in.skip_line();
        return true;
    } catch (const parse_error& e) {
        tell_text_error(e.what());
        return false;
    }
}

} // namespace corvane::quorvin
