#include "WindowedMedian.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationOracle.h"
#include "SyntheticRadiograph.h"

namespace {

std::vector<uint16_t> Medians(const std::vector<uint16_t>& levels, int32_t width, int32_t height,
                              int32_t k, int32_t threads = 1) {
    std::vector<uint16_t> medians;
    std::string reason;
    EXPECT_TRUE(WindowedMedian::Compute(levels.data(), width, height, k, threads, medians, reason))
        << reason;
    return medians;
}

// Levels 0 .. 24 row by row, so every window's sorted order is known by
// hand. At the corners only four pixels exist and the upper middle is the
// third: {0, 1, 5, 6} gives 5, {18, 19, 23, 24} gives 23.
TEST(WindowedMedian, ClippedWindowsAtTheBorderTakeTheUpperMiddle) {
    std::vector<uint16_t> ramp(25);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint16_t>(i);
    const std::vector<uint16_t> medians = Medians(ramp, 5, 5, /*k=*/3);
    struct Case {
        int32_t x, y;
        uint16_t median;
    } cases[] = {
        {0, 0, 5},  // 0 1 5 6
        {2, 0, 6},  // 1 2 3 6 7 8: the fourth of six
        {0, 2, 11}, // 5 6 10 11 15 16
        {2, 2, 12}, // the whole 3 x 3 block around 12
        {4, 4, 23}, // 18 19 23 24
    };
    for (const Case& c : cases)
        EXPECT_EQ(medians[static_cast<size_t>(c.y) * 5 + c.x], c.median)
            << "at (" << c.x << ", " << c.y << ")";

    // Of 10 and 20 the median is 20, as ImageJ takes it too.
    EXPECT_EQ(Medians({10, 20}, 2, 1, /*k=*/3), (std::vector<uint16_t>{20, 20}));
}

TEST(WindowedMedian, RefusesWindowsThatAreEvenOrOutOfRange) {
    const std::vector<uint16_t> levels(64, 7);
    for (int32_t k : {-21, 0, 1, 2, 4, 20, 22, 256, 257, 1001}) {
        std::vector<uint16_t> medians = {1, 2, 3};
        std::string reason;
        EXPECT_FALSE(WindowedMedian::Compute(levels.data(), 8, 8, k, 1, medians, reason)) << k;
        EXPECT_FALSE(reason.empty()) << k;
        EXPECT_EQ(medians, (std::vector<uint16_t>{1, 2, 3})) << "left untouched, k " << k;
    }
    for (int32_t k : {3, 5, 21, 255})
        EXPECT_EQ(Medians(levels, 8, 8, k), levels) << k;

    std::vector<uint16_t> medians;
    std::string reason;
    EXPECT_FALSE(WindowedMedian::Compute(levels.data(), 0, 8, 3, 1, medians, reason));
    EXPECT_FALSE(WindowedMedian::Compute(levels.data(), 8, 0, 3, 1, medians, reason));
    EXPECT_FALSE(WindowedMedian::Compute(levels.data(), 8, 8, 3, 0, medians, reason));
}

enum class Content { kNoise16, kFewLevels, kBlocks, kRadiograph };

struct Case {
    const char* name;
    Content content;
    int32_t width, height, k;
};

// Full-range noise spreads a window over thousands of empty levels; few
// levels make ties of every size; blocks of 0, 30000 and 65535 make the
// median jump across most of the range in one step; the radiograph has the
// soft edges and noise of real data. Widths below k clip every window.
const Case kCases[] = {
    {"Noise16Width1", Content::kNoise16, 1, 1504, 21},
    {"Noise16Width7", Content::kNoise16, 7, 1504, 21},
    {"Noise16Width2K5", Content::kNoise16, 2, 1504, 5},
    {"FewLevelsWidth20", Content::kFewLevels, 20, 1504, 21},
    {"BlocksWidth64", Content::kBlocks, 64, 1504, 21},
    {"Noise16Wide300K3", Content::kNoise16, 300, 40, 3},
    {"Noise16K255", Content::kNoise16, 33, 50, 255},
    {"FewLevels9x9K255", Content::kFewLevels, 9, 9, 255},
    {"Radiograph100", Content::kRadiograph, 100, 1504, 21},
};

std::vector<uint16_t> Levels(const Case& c) {
    const size_t n = static_cast<size_t>(c.width) * c.height;
    switch (c.content) {
    case Content::kNoise16:
        return RandomLevels(n, 0, 65535, 11);
    case Content::kFewLevels:
        return RandomLevels(n, 0, 3, 12);
    case Content::kBlocks: {
        const std::vector<uint16_t> choice = RandomLevels(n, 0, 2, 13);
        const uint16_t block[] = {0, 30000, 65535};
        std::vector<uint16_t> levels(n);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                levels[static_cast<size_t>(y) * c.width + x] =
                    block[choice[static_cast<size_t>(y / 5) * c.width + x / 5]];
        return levels;
    }
    case Content::kRadiograph: {
        SyntheticRadiographOptions options;
        options.width = c.width;
        options.bits = 12;
        return SyntheticRadiograph(options).Levels();
    }
    }
    return {};
}

class WindowedMedianAgainstSorting : public ::testing::TestWithParam<Case> {};

TEST_P(WindowedMedianAgainstSorting, EveryThreadCountGivesTheSortedWindowsMedians) {
    const Case& c = GetParam();
    const std::vector<uint16_t> levels = Levels(c);
    ASSERT_EQ(levels.size(), static_cast<size_t>(c.width) * c.height);
    const std::vector<uint16_t> expected = OracleMedians(levels, c.width, c.height, c.k);
    for (int32_t threads : {1, 2, 3}) {
        const std::vector<uint16_t> medians = Medians(levels, c.width, c.height, c.k, threads);
        const long at = FirstDifference(medians, expected);
        EXPECT_EQ(at, -1) << threads << " threads: first difference at (" << at % c.width << ", "
                          << at / c.width << "): " << medians[at] << ", sorting gives "
                          << expected[at];
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, WindowedMedianAgainstSorting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// More threads than rows: one band per row, each with its own histogram.
TEST(WindowedMedian, MoreThreadsThanRows) {
    const std::vector<uint16_t> levels = RandomLevels(40 * 6, 0, 65535, 14);
    EXPECT_EQ(Medians(levels, 40, 6, /*k=*/5, /*threads=*/16), OracleMedians(levels, 40, 6, 5));
}

} // namespace
