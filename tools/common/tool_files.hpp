#pragma once
// File handling shared by the content tools.

#include <boost/filesystem/path.hpp>

#include <exception>
#include <string>

namespace corvane::tools {

// The whole regular file; a corvane::error "Cannot read PATH" when it cannot be
// opened or read.
std::string read_file(const boost::filesystem::path& p);

// Writes beside the target and renames over it once the bytes are on disk, so a
// failed write never leaves a half file under the name; a corvane::error
// "Cannot write PATH" on failure.
void write_file(const boost::filesystem::path& p, const std::string& bytes);

// The description of a corvane error, or what() of any other exception.
std::string describe(const std::exception& e);

} // namespace corvane::tools
