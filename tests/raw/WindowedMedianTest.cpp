#include "WindowedMedian.h"

#include <string>
#include <thread>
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

enum class Content {
    kNoise16,
    kFewLevels,
    kBlocks,
    kRadiograph,
    kConstant,
    kNarrow,
    kBits14,
    kExtremes,
    kAllZero,
    kAllTop,
    kFlatTopRows
};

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
    // The histogram spans only the levels a band holds: one level; 37 levels
    // far from 0 (3000 .. 3036, off the 16-level groups); a 14-bit range; and
    // the whole range with 0 and 65535 in every window of some band.
    {"Constant", Content::kConstant, 50, 300, 21},
    {"NarrowFarFromZero", Content::kNarrow, 80, 400, 21},
    {"Bits14", Content::kBits14, 120, 300, 21},
    {"ExtremesWidth90K7", Content::kExtremes, 90, 200, 7},
    // Rows are walked two at a time, the second window of a pair sharing all
    // rows but one with the first: frames of one, two and three rows (the
    // window taller than the frame, a pair whose second row lies outside),
    // odd counts of rows that end a band with a lone row, a 3 x 3 window
    // whose pairs share no row with the next pair, and frames of a single
    // level at either end of the range.
    {"OneRowK3", Content::kNoise16, 50, 1, 3},
    {"TwoRowsK21", Content::kNoise16, 30, 2, 21},
    {"ThreeRowsK5", Content::kFewLevels, 40, 3, 5},
    {"OddRows17K5", Content::kExtremes, 23, 17, 5},
    {"OddRows101K3", Content::kBits14, 61, 101, 3},
    {"AllZero", Content::kAllZero, 31, 9, 21},
    {"AllTop", Content::kAllTop, 31, 9, 21},
    // Up to k = 85, four rows are walked at a time, each window with three
    // own rows: frames of 5, 6 and 7 rows end with a group of one, two and
    // three; a 3 x 3 window's group shares no row and each window's own rows
    // are all of it; the bands of 1502 rows end off the groups; at k = 85
    // rows of a single level fill an own bin to 3 * 85 = 255, and from 87
    // (3 * 87 = 261 would wrap to 5) rows go two at a time again.
    {"FiveRowsK3", Content::kNoise16, 37, 5, 3},
    {"SixRowsK5", Content::kFewLevels, 29, 6, 5},
    {"SevenRowsK7", Content::kBits14, 33, 7, 7},
    {"Rows1502K21", Content::kExtremes, 24, 1502, 21},
    {"FlatTopRowsK85", Content::kFlatTopRows, 100, 50, 85},
    {"Noise16K85", Content::kNoise16, 90, 43, 85},
    {"FlatTopRowsK87", Content::kFlatTopRows, 95, 47, 87},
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
    case Content::kConstant:
        return std::vector<uint16_t>(n, 4095);
    case Content::kAllZero:
        return std::vector<uint16_t>(n, 0);
    case Content::kAllTop:
        return std::vector<uint16_t>(n, 65535);
    case Content::kNarrow:
        return RandomLevels(n, 3000, 3036, 15);
    case Content::kBits14:
        return RandomLevels(n, 0, 16383, 16);
    case Content::kFlatTopRows: {
        // Noise about 1000 whose medians cross 1000 back and forth, with the
        // top four rows, own rows of the windows below them, all at 1000.
        std::vector<uint16_t> levels = RandomLevels(n, 0, 2000, 19);
        std::fill(levels.begin(), levels.begin() + 4 * c.width, uint16_t{1000});
        return levels;
    }
    case Content::kExtremes: {
        // Noise over the whole range, with 0 and 65535 on a grid of their own.
        std::vector<uint16_t> levels = RandomLevels(n, 0, 65535, 17);
        for (size_t i = 0; i < n; i += 11)
            levels[i] = (i / 11) % 2 ? 65535 : 0;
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
    // The plain code, and the AVX2 code where the processor has it.
    for (bool plain : {true, false}) {
        WindowedMedian::UsePlainCodeOnly(plain);
        for (int32_t threads : {1, 2, 3, 8}) {
            const std::vector<uint16_t> medians = Medians(levels, c.width, c.height, c.k, threads);
            const long at = FirstDifference(medians, expected);
            EXPECT_EQ(at, -1) << (plain ? "plain code, " : "") << threads
                              << " threads: first difference at (" << at % c.width << ", "
                              << at / c.width << "): " << medians[at] << ", sorting gives "
                              << expected[at];
        }
    }
    WindowedMedian::UsePlainCodeOnly(false);
}

INSTANTIATE_TEST_SUITE_P(Frames, WindowedMedianAgainstSorting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// More threads than rows: one band per pair of rows, each with its own
// histogram.
TEST(WindowedMedian, MoreThreadsThanRows) {
    const std::vector<uint16_t> levels = RandomLevels(40 * 6, 0, 65535, 14);
    EXPECT_EQ(Medians(levels, 40, 6, /*k=*/5, /*threads=*/16), OracleMedians(levels, 40, 6, 5));
}

// Maps run side by side, as a batch runs them, share the processors: each
// still asks for every thread and gets what is left, and every one of them
// gives the medians of the definition.
TEST(WindowedMedian, ManyAtOnceShareTheCoresAndAgree) {
    const std::vector<uint16_t> levels = RandomLevels(64 * 120, 0, 4095, 18);
    const std::vector<uint16_t> expected = OracleMedians(levels, 64, 120, 9);
    std::vector<std::vector<uint16_t>> results(12);
    std::vector<std::thread> batch;
    for (std::vector<uint16_t>& result : results)
        batch.emplace_back([&] {
            std::string reason;
            if (!WindowedMedian::Compute(levels.data(), 64, 120, 9, 8, result, reason))
                result.clear();
        });
    for (std::thread& t : batch)
        t.join();
    for (const std::vector<uint16_t>& result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
