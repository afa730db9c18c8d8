// The reader of "particles.txt" over arbitrary text: nothing escapes it, every
// kind it keeps has a name, and the fade steps follow from the lifetime and the
// fade length.

#include "engine/entities/particle_kinds.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_particles_txt {

std::int64_t step(const corvane::quorvin::particle_kind& k, int parts, int of)
{
    const std::int64_t v = std::int64_t{k.frames} - std::int64_t{k.fade_frames} * parts / of;
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
}

} // namespace fuzz_particles_txt

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_particles_txt;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto kinds = corvane::quorvin::read_particle_kinds(text);
    for (const auto& [name, kind] : kinds) {
        if (name.empty() || !kind || kind->name != name)
            std::abort();
        if (kind->fade_step1 != step(*kind, 1, 3) || kind->fade_step2 != step(*kind, 2, 3) ||
            kind->fade_start != step(*kind, 1, 1))
            std::abort();
    }
    return 0;
}
