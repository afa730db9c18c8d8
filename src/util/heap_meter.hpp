#pragma once
// What building a thing keeps, measured: the bytes the heap holds for the
// program before and after. Used for what the engine keeps of the game's data
// whose size no structure tells beforehand (a compiled description, a tracker
// module's player), so that it is counted at what it costs.

#include <cstddef>

namespace corvane {

// The bytes of the heap in use by the whole program now (every thread's).
std::size_t heap_bytes_in_use();

// Measures from its making: the bytes the heap gained since, or 0 when it
// lost (another thread freed more meanwhile).
class heap_meter {
public:
    heap_meter() : start_(heap_bytes_in_use()) {}
    std::size_t gained() const
    {
        const std::size_t now = heap_bytes_in_use();
        return now > start_ ? now - start_ : 0;
    }

private:
    std::size_t start_;
};

} // namespace corvane
