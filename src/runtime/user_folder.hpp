#pragma once
// Where the current user's files go, and where the framework looks for its own
// data: the per-user data folder and the process-wide resource search path.
// Main thread only.

#include "util/fs/path.hpp"

#include <boost/filesystem/path.hpp>
#include <string>

namespace corvane {

// The product's display name, "Tessarin Vale".
extern const char* const product_display_name;
// The product's identifier, "tessarinvale".
extern const char* const product_id;

// The user data folder in operating-system form; chosen on the first call.
boost::filesystem::path& user_data_os_directory();
// Chooses the folder: SDL's preference folder for "Corvane" and the display name
// (its bytes as they are, UTF-8 or not), created when missing; else the start-up
// directory (with a warning when its name is taken by a file or a link that
// leads to no folder). The product id is unused.
void set_user_data_directory(const std::string& product_id, const std::string& display_name);
// The folder as a one-node "ROOT/..." path, captured from the operating-system form
// on the first call and kept.
const fs::path& user_data_directory();
// The folder "shared" inside the user data folder ("STORE" when a storefront
// service is present, which it never is).
const fs::path& shared_data_directory();

// Sets the resource search path to the product's project path, once per non-empty program path.
void init_resource_search_path(const std::string& program_path);
fs::path& resource_search_path();
fs::path get_resource_search_path();
// The file name under the search path; file_not_found carrying the searched path.
void read_resource(const std::string& name, std::string& out);
// read_resource, then normalize_text.
void read_resource_text(const std::string& name, std::string& out);
// Writes through the first node of the search path.
void write_resource(const std::string& name, const std::string& data);
bool resource_exists(const std::string& name);
// Appends a folder (UTF-8 operating-system path; need not exist) to the search path.
void register_resource_directory(const std::string& folder);
// Appends a packed archive file when it exists; returns whether it exists.
bool register_resource_file(const std::string& file);

// Whether a storefront service is present: never on this platform.
bool platform_service_active();

} // namespace corvane
