#include "LevelColours.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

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

} // namespace
