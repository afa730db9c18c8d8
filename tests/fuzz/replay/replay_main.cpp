// Feeds every file of the given corpus folders (or single files) to the named
// fuzz target once, so that the normal build catches regressions without
// libFuzzer: fuzz_replay TARGET CORPUS_DIR_OR_FILE...

#include "replay/replay_targets.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Looks up the target named by the first argument, gathers the input files from the remaining
// ones, and runs them one after another in this process. A target that aborts therefore ends the
// whole replay, and exit code 0 means that every input returned.
std::vector<char> read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    const corvane_fuzz_target* target = corvane_fuzz_targets;
    // The table ends at a null name. Without an argument the argc test skips the comparison, so
    // the search runs to that end and the usage text follows.
    while (target->name != nullptr && (argc < 2 || std::string(argv[1]) != target->name))
        ++target;
    if (target->name == nullptr) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR_OR_FILE...; the targets:", argv[0]);
        for (const corvane_fuzz_target* t = corvane_fuzz_targets; t->name != nullptr; ++t)
            std::fprintf(stderr, " %s", t->name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            // Not recursive: subfolders are passed over silently.
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
            return 2;
        }
    }
    // An empty corpus is a failure, so a replay of nothing cannot pass as a success.
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR_OR_FILE... (and the corpus must not be empty)\n", argv[0]);
        return 2;
    }
    // Directory iteration has no specified order; sorting makes runs repeatable.
    std::sort(inputs.begin(), inputs.end());
    for (const auto& file : inputs) {
        const std::vector<char> bytes = read_file(file);
        // Printed before the run, so after a crash the last such line names the input responsible.
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        // Copy into an exact-size buffer so that ASan sees reads past the end.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        target->test_one_input(exact.empty() ? nullptr : exact.data(), exact.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
