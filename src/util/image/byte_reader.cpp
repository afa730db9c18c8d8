/*
 * Builds and throws the parse_error for a failed read, attaching the byte position and the
 * description so handlers can report both.
 */
#include "util/image/byte_reader.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::image_detail {

void fail_at(std::size_t position, const std::string& description)
{
    BOOST_THROW_EXCEPTION(parse_error() << stream_pos_info(static_cast<int>(static_cast<std::uint32_t>(position)))
                                        << error_description_info(description));
}

} // namespace corvane::image_detail
