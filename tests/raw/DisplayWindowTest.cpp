#include "DisplayWindow.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationOracle.h"

namespace {

// The straight line from black at lo to white at hi, in doubles, rounded
// half up: an answer written from the definition, not from the code's
// integer form.
int OracleGrey(int64_t v, int32_t lo, int32_t hi) {
    const double g = std::floor(255.0 * static_cast<double>(v - lo) / (hi - lo) + 0.5);
    return static_cast<int>(std::min(255.0, std::max(0.0, g)));
}

TEST(DisplayWindow, LevelsMapStraightFromBlackAtLoToWhiteAtHi) {
    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Make(500, 2500, w));
    struct Case {
        int64_t level;
        int grey;
    };
    const Case cases[] = {{0, 0},      {499, 0},    {500, 0},    {501, 0},
                          {508, 1},    {1000, 64},  {1500, 128}, {2000, 191},
                          {2499, 255}, {2500, 255}, {2501, 255}, {65535, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(w.Grey(c.level), c.grey) << "level " << c.level;

    // A ramp over every level around the window, rendered as a frame.
    std::vector<uint16_t> ramp(3200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint16_t>(i);
    std::vector<uint8_t> grey = {1, 2, 3};
    ASSERT_TRUE(w.Render(ramp.data(), ramp.size(), grey));
    ASSERT_EQ(grey.size(), ramp.size());
    for (size_t v = 0; v < ramp.size(); ++v)
        ASSERT_EQ(grey[v], OracleGrey(static_cast<int64_t>(v), 500, 2500)) << "level " << v;
    // Every length up to two groups of eight and past them, from an odd
    // start, so that the pixels after the last whole group are rendered too.
    for (size_t n = 0; n <= 19; ++n) {
        ASSERT_TRUE(w.Render(ramp.data() + 1495, n, grey));
        ASSERT_EQ(grey.size(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(grey[i], OracleGrey(static_cast<int64_t>(1495 + i), 500, 2500))
                << "length " << n << ", pixel " << i;
    }
}

TEST(DisplayWindow, NarrowSignedAndFullWindows) {
    DisplayWindow w;
    // Two levels apart: lo black, the middle level half way (127.5 up), hi white.
    ASSERT_TRUE(DisplayWindow::Make(10, 12, w));
    EXPECT_EQ(w.Grey(10), 0);
    EXPECT_EQ(w.Grey(11), 128);
    EXPECT_EQ(w.Grey(12), 255);
    // A difference window centred on 0: 0 is grey 128, the ends black and white.
    ASSERT_TRUE(DisplayWindow::Make(-300, 300, w));
    for (int64_t v : {-70000, -300, -299, -1, 0, 1, 150, 299, 300, 70000})
        EXPECT_EQ(w.Grey(v), OracleGrey(v, -300, 300)) << "difference " << v;
    EXPECT_EQ(w.Grey(0), 128);
    // The default is the full 16-bit range.
    const DisplayWindow full;
    EXPECT_EQ(full.Lo(), 0);
    EXPECT_EQ(full.Hi(), 65535);
    EXPECT_EQ(full.Grey(32768), OracleGrey(32768, 0, 65535));

    // Rendered frames agree with Grey for windows narrower than the 255
    // greys, wider ones, and ones that reach below 0 or above 65535.
    std::vector<uint16_t> ramp(65536);
    for (size_t v = 0; v < ramp.size(); ++v)
        ramp[v] = static_cast<uint16_t>(v);
    for (auto bounds : {std::pair<int32_t, int32_t>{10, 12},
                        {100, 400},
                        {-300, 300},
                        {0, 65535},
                        {60000, 70000},
                        {-5, 0}}) {
        DisplayWindow r;
        ASSERT_TRUE(DisplayWindow::Make(bounds.first, bounds.second, r));
        std::vector<uint8_t> grey;
        ASSERT_TRUE(r.Render(ramp.data(), ramp.size(), grey));
        for (size_t v = 0; v < ramp.size(); ++v)
            ASSERT_EQ(grey[v], OracleGrey(static_cast<int64_t>(v), bounds.first, bounds.second))
                << "level " << v << " in [" << bounds.first << ", " << bounds.second << "]";
    }

    // lo must lie below hi; a refused window leaves the old one.
    for (auto bounds : {std::pair<int32_t, int32_t>{7, 7}, {8, 7}}) {
        EXPECT_FALSE(DisplayWindow::Make(bounds.first, bounds.second, w));
        EXPECT_EQ(w.Lo(), -300);
        EXPECT_EQ(w.Hi(), 300);
    }
}

// The auto window against the sorted pixels: levels t and n - 1 - t for
// t = floor(n * 0.35 / 200).
TEST(DisplayWindow, AutoLeavesTheOutliersOutside) {
    // A radiograph-like spread of 1500 .. 2600 with a few hot and dead pixels
    // (fewer than t at each end), which a min-max window would stretch to.
    std::vector<uint16_t> levels = RandomLevels(/*n=*/1504 * 100, 1500, 2600, /*seed=*/7);
    for (size_t i = 0; i < 200; ++i)
        levels[i * 701] = i % 2 ? 65535 : 0;
    std::vector<uint16_t> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const size_t t = static_cast<size_t>(levels.size() * 0.35 / 200); // 263
    ASSERT_EQ(t, 263u);

    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Auto(levels.data(), levels.size(), w));
    EXPECT_EQ(w.Lo(), sorted[t]);
    EXPECT_EQ(w.Hi(), sorted[levels.size() - 1 - t]);
    EXPECT_GE(w.Lo(), 1500);
    EXPECT_LE(w.Hi(), 2600);
    // The same from a reader's histogram, whose bins leave out 65535.
    std::vector<int32_t> bins(65535, 0);
    for (uint16_t v : levels)
        if (v < 65535)
            ++bins[v];
    DisplayWindow fromBins;
    ASSERT_TRUE(DisplayWindow::AutoOfHistogram(bins, levels.size(), fromBins));
    EXPECT_EQ(fromBins.Lo(), w.Lo());
    EXPECT_EQ(fromBins.Hi(), w.Hi());
    // More outliers than t at the top: the window reaches them.
    for (size_t i = 0; i < 2 * t; ++i)
        levels[i * 61 + 3] = 60000;
    sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_TRUE(DisplayWindow::Auto(levels.data(), levels.size(), w));
    EXPECT_EQ(w.Lo(), sorted[t]);
    EXPECT_EQ(w.Hi(), 60000);
}

TEST(DisplayWindow, AutoOfCountsOneLevelAndNothing) {
    // Counts of differences from -3 up: -3 x1, 0 x1000, 5 x1. t = 1, so
    // both single ends fall outside and the window collapses onto 0.
    std::vector<uint64_t> counts(9, 0);
    counts[0] = 1;
    counts[3] = 1000;
    counts[8] = 1;
    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Auto(counts, /*firstLevel=*/-3, w));
    EXPECT_EQ(w.Lo(), 0);
    EXPECT_EQ(w.Hi(), 1);

    const std::vector<uint16_t> flat(1504, 4095);
    ASSERT_TRUE(DisplayWindow::Auto(flat.data(), flat.size(), w));
    EXPECT_EQ(w.Lo(), 4095);
    EXPECT_EQ(w.Hi(), 4096);

    DisplayWindow untouched;
    ASSERT_TRUE(DisplayWindow::Make(1, 2, untouched));
    EXPECT_FALSE(DisplayWindow::Auto(std::vector<uint64_t>(5, 0), 0, untouched));
    EXPECT_FALSE(DisplayWindow::Auto(flat.data(), 0, untouched));
    EXPECT_EQ(untouched.Lo(), 1);
    EXPECT_EQ(untouched.Hi(), 2);
}

// What the window prompt takes, and the reason for each answer it refuses.
TEST(DisplayWindow, ParseTakesTwoLevelsAndSaysWhatIsWrong) {
    struct Case {
        const char* text;
        bool taken;
        int32_t lo, hi;
        const char* reason;
    };
    const Case cases[] = {
        {"500,2500", true, 500, 2500, ""},
        {" 500 , 2500 ", true, 500, 2500, ""},
        {"-65535,65535", true, -65535, 65535, ""},
        {"10,11", true, 10, 11, ""},
        {"2500,500", false, 0, 0, "LO 2500 is not below HI 500"},
        {"700,700", false, 0, 0, "LO 700 is not below HI 700"},
        {"0,70000", false, 0, 0, "70000 is outside -65535 .. 65535"},
        {"-65536,0", false, 0, 0, "-65536 is outside -65535 .. 65535"},
        {"500", false, 0, 0, "\"500\" is not two whole levels LO,HI"},
        {"500,", false, 0, 0, "\"500,\" is not two whole levels LO,HI"},
        {"500;2500", false, 0, 0, "\"500;2500\" is not two whole levels LO,HI"},
        {"5.5,100", false, 0, 0, "\"5.5,100\" is not two whole levels LO,HI"},
        {"500,2500,3000", false, 0, 0, "\"500,2500,3000\" is not two whole levels LO,HI"},
        {"a,b", false, 0, 0, "\"a,b\" is not two whole levels LO,HI"},
        {"99999999999999999999,1", false, 0, 0,
         "\"99999999999999999999,1\" is not two whole levels LO,HI"},
    };
    for (const Case& c : cases) {
        DisplayWindow w;
        ASSERT_TRUE(DisplayWindow::Make(1, 2, w));
        std::string reason;
        EXPECT_EQ(DisplayWindow::Parse(c.text, w, reason), c.taken) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        EXPECT_EQ(w.Lo(), c.taken ? c.lo : 1) << c.text;
        EXPECT_EQ(w.Hi(), c.taken ? c.hi : 2) << c.text;
    }
}

// The level/width drag, against the rule written out in doubles: the width
// times 2^(right / 256), the centre moved by down / 256 widths.
TEST(DisplayWindow, DraggedWidensRightwardsAndRaisesTheCentreDownwards) {
    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Make(500, 2500, w));
    struct Case {
        int right, down;
        int32_t lo, hi;
    };
    const Case cases[] = {
        {0, 0, 500, 2500},         {256, 0, -500, 3500},
        {-256, 0, 1000, 2000},     {0, 128, 1500, 3500},
        {0, -128, -500, 1500},     {64, 32, 561, 2939},
        {-2560, 0, 1499, 1501},    {5000, 0, -64035, 65535},
        {0, 200000, 65534, 65535}, {0, -200000, -65535, -63535},
    };
    for (const Case& c : cases) {
        const DisplayWindow d = w.Dragged(c.right, c.down);
        EXPECT_EQ(d.Lo(), c.lo) << c.right << " right, " << c.down << " down";
        EXPECT_EQ(d.Hi(), c.hi) << c.right << " right, " << c.down << " down";
    }
    // 64 right, 32 down worked out: width 2000 * 2^0.25 = 2378.41 -> 2378,
    // centre 1500 + 250 = 1750, lo 1750 - 1189 = 561.
    const double width = std::round(2000 * std::exp2(64 / 256.0));
    EXPECT_EQ(width, 2378);
    EXPECT_EQ(std::floor(1750 - width / 2 + 0.5), 561);
}

} // namespace
