#include "FrameDifference.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationOracle.h"
#include "LevelImage.h"
#include "Profiles.h"

namespace {

// Two random frames over the whole range, so differences reach both signs
// and beyond +-32768.
struct Pair {
    LevelImage a;
    LevelImage b;
};

Pair RandomPair(int32_t width, int32_t height) {
    const size_t n = static_cast<size_t>(width) * height;
    return Pair{LevelImage{RandomLevels(n, 0, 65535, 11), width, height},
                LevelImage{RandomLevels(n, 0, 65535, 12), width, height}};
}

int32_t D(const Pair& p, int32_t x, int32_t y) {
    const size_t i = static_cast<size_t>(y) * p.a.width + x;
    return static_cast<int32_t>(p.a.levels[i]) - p.b.levels[i];
}

// Against a two-pass mean and SD in long double, from the definition.
TEST(FrameDifference, StatisticsOfARegionOfADifference) {
    const Pair p = RandomPair(40, 30);
    const ImageRegion region{5, 3, 20, 25};
    const FrameDifference::Statistics s = FrameDifference::Of(p.a.span(), p.b.span(), region);
    ASSERT_FALSE(s.empty()) << s.failure;
    EXPECT_EQ(s.n, 500);
    long double sum = 0;
    int32_t lo = 1 << 20, hi = -(1 << 20);
    for (int32_t y = 3; y < 28; ++y)
        for (int32_t x = 5; x < 25; ++x) {
            sum += D(p, x, y);
            lo = std::min(lo, D(p, x, y));
            hi = std::max(hi, D(p, x, y));
        }
    const long double mean = sum / 500;
    long double squares = 0;
    for (int32_t y = 3; y < 28; ++y)
        for (int32_t x = 5; x < 25; ++x)
            squares += (D(p, x, y) - mean) * (D(p, x, y) - mean);
    EXPECT_NEAR(s.mean, static_cast<double>(mean), 1e-9);
    EXPECT_NEAR(s.sd, static_cast<double>(std::sqrt(squares / 499)), 1e-9);
    EXPECT_EQ(s.min, lo);
    EXPECT_EQ(s.max, hi);
    EXPECT_LT(s.min, -32768);
    EXPECT_GT(s.max, 32767);

    // A region partly outside is clipped; wholly outside, or frames of two
    // sizes, give the reason.
    EXPECT_EQ(FrameDifference::Of(p.a.span(), p.b.span(), ImageRegion{30, 20, 50, 50}).n, 100);
    EXPECT_EQ(FrameDifference::Of(p.a.span(), p.b.span(), ImageRegion{40, 0, 5, 5}).failure,
              "the region lies outside the image");
    const LevelImage narrow{std::vector<uint16_t>(39 * 30, 1), 39, 30};
    const auto mismatch = FrameDifference::Of(p.a.span(), narrow.span(), region);
    EXPECT_TRUE(mismatch.empty());
    EXPECT_EQ(mismatch.failure, "the frame is 40 pixels wide, the difference frame 39");
    // A single pixel has SD 0; A - A is 0 everywhere.
    EXPECT_EQ(FrameDifference::Of(p.a.span(), p.b.span(), ImageRegion{2, 2, 1, 1}).sd, 0.0);
    const auto same = FrameDifference::Of(p.a.span(), p.a.span(), ImageRegion{0, 0, 40, 30});
    EXPECT_EQ(same.mean, 0.0);
    EXPECT_EQ(same.sd, 0.0);
    EXPECT_EQ(same.min, 0);
    EXPECT_EQ(same.max, 0);
}

TEST(FrameDifference, LevelsAreOffsetBy32768AndHeld) {
    const LevelImage a{{0, 65535, 1000, 40000, 32768, 0}, 6, 1};
    const LevelImage b{{65535, 0, 1000, 7232, 0, 1}, 6, 1};
    std::vector<uint16_t> levels;
    ASSERT_TRUE(FrameDifference::ToLevels(a.span(), b.span(), levels));
    // -65535 and +65535 are held; 0 is 32768; 32768 - 0 just overflows.
    EXPECT_EQ(levels, (std::vector<uint16_t>{0, 65535, 32768, 65535, 65535, 32767}));
    const LevelImage c{{1, 2, 3, 4, 5, 6}, 3, 2};
    EXPECT_FALSE(FrameDifference::ToLevels(a.span(), c.span(), levels));
    EXPECT_EQ(levels.size(), 6u);
}

// Column and row means of A - B against per-pixel sums; the line profile
// against Profiles' own of each frame.
TEST(FrameDifference, ProfilesOfADifference) {
    const Pair p = RandomPair(12, 9);
    const ImageRegion region{2, 1, 7, 6};
    const std::vector<double> columns =
        FrameDifference::ColumnProfile(p.a.span(), p.b.span(), region);
    ASSERT_EQ(columns.size(), 7u);
    for (int32_t x = 2; x < 9; ++x) {
        long sum = 0;
        for (int32_t y = 1; y < 7; ++y)
            sum += D(p, x, y);
        EXPECT_EQ(columns[static_cast<size_t>(x - 2)], sum / 6.0) << "column " << x;
    }
    const std::vector<double> rows = FrameDifference::RowProfile(p.a.span(), p.b.span(), region);
    ASSERT_EQ(rows.size(), 6u);
    for (int32_t y = 1; y < 7; ++y) {
        long sum = 0;
        for (int32_t x = 2; x < 9; ++x)
            sum += D(p, x, y);
        EXPECT_EQ(rows[static_cast<size_t>(y - 1)], sum / 7.0) << "row " << y;
    }
    const std::vector<double> line =
        FrameDifference::LineProfile(p.a.span(), p.b.span(), 0.5, 1, 10, 7.25);
    const std::vector<double> la = Profiles::LineProfile(p.a.span(), 0.5, 1, 10, 7.25);
    const std::vector<double> lb = Profiles::LineProfile(p.b.span(), 0.5, 1, 10, 7.25);
    ASSERT_EQ(line.size(), la.size());
    ASSERT_GT(line.size(), 5u);
    for (size_t i = 0; i < line.size(); ++i)
        EXPECT_EQ(line[i], la[i] - lb[i]) << "sample " << i;

    const LevelImage other{std::vector<uint16_t>(12 * 8, 1), 12, 8};
    EXPECT_TRUE(FrameDifference::ColumnProfile(p.a.span(), other.span(), region).empty());
    EXPECT_TRUE(FrameDifference::LineProfile(p.a.span(), other.span(), 0, 0, 3, 3).empty());
}

// The value at place n / 2 of the region's differences sorted, for an odd
// and an even count (the upper of the two middle values), a region cut at
// the frame's edge, and refusals.
TEST(FrameDifference, MedianOfADifference) {
    const Pair p = RandomPair(40, 30);
    const ImageRegion regions[] = {{5, 3, 7, 5}, {0, 0, 40, 30}, {30, 20, 20, 20}, {1, 1, 1, 1}};
    for (const ImageRegion& r : regions) {
        std::vector<int32_t> d;
        for (int32_t y = r.y; y < std::min(r.y + r.height, 30); ++y)
            for (int32_t x = r.x; x < std::min(r.x + r.width, 40); ++x)
                d.push_back(D(p, x, y));
        std::sort(d.begin(), d.end());
        int32_t median = 12345;
        ASSERT_TRUE(FrameDifference::Median(p.a.span(), p.b.span(), r, median));
        EXPECT_EQ(d[d.size() / 2], median)
            << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    int32_t median = 12345;
    const LevelImage narrow = LevelImage::Of(39, 30, [](int32_t, int32_t) { return 1; });
    EXPECT_FALSE(FrameDifference::Median(p.a.span(), narrow.span(), {0, 0, 5, 5}, median));
    EXPECT_FALSE(FrameDifference::Median(p.a.span(), p.b.span(), {50, 50, 5, 5}, median));
    EXPECT_EQ(12345, median);
}

// The figures from counted differences are Of's to the last bit.
TEST(FrameDifference, StatisticsOfCountsAreThoseOfThePixels) {
    const Pair p = RandomPair(40, 30);
    const ImageRegion whole{0, 0, 40, 30};
    std::vector<uint64_t> counts(2 * 65535 + 1, 0);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ++counts[static_cast<size_t>(D(p, x, y) + 65535)];
    const FrameDifference::Statistics of = FrameDifference::Of(p.a.span(), p.b.span(), whole);
    const FrameDifference::Statistics counted = FrameDifference::OfCounts(counts, whole);
    EXPECT_EQ(of.n, counted.n);
    EXPECT_EQ(of.mean, counted.mean);
    EXPECT_EQ(of.sd, counted.sd);
    EXPECT_EQ(of.min, counted.min);
    EXPECT_EQ(of.max, counted.max);
    EXPECT_TRUE(FrameDifference::OfCounts(std::vector<uint64_t>(2 * 65535 + 1, 0), whole).empty());
    EXPECT_TRUE(FrameDifference::OfCounts(std::vector<uint64_t>(5, 1), whole).empty());
}

// Counted in bands, against a count of each pixel's difference: odd sizes,
// more bands than pixels (empty bands), and both extremes, so that a band
// edge that drops or repeats a pixel, or a merge that misses the ends of
// the range, shows.
TEST(FrameDifference, CountsInBandsAreThoseOfEachPixel) {
    struct Case {
        int32_t width;
        int32_t height;
        unsigned bands;
    };
    const Case cases[] = {{1, 1, 1},   {1, 1, 4}, {7, 3, 2}, {7, 3, 3},
                          {41, 13, 8}, {5, 3, 0}, {2, 2, 9}, {333, 7, 4}};
    for (const Case& c : cases) {
        Pair p = RandomPair(c.width, c.height);
        p.a.levels[0] = 65535;
        p.b.levels[0] = 0;
        const size_t last = p.a.levels.size() - 1;
        if (last > 0) {
            p.a.levels[last] = 0;
            p.b.levels[last] = 65535;
        }
        std::vector<uint64_t> want(2 * 65535 + 1, 0);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                ++want[static_cast<size_t>(D(p, x, y) + 65535)];
        std::vector<uint64_t> counts;
        ASSERT_TRUE(FrameDifference::Count(p.a.span(), p.b.span(), c.bands, counts))
            << c.width << " x " << c.height << " in " << c.bands;
        ASSERT_EQ(counts.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(counts[i], want[i]) << c.width << " x " << c.height << " in " << c.bands
                                          << " bands, difference " << int64_t(i) - 65535;
    }
    const Pair p = RandomPair(4, 3);
    const Pair other = RandomPair(3, 4);
    std::vector<uint64_t> counts = {7};
    EXPECT_FALSE(FrameDifference::Count(p.a.span(), other.b.span(), 2, counts));
    EXPECT_EQ(counts, std::vector<uint64_t>{7});
}

} // namespace
