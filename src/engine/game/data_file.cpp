#include "engine/game/data_file.hpp"

#include "core/error.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::quorvin {

std::string past_bound_text(const count_bound& bound, std::uint64_t n, const char* unit)
{
    return std::string(bound.refusal) + " (" + std::to_string(n) + " " + unit + ", at most " +
           std::to_string(bound.most) + ")";
}

void read_data_file(const std::string& file, std::string& out, const count_bound& bytes, const std::string& what)
{
    const std::uint64_t size = fs::resource_archive.size_of(file);
    if (!bytes.holds(size))
        BOOST_THROW_EXCEPTION(data_error(what + ": " + past_bound_text(bytes, size, "bytes")));
    fs::resource_archive.read(file, out);
}

std::string read_data_text(const std::string& file)
{
    try {
        std::string bytes;
        read_data_file(file, bytes, data_text_file_bytes, file);
        return normalize_text(bytes);
    } catch (exception& e) {
        name_file(e, file);
        throw;
    }
}

} // namespace corvane::quorvin
