#include "FrameAverage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationOracle.h"

namespace {

constexpr size_t kRows = 1504;

// Ten frames of random levels over the whole range with a few trailing
// pixels, against a direct per-pixel sum: (2 sum + N) / 2N rounds halves up.
TEST(FrameAverage, MeanOfEveryPixelRoundedHalfUp) {
    const size_t n = 3 * kRows + 5;
    std::vector<std::vector<uint16_t>> frames;
    for (uint32_t seed = 1; seed <= 10; ++seed)
        frames.push_back(RandomLevels(n, 0, 65535, seed));
    frames[3][7] = 65535; // one pixel at the top in every frame
    for (auto& f : frames)
        f[7] = 65535;
    FrameAverage average;
    std::string reason;
    for (const auto& f : frames)
        ASSERT_TRUE(average.Add(f, reason)) << reason;
    EXPECT_EQ(average.FrameCount(), 10u);
    std::vector<uint16_t> mean;
    ASSERT_TRUE(average.Mean(mean));
    ASSERT_EQ(mean.size(), n);
    for (size_t i = 0; i < n; ++i) {
        unsigned long sum = 0;
        for (const auto& f : frames)
            sum += f[i];
        const unsigned long whole = sum / 10;
        const unsigned long want = sum % 10 >= 5 ? whole + 1 : whole;
        ASSERT_EQ(mean[i], want) << "pixel " << i << ", sum " << sum;
    }
    EXPECT_EQ(mean[7], 65535);

    // Two frames: 7 and 8 give 8 (7.5 up); three: 7, 8, 8 give 8 (7.67) and
    // 7, 7, 8 give 7 (7.33).
    struct Case {
        std::vector<uint16_t> levels;
        uint16_t mean;
    };
    for (const Case& c : {Case{{7, 8}, 8}, Case{{7, 8, 8}, 8}, Case{{7, 7, 8}, 7}}) {
        FrameAverage small;
        for (uint16_t v : c.levels)
            ASSERT_TRUE(small.Add(std::vector<uint16_t>(kRows, v), reason));
        ASSERT_TRUE(small.Mean(mean));
        EXPECT_EQ(mean[100], c.mean) << c.levels.size() << " frames";
    }
}

TEST(FrameAverage, FramesOfAnotherSizeAreRefusedWithTheReason) {
    FrameAverage average;
    std::string reason;
    std::vector<uint16_t> mean = {42};
    EXPECT_FALSE(average.Mean(mean));
    EXPECT_EQ(mean.size(), 1u);

    ASSERT_TRUE(average.Add(std::vector<uint16_t>(5 * kRows, 10), reason));
    EXPECT_FALSE(average.Add(std::vector<uint16_t>(4 * kRows, 20), reason));
    EXPECT_EQ(reason, "the frame has 6016 pixels (4 x 1504), the first 7520 (5 x 1504)");
    // The same width with one trailing pixel is another size too.
    EXPECT_FALSE(average.Add(std::vector<uint16_t>(5 * kRows + 1, 20), reason));
    EXPECT_EQ(reason, "the frame has 7521 pixels, the first 7520 (5 x 1504)");
    EXPECT_FALSE(average.Add(std::vector<uint16_t>(kRows - 1, 20), reason));
    EXPECT_NE(reason.find("no whole row"), std::string::npos) << reason;

    EXPECT_EQ(average.FrameCount(), 1u);
    ASSERT_TRUE(average.Mean(mean));
    EXPECT_EQ(mean, std::vector<uint16_t>(5 * kRows, 10));
}

} // namespace
