/*
 * Builds a project's search path front to back: what is appended earlier wins when several places
 * hold the same file, so the project's own folders override its dependencies.
 */
#include "util/fs/project_path.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

#include <boost/format.hpp>

namespace corvane::fs {

namespace {
path project_folders(const std::string& project)
{
    return path((boost::format("BASE/data/%s|BASE/intermediate/data/%s") % project % project).str());
}
} // namespace

path project_path(const std::string& project)
{
    log(log_level::info, "Initializing project path: %s", project);
    path p = project_folders(project);
    std::string dependencies;
    // Only a missing list is tolerated: the string stays empty and the loop adds nothing, while
    // other errors reach the caller.
    try {
        dependencies = (p / "dependencies.txt").read_text();
    } catch (const file_not_found&) {
        log(log_level::warning, "No dependencies.txt.");
    }
    std::size_t start = 0;
    while (start < dependencies.size()) {
        std::size_t end = dependencies.find('\n', start);
        if (end == std::string::npos)
            end = dependencies.size();
        const std::string line = dependencies.substr(start, end - start);
        if (!line.empty()) {
            log(log_level::info, "Adding to project path: %s", line);
            // Adds folders alone: a dependency's own dependencies.txt is not followed, so indirect
            // ones must be listed too.
            p.append(project_folders(line));
        }
        start = end + 1;
    }
    p.append(path((boost::format("BASE/res/%s.duskwing") % project).str()));
    return p;
}

} // namespace corvane::fs
