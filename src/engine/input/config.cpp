#include "engine/input/config.hpp"

#include "core/log.hpp"
#include "engine/input/user_data_dir.hpp"
#include "util/fs/durable_file.hpp"
#include "util/fs/regular_file.hpp"
#include "util/text.hpp"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::quorvin::config {

namespace {

namespace bfs = boost::filesystem;

struct state {
    settings all;
    bool loaded = false;
};

state& shared()
{
    static state s;
    return s;
}

bfs::path file_path() { return user_data_dir() / "config"; }

// Keeps the current file as the backup without ever leaving the name empty: the
// backup is a second link to the old file, made before the rename replaces it.
void keep_backup(const bfs::path& file, const bfs::path& backup)
{
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        log(log_level::warning, "Unable to remove the old config backup: %s", std::string(std::strerror(errno)));
    if (::link(file.c_str(), backup.c_str()) != 0 && errno != ENOENT)
        log(log_level::warning, "Unable to keep a backup of the config file: %s", std::string(std::strerror(errno)));
}

// The largest settings file read. A real one holds a few dozen short lines; a
// file of 1 MiB is no settings file (a log or a download saved under the name),
// and reading it, or a device that never ends, would only cost time and memory.
constexpr std::uint64_t max_file_size = 1 << 20;

// Invalid lines logged one by one; the rest are counted in one line.
constexpr int max_logged_invalid_lines = 5;

enum class file_read { read, missing, refused };

// The file's text. A FIFO, a device (a link to /dev/zero) or a file over the size
// limit is refused after a warning: it counts as no file, and the next change
// replaces it. Anything else that cannot be read is missing.
file_read read_file(const bfs::path& file, std::string& text)
{
    int error = 0;
    switch (fs::read_regular_file(file, max_file_size, text, error)) {
    case fs::regular_read::read: return file_read::read;
    case fs::regular_read::not_regular:
        log(log_level::warning, "Config file '%s' is not a regular file; ignored.", from_path(file));
        return file_read::refused;
    case fs::regular_read::too_large:
        log(log_level::warning, "Config file '%s' is larger than %s bytes; ignored.", from_path(file), max_file_size);
        return file_read::refused;
    case fs::regular_read::missing:
    case fs::regular_read::failed: break;
    }
    return file_read::missing;
}

std::string unify_line_ends(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

} // namespace

settings_section& section(const std::string& name)
{
    if (!shared().loaded)
        load();
    return shared().all[name];
}

std::string get(const settings_section& section, const std::string& key)
{
    const auto found = section.find(key);
    return found == section.end() ? std::string() : found->second;
}

bool set(settings_section& section, const std::string& key, const std::string& value)
{
    section[key] = value;
    return save();
}

void write_section(const settings_section& section, std::ostream& out)
{
    for (const auto& [key, value] : section)
        out << key << '=' << value << '\n';
}

std::string format(const settings& all)
{
    std::ostringstream out;
    for (const auto& [name, keys] : all) {
        out << '[' << name << "]\n";
        write_section(keys, out);
        out << '\n';
    }
    return out.str();
}

settings parse(const std::string& text, int* key_lines)
{
    settings all;
    int keys = 0;
    const std::string unified = unify_line_ends(text);
    std::size_t invalid = 0;
    std::string current;
    std::size_t start = 0;
    while (start < unified.size()) {
        std::size_t end = unified.find('\n', start);
        if (end == std::string::npos)
            end = unified.size();
        const std::string line = unified.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            all[current][line.substr(0, equals)] = line.substr(equals + 1);
            ++keys;
        } else if (++invalid <= max_logged_invalid_lines) {
            log(log_level::error, "Invalid line in config file: '%s'", line);
        }
    }
    if (invalid > max_logged_invalid_lines)
        log(log_level::error, "... and %s more invalid line(s) in config file.", invalid - max_logged_invalid_lines);
    if (key_lines != nullptr)
        *key_lines = keys;
    return all;
}

bool save()
{
    // Writing what was never read would replace the player's settings with nothing.
    if (!shared().loaded)
        load();
    const bfs::path file = file_path();
    const bfs::path fresh = file.string() + ".new";
    bool opened = false;
    const int failure = fs::write_durably(fresh, format(shared().all), opened);
    if (!opened) {
        log(log_level::error, "Unable to open config file for writing.");
        return false;
    }
    if (failure != 0) {
        log(log_level::error, "Unable to write config file '%s': %s", from_path(fresh),
            std::string(std::strerror(failure)));
        ::unlink(fresh.c_str());
        return false;
    }
    keep_backup(file, file.string() + ".bak");
    if (::rename(fresh.c_str(), file.c_str()) != 0) {
        log(log_level::error, "Unable to replace config file '%s': %s", from_path(file),
            std::string(std::strerror(errno)));
        ::unlink(fresh.c_str());
        return false;
    }
    fs::sync_folder(file.parent_path());
    return true;
}

void load()
{
    state& s = shared();
    s.loaded = true;
    const bfs::path file = file_path();
    std::string text;
    const file_read first = read_file(file, text);
    // Nothing is created in place of a refused file: opening a FIFO to write
    // would wait for a reader.
    if (first == file_read::refused)
        return;
    if (first == file_read::missing) {
        // The log texts are the program's own, spacing included.
        log(log_level::warning, "Config file not found.  Attempting to create...");
        // Created without truncating: a file that exists but could not be read
        // keeps its content. Without waiting: a FIFO made meanwhile fails at once.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
        if (read_file(file, text) != file_read::read) {
            log(log_level::error, "Unable to open config file for reading.");
            return;
        }
    }
    int key_lines = 0;
    settings read = parse(text, &key_lines);
    for (auto& [name, keys] : read)
        for (auto& [key, value] : keys)
            s.all[name][key] = std::move(value);
    if (key_lines > 0)
        save();
}

void reset()
{
    shared().all.clear();
    shared().loaded = false;
}

} // namespace corvane::quorvin::config
