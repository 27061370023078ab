/*
 * Checks FrameShape's width rule: a store of levels gives one unit of width per whole 1504 levels,
 * and anything under 1504 is refused with a reason. Any remainder past the last whole 1504 is
 * dropped, so 2 * 1504 + 1503 gives 2.
 */
#include "FrameShape.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(FrameShape, WidthIsTheWholeRowsOfTheStore) {
    struct Case {
        size_t size;
        int32_t width; // 0: refused
    } cases[] = {
        {0, 0}, {1503, 0}, {1504, 1}, {1505, 1}, {2 * 1504 + 1503, 2}, {2000 * 1504, 2000},
    };
    for (const Case& c : cases) {
        // Starts at -1 so the test can tell that a refusal leaves the width unwritten.
        int32_t width = -1;
        std::string reason;
        const bool taken = FrameShape::WidthOf(std::vector<uint16_t>(c.size), width, reason);
        EXPECT_EQ(taken, c.width > 0) << c.size;
        EXPECT_EQ(width, c.width > 0 ? c.width : -1) << c.size << ": untouched when refused";
        EXPECT_EQ(reason.empty(), taken) << c.size;
    }
}

TEST(FrameShape, MismatchNamesBothWidths) {
    EXPECT_EQ(FrameShape::WidthMismatch(5, "reference", 4),
              "the frame is 5 pixels wide, the reference 4");
}

} // namespace
