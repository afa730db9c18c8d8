#pragma once
// The base of the log's sinks (a log file, a test's capture): each receives
// every finished line of the one logging path (core/log.hpp).

#include "core/log_level.hpp"

#include <string>

namespace corvane {

// Base of every sink. A sink receives lines only while registered. Register
// only once the sink is fully built (construct, then call register_sink()), and
// unregister first thing in the destructor: the base's constructor and
// destructor run while the derived members do not exist, and another thread may
// be logging at that moment.
class logger {
public:
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;
    virtual ~logger();
    // Receives each finished line (with its "\n", without colour), under the log mutex.
    // The base drops the line.
    virtual void log(log_level level, const std::string& line);

protected:
    logger() = default;
    void register_sink();
    void unregister_sink();

private:
    bool registered_ = false;
};

} // namespace corvane
