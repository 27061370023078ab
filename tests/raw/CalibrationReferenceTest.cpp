#include "CalibrationReference.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr size_t kRows = 1504;

// Three frames whose levels differ per pixel and per frame, so a mean taken
// from the wrong pixel or frame count shows: pixel i holds i % 1000,
// i % 1000 + 3 and i % 1000 + 9, mean i % 1000 + 4.
TEST(CalibrationReference, MeanOfFramesPerPixel) {
    const int32_t width = 3;
    std::vector<std::vector<uint16_t>> frames(3, std::vector<uint16_t>(width * kRows));
    const uint16_t offsets[] = {0, 3, 9};
    for (size_t f = 0; f < 3; ++f)
        for (size_t i = 0; i < width * kRows; ++i)
            frames[f][i] = static_cast<uint16_t>(i % 1000 + offsets[f]);
    CalibrationReference reference;
    std::string reason;
    for (const auto& frame : frames)
        ASSERT_TRUE(reference.Add(frame, reason)) << reason;
    EXPECT_EQ(reference.FrameCount(), 3u);
    EXPECT_EQ(reference.Width(), width);
    ASSERT_EQ(reference.Sums().size(), width * kRows);
    for (int32_t y : {0, 1, 500, 1503})
        for (int32_t x = 0; x < width; ++x)
            EXPECT_DOUBLE_EQ(reference.MeanAt(x, y), (y * width + x) % 1000 + 4.0)
                << "at (" << x << ", " << y << ")";

    // A mean that is no whole level: (7 + 8) / 2.
    CalibrationReference half;
    ASSERT_TRUE(half.Add(std::vector<uint16_t>(kRows, 7), reason));
    ASSERT_TRUE(half.Add(std::vector<uint16_t>(kRows, 8), reason));
    EXPECT_EQ(half.MeanAt(0, 700), 7.5);
}

TEST(CalibrationReference, FrameOfAnotherSizeIsRefusedAndNothingChanges) {
    CalibrationReference reference;
    std::string reason;
    ASSERT_TRUE(reference.Add(std::vector<uint16_t>(4 * kRows, 10), reason));
    const std::vector<uint32_t> before = reference.Sums();

    EXPECT_FALSE(reference.Add(std::vector<uint16_t>(5 * kRows, 20), reason));
    EXPECT_EQ(reason, "the frame is 5 pixels wide, the reference 4");
    EXPECT_FALSE(reference.Add(std::vector<uint16_t>(kRows - 1, 20), reason));
    EXPECT_NE(reason.find("no whole row"), std::string::npos) << reason;
    EXPECT_EQ(reference.FrameCount(), 1u);
    EXPECT_EQ(reference.Width(), 4);
    EXPECT_EQ(reference.Sums(), before);

    // Trailing pixels lie outside the image: a store of 4 rows and 3 pixels
    // more is 4 wide, and the extra levels are summed nowhere.
    std::vector<uint16_t> trailing(4 * kRows + 3, 30);
    ASSERT_TRUE(reference.Add(trailing, reason)) << reason;
    EXPECT_EQ(reference.Sums().size(), 4 * kRows);
    EXPECT_EQ(reference.MeanAt(3, 1503), 20.0);

    reference.Clear();
    EXPECT_EQ(reference.FrameCount(), 0u);
    EXPECT_EQ(reference.Width(), 0);
    EXPECT_TRUE(reference.Add(std::vector<uint16_t>(5 * kRows, 20), reason)) << "any width again";
}

// 65537 frames at the top level sum to exactly 2^32 - 1; one frame more
// would wrap the 32-bit sum, so it is refused.
TEST(CalibrationReference, TakesFramesUpToTheSumsLimit) {
    CalibrationReference reference;
    const std::vector<uint16_t> top(kRows, 65535);
    std::string reason;
    for (uint32_t f = 0; f < CalibrationReference::kMaxFrames; ++f)
        ASSERT_TRUE(reference.Add(top, reason)) << "frame " << f << ": " << reason;
    EXPECT_EQ(reference.Sums()[1503], 4294967295u);
    EXPECT_EQ(reference.MeanAt(0, 1503), 65535.0);
    EXPECT_FALSE(reference.Add(top, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reference.FrameCount(), CalibrationReference::kMaxFrames);
    EXPECT_EQ(reference.Sums()[0], 4294967295u);
}

} // namespace
