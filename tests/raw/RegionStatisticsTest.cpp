#include "RegionStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DentalRAWReader.h"
#include "LevelImage.h"
#include "PixelSpan.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"

namespace {

using Image = LevelImage;

// Level x + 10 y on 10 x 4: every pixel's level differs and names its place,
// so a region read one column or row off gives other figures.
Image Ramp() {
    return Image::Of(10, 4, [](int32_t x, int32_t y) { return x + 10 * y; });
}

// Top row 100, bottom row 300: half the pixels at each level, so the median
// is the upper level, not the lower nor their mean.
Image TwoLevels() {
    Image im{std::vector<uint16_t>(8, 100), 4, 2};
    std::fill(im.levels.begin() + 4, im.levels.end(), 300);
    return im;
}

// Both ends of the range in one row: 65535 has no histogram bin in the reader
// but is a level like any other here.
Image Extremes() {
    return Image{{65535, 0, 65535}, 3, 1};
}

struct Expected {
    ImageRegion region;
    int64_t n;
    double mean;
    double sd;
    uint16_t min;
    uint16_t max;
    uint16_t median;
};

struct StatisticsCase {
    const char* name;
    Image (*image)();
    ImageRegion region;
    Expected want;
};

std::ostream& operator<<(std::ostream& os, const StatisticsCase& c) {
    return os << c.name;
}

// The SDs in closed form: the sum of squared deviations over n - 1.
const StatisticsCase kCases[] = {
    // Levels 0 .. 39: SD^2 = 40 * 41 / 12; the middle pair is 19, 20.
    {"rampWhole",
     Ramp,
     {0, 0, 10, 4},
     {{0, 0, 10, 4}, 40, 19.5, std::sqrt(40.0 * 41 / 12), 0, 39, 20}},
    // 12 13 14 / 22 23 24 / 32 33 34: deviations 0, +-1, +-9, +-10, +-11.
    {"rampOddCount", Ramp, {2, 1, 3, 3}, {{2, 1, 3, 3}, 9, 23, std::sqrt(606.0 / 8), 12, 34, 23}},
    {"twoLevels",
     TwoLevels,
     {0, 0, 4, 2},
     {{0, 0, 4, 2}, 8, 200, std::sqrt(80000.0 / 7), 100, 300, 300}},
    {"onePixel", Ramp, {3, 2, 1, 1}, {{3, 2, 1, 1}, 1, 23, 0, 23, 23, 23}},
    // Deviations 21845, -43690, 21845.
    {"topLevel",
     Extremes,
     {0, 0, 3, 1},
     {{0, 0, 3, 1}, 3, 43690, std::sqrt(2863224150.0 / 2), 0, 65535, 65535}},
    // Clipped to 0 1 2 / 10 11 12: deviations +-4, +-5, +-6.
    {"clippedTopLeft", Ramp, {-2, -1, 5, 3}, {{0, 0, 3, 2}, 6, 6, std::sqrt(154.0 / 5), 0, 12, 10}},
    // Clipped to 28 29 / 38 39: deviations +-4.5, +-5.5.
    {"clippedBottomRight",
     Ramp,
     {8, 2, 100, 100},
     {{8, 2, 2, 2}, 4, 33.5, std::sqrt(101.0 / 3), 28, 39, 38}},
};

class RegionStatisticsCase : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(RegionStatisticsCase, MatchesTheClosedForm) {
    const StatisticsCase& c = GetParam();
    const Image image = c.image();
    const RegionStatistics s = RegionStatistics::Of(image.span(), c.region);
    ASSERT_FALSE(s.empty()) << s.failure;
    EXPECT_EQ(s.failure, "");
    EXPECT_EQ(s.region, c.want.region);
    EXPECT_EQ(s.n, c.want.n);
    EXPECT_DOUBLE_EQ(s.mean, c.want.mean);
    EXPECT_DOUBLE_EQ(s.sd, c.want.sd);
    EXPECT_EQ(s.min, c.want.min);
    EXPECT_EQ(s.max, c.want.max);
    EXPECT_EQ(s.median, c.want.median);
    if (c.want.sd == 0) {
        EXPECT_FALSE(s.snr.has_value());
    } else {
        ASSERT_TRUE(s.snr.has_value());
        EXPECT_DOUBLE_EQ(*s.snr, c.want.mean / c.want.sd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionStatisticsCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StatisticsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RegionStatistics, EmptyWithAReasonWhenThereIsNothingToMeasure) {
    const Image ramp = Ramp();
    for (const ImageRegion& r :
         {ImageRegion{10, 0, 5, 5}, ImageRegion{0, 4, 10, 1}, ImageRegion{-5, 0, 5, 4},
          ImageRegion{2, 2, 0, 1}, ImageRegion{2, 2, 3, -1}}) {
        SCOPED_TRACE(::testing::Message()
                     << r.x << ", " << r.y << ", " << r.width << ", " << r.height);
        const RegionStatistics s = RegionStatistics::Of(ramp.span(), r);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s.failure, "the region lies outside the image");
        EXPECT_EQ(s.region, r) << "the region asked for";
        EXPECT_FALSE(s.snr.has_value());
    }
    EXPECT_EQ(RegionStatistics::Of(PixelSpan(), {0, 0, 1, 1}).failure, "no image");
    DentalRAWReader unloaded;
    EXPECT_EQ(RegionStatistics::Of(unloaded, {0, 0, 1, 1}).failure, "no image");
}

// A bright, nearly flat frame of the full size: 65000 + (0, 1, 2, 3, 4)
// over and over, so sum(v - mean)^2 = 2 n exactly. The sum of squares and
// the squared sum over n agree in their first nine digits; worked in doubles
// (as ImageJ does) the SD comes out 1.414213765 where it is 1.414213621.
// The same levels in another order give the same doubles, bit for bit.
TEST(RegionStatistics, ExactForABrightFlatFullFrameInAnyOrder) {
    Image flat{std::vector<uint16_t>(8000u * 1504u), 8000, 1504};
    for (size_t i = 0; i < flat.levels.size(); ++i)
        flat.levels[i] = static_cast<uint16_t>(65000 + i % 5);
    const double n = 8000.0 * 1504.0;
    const RegionStatistics s = RegionStatistics::Of(flat.span(), {0, 0, 8000, 1504});
    EXPECT_EQ(s.mean, 65002.0);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(2 * n / (n - 1)));
    EXPECT_EQ(s.median, 65002);

    Image shuffled = flat;
    std::shuffle(shuffled.levels.begin(), shuffled.levels.end(), std::mt19937(7));
    const RegionStatistics t = RegionStatistics::Of(shuffled.span(), {0, 0, 8000, 1504});
    EXPECT_EQ(t.mean, s.mean);
    EXPECT_EQ(t.sd, s.sd);
    EXPECT_EQ(*t.snr, *s.snr);
}

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

void ExpectSame(const RegionStatistics& a, const RegionStatistics& b) {
    EXPECT_EQ(a.region, b.region);
    EXPECT_EQ(a.n, b.n);
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.sd, b.sd);
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(a.max, b.max);
    EXPECT_EQ(a.median, b.median);
    EXPECT_EQ(a.snr, b.snr);
}

// The whole frame comes from the reader's bins, any other region from its
// pixels; both must give the same figures, 65535 included, which has no bin.
TEST(RegionStatistics, ReaderAnswersTheWholeFrameAsItsPixelsDo) {
    SyntheticRadiographOptions options;
    options.width = 300;
    options.bits = 16;
    options.seed = 3;
    std::vector<uint16_t> levels = SyntheticRadiograph(options).Levels();
    for (size_t i = 0; i < levels.size(); i += 97)
        levels[i] = 65535;
    TempDir dir;
    DentalRAWReader reader;
    ASSERT_TRUE(reader.Load(Wide(dir.writeLevels("a.raw", levels)).c_str()));
    const ImageRegion whole{0, 0, 300, 1504};
    const RegionStatistics fromReader = RegionStatistics::Of(reader, {-5, -5, 400, 2000});
    const RegionStatistics fromPixels = RegionStatistics::Of(PixelSpan::Of(reader), whole);
    EXPECT_EQ(fromReader.region, whole);
    EXPECT_EQ(fromReader.max, 65535);
    EXPECT_EQ(fromReader.n, 300 * 1504);
    ExpectSame(fromReader, fromPixels);
    ExpectSame(RegionStatistics::Of(reader, {10, 20, 30, 40}),
               RegionStatistics::Of(PixelSpan::Of(reader), {10, 20, 30, 40}));

    // Bins emptied under the pixels must not be taken for the image.
    reader.ResetHistogram();
    ExpectSame(RegionStatistics::Of(reader, whole), fromPixels);
}

// Two rows and 3 pixels more: the part row is no part of the image, so its
// 65535s and 0 must not reach the whole-frame figures.
TEST(RegionStatistics, ReaderLeavesOutAPartRowAtTheEnd) {
    std::vector<uint16_t> levels(2 * 1504 + 3, 700);
    levels[5] = 600;
    levels[2 * 1504] = 0;
    levels[2 * 1504 + 1] = 65535;
    levels[2 * 1504 + 2] = 65535;
    TempDir dir;
    DentalRAWReader reader;
    ASSERT_TRUE(reader.Load(Wide(dir.writeLevels("a.raw", levels)).c_str()));
    const RegionStatistics s = RegionStatistics::Of(reader, {0, 0, 2, 1504});
    EXPECT_EQ(s.n, 2 * 1504);
    EXPECT_EQ(s.min, 600);
    EXPECT_EQ(s.max, 700);
    EXPECT_DOUBLE_EQ(s.mean, 700 - 100.0 / (2 * 1504));
}

} // namespace
