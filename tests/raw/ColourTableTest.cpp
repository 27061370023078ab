/*
 * Tests ColourTable. Every listed name loads, and unknown or empty names are refused without
 * changing the table. The default table is a grey ramp. The viridis, hotcold and diverging tables
 * hold the entries and out-of-range colours that their definitions give.
 */
#include "ColourTable.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

using Rgb = ColourTable::Rgb;

std::string Text(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

// These are the Rec. 709 weights. The value is used only to compare the lightness of entries, not
// as an absolute measure.
double Luminance(const Rgb& c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// An unknown name fails the current test but still returns t, so the caller can go on checking.
ColourTable Named(const std::string& name) {
    ColourTable t;
    EXPECT_TRUE(ColourTable::Named(name, t)) << name;
    return t;
}

TEST(ColourTable, NamesAndTheGreyTable) {
    for (const std::string& name : ColourTable::Names())
        Named(name);
    // hotcold's Below colour is blue, so a refused name that reset or overwrote the table would
    // show in the check below.
    ColourTable kept = Named("hotcold");
    EXPECT_FALSE(ColourTable::Named("jet", kept));
    EXPECT_FALSE(ColourTable::Named("", kept));
    EXPECT_TRUE(kept.Below() == (Rgb{0, 0, 255})) << "a refused name changed the table";

    // A default-constructed table maps each value v to (v, v, v), with black below the range and
    // white above it.
    const ColourTable grey;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        ASSERT_TRUE(grey.Entry(v) == (Rgb{v, v, v})) << i << ": " << Text(grey.Entry(v));
    }
    EXPECT_TRUE(grey.Below() == (Rgb{0, 0, 0}));
    EXPECT_TRUE(grey.Above() == (Rgb{255, 255, 255}));
    EXPECT_TRUE(Named("grey").Entry(77) == grey.Entry(77));
}

// viridis(9) as R's viridisLite publishes it, blended linearly in doubles:
// the oracle is the definition of the table, written apart from its code.
TEST(ColourTable, ViridisFollowsItsAnchorsAndGrowsLighter) {
    const double anchors[9][3] = {{68, 1, 84},    {71, 45, 123},  {59, 82, 139},
                                  {44, 114, 142}, {33, 144, 140}, {39, 173, 129},
                                  {93, 200, 99},  {170, 220, 50}, {253, 231, 37}};
    const ColourTable viridis = Named("viridis");
    for (int i = 0; i < 256; ++i) {
        // The 256 entries are spread over the 8 segments between 9 anchors. For example, i 32
        // gives position 1.0039, so segment 1 with fraction 0.0039. The min caps i 255 at segment
        // 7 with fraction 1.
        const double position = i * 8.0 / 255.0;
        const int a = std::min(7, static_cast<int>(position));
        const double f = position - a;
        const Rgb& c = viridis.Entry(static_cast<uint8_t>(i));
        const int got[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k) {
            const double want = anchors[a][k] + (anchors[a + 1][k] - anchors[a][k]) * f;
            // A tolerance of half a level allows any rounding of the blended value to an integer
            // channel.
            ASSERT_LE(std::fabs(got[k] - want), 0.5 + 1e-9)
                << "grey " << i << " channel " << k << ": " << Text(c) << ", want " << want;
        }
    }
    EXPECT_TRUE(viridis.Entry(0) == (Rgb{0x44, 0x01, 0x54}));
    EXPECT_TRUE(viridis.Entry(255) == (Rgb{0xFD, 0xE7, 0x25}));
    EXPECT_TRUE(viridis.Below() == viridis.Entry(0));
    EXPECT_TRUE(viridis.Above() == viridis.Entry(255));
    // A perceptual map gets lighter all the way: a reversed or channel-swapped
    // table does not.
    for (int i = 16; i < 256; i += 16)
        EXPECT_GT(Luminance(viridis.Entry(static_cast<uint8_t>(i))),
                  Luminance(viridis.Entry(static_cast<uint8_t>(i - 16))))
            << "grey " << i;
}

TEST(ColourTable, HotColdMarksOutsideAndDivergingIsWhiteAtItsMiddle) {
    const ColourTable hot = Named("hotcold");
    EXPECT_TRUE(hot.Below() == (Rgb{0, 0, 255}));
    EXPECT_TRUE(hot.Above() == (Rgb{255, 0, 0}));
    // hotcold's entries inside the range stay grey; only Below and Above carry colour.
    for (int i : {0, 1, 128, 254, 255}) {
        const uint8_t v = static_cast<uint8_t>(i);
        EXPECT_TRUE(hot.Entry(v) == (Rgb{v, v, v})) << i << ": " << Text(hot.Entry(v));
    }

    const ColourTable div = Named("diverging");
    EXPECT_TRUE(div.Entry(0) == (Rgb{0, 0, 255}));
    EXPECT_TRUE(div.Entry(128) == (Rgb{255, 255, 255}));
    EXPECT_TRUE(div.Entry(255) == (Rgb{255, 0, 0}));
    // Entry 64 lies half-way between blue at 0 and white at 128, so red and green are expected at
    // half of 255, rounded to 128.
    EXPECT_TRUE(div.Entry(64) == (Rgb{128, 128, 255})) << Text(div.Entry(64));
    EXPECT_TRUE(div.Below() == div.Entry(0));
    EXPECT_TRUE(div.Above() == div.Entry(255));
    // Blue fades into white below the middle, red grows out of it above.
    for (int i = 1; i < 256; ++i) {
        const Rgb& c = div.Entry(static_cast<uint8_t>(i));
        const Rgb& before = div.Entry(static_cast<uint8_t>(i - 1));
        // Up to entry 128, blue stays full and red equals green without ever falling. Above 128,
        // red stays full and green equals blue without ever rising.
        if (i <= 128)
            EXPECT_TRUE(c.b == 255 && c.r == c.g && c.r >= before.r) << i << ": " << Text(c);
        else
            EXPECT_TRUE(c.r == 255 && c.g == c.b && c.g <= before.g) << i << ": " << Text(c);
    }
}

} // namespace
