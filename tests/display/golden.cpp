#include "golden.hpp"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace corvane::test {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

std::string golden_path(const std::string& name)
{
    return std::string(CORVANE_SOURCE_DIR) + "/tests/data/display/" + name + ".png";
}

} // namespace

mirrorpane::bitmap read_png(const std::string& path)
{
    file_ptr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file.get()))
        return {};
    image.format = PNG_FORMAT_BGRA; // little-endian words 0xAARRGGBB
    std::vector<std::uint32_t> words(std::size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, words.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    mirrorpane::bitmap out(int(image.width), int(image.height));
    for (int y = 0; y < out.height(); ++y) {
        unsigned int* row = out.row_for_write(y);
        for (int x = 0; x < out.width(); ++x)
            row[x] = words[std::size_t(y) * image.width + x] ^ 0xFF000000u;
    }
    return out;
}

bool write_png(const std::string& path, const mirrorpane::bitmap& pixels)
{
    std::vector<std::uint32_t> words(std::size_t(pixels.width()) * pixels.height());
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            words[std::size_t(y) * pixels.width() + x] = pixels.pixel({x, y}) ^ 0xFF000000u;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(pixels.width());
    image.height = png_uint_32(pixels.height());
    image.format = PNG_FORMAT_BGRA;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, words.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

::testing::AssertionResult matches_golden(const std::string& name, const mirrorpane::bitmap& pixels)
{
    const std::string path = golden_path(name);
    const char* regenerate = std::getenv("CORVANE_REGENERATE_GOLDENS");
    if (regenerate && std::string(regenerate) == "1") {
        if (!write_png(path, pixels))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    const mirrorpane::bitmap golden = read_png(path);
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
            if (want != got && wrong++ < 5)
                first << " (" << x << ", " << y << "): 0x" << std::hex << got << " want 0x" << want << std::dec;
        }
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " pixels differ from " << path << ":" << first.str();
    return ::testing::AssertionSuccess();
}

} // namespace corvane::test
