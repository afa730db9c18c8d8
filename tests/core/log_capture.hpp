#pragma once
// A sink that keeps every line it receives, for tests of what was logged.

#include "core/log.hpp"

#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class log_capture : public logger {
public:
    log_capture() = default;
    ~log_capture() override { unregister_sink(); }
    void log(int level, const std::string& line) override { lines.emplace_back(level, line); }

    // The lines' texts after the "[time tag] " prefix, without the final "\n".
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& [level, line] : lines) {
            const auto close = line.find("] ");
            std::string text = line.substr(close + 2);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            out.push_back(text);
        }
        return out;
    }

    std::vector<std::pair<int, std::string>> lines;
};

} // namespace corvane::test
