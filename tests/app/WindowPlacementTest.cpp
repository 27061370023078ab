#include "WindowPlacement.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using WindowPlacement::Box;

// The pool's 1280 x 1024 screen and a wide one; the main window's frame is
// 800 x 700 inside a frame of 1 pixel and a 22-pixel title bar.
const Box kScreen{0, 0, 1280, 1024};
const Box kWide{0, 0, 1920, 1080};

int64_t Overlap(const Box& a, const Box& b) {
    const int64_t w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const int64_t h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

int64_t Covered(const Box& b, const Box (&kept)[2]) {
    return Overlap(b, kept[0]) + Overlap(b, kept[1]);
}

struct Case {
    const char* name;
    Box main; // its frame; the inside 1 pixel in and 22 down
    int w, h;
    Box want; // x < 0: no side has room, the least covered place
    Box area = kScreen;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Beside : public ::testing::TestWithParam<Case> {};

TEST_P(Beside, TakesTheFirstSideWithRoomElseCoversTheLeast) {
    const Case& c = GetParam();
    Box kept[2];
    WindowPlacement::KeptOf(c.main.x + 1, c.main.y + 22, c.main.w - 2, c.main.h - 23, kept);
    const Box& area = c.area;
    const Box got = WindowPlacement::Beside(c.main, kept, c.w, c.h, area);
    EXPECT_EQ(c.w, got.w);
    EXPECT_EQ(c.h, got.h);
    EXPECT_GE(got.x, area.x);
    EXPECT_EQ(got.y, std::max(area.y, std::min(got.y, area.y + area.h - c.h)))
        << "inside the area, or at its top when taller";
    EXPECT_LE(got.x + got.w, area.x + area.w);
    if (c.want.x >= 0) {
        EXPECT_EQ(c.want.x, got.x);
        EXPECT_EQ(c.want.y, got.y);
        EXPECT_EQ(0, Overlap(got, c.main)) << "a side with room covers nothing of the main window";
        return;
    }
    // Every place on the screen, a pixel apart: none covers less of the
    // picture and the statistics box than the one taken.
    int64_t least = Covered(got, kept);
    for (int y = area.y; y == area.y || y + c.h <= area.y + area.h; ++y)
        for (int x = area.x; x + c.w <= area.x + area.w; ++x)
            least = std::min(least, Covered(Box{x, y, c.w, c.h}, kept));
    EXPECT_EQ(least, Covered(got, kept)) << "at " << got.x << "," << got.y;
}

// The profile (640 x 360), measurements (845 x 240) and help windows with
// their frames, beside the main window where a desktop puts it.
INSTANTIATE_TEST_SUITE_P(
    Windows, Beside,
    ::testing::Values(
        Case{"RightOfTheMainWindowTopsLevel", {0, 0, 802, 723}, 642, 383, {802, 0, 0, 0}, kWide},
        Case{"RightKeptOnTheScreenWhenTallerThanTheRoomBelowTheTop",
             {0, 700, 802, 323},
             642,
             383,
             {802, 697, 0, 0},
             kWide},
        Case{"RightOnThePoolsScreenForANarrowWindow", {0, 0, 802, 723}, 402, 300, {802, 0, 0, 0}},
        Case{"LeftWhenTheRightIsFull", {478, 100, 802, 723}, 400, 300, {78, 100, 0, 0}},
        Case{"BelowWhenNeitherSideHasRoom", {0, 0, 802, 723}, 847, 263, {0, 723, 0, 0}},
        Case{"BelowMovedInsideTheScreen", {478, 0, 802, 723}, 847, 263, {433, 723, 0, 0}},
        Case{"TheProfileWindowCoversTheLeastOnThePoolsScreen",
             {0, 0, 802, 723},
             642,
             383,
             {-1, 0, 0, 0}},
        Case{"TheHelpWindowCoversTheLeastWhereNoSideHasRoom",
             {0, 0, 802, 723},
             602,
             583,
             {-1, 0, 0, 0}},
        Case{"AMainWindowInTheMiddle", {239, 150, 802, 723}, 847, 263, {-1, 0, 0, 0}},
        Case{"AWindowTallerThanTheScreenTakesItsTop", {0, 0, 802, 723}, 500, 1100, {-1, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The picture and the statistics box of a main window at 800 x 700 and
// grown, where the window lays them out (WindowGeometry).
TEST(KeptOf, ThePictureAndTheStatisticsBoxWhereTheWindowPutsThem) {
    Box kept[2];
    WindowPlacement::KeptOf(100, 50, 800, 700, kept);
    EXPECT_EQ(105, kept[0].x);
    EXPECT_EQ(55, kept[0].y);
    EXPECT_EQ(690, kept[0].w);
    EXPECT_EQ(400, kept[0].h);
    EXPECT_EQ(105, kept[1].x);
    EXPECT_EQ(665, kept[1].y);
    EXPECT_EQ(790, kept[1].w);
    EXPECT_EQ(80, kept[1].h);
    // 1000 high: 258 more for the picture, 42 for the strip (three rows).
    WindowPlacement::KeptOf(0, 0, 900, 1000, kept);
    EXPECT_EQ(790, kept[0].w);
    EXPECT_EQ(658, kept[0].h);
    EXPECT_EQ(615 + 258, kept[1].y);
    EXPECT_EQ(122, kept[1].h);
}

} // namespace
