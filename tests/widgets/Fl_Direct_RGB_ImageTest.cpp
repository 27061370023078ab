#include "Fl_Direct_RGB_Image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Scroll.H>

#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "ViewerCopy.h"

namespace {

// Neighbouring bytes, rows and channels all differ, so a copy that picks a
// wrong pixel, row or channel shows; padding bytes differ too, so a copy that
// reads them shows as well.
std::vector<uchar> noiseBytes(size_t n, uint32_t seed) {
    std::vector<uchar> b(n);
    uint32_t s = seed * 2654435761u + 1;
    for (uchar& c : b) {
        s = s * 1664525u + 1013904223u;
        c = static_cast<uchar>(s >> 24);
    }
    return b;
}

// The bytes an image holds, row by row, without any line padding.
std::vector<uchar> packed(const Fl_RGB_Image& img) {
    const size_t row = static_cast<size_t>(img.w()) * img.d();
    const size_t stride = img.ld() ? static_cast<size_t>(img.ld()) : row;
    std::vector<uchar> out(row * img.h());
    for (int y = 0; y < img.h(); ++y)
        std::memcpy(out.data() + row * y, img.array + stride * y, row);
    return out;
}

// Where two byte strings first differ, in pixels of the copy.
::testing::AssertionResult sameBytes(const Fl_RGB_Image& expected, const Fl_Image* actual) {
    auto* got = dynamic_cast<const Fl_Direct_RGB_Image*>(actual);
    if (!got)
        return ::testing::AssertionFailure() << "the copy is not an Fl_Direct_RGB_Image";
    if (got->w() != expected.w() || got->h() != expected.h() || got->d() != expected.d())
        return ::testing::AssertionFailure()
               << "copy " << got->w() << " x " << got->h() << " x " << got->d() << ", expected "
               << expected.w() << " x " << expected.h() << " x " << expected.d();
    const std::vector<uchar> e = packed(expected);
    const std::vector<uchar> a = packed(*got);
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] != a[i]) {
            const size_t px = i / expected.d();
            return ::testing::AssertionFailure()
                   << "byte " << i << " (pixel " << px % expected.w() << ", " << px / expected.w()
                   << ") is " << int(a[i]) << ", expected " << int(e[i]);
        }
    return ::testing::AssertionSuccess();
}

struct CopyCase {
    const char* name;
    int w, h, d, ld; // ld 0: rows packed
    int W, H;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

// The source image in both classes over the same bytes.
struct Source {
    std::vector<uchar> bytes;
    std::unique_ptr<Fl_RGB_Image> toolkit;
    std::unique_ptr<Fl_Direct_RGB_Image> direct;
    Source(int w, int h, int d, int ld, uint32_t seed) {
        // The last row without its padding, so the sanitizer build sees any
        // read past the picture.
        const size_t row = static_cast<size_t>(w) * d;
        const size_t stride = ld ? static_cast<size_t>(ld) : row;
        bytes = noiseBytes(stride * (h - 1) + row, seed);
        toolkit.reset(new Fl_RGB_Image(bytes.data(), w, h, d, ld));
        direct.reset(new Fl_Direct_RGB_Image(bytes.data(), w, h, d, ld));
    }
};

class DirectCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(DirectCopyTest, GivesTheToolkitsBytes) {
    const CopyCase& c = GetParam();
    Source src(c.w, c.h, c.d, c.ld, static_cast<uint32_t>(c.w * 31 + c.W));
    std::unique_ptr<Fl_Image> expected(src.toolkit->copy(c.W, c.H));
    std::unique_ptr<Fl_Image> actual(src.direct->copy(c.W, c.H));
    ASSERT_TRUE(expected);
    ASSERT_TRUE(actual);
    EXPECT_TRUE(sameBytes(*static_cast<Fl_RGB_Image*>(expected.get()), actual.get()));
    auto* got = static_cast<Fl_RGB_Image*>(actual.get());
    EXPECT_NE(got->array, src.bytes.data()) << "the copy must own its pixels";
    EXPECT_EQ(got->alloc_array, 1);
    EXPECT_EQ(got->ld(), 0);
}

// The main window's frames (1504 rows) fitted and zoomed, and the shapes at
// the edges of the stepping: sides of 1, primes, odd widths, padded lines.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DirectCopyTest,
    ::testing::Values(
        CopyCase{"FitOf2000", 2000, 1504, 3, 0, 690, 518},
        CopyCase{"Zoom3Of1504", 1504, 1504, 3, 0, 4512, 4512},
        CopyCase{"Zoom02Of2000", 2000, 1504, 3, 0, 400, 300},
        CopyCase{"TenColumnsFitted", 10, 1504, 3, 0, 690, 103776},
        CopyCase{"Up2point7", 101, 67, 3, 0, 272, 180},
        CopyCase{"DownNonInteger", 997, 991, 3, 0, 331, 409},
        CopyCase{"PrimesBothWays", 13, 1009, 3, 0, 1013, 7},
        CopyCase{"SameSize", 257, 129, 3, 0, 257, 129},
        CopyCase{"SameSizePadded", 257, 129, 3, 800, 257, 129},
        CopyCase{"OnePixelUp", 1, 1, 3, 0, 37, 23}, CopyCase{"OneColumnUp", 1, 50, 3, 0, 9, 101},
        CopyCase{"OneRowDown", 500, 1, 3, 0, 7, 1}, CopyCase{"ToOnePixel", 333, 211, 3, 0, 1, 1},
        CopyCase{"ToOneColumn", 333, 211, 3, 0, 1, 99},
        CopyCase{"OddWidthsPadded", 77, 45, 3, 240, 123, 61},
        CopyCase{"PaddedDown", 300, 40, 3, 907, 113, 17}, CopyCase{"Grey", 211, 97, 1, 0, 500, 45},
        CopyCase{"GreyPadded", 211, 97, 1, 215, 99, 200},
        CopyCase{"GreyAlpha", 64, 33, 2, 0, 190, 20}, CopyCase{"RgbAlpha", 64, 33, 4, 0, 31, 95},
        CopyCase{"RgbAlphaPadded", 64, 33, 4, 300, 131, 70}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

// Small random shapes of every depth, up and down, against the toolkit: the
// stepping's remainders take every value somewhere in here.
TEST(DirectCopySweep, RandomShapesGiveTheToolkitsBytes) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> side(1, 70);
    std::uniform_int_distribution<int> depth(1, 4);
    std::uniform_int_distribution<int> pad(0, 9);
    for (int i = 0; i < 1500; ++i) {
        const int w = side(rng), h = side(rng), d = depth(rng);
        const int ld = i % 3 == 0 ? w * d + pad(rng) : 0;
        const int W = side(rng) * (i % 2 ? 3 : 1), H = side(rng);
        Source src(w, h, d, ld, static_cast<uint32_t>(i));
        std::unique_ptr<Fl_Image> expected(src.toolkit->copy(W, H));
        std::unique_ptr<Fl_Image> actual(src.direct->copy(W, H));
        ASSERT_TRUE(sameBytes(*static_cast<Fl_RGB_Image*>(expected.get()), actual.get()))
            << w << " x " << h << " x " << d << " (ld " << ld << ") to " << W << " x " << H;
    }
}

// The rule the viewer's mapping builds on: column x of a copy W wide shows
// source column floor(x * w / W) (the viewer then shows the image's last
// column in the last of a downscale). Each column's bytes spell its own
// index, and the sides are ones the viewer makes.
TEST(DirectCopyMapping, ColumnXShowsSourceColumnFloorOfXTimesWOverW) {
    for (const int srcW : {40000, 1504, 10}) {
        std::vector<uchar> bytes(static_cast<size_t>(srcW) * 3);
        for (int x = 0; x < srcW; ++x) {
            bytes[3 * x] = static_cast<uchar>(x);
            bytes[3 * x + 1] = static_cast<uchar>(x >> 8);
            bytes[3 * x + 2] = static_cast<uchar>(x >> 16);
        }
        Fl_Direct_RGB_Image img(bytes.data(), srcW, 1, 3);
        for (const int W : {59748, 690, 4512, 33}) {
            std::unique_ptr<Fl_Image> c(img.copy(W, 1));
            const uchar* p = static_cast<Fl_RGB_Image*>(c.get())->array;
            for (int x = 0; x < W; ++x) {
                const long long shown = p[3 * x] | p[3 * x + 1] << 8 | p[3 * x + 2] << 16;
                ASSERT_EQ(shown, static_cast<long long>(x) * srcW / W)
                    << "column " << x << " of " << srcW << " -> " << W;
            }
        }
    }
}

TEST(DirectCopyEdges, SidesNotAboveZeroAndEmptyImagesAsTheToolkit) {
    Source src(20, 10, 3, 0, 1);
    EXPECT_EQ(src.direct->copy(0, 5), nullptr);
    EXPECT_EQ(src.direct->copy(5, -1), nullptr);
    // An image without pixels copies to one without pixels, of its own size.
    Fl_Direct_RGB_Image none(nullptr, 20, 10, 3);
    std::unique_ptr<Fl_Image> c(none.copy(40, 20));
    ASSERT_TRUE(dynamic_cast<Fl_Direct_RGB_Image*>(c.get()));
    EXPECT_EQ(c->w(), 20);
    EXPECT_EQ(static_cast<Fl_RGB_Image*>(c.get())->array, nullptr);
    // copy() without sides is a full-size copy.
    std::unique_ptr<Fl_Image> same(src.direct->copy());
    std::unique_ptr<Fl_Image> expected(src.toolkit->copy());
    EXPECT_TRUE(sameBytes(*static_cast<Fl_RGB_Image*>(expected.get()), same.get()));
}

// The program never changes the scaling mode, but another user of the class
// may: the toolkit's bilinear bytes then, still in this class.
TEST(DirectCopyEdges, BilinearScalingGivesTheToolkitsBytesToo) {
    Source src(50, 40, 3, 0, 2);
    Fl_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
    std::unique_ptr<Fl_Image> expected(src.toolkit->copy(77, 13));
    std::unique_ptr<Fl_Image> actual(src.direct->copy(77, 13));
    Fl_Image::RGB_scaling(FL_RGB_SCALING_NEAREST);
    EXPECT_TRUE(sameBytes(*static_cast<Fl_RGB_Image*>(expected.get()), actual.get()));
}

// ---- drawing ----

class DirectDrawTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gui::openDisplay()); }
};

// Two boxes side by side in one window, each with the picture as its label
// image: one drawn by the toolkit, one by the class. Each box reaches past the
// window's right or bottom edge, so both draws are cut by the clip.
TEST_F(DirectDrawTest, LabelImagesLookAsTheToolkitDrawsThem) {
    struct Shape {
        int w, h, d, ld;
    };
    for (const Shape& s : {Shape{301, 203, 3, 0}, Shape{150, 97, 1, 0}, Shape{120, 80, 3, 400},
                           Shape{90, 70, 4, 0}}) {
        Source src(s.w, s.h, s.d, s.ld, static_cast<uint32_t>(s.w));
        const int winW = 2 * s.w - 40;
        Fl_Double_Window win(0, 0, winW + 20, s.h - 15);
        auto* a = new Fl_Box(0, 0, s.w, s.h);
        auto* b = new Fl_Box(s.w, 0, s.w, s.h);
        win.end();
        a->image(src.toolkit.get());
        b->image(src.direct.get());
        ASSERT_TRUE(gui::showAndPaint(win));
        const int shownW = winW + 20 - s.w;
        EXPECT_TRUE(gui::samePicture(gui::readBack(win, 0, 0, shownW, s.h - 15),
                                     gui::readBack(win, s.w, 0, shownW, s.h - 15)))
            << s.w << " x " << s.h << " x " << s.d << " (ld " << s.ld << ")";
        win.hide();
        gui::settle();
    }
}

const int kViewX = 5; // the main window's viewer
const int kViewY = 5;
const int kViewW = 690;
const int kViewH = 400;

// A viewer in a window of its own, as the main window holds one.
struct ViewWindow {
    std::unique_ptr<Fl_Double_Window> win;
    Fl_ImageViewer* viewer;
    explicit ViewWindow(int y) {
        win.reset(new Fl_Double_Window(0, y, kViewW + 2 * kViewX, kViewH + 2 * kViewY));
        viewer = new Fl_ImageViewer(kViewX, kViewY, kViewW, kViewH);
        win->end();
    }
    // The scrollbars moved as a drag moves them: value, then their callback.
    void scrollTo(int x, int y) {
        viewer->hscrollbar.value(x);
        viewer->hscrollbar.do_callback();
        viewer->scrollbar.value(y);
        viewer->scrollbar.do_callback();
        gui::settle();
    }
    // Valid once drawn: the toolkit sets the scrollbars' ranges in draw().
    int maxX() const { return static_cast<int>(viewer->hscrollbar.maximum()); }
    int maxY() const { return static_cast<int>(viewer->scrollbar.maximum()); }
    RgbPicture shown() { return gui::readBack(*win, 0, 0, win->w(), win->h()); }
    // What the picture covers of the area inside the scrollbars.
    RgbPicture picture() {
        const int w = viewer->w() - (viewer->scrollbar.visible() ? viewer->scrollbar.w() : 0);
        const int h = viewer->h() - (viewer->hscrollbar.visible() ? viewer->hscrollbar.h() : 0);
        return gui::readBack(*win, viewer->x(), viewer->y(), std::min(w, viewer->imgw()),
                             std::min(h, viewer->imgh()));
    }
};

// The same zoomed picture in a viewer given a toolkit image and in one given
// this class, scrolled alike: every pixel of the two windows agrees, the
// strips a scroll leaves to be redrawn included.
TEST_F(DirectDrawTest, AZoomedViewScrollsAsTheToolkitDrawsIt) {
    Source src(1504, 1504, 3, 0, 3);
    // Well apart: a window that overlaps the other hides pixels from its read-back.
    ViewWindow toolkit(0), direct(kViewH + 2 * kViewY + 100);
    toolkit.viewer->image(src.toolkit.get());
    direct.viewer->image(src.direct.get());
    // 3.0 would be 4512 wide, within what the toolkit can draw.
    toolkit.viewer->multiplyratio(3.0f);
    direct.viewer->multiplyratio(3.0f);
    ASSERT_EQ(toolkit.viewer->imgw(), 4512);
    ASSERT_EQ(direct.viewer->imgw(), 4512);
    ASSERT_TRUE(gui::showAndPaint(*toolkit.win));
    ASSERT_TRUE(gui::showAndPaint(*direct.win));
    const int maxX = direct.maxX();
    const int maxY = direct.maxY();
    ASSERT_EQ(maxX, toolkit.maxX());
    ASSERT_EQ(maxY, toolkit.maxY());
    ASSERT_GT(maxX, 2333);
    ASSERT_GT(maxY, 1777);
    struct At {
        int x, y;
    };
    for (const At at : {At{0, 0}, At{100, 0}, At{100, 100}, At{2333, 1777}, At{maxX, maxY},
                        At{maxX - 100, maxY}, At{0, maxY}}) {
        toolkit.scrollTo(at.x, at.y);
        direct.scrollTo(at.x, at.y);
        EXPECT_EQ(direct.viewer->xposition(), at.x);
        EXPECT_EQ(direct.viewer->yposition(), at.y);
        EXPECT_TRUE(gui::samePicture(toolkit.shown(), direct.shown()))
            << "scrolled to " << at.x << ", " << at.y;
    }
}

struct FarCase {
    const char* name;
    int w, h; // the kept image
    float r;  // 0: fit to the width
    int zoomedW, zoomedH;
};

void PrintTo(const FarCase& c, std::ostream* os) {
    *os << c.name;
}

class DirectFarScrollTest : public DirectDrawTest, public ::testing::WithParamInterface<FarCase> {};

// Pictures far larger than X's coordinates, scrolled by their scrollbars to
// positions on both sides of 32767 and to their far ends: each shows exactly
// the toolkit's copy there, the last row and column included.
TEST_P(DirectFarScrollTest, EveryPartShowsExactly) {
    const FarCase& c = GetParam();
    Source src(c.w, c.h, 3, 0, 4);
    ViewWindow view(0);
    view.viewer->image(src.direct.get());
    if (c.r == 0.0f)
        view.viewer->fitwidth();
    else
        view.viewer->multiplyratio(c.r);
    ASSERT_EQ(view.viewer->imgw(), c.zoomedW);
    ASSERT_EQ(view.viewer->imgh(), c.zoomedH);
    ASSERT_TRUE(gui::showAndPaint(*view.win));
    // What X would show if it took the whole picture.
    const RgbPicture whole = ViewerCopy(*src.toolkit, c.zoomedW, c.zoomedH);
    const int maxX = view.maxX(), maxY = view.maxY();
    ASSERT_GT(std::max(maxX, maxY), 32767 + kViewW);
    auto expectAt = [&](int x, int y) {
        view.scrollTo(x, y);
        const RgbPicture shown = view.picture();
        EXPECT_TRUE(gui::samePicture(whole.crop(x, y, shown.w(), shown.h()), shown))
            << "scrolled to " << x << ", " << y;
    };
    for (const double f : {0.0, 0.3, 0.5, 0.8, 1.0}) {
        const int x = static_cast<int>(maxX * f), y = static_cast<int>(maxY * f);
        expectAt(x, y);
        // 100 pixels back, as a drag goes: the scroll moves what was drawn
        // and draws only the strips it opens.
        expectAt(std::max(0, x - 100), std::max(0, y - 100));
    }
}

// The 10-column frame fitted to the main window's viewer, beside its
// vertical bar, is 674 x 101369; a 40000-column strip at 3.0 is 120000
// columns.
INSTANTIATE_TEST_SUITE_P(PastX, DirectFarScrollTest,
                         ::testing::Values(FarCase{"TenColumnsFitted", 10, 1504, 0.0f, 674, 101369},
                                           FarCase{"VeryWideZoomed", 40000, 12, 3.0f, 120000, 36}),
                         [](const ::testing::TestParamInfo<FarCase>& info) {
                             return info.param.name;
                         });

} // namespace
