#pragma once
// A sink that keeps the lines logged while it lives, for tests of what was logged.

#include "core/log_sink.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

// Lines may arrive from other threads (folder writers) while a test reads them:
// every access goes through the lock, and readers get a copy.
class log_capture : public logger {
public:
    // Keeps the lines of `min_level` and above; registers once fully built.
    explicit log_capture(int min_level = 0) : min_level_(min_level) { register_sink(); }
    // Unregisters before the lines go, so a line logged meanwhile by another thread is dropped.
    ~log_capture() override { unregister_sink(); }

    void log(log_level level, const std::string& line) override
    {
        const int l = static_cast<int>(level);
        if (l >= min_level_) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(l, line);
        }
    }

    // (level, whole line with prefix and "\n") of every line kept so far.
    std::vector<std::pair<int, std::string>> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Forgets the lines kept so far.
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

    // A line's text after the "[time tag] " prefix, without the final "\n".
    static std::string text_of(const std::string& line)
    {
        const auto close = line.find("] ");
        std::string text = close == std::string::npos ? line : line.substr(close + 2);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // The texts of all lines.
    std::vector<std::string> texts() const { return texts_from(0); }

    // The texts of the lines at `level` or above.
    std::vector<std::string> texts_from(int level) const
    {
        std::vector<std::string> out;
        for (const auto& [l, line] : lines())
            if (l >= level)
                out.push_back(text_of(line));
        return out;
    }

    // The texts of the lines at exactly `level` that begin with `prefix`.
    std::vector<std::string> with(int level, const std::string& prefix = "") const
    {
        std::vector<std::string> out;
        for (const auto& [l, line] : lines()) {
            std::string text = text_of(line);
            if (l == level && text.compare(0, prefix.size(), prefix) == 0)
                out.push_back(std::move(text));
        }
        return out;
    }

    // The texts of the lines of any level that begin with `prefix`, without it
    // (the "trace " lines of the tests' scripts).
    std::vector<std::string> after(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& text : texts())
            if (text.compare(0, prefix.size(), prefix) == 0)
                out.push_back(text.substr(prefix.size()));
        return out;
    }

    // (level, text) of every line.
    std::vector<std::pair<int, std::string>> entries() const
    {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& [l, line] : lines())
            out.emplace_back(l, text_of(line));
        return out;
    }

    // "LEVEL text" of every line.
    std::vector<std::string> tagged() const
    {
        std::vector<std::string> out;
        for (const auto& [l, line] : lines())
            out.push_back(std::to_string(l) + " " + text_of(line));
        return out;
    }

    // The number of whole lines containing `text`, at `level` or at any level if negative.
    int count(const std::string& text, int level = -1) const
    {
        int n = 0;
        for (const auto& [l, line] : lines())
            n += (level < 0 || l == level) && line.find(text) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
    int min_level_;
};

} // namespace corvane::test
