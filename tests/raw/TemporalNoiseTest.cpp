/*
 * Tests TemporalNoise::Measure, which takes two frames of 16-bit levels with kRows rows each and
 * an optional region. It reports the clipped region, the pixel count, the mean level of both
 * frames, the mean of A - B, and the SD of the differences divided by sqrt(2). A refusal leaves
 * the result untouched and puts a reason in the string. Expected values are worked out by hand or
 * recomputed in long double from the definition.
 */
#include "TemporalNoise.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationOracle.h"

namespace {

// Every frame here has this many rows, and the width follows from the pixel count, as the refused
// sizes further down show.
constexpr int32_t kRows = 1504;

// A fixed pattern shared by both frames and a checkerboard of +1 / -1 that
// they do not share: A - B is +2 and -2 in equal numbers, so its mean is 0
// and its sample SD 2 * sqrt(n / (n - 1)), whatever the pattern.
TEST(TemporalNoise, FixedPatternCancelsAndTheNoiseIsKnown) {
    const int32_t width = 4;
    std::vector<uint16_t> a(width * kRows), b(width * kRows);
    double patternSum = 0;
    for (int32_t y = 0; y < kRows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The pattern changes with column and row, so its mean is not trivial. The noise
            // alternates in a checkerboard, so with 4 x 1504 = 6016 pixels, +2 and -2 each occur
            // 3008 times.
            const int pattern = 1000 + 7 * x + y % 50;
            const int noise = (x + y) % 2 ? 1 : -1;
            a[y * width + x] = static_cast<uint16_t>(pattern + noise);
            b[y * width + x] = static_cast<uint16_t>(pattern - noise);
            patternSum += pattern;
        }
    }
    TemporalNoise::Result r;
    std::string reason;
    ASSERT_TRUE(TemporalNoise::Measure(a, b, r, reason)) << reason;
    const double n = width * kRows;
    EXPECT_EQ(r.n, static_cast<uint32_t>(n));
    EXPECT_EQ(r.w, width);
    EXPECT_EQ(r.h, kRows);
    EXPECT_DOUBLE_EQ(r.mean, patternSum / n);
    // The differences sum to exactly 0 in integers, so an exact comparison holds.
    EXPECT_EQ(r.meanDifference, 0.0);
    ASSERT_TRUE(r.sigmaTemporal);
    // With n = 6016, the SD is 2 * sqrt(6016 / 6015), about 2.000166. Divided by sqrt(2) that
    // gives about 1.41433 per frame.
    EXPECT_NEAR(*r.sigmaTemporal, 2 * std::sqrt(n / (n - 1)) / std::sqrt(2.0), 1e-12);
}

TEST(TemporalNoise, RegionIsClippedToTheImage) {
    const int32_t width = 4;
    // Both frames are flat at 100 except for one brighter pixel in A at the bottom-left, which
    // lets the one- and two-pixel regions below have a known difference.
    std::vector<uint16_t> a(width * kRows, 100), b(width * kRows, 100);
    a[1503 * width + 0] = 110; // inside the clipped region below
    struct Case {
        int32_t x, y, w, h;
        int32_t cx, cy, cw, ch; // after clipping; cw 0: refused
    } cases[] = {
        {-2, 1500, 5, 10, 0, 1500, 3, 4}, {0, 0, 4, 1504, 0, 0, 4, 1504},
        {3, 1503, 1, 1, 3, 1503, 1, 1},   {-10, -10, 100, 10000, 0, 0, 4, 1504},
        {4, 0, 2, 2, 0, 0, 0, 0},    // right of the image
        {0, 1504, 2, 2, 0, 0, 0, 0}, // below it
        {-3, 0, 3, 2, 0, 0, 0, 0},   // left of it, touching
        {0, 0, 0, 5, 0, 0, 0, 0},    // empty
        {0, 0, 5, -1, 0, 0, 0, 0},
    };
    // Worked example: {-2, 1500, 5, 10} spans columns -2 .. 2 and rows 1500 .. 1509. These clip to
    // columns 0 .. 2 (w 3) and rows 1500 .. 1503 (h 4). A region that ends at column -1, or has a
    // zero or negative size, is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        TemporalNoise::Result r;
        // This sentinel shows whether a refused call wrote to the result.
        r.n = 77;
        std::string reason;
        const bool measured = TemporalNoise::Measure(a, b, c.x, c.y, c.w, c.h, r, reason);
        // A call is measured exactly when something is left after clipping.
        ASSERT_EQ(measured, c.cw > 0) << reason;
        if (!measured) {
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(r.n, 77u) << "untouched";
            continue;
        }
        EXPECT_EQ(r.x, c.cx);
        EXPECT_EQ(r.y, c.cy);
        EXPECT_EQ(r.w, c.cw);
        EXPECT_EQ(r.h, c.ch);
        EXPECT_EQ(r.n, static_cast<uint32_t>(c.cw * c.ch));
    }

    // One pixel: its difference, and no SD (n - 1 is 0), where ImageJ reports 0.
    TemporalNoise::Result one;
    std::string reason;
    ASSERT_TRUE(TemporalNoise::Measure(a, b, 0, 1503, 1, 1, one, reason));
    // The mean is (110 + 100) / 2 over both frames, and the difference is 110 - 100.
    EXPECT_EQ(one.mean, 105.0);
    EXPECT_EQ(one.meanDifference, 10.0);
    EXPECT_FALSE(one.sigmaTemporal.has_value());
    // Two pixels have one, from the definition: differences 10 and 0.
    TemporalNoise::Result two;
    ASSERT_TRUE(TemporalNoise::Measure(a, b, 0, 1502, 1, 2, two, reason));
    ASSERT_TRUE(two.sigmaTemporal);
    // The differences 10 and 0 have mean 5 and squared deviations 25 + 25 = 50. Over n - 1 = 1
    // that gives 50, and sqrt(50) / sqrt(2) is 5.
    EXPECT_DOUBLE_EQ(*two.sigmaTemporal, std::sqrt(50.0) / std::sqrt(2.0));
}

TEST(TemporalNoise, FramesOfDifferentSizesAreRefused) {
    TemporalNoise::Result r;
    std::string reason;
    EXPECT_FALSE(TemporalNoise::Measure(std::vector<uint16_t>(4 * kRows),
                                        std::vector<uint16_t>(5 * kRows), r, reason));
    // The second frame's 5 * 1504 levels give width 5, against the first frame's 4.
    EXPECT_EQ(reason, "the frame is 5 pixels wide, the first 4");
    EXPECT_FALSE(TemporalNoise::Measure(std::vector<uint16_t>(4 * kRows),
                                        std::vector<uint16_t>(kRows - 1), r, reason));
    // 1503 levels are not a whole number of 1504-row frames.
    EXPECT_NE(reason.find("1504 rows"), std::string::npos);
}

// Straight from the definition: every difference collected, its mean, the
// sum of squared deviations over n - 1, in long double.
TEST(TemporalNoise, MatchesTheDefinitionOnNoisyFramesWithADrift) {
    const int32_t width = 37;
    const size_t n = static_cast<size_t>(width) * kRows;
    // Levels in 20000 .. 60000, minus 5000 plus 0 .. 400, stay within 15000 .. 55400, so the
    // drifted B never wraps around uint16_t.
    const std::vector<uint16_t> a = RandomLevels(n, 20000, 60000, 31);
    std::vector<uint16_t> b = RandomLevels(n, 0, 400, 32);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint16_t>(a[i] - 5000 + b[i]); // drift 5000 down
    // The regions are the whole frame, one inside, one running past both the right and the bottom
    // edge, and 1 x 2, the smallest region that has an SD.
    struct Region {
        int32_t x, y, w, h;
    } regions[] = {{0, 0, width, kRows}, {5, 100, 10, 200}, {30, 1400, 20, 300}, {0, 7, 1, 2}};
    for (const Region& g : regions) {
        SCOPED_TRACE(testing::Message() << g.x << "," << g.y << " " << g.w << "x" << g.h);
        std::vector<long double> d;
        long double sumA = 0, sumB = 0;
        // The bounds clip only on the far side with min; every region here starts inside the
        // frame.
        for (int32_t y = g.y; y < std::min(kRows, g.y + g.h); ++y) {
            for (int32_t x = g.x; x < std::min(width, g.x + g.w); ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                d.push_back(static_cast<long double>(a[i]) - b[i]);
                sumA += a[i];
                sumB += b[i];
            }
        }
        long double mean = 0;
        for (long double v : d)
            mean += v;
        mean /= d.size();
        long double squares = 0;
        for (long double v : d)
            squares += (v - mean) * (v - mean);
        const double sigma =
            static_cast<double>(std::sqrt(squares / (d.size() - 1)) / std::sqrt(2.0L));

        TemporalNoise::Result r;
        std::string reason;
        ASSERT_TRUE(TemporalNoise::Measure(a, b, g.x, g.y, g.w, g.h, r, reason)) << reason;
        EXPECT_EQ(r.n, d.size());
        // The expected mean is the average of the two frames' means.
        EXPECT_NEAR(r.mean, static_cast<double>((sumA / d.size() + sumB / d.size()) / 2), 1e-9);
        EXPECT_NEAR(r.meanDifference, static_cast<double>(mean), 1e-9);
        ASSERT_TRUE(r.sigmaTemporal);
        // The tolerance is relative, because sigma is on the order of a hundred here.
        EXPECT_NEAR(*r.sigmaTemporal, sigma, 1e-9 * sigma);
    }
}

} // namespace
