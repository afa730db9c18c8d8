/*
 * Compares a drawn picture with its stored PNG pixel by pixel, or rewrites the PNG when the
 * environment asks for it. The golden is read first in both modes, and read_png turns a
 * corvane::error into an empty bitmap, so a missing file and a bad one take the same path from
 * there on. write_png likewise reports such an error as false, which lets matches_golden answer
 * with an assertion result that names the path.
 */
#include "golden.hpp"

#include "core/error.hpp"
#include "util/image/image_file.hpp"

#include <cstdlib>
#include <sstream>

namespace corvane::test {

namespace {

std::string golden_path(const std::string& name)
{
    return std::string(CORVANE_SOURCE_DIR) + "/tests/data/display/" + name + ".png";
}

// An empty a, which is what a failed read gives, equals nothing, so regeneration writes a golden
// that does not exist yet. Sizes are compared first to keep b.pixel inside b.
bool equal_pixels(const mirrorpane::bitmap& a, const mirrorpane::bitmap& b)
{
    if (a.empty() || a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel({x, y}) != b.pixel({x, y}))
                return false;
    return true;
}

} // namespace

mirrorpane::bitmap read_png(const std::string& path)
{
    try {
        return mirrorpane::bitmap(load_image_file(to_path(path)));
    } catch (const corvane::error&) {
        return {};
    }
}

bool write_png(const std::string& path, const mirrorpane::bitmap& pixels)
{
    corvane::multi_array<unsigned int, 2> image(pixels.width(), pixels.height());
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            image(x, y) = pixels.pixel({x, y});
    try {
        save_image_file(to_path(path), image);
        return true;
    } catch (const corvane::error&) {
        return false;
    }
}
::testing::AssertionResult matches_golden(const std::string& name, const mirrorpane::bitmap& pixels)
{
    const std::string path = golden_path(name);
    const char* regenerate = std::getenv("CORVANE_REGENERATE_GOLDENS");
    const mirrorpane::bitmap golden = read_png(path);
    // A golden that matches is left as it is, so that regenerating rewrites
    // only the pictures that changed.
    if (regenerate && std::string(regenerate) == "1" && !equal_pixels(golden, pixels)) {
        if (!write_png(path, pixels))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    // Tested before the size, so that a golden that could not be read gets this hint and not a
    // size mismatch.
    if (golden.empty())
        return ::testing::AssertionFailure()
               << "no golden " << path << " (CORVANE_REGENERATE_GOLDENS=1 writes it; look at it before committing)";
    if (golden.width() != pixels.width() || golden.height() != pixels.height())
        return ::testing::AssertionFailure() << "size " << pixels.width() << "x" << pixels.height() << ", golden "
                                             << golden.width() << "x" << golden.height();
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x) {
            const std::uint32_t want = golden.pixel({x, y}), got = pixels.pixel({x, y});
            // wrong++ runs only for a differing pixel, so wrong counts all of them while first
            // describes just five.
            if (want != got && wrong++ < 5)
                first << " (" << x << ", " << y << "): 0x" << std::hex << got << " want 0x" << want << std::dec;
        }
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " pixels differ from " << path << ":" << first.str();
    return ::testing::AssertionSuccess();
}

} // namespace corvane::test
