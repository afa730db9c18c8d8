#include "core/log.hpp"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/date_time/c_local_time_adjustor.hpp>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace corvane {

const log_debug_t log_debug{};
const log_error_t log_error{};

namespace {

struct log_state {
    std::mutex mutex;
    std::vector<logger*> sinks;
};

log_state& state()
{
    static log_state s;
    return s;
}

int indent_depth[5] = {0, 0, 0, 0, 0};

const char* const tags[] = {"dbg", "nfo", "wrn", "err", "crt", "nul"};
const char* const colours[] = {"\x1b[32m", "\x1b[36m", "\x1b[33;1m", "\x1b[31;1m", "\x1b[30;41m", ""};

std::string local_time_text()
{
    using namespace boost::posix_time;
    const ptime now = second_clock::local_time();
    return to_simple_string(now);
}

} // namespace

namespace log_detail {
const char* colour(int level) { return colours[level]; }
const char* tag(int level) { return tags[level]; }
} // namespace log_detail

void log(int level, const std::string& text)
{
    if (level == 5)
        return;
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    const std::string indentation(static_cast<std::size_t>(2 * indent_depth[level]), ' ');
    const std::string line = (boost::format("[%s %s] %s%s\n") % local_time_text() % tags[level] % indentation % text).str();
    std::fputs(colours[level], stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputs("\x1b[0m", stderr);
    std::fflush(stderr);
    for (logger* sink : s.sinks)
        sink->log(level, line);
}

logger::logger() : logger(true) {}

logger::logger(bool register_now)
{
    if (register_now)
        register_sink();
}

logger::~logger() { unregister_sink(); }

void logger::log(int, const std::string&) {}

void logger::register_sink()
{
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    if (!registered_) {
        s.sinks.push_back(this);
        registered_ = true;
    }
}

void logger::unregister_sink()
{
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    if (registered_) {
        s.sinks.erase(std::find(s.sinks.begin(), s.sinks.end(), this));
        registered_ = false;
    }
}

log_indent::log_indent(int level) : level_(level)
{
    for (int l = 0; l <= std::min(level_, 4); ++l)
        ++indent_depth[l];
}

log_indent::~log_indent()
{
    for (int l = 0; l <= std::min(level_, 4); ++l)
        --indent_depth[l];
}

} // namespace corvane
