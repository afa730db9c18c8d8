#pragma once
// A text that the engine keeps for a script after its run has ended: a speech
// bubble's words and answers, the overlay text. Made while a script runs, it
// costs what a string of its size costs (a step per 64 bytes, the one-string
// limit under the memory limit), and its bytes stay in the memory account for
// as long as the engine keeps it, as a string object's do; it raises before it
// counts anything that does not fit. Made outside a script it is only counted.
// Main thread only (the account is per thread).

#include <cstdint>
#include <ostream>
#include <string>

namespace corvane::quorvin {

class kept_text {
public:
    kept_text() = default;
    kept_text(std::string text);
    kept_text(const char* text) : kept_text(std::string(text)) {}
    kept_text(const kept_text& other) : kept_text(other.text_) {}
    kept_text(kept_text&& other) noexcept;
    kept_text& operator=(kept_text other) noexcept;
    ~kept_text();

    const std::string& str() const noexcept { return text_; }
    operator const std::string&() const noexcept { return text_; }
    bool empty() const noexcept { return text_.empty(); }
    std::size_t size() const noexcept { return text_.size(); }
    void clear() noexcept { *this = kept_text(); }

    friend bool operator==(const kept_text& a, const kept_text& b) { return a.text_ == b.text_; }
    friend bool operator==(const kept_text& a, const std::string& b) { return a.text_ == b; }
    friend bool operator==(const kept_text& a, const char* b) { return a.text_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const kept_text& t) { return out << t.text_; }

private:
    std::string text_;
};

} // namespace corvane::quorvin
