// The libFuzzer side of fuzz_targets: the program holds every fuzz target and
// is run under the name of one, through the link fuzz_NAME that the build makes
// beside it (tools/fuzz runs build/fuzz/tests/fuzz/fuzz_NAME), so that a crash
// is reproduced as a target of its own is. libFuzzer calls the function below
// first, with the program's own arguments.

#include "replay/replay_targets.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

const corvane_fuzz_target* chosen = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    std::string_view program = *argc > 0 ? (*argv)[0] : "";
    program.remove_prefix(program.rfind('/') == std::string_view::npos ? 0 : program.rfind('/') + 1);
    constexpr std::string_view prefix = "fuzz_";
    if (program.starts_with(prefix)) {
        program.remove_prefix(prefix.size());
        for (const corvane_fuzz_target* t = corvane_fuzz_targets; t->name != nullptr && chosen == nullptr; ++t)
            if (program == t->name)
                chosen = t;
    }
    if (chosen == nullptr) {
        std::fprintf(stderr, "run as fuzz_TARGET (a link to this program, beside it); the targets:");
        for (const corvane_fuzz_target* t = corvane_fuzz_targets; t->name != nullptr; ++t)
            std::fprintf(stderr, " %s", t->name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return chosen->test_one_input(data, size);
}
