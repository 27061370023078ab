#include "ViewMath.h"

#include <cstdint>
#include <vector>

#include <FL/Fl_Image.H>

#include "ViewerCopy.h"

#include <gtest/gtest.h>

namespace {

TEST(ZoomLadder, StepsBetweenTheSlidersEndsAndStaysPutBeyondThem) {
    // The slider's lower end is the float 0.2 widened.
    EXPECT_EQ(static_cast<double>(0.2f), static_cast<double>(kZoomLadder[0]));
    EXPECT_EQ(3.0f, std::end(kZoomLadder)[-1]);
    struct Case {
        float from;
        int direction;
        float to;
    };
    const Case cases[] = {
        {0.45877659f, 1, 0.5f}, {0.45877659f, -1, 0.4f}, {1.0f, 1, 1.25f},   {1.0f, -1, 0.75f},
        {0.2f, -1, 0.2f},       {0.05f, 1, 0.2f},        {0.05f, -1, 0.05f}, {3.0f, 1, 3.0f},
        {2.9f, 1, 3.0f},        {6.9f, -1, 3.0f},        {6.9f, 1, 6.9f},    {1.0f, 0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.to, ZoomStep(c.from, c.direction)) << c.from << " " << c.direction;
    for (size_t i = 0; i + 1 < std::size(kZoomLadder); ++i) {
        EXPECT_EQ(kZoomLadder[i + 1], ZoomStep(kZoomLadder[i], 1));
        EXPECT_EQ(kZoomLadder[i], ZoomStep(kZoomLadder[i + 1], -1));
    }
}

const int kSizes[][2] = {{300, 690},  {300, 60},    {1504, 3459}, {1504, 300}, {2000, 690},
                         {7, 3},      {3, 7},       {1, 5},       {640, 640},  {1000, 2999},
                         {1000, 674}, {1504, 1013}, {1000, 200},  {2, 1},      {5, 1}};

// The viewer's copy decides which source pixel a zoomed pixel shows: the
// toolkit's copy, with the last column of a downscale taken from the image's
// last one. A one-row image whose pixel i carries i in its red and green
// bytes.
TEST(SourceIndexAt, AgreesWithTheViewersCopy) {
    for (const auto& s : kSizes) {
        const int kept = s[0], zoomed = s[1];
        std::vector<unsigned char> row(static_cast<size_t>(kept) * 3);
        for (int i = 0; i < kept; ++i) {
            row[3 * i] = static_cast<unsigned char>(i % 256);
            row[3 * i + 1] = static_cast<unsigned char>(i / 256);
        }
        Fl_RGB_Image image(row.data(), kept, 1, 3);
        const RgbPicture copy = ViewerCopy(image, zoomed, 1);
        ASSERT_EQ(zoomed, copy.w());
        for (int x = 0; x < zoomed; ++x) {
            const Rgb px = copy.at(x, 0);
            const int shown = px.r + 256 * px.g;
            ASSERT_EQ(shown, SourceIndexAt(x, kept, zoomed))
                << kept << " -> " << zoomed << " at " << x;
        }
        EXPECT_EQ(-1, SourceIndexAt(zoomed, kept, zoomed));
        EXPECT_EQ(-1, SourceIndexAt(-1, kept, zoomed));
    }
    EXPECT_EQ(-1, SourceIndexAt(0, 0, 10));
    EXPECT_EQ(-1, SourceIndexAt(0, 10, 0));
    // The fit of 1000 columns beside the main window's bar: the last screen
    // column shows 999, the one before it the toolkit's pick.
    EXPECT_EQ(999, SourceIndexAt(673, 1000, 674));
    EXPECT_EQ(997, SourceIndexAt(672, 1000, 674));
    // 64-bit products: a 30000-column offset times a 475000-column image.
    EXPECT_EQ(474968, SourceIndexAt(29998, 475000, 30000));
    EXPECT_EQ(474999, SourceIndexAt(29999, 475000, 30000));
}

// FirstOffsetOf is SourceIndexAt's inverse: pixel i covers exactly the
// offsets FirstOffsetOf(i) .. FirstOffsetOf(i + 1) - 1, none where it does not
// show, and the offsets before the picture and past it lie outside it.
TEST(FirstOffsetOf, StartsEveryPixelWhereSourceIndexAtShowsIt) {
    for (const auto& s : kSizes) {
        const int kept = s[0], zoomed = s[1];
        for (int i = 0; i < kept; ++i) {
            const int64_t first = FirstOffsetOf(i, kept, zoomed);
            const int64_t end = FirstOffsetOf(i + 1, kept, zoomed);
            ASSERT_LE(first, end) << kept << " -> " << zoomed << " pixel " << i;
            for (int64_t x = first; x < end; ++x)
                ASSERT_EQ(i, SourceIndexAt(x, kept, zoomed))
                    << kept << " -> " << zoomed << " offset " << x;
            if (first > 0) {
                ASSERT_LT(SourceIndexAt(first - 1, kept, zoomed), i)
                    << kept << " -> " << zoomed << " pixel " << i;
            }
        }
        EXPECT_EQ(0, FirstOffsetOf(0, kept, zoomed));
        EXPECT_EQ(zoomed, FirstOffsetOf(kept, kept, zoomed));
        EXPECT_LE(FirstOffsetOf(-1, kept, zoomed), 0);
        EXPECT_GT(FirstOffsetOf(kept + 1, kept, zoomed), zoomed - 1);
    }
    // 998 of 1000 at 674 would start at 673, where 999 shows: it shows
    // nowhere.
    EXPECT_EQ(673, FirstOffsetOf(998, 1000, 674));
    EXPECT_EQ(673, FirstOffsetOf(999, 1000, 674));
}

// Zooming in, every image pixel keeps at least one screen pixel, so the
// pointed pixel stays under the pointer whenever the scroll is not cut.
TEST(AnchoredScroll, KeepsThePointedPixelAcrossEveryZoomIn) {
    const int kept = 300;
    const int widths[] = {300, 375, 450, 600, 750, 900};
    for (int from : widths)
        for (int to : widths) {
            if (to < from)
                continue;
            for (int scroll = 0; scroll < from; scroll += 7)
                for (int pointer = 0; scroll + pointer < from && pointer < 400; pointer += 13) {
                    const int index = SourceIndexAt(scroll + pointer, kept, from);
                    const int limit = to; // as if the view were 0 wide: never cut from above
                    const int result = AnchoredScroll(scroll, pointer, from, to, kept, limit);
                    if (result == 0)
                        continue;
                    ASSERT_EQ(index, SourceIndexAt(result + pointer, kept, to))
                        << from << " -> " << to << ", scroll " << scroll << ", pointer " << pointer;
                }
        }
}

TEST(AnchoredScroll, IsCutToTheScrollRange) {
    EXPECT_EQ(0, AnchoredScroll(0, 10, 600, 300, 300, 0));
    EXPECT_EQ(66, AnchoredScroll(500, 600, 900, 750, 300, 66));
    // Out of the picture: the scroll only gets cut.
    EXPECT_EQ(40, AnchoredScroll(40, 900, 600, 900, 300, 216));
}

TEST(VisibleArea, TakesOffTheScrollbarsThePictureNeeds) {
    struct Case {
        int picW, picH, visW, visH;
    };
    const Case cases[] = {
        {690, 3459, 684, 394}, {300, 1504, 684, 400}, {60, 300, 690, 400},  {690, 400, 690, 400},
        {686, 401, 684, 394},  {691, 396, 684, 394},  {691, 394, 690, 394}, {684, 401, 684, 400},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        VisibleArea(690, 400, c.picW, c.picH, 6, w, h);
        EXPECT_EQ(c.visW, w) << c.picW << " x " << c.picH;
        EXPECT_EQ(c.visH, h) << c.picW << " x " << c.picH;
    }
}

} // namespace
