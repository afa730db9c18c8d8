// The game executable, run as a child process: the framework's modules must
// have registered themselves through static linking and start and stop with it.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// The program's console output, with its colour sequences removed.
std::string run_game()
{
    const std::string command = "timeout 120 '" CORVANE_BINARY_DIR "/tessarinvale' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 4096> buffer;
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    pclose(pipe);
    std::string plain;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b') {
            while (i < out.size() && out[i] != 'm')
                ++i;
            continue;
        }
        plain += out[i];
    }
    return plain;
}

TEST(GameStartup, TheCollectorAndTheSerializerStartFirstAndStopLast)
{
    const std::string out = run_game();
    const char* const in_order[] = {
        "Initializing garbage collector...\n",
        "Initializing serializer...\n",
        "All systems initialized.\n",
        "Uninitializing serializer...\n",
        "Uninitializing garbage collector...\n",
        "Collecting garbage, generation 3, 0 objects.\n",
        "All systems shut down.\n",
    };
    std::size_t at = 0;
    for (const char* line : in_order) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found + 1;
    }
    // Nothing was tracked, so the collector's shutdown reports nothing left over.
    EXPECT_EQ(out.find("Uncollected object"), std::string::npos) << out;
    EXPECT_EQ(out.find("Initializing garbage collector...", out.find("Initializing garbage collector...") + 1),
              std::string::npos)
        << out;
}

} // namespace
