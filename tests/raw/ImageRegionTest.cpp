/*
 * Checks ImageRegion::ClipTo, which cuts a region down to the part inside a width x height image
 * and returns whether any of it is left. A table of cases on a 10 x 4 image covers regions inside,
 * over each edge, wholly outside, empty or negative, and x plus width sums that overflow 32 bits.
 * Each case runs as its own test named after it.
 */
#include "ImageRegion.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct ClipCase {
    const char* name;
    ImageRegion region;
    bool meets;
    ImageRegion clipped;
};

std::ostream& operator<<(std::ostream& os, const ClipCase& c) {
    return os << c.name;
}

// On an image of 10 x 4 pixels.
const ClipCase kClips[] = {
    {"inside", {2, 1, 3, 2}, true, {2, 1, 3, 2}},
    {"whole", {0, 0, 10, 4}, true, {0, 0, 10, 4}},
    {"overTopLeft", {-2, -1, 5, 3}, true, {0, 0, 3, 2}},
    {"overBottomRight", {8, 2, 100, 100}, true, {8, 2, 2, 2}},
    {"overAll", {-5, -5, 30, 30}, true, {0, 0, 10, 4}},
    {"lastPixel", {9, 3, 1, 1}, true, {9, 3, 1, 1}},
    {"rightOf", {10, 0, 5, 4}, false, {}},
    {"below", {0, 4, 10, 1}, false, {}},
    {"leftOf", {-5, 0, 5, 4}, false, {}},
    {"above", {0, -3, 10, 3}, false, {}},
    {"noWidth", {2, 2, 0, 1}, false, {}},
    {"negativeHeight", {2, 2, 1, -1}, false, {}},
    // x + width beyond 32 bits either way.
    {"farRightHuge", {kMax - 1, 0, kMax, 4}, false, {}},
    {"farLeftHuge", {kMin, 0, kMax, 4}, false, {}},
    {"hugeFromLeft", {-10, 0, kMax, 4}, true, {0, 0, 10, 4}},
};

class ImageRegionClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ImageRegionClip, KeepsThePartInsideTheImage) {
    const ClipCase& c = GetParam();
    // Filled with -7s so the test can tell that a clip that meets nothing leaves out as it was.
    const ImageRegion untouched{-7, -7, -7, -7};
    ImageRegion out = untouched;
    EXPECT_EQ(c.meets, c.region.ClipTo(10, 4, out));
    EXPECT_EQ(c.meets ? c.clipped : untouched, out);
}

// The test name comes from the case name, so each name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImageRegionClip, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& info) {
                             return std::string(info.param.name);
                         });

// A zero width or a zero height means no pixel can be met, even by a one-pixel region at the
// origin.
TEST(ImageRegion, NothingMeetsAnImageWithoutPixels) {
    ImageRegion out;
    EXPECT_FALSE((ImageRegion{0, 0, 1, 1}).ClipTo(0, 1504, out));
    EXPECT_FALSE((ImageRegion{0, 0, 1, 1}).ClipTo(5, 0, out));
}

} // namespace
