#include "Fl_ImageViewer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>

#include "Fl_Direct_RGB_Image.h"
#include "GuiTest.h"
#include "ImageOverlay.h"
#include "ViewerCopy.h"

// After gtest: the toolkit's drawing header brings in X11's macros (None).
#include <FL/fl_draw.H>

namespace {

// Every row and column differs (r = x, g = y), so any wrong choice of source
// pixel by a scaling shows, and no pixel is ever the viewer's grey.
std::vector<uchar> patternBytes(int w, int h) {
    std::vector<uchar> px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uchar>(x);
            p[1] = static_cast<uchar>(y);
            p[2] = static_cast<uchar>(x + 2 * y);
        }
    return px;
}

// A caller's image with the buffer it wraps.
struct Picture {
    std::vector<uchar> bytes;
    std::unique_ptr<Fl_RGB_Image> img;
    Picture(int w, int h)
        : bytes(patternBytes(w, h)), img(new Fl_RGB_Image(bytes.data(), w, h, 3)) {}
    // What FLTK's own scaling copy makes of it, with the last column and row
    // of a downscale the image's own: the expected picture for a zoom.
    RgbPicture scaled(int w, int h) const { return ViewerCopy(*img, w, h); }
    RgbPicture asIs() const { return RgbPicture::of(*img); }
};

const int kViewerX = 10;
const int kViewerY = 10;

class ImageViewerTest : public ::testing::Test {
protected:
    std::unique_ptr<Fl_Double_Window> win;
    Fl_ImageViewer* viewer = nullptr;

    void SetUp() override { ASSERT_TRUE(gui::openDisplay()); }

    void build(int w, int h) {
        win.reset(new Fl_Double_Window(0, 0, w + 2 * kViewerX, h + 2 * kViewerY));
        viewer = new Fl_ImageViewer(kViewerX, kViewerY, w, h);
        win->end();
    }
    void show() { ASSERT_TRUE(gui::showAndPaint(*win)); }
    // The viewer's area, in viewer coordinates.
    RgbPicture shown(int x, int y, int w, int h) {
        viewer->redraw();
        return gui::readBack(*win, kViewerX + x, kViewerY + y, w, h);
    }
    Rgb background() const { return gui::toolkitColor(viewer->color()); }
};

TEST_F(ImageViewerTest, StartsEmptyWithAHiddenPlaceholderAndClosesItsGroup) {
    win.reset(new Fl_Double_Window(0, 0, 300, 200));
    viewer = new Fl_ImageViewer(kViewerX, kViewerY, 200, 150);
    Fl_Box* after = new Fl_Box(250, 10, 20, 20);
    win->end();

    EXPECT_EQ(after->parent(), win.get());
    EXPECT_EQ(viewer->box(), FL_FLAT_BOX);
    EXPECT_EQ(viewer->type(), Fl_Scroll::BOTH);
    // The two scrollbars and the inner box.
    EXPECT_EQ(viewer->children(), 3);
    EXPECT_EQ(viewer->imgw(), 10);
    EXPECT_EQ(viewer->imgh(), 10);
    EXPECT_EQ(viewer->multiplyratio(), 1.0f);
    show();
    EXPECT_TRUE(gui::allPixels(shown(0, 0, 200, 150), background()));
}

TEST_F(ImageViewerTest, ZoomAndFitsBeforeAnyImageChangeNothing) {
    build(200, 150);
    viewer->multiplyratio(3.0f);
    viewer->fitwidth();
    viewer->fitheight();
    EXPECT_EQ(viewer->multiplyratio(), 1.0f);
    EXPECT_EQ(viewer->imgw(), 10);
    EXPECT_EQ(viewer->imgh(), 10);
    show();
    EXPECT_TRUE(gui::allPixels(shown(0, 0, 200, 150), background()));
}

TEST_F(ImageViewerTest, ShowsItsOwnCopyAfterTheCallerFreedImageAndBuffer) {
    build(300, 200);
    RgbPicture expected;
    {
        // The caller wipes its buffer, then frees it and its image, all
        // before the first draw: a viewer that still used either would show
        // black, or read freed memory.
        const size_t bytes = 100 * 50 * 3;
        uchar* buffer = new uchar[bytes];
        const std::vector<uchar> pattern = patternBytes(100, 50);
        std::copy(pattern.begin(), pattern.end(), buffer);
        Fl_RGB_Image* img = new Fl_RGB_Image(buffer, 100, 50, 3);
        expected = RgbPicture::of(*img);
        viewer->image(img);
        std::fill(buffer, buffer + bytes, 0);
        delete img;
        delete[] buffer;
    }
    show();
    EXPECT_EQ(viewer->imgw(), 100);
    EXPECT_EQ(viewer->imgh(), 50);
    EXPECT_TRUE(gui::samePicture(expected, shown(0, 0, 100, 50)));
    EXPECT_TRUE(gui::allPixels(shown(100, 0, 200, 200), background()));
    EXPECT_TRUE(gui::allPixels(shown(0, 50, 100, 150), background()));
}

TEST_F(ImageViewerTest, ZoomScalesTheKeptImageFromTheTopLeftCorner) {
    build(400, 300);
    Picture pic(100, 50);
    viewer->image(pic.img.get());
    viewer->multiplyratio(2.0f);
    show();
    EXPECT_EQ(viewer->multiplyratio(), 2.0f);
    EXPECT_EQ(viewer->imgw(), 200);
    EXPECT_EQ(viewer->imgh(), 100);
    EXPECT_TRUE(gui::samePicture(pic.scaled(200, 100), shown(0, 0, 200, 100)));
    EXPECT_TRUE(gui::allPixels(shown(200, 0, 200, 300), background()));
}

TEST_F(ImageViewerTest, EveryZoomStartsFromTheFullSizeCopy) {
    build(400, 300);
    Picture pic(100, 50);
    // 0.7 then 0.5: nearest-neighbour picks of a 70-wide copy differ from
    // those of the original, where 2.0 then 0.5 would happen to coincide.
    const RgbPicture direct = pic.scaled(50, 25);
    std::unique_ptr<Fl_Image> first(pic.img->copy(70, 35));
    std::unique_ptr<Fl_Image> chained(first->copy(50, 25));
    ASSERT_FALSE(gui::samePicture(direct, RgbPicture::of(*chained)));

    viewer->image(pic.img.get());
    viewer->multiplyratio(0.7f);
    viewer->multiplyratio(0.5f);
    show();
    EXPECT_EQ(viewer->imgw(), 50);
    EXPECT_EQ(viewer->imgh(), 25);
    EXPECT_TRUE(gui::samePicture(direct, shown(0, 0, 50, 25)));
}

TEST_F(ImageViewerTest, NewImageAfterAZoomShowsAtOneToOneAndKeepsTheRatio) {
    build(400, 300);
    Picture first(100, 50);
    Picture second(60, 40);
    viewer->image(first.img.get());
    viewer->multiplyratio(2.0f);
    viewer->image(second.img.get());
    show();
    EXPECT_EQ(viewer->multiplyratio(), 2.0f);
    EXPECT_EQ(viewer->imgw(), 60);
    EXPECT_EQ(viewer->imgh(), 40);
    EXPECT_TRUE(gui::samePicture(second.asIs(), shown(0, 0, 60, 40)));
    EXPECT_TRUE(gui::allPixels(shown(60, 0, 340, 300), background()));
}

TEST_F(ImageViewerTest, NullImageChangesNothing) {
    build(400, 300);
    Picture pic(100, 50);
    viewer->image(pic.img.get());
    viewer->multiplyratio(2.0f);
    viewer->image(nullptr);
    show();
    EXPECT_EQ(viewer->multiplyratio(), 2.0f);
    EXPECT_EQ(viewer->imgw(), 200);
    EXPECT_EQ(viewer->imgh(), 100);
    EXPECT_TRUE(gui::samePicture(pic.scaled(200, 100), shown(0, 0, 200, 100)));
}

TEST_F(ImageViewerTest, NewImageShowsFromItsTopLeftAfterTheUserScrolled) {
    build(200, 150);
    Picture big(400, 300);
    Picture next(300, 250);
    viewer->image(big.img.get());
    show();
    viewer->scroll_to(100, 50);
    gui::settle();
    viewer->image(next.img.get());
    // Both scrollbars are up: the picture shows in the rest of the viewer.
    const int sb = Fl::scrollbar_size();
    EXPECT_TRUE(gui::samePicture(next.asIs().crop(0, 0, 200 - sb, 150 - sb),
                                 shown(0, 0, 200 - sb, 150 - sb)));
}

// The viewer fits the main window's 1504-row frames into its 690 columns:
// 690/1504 as a float times 1504 must round to 690, not truncate to 689.
TEST_F(ImageViewerTest, FitWidthGivesExactlyTheViewersWidth) {
    build(690, 400);
    Picture pic(1504, 100);
    viewer->image(pic.img.get());
    viewer->fitwidth();
    show();
    EXPECT_EQ(viewer->multiplyratio(), 690.0f / 1504.0f);
    EXPECT_FLOAT_EQ(viewer->multiplyratio(), 0.45877659f);
    EXPECT_EQ(viewer->imgw(), 690);
    EXPECT_EQ(viewer->imgh(), 45);
    // A box one column short would leave the viewer's grey in column 689.
    EXPECT_TRUE(gui::samePicture(pic.scaled(690, 45), shown(0, 0, 690, 45)));
}

// 1000 x 1504 fitted into 690 x 400: as wide as the viewer (0.69) it would
// be 1037 high and its last columns (from 977 on, under a 16-pixel bar) would
// lie under the vertical scrollbar, with a horizontal bar to reach them. It
// gets the 674 columns beside the bar: no horizontal bar, and the bright
// right edge (columns 990 on) on screen up to the bar. The toolkit's
// nearest-neighbour pick would end on column 998 (floor(673 * 1000 / 674));
// the viewer ends on 999.
TEST_F(ImageViewerTest, FitWidthShowsTheLastColumnsBesideTheVerticalBar) {
    build(690, 400);
    const int w = 1000, h = 1504;
    std::vector<uchar> bytes(static_cast<size_t>(w) * h * 3, 40);
    for (int y = 0; y < h; ++y)
        std::fill_n(&bytes[(static_cast<size_t>(y) * w + 990) * 3], 10 * 3, uchar{255});
    Fl_RGB_Image img(bytes.data(), w, h, 3);
    viewer->image(&img);
    viewer->fitwidth();
    show();
    const int bar = Fl::scrollbar_size();
    EXPECT_EQ(viewer->multiplyratio(), viewer->fitwidthratio());
    ASSERT_EQ(viewer->imgw(), 690 - bar);
    int ax = 0, ay = 0, aw = 0, ah = 0;
    viewer->picturearea(ax, ay, aw, ah);
    EXPECT_EQ(aw, 690 - bar);
    EXPECT_EQ(ah, 400) << "no horizontal scrollbar";
    EXPECT_TRUE(viewer->scrollbar.visible());
    EXPECT_FALSE(viewer->hscrollbar.visible());
    const RgbPicture expected = ViewerCopy(img, viewer->imgw(), viewer->imgh());
    const RgbPicture screen = shown(0, 0, 690 - bar, 400);
    EXPECT_TRUE(gui::samePicture(expected.crop(0, 0, 690 - bar, 400), screen));
    const Rgb white{255, 255, 255};
    for (int y = 0; y < 400; y += 57)
        EXPECT_EQ(screen.at(690 - bar - 1, y), white) << "the right edge at row " << y;
    int column = -1, row = -1;
    ASSERT_TRUE(viewer->nearestpixel(kViewerX + 5000, kViewerY + 10, column, row));
    EXPECT_EQ(column, 999) << "a drag past the right edge stops at the image's last column";
}

// The bright column of a sensor's edge, alone: 1000 x 1504 fitted beside the
// bar, it is the last screen column (673), top to bottom and nowhere else,
// and the view's mapping says so both ways.
TEST_F(ImageViewerTest, TheImagesLastColumnIsTheLastColumnOnScreenAtFit) {
    build(690, 400);
    const int w = 1000, h = 1504;
    std::vector<uchar> bytes(static_cast<size_t>(w) * h * 3, 40);
    for (int y = 0; y < h; ++y)
        std::fill_n(&bytes[(static_cast<size_t>(y) * w + w - 1) * 3], 3, uchar{255});
    Fl_RGB_Image img(bytes.data(), w, h, 3);
    viewer->image(&img);
    viewer->fitwidth();
    show();
    const int last = 690 - Fl::scrollbar_size() - 1;
    ASSERT_EQ(viewer->imgw(), last + 1);
    const RgbPicture screen = shown(0, 0, last + 1, 400);
    EXPECT_TRUE(gui::allPixels(screen.crop(last, 0, 1, 400), Rgb{255, 255, 255}));
    EXPECT_TRUE(gui::allPixels(screen.crop(0, 0, last, 400), Rgb{40, 40, 40}));

    const ImageToScreen map = viewer->mapping();
    EXPECT_EQ(map.X(int64_t{w - 1}), map.clipX + last);
    EXPECT_EQ(map.X(int64_t{w}), map.clipX + last + 1);
    int column = -1, row = -1;
    ASSERT_TRUE(viewer->imagepixel(map.clipX + last, map.clipY + 200, column, row));
    EXPECT_EQ(column, w - 1);
    ASSERT_TRUE(viewer->imagepixel(map.clipX + last - 1, map.clipY + 200, column, row));
    EXPECT_EQ(column, 997) << "the column before keeps the toolkit's pick";
}

struct EdgeCase {
    const char* name;
    float ratio; // 0: fitted to the width
    int zoomedW, zoomedH;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerEdges : public ImageViewerTest, public ::testing::WithParamInterface<EdgeCase> {};

// A downscaled picture scrolled to its far corner: its last column and row
// show the image's last ones (the pattern's red and green spell column and
// row, 999 and 1503 modulo 256), the mapping reaches them from the screen,
// from past the edges and from the image, and a strip of the middle is the
// toolkit's copy byte for byte.
TEST_P(ViewerEdges, LastColumnAndRowOnScreenAndInTheMapping) {
    const EdgeCase& c = GetParam();
    build(690, 400);
    const int w = 1000, h = 1504;
    Picture pic(w, h);
    viewer->image(pic.img.get());
    if (c.ratio == 0.0f)
        viewer->fitwidth();
    else
        viewer->multiplyratio(c.ratio);
    show();
    ASSERT_EQ(viewer->imgw(), c.zoomedW);
    ASSERT_EQ(viewer->imgh(), c.zoomedH);
    viewer->scrollpicture(INT_MAX / 2, INT_MAX / 2);
    gui::settle();
    int sx = 0, sy = 0;
    ASSERT_TRUE(viewer->pictureoffset(sx, sy));
    const ImageToScreen map = viewer->mapping();
    ASSERT_EQ(sx + map.clipW, c.zoomedW) << "scrolled to the right end";
    ASSERT_EQ(sy + map.clipH, c.zoomedH) << "scrolled to the bottom";

    const RgbPicture screen = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
    EXPECT_TRUE(gui::samePicture(
        pic.scaled(c.zoomedW, c.zoomedH).crop(sx, sy, map.clipW, map.clipH), screen));
    const int lastX = map.clipW - 1, lastY = map.clipH - 1;
    for (int y = 0; y < map.clipH; y += 37)
        ASSERT_EQ(screen.at(lastX, y).r, (w - 1) % 256) << "last column, row " << y;
    for (int x = 0; x < map.clipW; x += 37)
        ASSERT_EQ(screen.at(x, lastY).g, (h - 1) % 256) << "last row, column " << x;
    EXPECT_EQ(screen.at(lastX, lastY),
              (Rgb{(w - 1) % 256, (h - 1) % 256, (w - 1 + 2 * (h - 1)) % 256}));

    int column = -1, row = -1;
    ASSERT_TRUE(viewer->imagepixel(map.clipX + lastX, map.clipY + lastY, column, row));
    EXPECT_EQ(column, w - 1);
    EXPECT_EQ(row, h - 1);
    ASSERT_TRUE(viewer->nearestpixel(map.clipX + 5000, map.clipY + 5000, column, row));
    EXPECT_EQ(column, w - 1) << "a drag past the right edge";
    EXPECT_EQ(row, h - 1) << "a drag past the bottom";
    EXPECT_EQ(map.X(int64_t{w - 1}), map.clipX + lastX);
    EXPECT_EQ(map.X(int64_t{w}), map.clipX + lastX + 1);
    EXPECT_EQ(map.Y(int64_t{h - 1}), map.clipY + lastY);
    EXPECT_EQ(map.Y(int64_t{h}), map.clipY + lastY + 1);

    // Everything before the last column and row is the toolkit's own copy.
    std::unique_ptr<Fl_Image> toolkit(pic.img->copy(c.zoomedW, c.zoomedH));
    const RgbPicture plain = RgbPicture::of(*toolkit);
    const int stripX = map.clipW / 2;
    EXPECT_TRUE(gui::samePicture(plain.crop(sx + stripX, sy, 40, map.clipH - 1),
                                 screen.crop(stripX, 0, 40, map.clipH - 1)));
    EXPECT_TRUE(gui::samePicture(plain.crop(sx, sy, map.clipW - 1, map.clipH - 1),
                                 screen.crop(0, 0, map.clipW - 1, map.clipH - 1)));
    EXPECT_NE(plain.at(c.zoomedW - 1, c.zoomedH - 1), screen.at(lastX, lastY))
        << "the toolkit's copy ends elsewhere";
}

// Fitted beside the toolkit's 16-pixel bar: 674 x 1013, scrolled 613 down;
// at the zoom slider's lowest step: 200 x 300, no scrolling.
INSTANTIATE_TEST_SUITE_P(Downscales, ViewerEdges,
                         ::testing::Values(EdgeCase{"fit", 0.0f, 674, 1013},
                                           EdgeCase{"fifth", 0.2f, 200, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageViewerTest, FitHeightGivesTheViewersHeight) {
    build(300, 200);
    Picture pic(50, 400);
    viewer->image(pic.img.get());
    viewer->fitheight();
    show();
    EXPECT_EQ(viewer->multiplyratio(), 0.5f);
    EXPECT_EQ(viewer->imgw(), 25);
    EXPECT_EQ(viewer->imgh(), 200);
    EXPECT_TRUE(gui::samePicture(pic.scaled(25, 200), shown(0, 0, 25, 200)));
}

TEST_F(ImageViewerTest, ZoomToNothingLeavesTheBoxWithoutAPicture) {
    build(300, 200);
    Picture pic(100, 50);
    viewer->image(pic.img.get());
    viewer->multiplyratio(0.001f);
    show();
    EXPECT_EQ(viewer->multiplyratio(), 0.001f);
    EXPECT_EQ(viewer->imgw(), 0);
    EXPECT_EQ(viewer->imgh(), 0);
    EXPECT_TRUE(gui::allPixels(shown(0, 0, 300, 200), background()));
    // The kept copy survives: a later zoom shows the picture again.
    viewer->multiplyratio(1.0f);
    EXPECT_TRUE(gui::samePicture(pic.asIs(), shown(0, 0, 100, 50)));
}

TEST_F(ImageViewerTest, UnloadHidesThePictureAndKeepsSizeAndRatio) {
    build(300, 200);
    Picture pic(100, 50);
    viewer->image(pic.img.get());
    viewer->multiplyratio(2.0f);
    show();
    viewer->unloadimage();
    EXPECT_EQ(viewer->multiplyratio(), 2.0f);
    EXPECT_EQ(viewer->imgw(), 200);
    EXPECT_EQ(viewer->imgh(), 100);
    EXPECT_TRUE(gui::allPixels(shown(0, 0, 300, 200), background()));
    // Nothing kept: a zoom now has nothing to scale.
    viewer->multiplyratio(3.0f);
    EXPECT_EQ(viewer->multiplyratio(), 2.0f);
}

TEST_F(ImageViewerTest, DeletingTheViewerLeavesTheCallersImageAlone) {
    build(300, 200);
    Picture pic(100, 50);
    const std::vector<uchar> before = pic.bytes;
    viewer->image(pic.img.get());
    viewer->multiplyratio(2.0f);
    show();
    // The leak checker of the sanitizer build sees any copy left behind.
    delete viewer;
    viewer = nullptr;
    EXPECT_EQ(win->children(), 0);
    EXPECT_EQ(reinterpret_cast<const uchar*>(pic.img->data()[0]), pic.bytes.data());
    EXPECT_EQ(pic.bytes, before);
}

// The scaled size the viewer makes of a W x H image at ratio r.
int scaledSide(int side, float r) {
    return static_cast<int>(static_cast<float>(side) * r);
}

struct BoundCase {
    const char* name;
    int w, h;
    float r;
    int maxSide; // INT_MAX: the memory bound alone, as for an Fl_Direct_RGB_Image
    int expectW, expectH;
};

// Named in test listings, not dumped as bytes.
void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundedRatioTest : public ::testing::TestWithParam<BoundCase> {};

// Each limit in turn, and the ratios no zoom can use: the copy at the ratio
// given back has the expected size, and the next float ratio up would break
// a limit, so no larger ratio was left unused.
TEST_P(BoundedRatioTest, GivesTheLargestRatioWhoseCopyFits) {
    const BoundCase& c = GetParam();
    const float r = Fl_ImageViewer::boundedratio(c.w, c.h, c.r, c.maxSide, c.maxSide);
    EXPECT_EQ(scaledSide(c.w, r), c.expectW);
    EXPECT_EQ(scaledSide(c.h, r), c.expectH);
    if (c.expectW == scaledSide(c.w, c.r) && c.expectH == scaledSide(c.h, c.r)) {
        EXPECT_EQ(r, c.r) << "a ratio within the limits stays as it is";
        return;
    }
    const float up = std::nextafter(r, std::numeric_limits<float>::infinity());
    const int upW = scaledSide(c.w, up);
    const int upH = scaledSide(c.h, up);
    EXPECT_TRUE(upW > c.maxSide || upH > c.maxSide ||
                static_cast<long long>(upW) * upH > Fl_ImageViewer::kMaxZoomedPixels)
        << "the ratio " << up << " fits too";
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const int kX = Fl_ImageViewer::kMaxZoomedSide;
const int kAny = INT_MAX;

// 100 x 50 at the largest ratio: 16384 x 8192 is the pixel bound exactly.
// The main window's widest frames at 3.0 are held by memory alone.
INSTANTIATE_TEST_SUITE_P(
    Limits, BoundedRatioTest,
    ::testing::Values(BoundCase{"WithinLimits", 100, 50, 2.0f, kX, 200, 100},
                      BoundCase{"TooWide", 20000, 10, 2.0f, kX, 32767, 16},
                      BoundCase{"TooTall", 10, 40000, 1.0f, kX, 8, 32767},
                      BoundCase{"WideWithoutTheXBound", 20000, 10, 2.0f, kAny, 40000, 20},
                      BoundCase{"TallWithoutTheXBound", 10, 1504, 69.0f, kAny, 690, 103776},
                      BoundCase{"WideFrameAt3", 40000, 1504, 3.0f, kAny, 59758, 2246},
                      BoundCase{"TooManyPixels", 100, 100, 120.0f, kX, 11585, 11585},
                      BoundCase{"Huge", 100, 50, 1e30f, kAny, 16384, 8192},
                      BoundCase{"Infinite", 100, 50, kInf, kX, 16384, 8192},
                      BoundCase{"NotANumber", 100, 50, kNaN, kAny, 16384, 8192},
                      BoundCase{"MinusInfinity", 100, 50, -kInf, kX, 16384, 8192},
                      BoundCase{"Zero", 100, 50, 0.0f, kAny, 16384, 8192},
                      BoundCase{"Negative", 100, 50, -1.0f, kX, 16384, 8192}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

// At 2.0 a 20000-wide image would need a 40000-wide copy. X draws nothing
// whose far edge lies beyond 32767 in the window, and the viewer sits at
// x = 10: the zoom is held at the widest copy that still shows, 32757, the
// ratio read back says so, and both ends of that copy are on screen.
TEST_F(ImageViewerTest, AZoomTooWideForXIsHeldAtTheWidestCopyThatShows) {
    build(400, 300);
    Picture pic(20000, 10);
    viewer->image(pic.img.get());
    viewer->multiplyratio(2.0f);
    const int widest = Fl_ImageViewer::kMaxZoomedSide - kViewerX;
    const float r = viewer->multiplyratio();
    EXPECT_EQ(r, Fl_ImageViewer::boundedratio(20000, 10, 2.0f, widest,
                                              Fl_ImageViewer::kMaxZoomedSide - kViewerY));
    ASSERT_EQ(viewer->imgw(), widest);
    ASSERT_EQ(viewer->imgh(), scaledSide(10, r));
    show();
    const RgbPicture expected = pic.scaled(widest, viewer->imgh());
    const int visible = 400;
    EXPECT_TRUE(gui::samePicture(expected.crop(0, 0, visible, 16), shown(0, 0, visible, 16)));
    viewer->scroll_to(widest - visible, 0);
    gui::settle();
    EXPECT_TRUE(gui::samePicture(expected.crop(widest - visible, 0, visible, 16),
                                 shown(0, 0, visible, 16)));
}

// An image that draws only what shows is held by memory alone: the same
// 20000-column strip at 2.0 is 40000 wide, and its far end is on screen.
TEST_F(ImageViewerTest, ADirectImageIsNotHeldAtXsWidth) {
    build(400, 300);
    Picture pic(20000, 10);
    Fl_Direct_RGB_Image direct(pic.bytes.data(), 20000, 10, 3);
    viewer->image(&direct);
    viewer->multiplyratio(2.0f);
    EXPECT_EQ(viewer->multiplyratio(), 2.0f);
    ASSERT_EQ(viewer->imgw(), 40000);
    ASSERT_EQ(viewer->imgh(), 20);
    show();
    const RgbPicture expected = pic.scaled(40000, 20);
    viewer->scroll_to(40000 - 400, 0);
    gui::settle();
    EXPECT_TRUE(gui::samePicture(expected.crop(40000 - 400, 0, 400, 20), shown(0, 0, 400, 20)));
}

// The toolkit counts a copy's bytes in an int: 1000000 x 1504 x 3 would wrap
// and its copy would read far past the caller's buffer. The viewer refuses it
// and is left empty, as for a copy that fails, without reading the buffer.
TEST_F(ImageViewerTest, AnImageTooLargeToCopyLeavesTheViewerEmpty) {
    build(300, 200);
    Picture pic(100, 50);
    viewer->image(pic.img.get());
    viewer->multiplyratio(2.0f);
    std::vector<uchar> pixel(3, 0);
    Fl_RGB_Image huge(pixel.data(), 1000000, 1504, 3);
    viewer->image(&huge);
    show();
    EXPECT_EQ(viewer->multiplyratio(), 2.0f);
    EXPECT_TRUE(gui::allPixels(shown(0, 0, 300, 200), background()));
    viewer->multiplyratio(1.0f);
    EXPECT_EQ(viewer->multiplyratio(), 2.0f) << "a zoom found something to scale";
}

} // namespace

// The view's geometry asked of the widget alone: for points all over the
// visible picture, the pixel the mapping names is the pixel on screen there
// (the pattern's red and green are its column and row).
struct GeometryCase {
    const char* name;
    float ratio; // 0: fitted to the width
    int scrollX, scrollY;
    int wantX, wantY; // the scroll position the viewer holds
};

const GeometryCase kGeometryCases[] = {
    {"fit", 0.0f, 0, 0, 0, 0},
    {"actual", 1.0f, 0, 0, 0, 0},
    {"actualScrolled", 1.0f, 37, 21, 37, 21},
    {"three", 3.0f, 0, 0, 0, 0},
    {"threeScrolled", 3.0f, 101, 52, 101, 52},
    // 600 x 450 in a 120 x 90 view with both of the toolkit's 16-pixel bars:
    // held at the far ends.
    {"threePastTheEnd", 3.0f, 100000, 100000, 600 - (120 - 16), 450 - (90 - 16)},
    {"fifth", 0.2f, 0, 0, 0, 0},
    {"fifthCannotScroll", 0.2f, 5, 5, 0, 0},
};

class ViewerGeometry : public ImageViewerTest,
                       public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(ViewerGeometry, MapsWindowPointsToThePixelsOnScreen) {
    const GeometryCase& c = GetParam();
    build(120, 90);
    show();
    Picture pic(200, 150);
    viewer->image(pic.img.get());
    if (c.ratio == 0.0f)
        viewer->fitwidth();
    else
        viewer->multiplyratio(c.ratio);
    viewer->scrollpicture(c.scrollX, c.scrollY);
    gui::settle();

    int sx = -1, sy = -1;
    ASSERT_TRUE(viewer->pictureoffset(sx, sy));
    EXPECT_EQ(c.wantX, sx);
    EXPECT_EQ(c.wantY, sy);
    int ax = 0, ay = 0, aw = 0, ah = 0;
    viewer->picturearea(ax, ay, aw, ah);
    const int visW = std::min(aw, viewer->imgw() - sx);
    const int visH = std::min(ah, viewer->imgh() - sy);
    const RgbPicture screen = shown(0, 0, 120, 90);
    // Every third point, and the last column and row of the visible picture.
    auto points = [](int from, int count) {
        std::vector<int> at;
        for (int i = 0; i < count; i += 3)
            at.push_back(from + i);
        at.push_back(from + count - 1);
        return at;
    };
    int checked = 0;
    for (int y : points(ay, visH))
        for (int x : points(ax, visW)) {
            int column = -1, row = -1;
            ASSERT_TRUE(viewer->imagepixel(x, y, column, row)) << x << "," << y;
            const Rgb seen = screen.at(x - kViewerX, y - kViewerY);
            ASSERT_EQ(column, seen.r) << "at window " << x << "," << y;
            ASSERT_EQ(row, seen.g) << "at window " << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 50);
    int column = -1, row = -1;
    EXPECT_FALSE(viewer->imagepixel(ax - 1, ay, column, row)) << "left of the view";
    EXPECT_FALSE(viewer->imagepixel(ax + visW, ay + visH, column, row)) << "past the picture";
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerGeometry, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Marks image pixels in pure red, which the pattern never holds.
class MarkPixels : public ImageOverlay {
public:
    int column, row, w, h;
    MarkPixels(int c, int r, int mw, int mh) : column(c), row(r), w(mw), h(mh) {}
    void DrawOverlay(const ImageToScreen& map) const override {
        int x = 0, y = 0, cw = 0, ch = 0;
        if (!map.Clip(column, row, w, h, x, y, cw, ch))
            return;
        fl_color(FL_RED);
        fl_rectf(x, y, cw, ch);
    }
};

TEST_F(ImageViewerTest, OverlayCoversExactlyItsImagePixelsAtEveryZoom) {
    build(120, 90);
    show();
    Picture pic(200, 150);
    viewer->image(pic.img.get());
    const MarkPixels mark(30, 20, 3, 2);
    viewer->overlay(&mark);
    const Rgb red = gui::toolkitColor(FL_RED);
    const struct {
        float ratio;
        int scrollX, scrollY;
    } zooms[] = {{0.6f, 0, 0}, {1.0f, 0, 0}, {3.0f, 60, 40}, {0.2f, 0, 0}, {1.25f, 7, 3}};
    for (const auto& z : zooms) {
        viewer->multiplyratio(z.ratio);
        viewer->scrollpicture(z.scrollX, z.scrollY);
        gui::settle();
        const RgbPicture screen = shown(0, 0, 120, 90);
        int marked = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                int column = -1, row = -1;
                const bool inMark = viewer->imagepixel(kViewerX + x, kViewerY + y, column, row) &&
                                    column >= 30 && column < 33 && row >= 20 && row < 22;
                ASSERT_EQ(inMark, screen.at(x, y) == red)
                    << "zoom " << z.ratio << " at view " << x << "," << y << " pixel " << column
                    << "," << row;
                marked += inMark;
            }
        EXPECT_GT(marked, 0) << "zoom " << z.ratio;
    }
    viewer->overlay(nullptr);
}

// The image's last columns and rows marked, each zoom scrolled to its far
// corner: the red covers exactly the screen pixels that show them, the last
// screen column and row of a downscale included.
TEST_F(ImageViewerTest, OverlayOfTheLastColumnsAndRowsCoversTheirScreenPixels) {
    build(120, 90);
    show();
    Picture pic(200, 150);
    viewer->image(pic.img.get());
    const MarkPixels mark(197, 148, 3, 2);
    viewer->overlay(&mark);
    const Rgb red = gui::toolkitColor(FL_RED);
    for (const float ratio : {0.6f, 0.2f, 0.45f, 1.0f, 3.0f}) {
        viewer->multiplyratio(ratio);
        viewer->scrollpicture(100000, 100000);
        gui::settle();
        const RgbPicture screen = shown(0, 0, 120, 90);
        int marked = 0, last = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                int column = -1, row = -1;
                const bool over = viewer->imagepixel(kViewerX + x, kViewerY + y, column, row);
                const bool inMark = over && column >= 197 && row >= 148;
                ASSERT_EQ(inMark, screen.at(x, y) == red)
                    << "zoom " << ratio << " at view " << x << "," << y << " pixel " << column
                    << "," << row;
                marked += inMark;
                last += over && column == 199 && row == 149;
            }
        EXPECT_GT(last, 0) << "zoom " << ratio << ": the corner pixel shows";
        EXPECT_GT(marked, 0) << "zoom " << ratio;
    }
    viewer->overlay(nullptr);
}
