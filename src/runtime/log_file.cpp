#include "runtime/log_file.hpp"

#include "util/fs/file_stream.hpp"
#include "util/fs/path.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

namespace corvane {

// The sink joins the logger only once its stream is open and its threshold set,
// and leaves before the stream closes, so no line ever reaches a half-built or
// half-destroyed sink (the logger's mutex guards both steps).

namespace {

// The path of a native name; empty, after a warning, when the name names no file
// (no valid UTF-8, or relative to a start-up folder that cannot be found): such a
// log is lost like one whose file cannot be created.
template <typename F> fs::path native_log_path(const std::string& name, const F& convert)
{
    try {
        return convert();
    } catch (const file_not_found& e) {
        log_exception(e, log_level::warning);
    } catch (const std::exception& e) {
        log(log_level::warning, "Log file '%s' not created: %s", name, std::string(e.what()));
    }
    return {};
}

} // namespace

log_file::log_file(const std::string& native_utf8_name, log_level threshold)
{
    open(native_log_path(native_utf8_name, [&] { return fs::path_from_native_utf8(native_utf8_name); }), threshold);
}

log_file::log_file(const char* native_utf8_name, log_level threshold)
{
    open(native_log_path(native_utf8_name, [&] { return fs::path_from_native_utf8(native_utf8_name); }), threshold);
}

log_file::log_file(const boost::filesystem::path& native_path, log_level threshold)
{
    open(native_log_path(native_path.string(), [&] { return fs::path_from_native(native_path); }), threshold);
}

log_file::log_file(const fs::path& path, log_level threshold) { open(path, threshold); }

log_file::~log_file()
{
    unregister_sink();
    stream_.reset();
}

void log_file::open(const fs::path& path, log_level threshold)
{
    stream_ = std::make_unique<fs::ofile_stream>(path);
    threshold_ = threshold;
    register_sink();
}

void log_file::log(log_level level, const std::string& line)
{
    if (level < threshold_ || !stream_)
        return;
    stream_->write(line.data(), static_cast<std::streamsize>(line.size()));
    stream_->flush();
}

} // namespace corvane
