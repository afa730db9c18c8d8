#include "engine/game/resource_name.hpp"

#include "core/error.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::quorvin {

bool is_safe_resource_name(std::string_view name) noexcept
{
    if (!name.empty() && name.front() == '/')
        return false;
    if (name.find("..") != std::string_view::npos)
        return false;
    return name.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos;
}

bool is_kept_name_size(const std::string& name)
{
    return name.size() <= max_kept_name_bytes &&
           (name.size() <= max_kept_name_bytes / 3 || readable_size(name) <= max_kept_name_bytes);
}

void require_safe_resource_name(std::string_view name, const std::string& member)
{
    if (!is_safe_resource_name(name))
        BOOST_THROW_EXCEPTION(file_not_found(cut_text(member)));
}

} // namespace corvane::quorvin
