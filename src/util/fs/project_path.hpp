#pragma once

#include "util/fs/path.hpp"

#include <string>

namespace corvane::fs {

// The search path of a project's data: its folders "BASE/data/<p>" and
// "BASE/intermediate/data/<p>", the same two for every line of its
// "dependencies.txt", then its packed archive "BASE/res/<p>.duskwing".
path project_path(const std::string& project);

} // namespace corvane::fs
