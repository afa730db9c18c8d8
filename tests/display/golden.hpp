#pragma once
// Golden images for the display tests: PNG files under tests/data/display/,
// compared pixel for pixel. A golden is written only when the test runs with
// CORVANE_REGENERATE_GOLDENS=1 in its environment, and only when it is missing
// or differs, for example
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R DisplayFrame
// and then looked at before it is committed.

#include "mirrorpane/bitmap.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane::test {

// The bitmap's pixels against tests/data/display/NAME.png, read and written
// with the engine's PNG codec (premultiplied pixels to straight RGBA and back:
// exact for opaque pictures).
::testing::AssertionResult matches_golden(const std::string& name, const mirrorpane::bitmap& pixels);

// Reads a PNG into 0xTTRRGGBB pixels (an empty bitmap when missing or bad).
mirrorpane::bitmap read_png(const std::string& path);
// Writes 0xTTRRGGBB pixels as a PNG; false on failure.
bool write_png(const std::string& path, const mirrorpane::bitmap& pixels);

} // namespace corvane::test
