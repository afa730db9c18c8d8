#pragma once
// A log sink writing every line at or above its threshold to one file, flushed per line.

#include "core/log_level.hpp"
#include "core/log_sink.hpp"

#include <boost/filesystem/path.hpp>
#include <memory>
#include <ostream>
#include <string>

namespace corvane {

namespace fs {
class path;
}

class log_file : public logger {
public:
    log_file(const std::string& native_utf8_name, log_level threshold);
    log_file(const char* native_utf8_name, log_level threshold);
    log_file(const boost::filesystem::path& native_path, log_level threshold);
    log_file(const fs::path& path, log_level threshold);
    ~log_file() override;

    void log(log_level level, const std::string& line) override;

private:
    void open(const fs::path& path, log_level threshold);

    std::unique_ptr<std::ostream> stream_;
    log_level threshold_ = log_level::debug;
};

} // namespace corvane
