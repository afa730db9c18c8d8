/*
 * Loads a whole image file into memory and decodes it by extension, and saves by encoding first
 * and then replacing the file. Encoding finishes before the disk is touched, so an encoder's
 * failure leaves no temporary behind. Both save functions end in the same write, rename and folder
 * sync.
 */
#include "util/image/image_file.hpp"

#include "core/error.hpp"
#include "util/fs/durable_file.hpp"
#include "util/image/image_codec.hpp"

#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {

namespace {

// "map.old.png" gives "png" and a name without an extension gives "". Case is kept, so "PNG" does
// not match the table's "png".
std::string extension_of(const path_t& file)
{
    std::string extension = from_path(file.extension());
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    return extension;
}

[[noreturn]] void write_failed(const path_t& file, const std::string& why)
{
    BOOST_THROW_EXCEPTION(error("Failed to write image file: " + why) << file_name_info(from_path(file)));
}

} // namespace

multi_array<unsigned int, 2> load_image_file(const path_t& file)
{
    boost::system::error_code ec;
    if (!boost::filesystem::is_regular_file(file, ec))
        BOOST_THROW_EXCEPTION(file_not_found(from_path(file)));
    std::ifstream in(file.native(), std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::string bytes;
    // tellg gives -1 on failure, which must not reach resize as a huge unsigned size.
    if (in && size >= 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), size);
    }
    if (!in || in.gcount() != size)
        BOOST_THROW_EXCEPTION(error("Failed to read image file") << file_name_info(from_path(file)));
    return decode_image(bytes, extension_of(file));
}

void save_image_file(const path_t& file, const multi_array<unsigned int, 2>& image)
{
    const std::string extension = extension_of(file);
    const std::string bytes = encode_image(image, extension);
    if (bytes.empty() && !image.empty())
        write_failed(file, "no writer for '" + extension + "' files");
    save_image_bytes(file, bytes);
}

void save_image_bytes(const path_t& file, const std::string& bytes)
{
    // The temporary sits in the target's own folder because rename cannot cross file systems.
    path_t fresh = file;
    fresh += ".new";
    if (const int failure = fs::write_durably(fresh, bytes)) {
        boost::system::error_code ignored;
        boost::filesystem::remove(fresh, ignored);
        write_failed(file, std::system_category().message(failure));
    }
    if (::rename(fresh.c_str(), file.c_str()) != 0) {
        // errno is saved first, since removing the temporary may overwrite it.
        const int failure = errno;
        boost::system::error_code ignored;
        boost::filesystem::remove(fresh, ignored);
        write_failed(file, std::system_category().message(failure));
    }
    // The rename changes the folder's entries, not the file's contents, so the folder is synced
    // after it.
    fs::sync_folder(file.parent_path());
}

} // namespace corvane
