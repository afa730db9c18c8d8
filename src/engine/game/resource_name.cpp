#include "engine/game/resource_name.hpp"

#include "core/error.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::quorvin {

bool is_safe_resource_name(std::string_view name) noexcept
{
    if (!name.empty() && name.front() == '/')
        return false;
    // One pass: every name a save writes is checked (a world's thousands of
    // transfer points, four names each).
    char previous = 0;
    for (const char c : name) {
        if (c == '\\' || c == '\0' || (c == '.' && previous == '.'))
            return false;
        previous = c;
    }
    return true;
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
