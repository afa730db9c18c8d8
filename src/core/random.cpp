#include "core/random.hpp"

#include <boost/random/mersenne_twister.hpp>
#include <ctime>

namespace corvane {

namespace {
// Seeded from the low 32 bits of the calendar time in seconds.
boost::random::mt11213b random_engine(static_cast<std::uint32_t>(std::time(nullptr)));
} // namespace

std::uint32_t random(std::uint32_t n)
{
    const std::uint32_t x = static_cast<std::uint32_t>(random_engine());
    return n == 0 ? x : x % n;
}

} // namespace corvane
