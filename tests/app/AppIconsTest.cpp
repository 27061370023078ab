/*
 * Checks that the embedded application icons decode with FLTK's PNG loader as five square RGBA
 * images ordered from 256 down to 16 pixels, each with a nearly transparent top-left corner and an
 * opaque, light centre.
 */
#include "AppIcons.h"

#include <memory>

#include <FL/Fl_PNG_Image.H>
#include <gtest/gtest.h>

namespace {

TEST(AppIcons, AreFiveSquareRgbaPngsLargestFirst) {
    const int sizes[] = {256, 48, 32, 24, 16};
    ASSERT_EQ(5, kAppIconCount);
    for (int i = 0; i < kAppIconCount; ++i) {
        SCOPED_TRACE(sizes[i]);
        Fl_PNG_Image png("icon", kAppIcons[i].data, kAppIcons[i].size);
        EXPECT_EQ(sizes[i], png.w());
        EXPECT_EQ(sizes[i], png.h());
        EXPECT_EQ(4, png.d()) << "the transparent corners need an alpha channel";
        // The corner lies outside the rounded film, the centre on the tooth.
        const auto* px = reinterpret_cast<const unsigned char*>(png.data()[0]);
        EXPECT_LT(px[3], 16) << "top-left corner (almost) transparent";
        // Four bytes per pixel, row sizes / 2, column sizes / 2. For 16 pixels this is (8 x 16 +
        // 8) x 4 = byte 544.
        const unsigned char* centre = px + ((sizes[i] / 2) * sizes[i] + sizes[i] / 2) * 4;
        EXPECT_EQ(255, centre[3]);
        EXPECT_GT(centre[0], 200) << "light tooth in the middle";
    }
}

} // namespace
