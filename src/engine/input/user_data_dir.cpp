/*
 * Holds an optional folder override that the setter fills, the reset empties and the getter
 * prefers.
 */
#include "engine/input/user_data_dir.hpp"

#include "runtime/user_folder.hpp"

#include <optional>

namespace corvane::quorvin {

namespace {

std::optional<boost::filesystem::path>& chosen_folder()
{
    static std::optional<boost::filesystem::path> folder;
    return folder;
}

} // namespace

const boost::filesystem::path& user_data_dir()
{
    // A reference to the override does not outlive a reset; copy the path to keep it.
    if (const auto& folder = chosen_folder())
        return *folder;
    return user_data_os_directory();
}

void set_user_data_dir(const boost::filesystem::path& folder) { chosen_folder() = folder; }

void reset_user_data_dir() { chosen_folder().reset(); }

} // namespace corvane::quorvin
