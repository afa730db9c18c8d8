#pragma once
// Fixture files of the fuzz targets that read the game's archive: a temporary
// folder made once per process and removed when it ends, and the writers of
// the files put in it (numbers little-endian, as the engine's binary files).

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz_folder {

inline void put_u32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

inline void write_file(const boost::filesystem::path& path, const std::string& bytes)
{
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A new folder named after `model` (unique_path's pattern) in the temporary
// folder, removed at the process's exit. Called once per process.
inline boost::filesystem::path make(const char* model)
{
    static boost::filesystem::path root;
    root = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path(model);
    std::atexit([] {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(root, ignored);
    });
    return root;
}

} // namespace fuzz_folder
