/*
 * Decides once where the user's files go and keeps the result, together with the resource search
 * path, in function-local statics that the accessors hand out by reference. The first request for
 * the operating-system folder triggers the choice, and the framework paths are derived from the
 * stored folder afterwards. Resource reads, writes and existence tests join a name to the search
 * path, which the register functions extend after it has been set.
 */
#include "runtime/user_folder.hpp"

#include "core/log.hpp"
#include "util/fs/project_path.hpp"
#include "util/text.hpp"

#include <SDL_filesystem.h>
#include <SDL_stdinc.h>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>

namespace corvane {

const char* const product_display_name = "Tessarin Vale";
const char* const product_id = "tessarinvale";

namespace {

bool& folder_chosen()
{
    static bool chosen = false;
    return chosen;
}

boost::filesystem::path& os_folder()
{
    static boost::filesystem::path folder;
    return folder;
}

std::string& stored_program_path()
{
    static std::string program;
    return program;
}

} // namespace

void set_user_data_directory(const std::string&, const std::string& display_name)
{
    // Set before the work starts, so a fallback also counts as a choice and user_data_os_directory
    // does not try again.
    folder_chosen() = true;
    boost::filesystem::path& folder = os_folder();
    // The start-up folder; empty when it cannot be found (deleted since), which
    // later reads as the current folder.
    try {
        folder = boost::filesystem::initial_path();
    } catch (const boost::filesystem::filesystem_error&) {
        folder.clear();
    }
    boost::filesystem::path candidate;
    // SDL hands over ownership of the text, so it is copied and then released with SDL_free.
    if (char* pref = SDL_GetPrefPath("Corvane", display_name.c_str())) {
        const std::string text(pref);
        SDL_free(pref);
        // The folder's own bytes (a home whose name is no UTF-8 is still the user's).
        candidate = text;
        try {
            // SDL's path ends in a separator, so parent_path drops just that: "/home/a/x/" gives
            // "/home/a/x", the folder itself.
            if (candidate.has_parent_path())
                boost::filesystem::create_directories(candidate.parent_path());
        } catch (const boost::filesystem::filesystem_error& e) {
            // Its name is taken by a file or a link that leads to no folder.
            log(log_level::warning, "User data folder '%s' cannot be made (%s); using the start-up folder.",
                readable_text(text), e.code().message());
            // The stored folder already holds the start-up folder, so returning here is the
            // fallback.
            return;
        }
    }
    try {
        boost::filesystem::create_directories(candidate);
        folder = candidate;
    } catch (const boost::filesystem::filesystem_error&) {
    }
}

boost::filesystem::path& user_data_os_directory()
{
    if (!folder_chosen())
        set_user_data_directory(product_id, product_display_name);
    return os_folder();
}

const fs::path& user_data_directory()
{
    // Reads the stored folder without triggering a choice, so the folder has to be chosen before
    // the first call; later changes do not reach this path.
    static const fs::path folder = fs::path_from_native(os_folder());
    return folder;
}

const fs::path& shared_data_directory()
{
    static const fs::path folder = platform_service_active() ? fs::path("STORE") : user_data_directory() / "shared";
    return folder;
}

fs::path& resource_search_path()
{
    static fs::path search_path;
    return search_path;
}

fs::path get_resource_search_path() { return resource_search_path(); }

void init_resource_search_path(const std::string& program_path)
{
    // An empty program path does not lock the setting: after a call with "" a call with "game"
    // still sets the path, and further calls return here. The assignment below replaces the whole
    // path, so directories registered earlier would be dropped.
    if (!stored_program_path().empty())
        return;
    stored_program_path() = program_path;
    resource_search_path() = fs::project_path(product_id);
}

void read_resource(const std::string& name, std::string& out) { out = (resource_search_path() / name).read(); }

void read_resource_text(const std::string& name, std::string& out)
{
    out = (resource_search_path() / name).read_text();
}

void write_resource(const std::string& name, const std::string& data) { (resource_search_path() / name).write(data); }

bool resource_exists(const std::string& name) { return (resource_search_path() / name).exists(); }

void register_resource_directory(const std::string& folder)
{
    log(log_level::info, "Registering directory: %s", folder);
    resource_search_path().append(fs::path_from_native(to_path(folder)));
}

bool register_resource_file(const std::string& file)
{
    log(log_level::info, "Registering resource file: %s", file);
    const fs::path entry = fs::path_from_native(to_path(file));
    const bool present = entry.exists();
    if (present)
        resource_search_path().append(entry);
    return present;
}

bool platform_service_active() { return false; }

} // namespace corvane
