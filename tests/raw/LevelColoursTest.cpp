#include "LevelColours.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RenderVectors.h"

namespace {

using Rgb = ColourTable::Rgb;

ColourTable Named(const std::string& name) {
    ColourTable t;
    EXPECT_TRUE(ColourTable::Named(name, t)) << name;
    return t;
}

Rgb Pixel(const std::vector<uint8_t>& rgb, size_t i) {
    return Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
}

TEST(LevelColours, LevelsThroughAWindowAndATable) {
    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Make(1000, 3000, w));
    LevelColours colours;
    std::vector<uint8_t> rgb = {9};
    const std::vector<uint16_t> levels = {0, 999, 1000, 2000, 2999, 3000, 3001, 65535};
    EXPECT_FALSE(colours.Render(levels.data(), levels.size(), rgb)) << "rendered before Set";
    EXPECT_EQ(rgb.size(), 1u);

    ASSERT_TRUE(colours.Set(Named("hotcold"), w));
    ASSERT_TRUE(colours.Render(levels.data(), levels.size(), rgb));
    ASSERT_EQ(rgb.size(), 3 * levels.size());
    const Rgb want[] = {{0, 0, 255},     {0, 0, 255},     {0, 0, 0},   {128, 128, 128},
                        {255, 255, 255}, {255, 255, 255}, {255, 0, 0}, {255, 0, 0}};
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_TRUE(Pixel(rgb, i) == want[i]) << "level " << levels[i];

    // Every level, against the window's grey and the table's entry.
    const ColourTable viridis = Named("viridis");
    ASSERT_TRUE(colours.Set(viridis, w));
    std::vector<uint16_t> ramp(65536);
    for (size_t v = 0; v < ramp.size(); ++v)
        ramp[v] = static_cast<uint16_t>(v);
    ASSERT_TRUE(colours.Render(ramp.data(), ramp.size(), rgb));
    for (size_t v = 0; v < ramp.size(); ++v)
        ASSERT_TRUE(Pixel(rgb, v) == viridis.Entry(w.Grey(static_cast<int64_t>(v))))
            << "level " << v;
}

// Set works out only the values inside the window and fills the rest, so
// it is checked on windows that reach past either end of the values and
// after a narrower window, whose colours must all be replaced; RenderInto
// writes the 3n bytes it is given and no more.
TEST(LevelColours, EverySetReplacesEveryColour) {
    const ColourTable viridis = Named("viridis");
    const ColourTable hotcold = Named("hotcold");
    LevelColours colours;
    struct Case {
        int32_t lo, hi;
        const ColourTable* table;
    };
    const Case cases[] = {{1000, 1002, &viridis},   {-70000, -66000, &hotcold},
                          {70000, 80000, &hotcold}, {-70000, 70000, &viridis},
                          {65534, 65535, &hotcold}, {-65535, -65534, &viridis}};
    for (const Case& c : cases) {
        DisplayWindow w;
        ASSERT_TRUE(DisplayWindow::Make(c.lo, c.hi, w));
        ASSERT_TRUE(colours.Set(*c.table, w));
        for (int64_t v = LevelColours::kLowest; v <= LevelColours::kHighest; ++v) {
            const Rgb want = v < c.lo   ? c.table->Below()
                             : v > c.hi ? c.table->Above()
                                        : c.table->Entry(w.Grey(v));
            ASSERT_TRUE(colours.Colour(static_cast<int32_t>(v)) == want)
                << "window " << c.lo << ".." << c.hi << ", value " << v;
        }
    }
    const std::vector<uint16_t> levels = {0, 1, 65534, 65535, 40000};
    std::vector<uint8_t> rgb(3 * levels.size() + 4, 0xEE);
    ASSERT_TRUE(colours.RenderInto(levels.data(), levels.size(), rgb.data()));
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_TRUE(Pixel(rgb, i) == colours.Colour(levels[i])) << "level " << levels[i];
    for (size_t i = 3 * levels.size(); i < rgb.size(); ++i)
        EXPECT_EQ(rgb[i], 0xEE) << "byte " << i << " past the pixels";
    LevelColours unset;
    EXPECT_FALSE(unset.RenderInto(levels.data(), levels.size(), rgb.data()));
}

// A - B through the diverging table and a window centred on 0: no
// difference is white, the window's ends blue and red.
TEST(LevelColours, DifferencesCentredOnZero) {
    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Make(-200, 200, w));
    LevelColours colours;
    ASSERT_TRUE(colours.Set(Named("diverging"), w));
    const std::vector<uint16_t> a = {500, 500, 300, 700, 0, 65535, 100, 1000};
    const std::vector<uint16_t> b = {500, 700, 500, 500, 65535, 0, 200, 900};
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(colours.RenderDifference(a.data(), b.data(), a.size(), rgb));
    ASSERT_EQ(rgb.size(), 3 * a.size());
    const Rgb want[] = {{255, 255, 255}, {0, 0, 255}, {0, 0, 255},     {255, 0, 0},
                        {0, 0, 255},     {255, 0, 0}, {128, 128, 255}, {255, 129, 129}};
    for (size_t i = 0; i < a.size(); ++i) {
        const int32_t d = static_cast<int32_t>(a[i]) - b[i];
        EXPECT_TRUE(Pixel(rgb, i) == want[i])
            << "difference " << d << ": " << int(rgb[3 * i]) << ", " << int(rgb[3 * i + 1]) << ", "
            << int(rgb[3 * i + 2]);
        EXPECT_TRUE(colours.Colour(d) == want[i]) << "difference " << d;
    }
}

// Every kernel, on every length up to a few vector groups (the tails) and on
// a frame of random levels, against the table's own colour of each value.
TEST(LevelColours, EveryKernelGivesTheTablesColours) {
    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Make(-20000, 30000, w));
    LevelColours colours;
    ASSERT_TRUE(colours.Set(Named("hotcold"), w));
    std::vector<uint16_t> a(5000), b(5000);
    uint32_t seed = 12345;
    for (size_t i = 0; i < a.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        a[i] = static_cast<uint16_t>(seed >> 8);
        b[i] = static_cast<uint16_t>(seed >> 15);
    }
    a[0] = 65535;
    b[0] = 0;
    a[1] = 0;
    b[1] = 65535;
    for (RenderVectors limit :
         {RenderVectors::kNone, RenderVectors::kAvx2, RenderVectors::kAvx512}) {
        LimitRenderVectors(limit);
        for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{9}, size_t{10}, size_t{17},
                         size_t{26}, a.size()}) {
            std::vector<uint8_t> rgb(3 * n + 8, 0xEE);
            std::vector<uint8_t> diff;
            ASSERT_TRUE(colours.Render(a.data(), n, rgb));
            ASSERT_TRUE(colours.RenderDifference(a.data(), b.data(), n, diff));
            ASSERT_EQ(rgb.size(), 3 * n);
            ASSERT_EQ(diff.size(), 3 * n);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(Pixel(rgb, i) == colours.Colour(a[i]))
                    << "limit " << static_cast<int>(limit) << ", n " << n << ", pixel " << i;
                ASSERT_TRUE(Pixel(diff, i) == colours.Colour(static_cast<int32_t>(a[i]) - b[i]))
                    << "limit " << static_cast<int>(limit) << ", n " << n << ", pixel " << i;
            }
        }
    }
    LimitRenderVectors(RenderVectors::kAvx512);
}

// Painted in bands, against the table's colour of each difference: lengths
// that end inside a group of four, bands that start inside one, and more
// bands than pixels; each band's bytes must stop where the next band's
// start.
TEST(LevelColours, DifferencesPaintedInBandsAreThoseOfEachPixel) {
    DisplayWindow w;
    ASSERT_TRUE(DisplayWindow::Make(-3000, 3000, w));
    LevelColours colours;
    ASSERT_TRUE(colours.Set(Named("diverging"), w));
    std::vector<uint16_t> a(5003), b(5003);
    uint32_t seed = 777;
    for (size_t i = 0; i < a.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        a[i] = static_cast<uint16_t>(seed >> 16);
        b[i] = static_cast<uint16_t>((seed >> 4) & 0x1FFF);
    }
    a[2] = 0;
    b[2] = 65535;
    struct Case {
        size_t n;
        unsigned bands;
    };
    const Case cases[] = {{1, 1},  {1, 3},    {6, 2},    {7, 2},   {13, 3},
                          {22, 5}, {5003, 4}, {5003, 7}, {4999, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(colours.RenderDifference(a.data(), b.data(), c.n, rgb, c.bands));
        ASSERT_EQ(rgb.size(), 3 * c.n);
        for (size_t i = 0; i < c.n; ++i)
            ASSERT_TRUE(Pixel(rgb, i) == colours.Colour(static_cast<int32_t>(a[i]) - b[i]))
                << "n " << c.n << " in " << c.bands << " bands, pixel " << i;
    }
}

} // namespace
