#include "Fl_ImageDisplayBox.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Ahead of FL/fl_draw.H, which brings in X11's macro `None`.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include "GuiTest.h"

namespace {

const Fl_Color kWindowColor = fl_rgb_color(0, 90, 160);
const Rgb kDark{50, 50, 50};
const Rgb kLight{100, 100, 100};

// r = x, g = y, b = x + 2y: every row and column differs, so a wrong pick by
// the scaling shows, and no pixel is ever pure red, a checkerboard grey or
// the window's colour.
struct Picture {
    std::vector<uchar> bytes;
    std::unique_ptr<Fl_RGB_Image> img;
    Picture(int w, int h) : bytes(static_cast<size_t>(w) * h * 3) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uchar* p = &bytes[(static_cast<size_t>(y) * w + x) * 3];
                p[0] = static_cast<uchar>(x);
                p[1] = static_cast<uchar>(y);
                p[2] = static_cast<uchar>(x + 2 * y);
            }
        img.reset(new Fl_RGB_Image(bytes.data(), w, h, 3));
    }
    // The picture as the box draws it at w x h: FLTK's own scaling copy.
    RgbPicture at(int w, int h) const {
        if (w == img->w() && h == img->h())
            return RgbPicture::of(*img);
        std::unique_ptr<Fl_Image> copy(img->copy(w, h));
        return RgbPicture::of(*copy);
    }
};

class DisplayBoxTest : public ::testing::Test {
protected:
    std::unique_ptr<Fl_Double_Window> win;
    Fl_ImageDisplayBox* box = nullptr;

    void SetUp() override { ASSERT_TRUE(gui::openDisplay()); }

    void build(int x, int y, int w, int h) {
        win.reset(new Fl_Double_Window(0, 0, x + w + 20, y + h + 20));
        win->color(kWindowColor);
        box = new Fl_ImageDisplayBox(x, y, w, h);
        win->end();
    }
    void show() { ASSERT_TRUE(gui::showAndPaint(*win)); }
    // The box with a one-pixel frame around it, so drawing outside the clip
    // shows. The whole window is redrawn: a transparent box paints nothing
    // over what it drew before.
    RgbPicture drawn() {
        win->redraw();
        return gui::readBack(*win, box->x() - 1, box->y() - 1, box->w() + 2, box->h() + 2);
    }
    RgbPicture frame() const {
        return RgbPicture(box->w() + 2, box->h() + 2, gui::toolkitColor(kWindowColor));
    }
    // Red guide lines framing a picture drawn at (dx, dy, dw, dh) in the box,
    // drawn into `pic` (box plus frame), cut to the box.
    void addGuides(RgbPicture& pic, int dx, int dy, int dw, int dh) const {
        const Rgb red = gui::toolkitColor(FL_RED);
        RgbPicture inner = pic.crop(1, 1, box->w(), box->h());
        inner.fill(0, dy - 1, box->w(), 1, red);
        inner.fill(0, dy + dh, box->w(), 1, red);
        inner.fill(dx - 1, 0, 1, box->h(), red);
        inner.fill(dx + dw, 0, 1, box->h(), red);
        pic.paste(inner, 1, 1);
    }
};

TEST_F(DisplayBoxTest, NewBoxDrawsNothingOfItsOwn) {
    build(30, 40, 100, 80);
    EXPECT_TRUE(box->transparent());
    EXPECT_TRUE(box->guidelines());
    EXPECT_EQ(box->drawhook(), nullptr);
    EXPECT_EQ(box->box(), FL_NO_BOX);
    show();
    EXPECT_TRUE(gui::samePicture(frame(), drawn()));
}

TEST_F(DisplayBoxTest, TransparentChoosesTheBoxType) {
    build(30, 40, 100, 80);
    box->transparent(false);
    EXPECT_FALSE(box->transparent());
    EXPECT_EQ(box->box(), FL_FLAT_BOX);
    box->transparent(true);
    EXPECT_EQ(box->box(), FL_NO_BOX);
}

struct CheckerCase {
    int x, y;
    std::vector<std::pair<int, int>> lightCells; // top-left corners, relative to the box
};

std::ostream& operator<<(std::ostream& os, const CheckerCase& c) {
    return os << "box at (" << c.x << ", " << c.y << ")";
}

class DisplayBoxChecker : public DisplayBoxTest,
                          public ::testing::WithParamInterface<CheckerCase> {};

// Each row's phase starts from its top coordinate halved, so it follows the
// box's y(): 0 / 2 is even (light first), 2 / 2 is odd (dark first).
TEST_P(DisplayBoxChecker, PhaseFollowsTheBoxsTop) {
    const CheckerCase& c = GetParam();
    build(c.x, c.y, 40, 20);
    box->transparent(false);
    show();
    RgbPicture expected(40, 20, kDark);
    for (const auto& cell : c.lightCells)
        expected.fill(cell.first, cell.second, 10, 10, kLight);
    EXPECT_TRUE(gui::samePicture(expected, gui::readBack(*win, c.x, c.y, 40, 20)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayBoxChecker,
    ::testing::Values(CheckerCase{1, 0, {{0, 0}, {20, 0}, {10, 10}, {30, 10}}},
                      CheckerCase{1, 2, {{10, 0}, {30, 0}, {0, 10}, {20, 10}}},
                      // 5 / 2 is 2, even: the same phase as at 0, whatever x().
                      CheckerCase{7, 5, {{0, 0}, {20, 0}, {10, 10}, {30, 10}}}));

struct PlacementCase {
    const char* name;
    int boxW, boxH, imgW, imgH;
    int x, y, w, h; // where the picture lands, relative to the box
};

std::ostream& operator<<(std::ostream& os, const PlacementCase& c) { return os << c.name; }

class DisplayBoxPlacement : public DisplayBoxTest,
                            public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(DisplayBoxPlacement, CentresAndShrinksTheForegroundToFit) {
    const PlacementCase& c = GetParam();
    build(30, 40, c.boxW, c.boxH);
    Picture pic(c.imgW, c.imgH);
    box->image(pic.img.get());
    show();
    RgbPicture expected = frame();
    RgbPicture inner = expected.crop(1, 1, c.boxW, c.boxH);
    inner.paste(pic.at(c.w, c.h), c.x, c.y);
    expected.paste(inner, 1, 1);
    addGuides(expected, c.x, c.y, c.w, c.h);
    EXPECT_TRUE(gui::samePicture(expected, drawn()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayBoxPlacement,
    ::testing::Values(
        PlacementCase{"FitsUnscaled", 100, 100, 50, 30, 25, 35, 50, 30},
        // 100/120 is 0.83333331f: 99.9999976 x 49.9999988 truncate to 99 x 49,
        // one short of the box's width, so 100 x 50.
        PlacementCase{"OnePixelCorrection", 100, 100, 120, 60, 0, 25, 100, 50},
        PlacementCase{"ByTheHeight", 300, 200, 100, 400, 125, 0, 50, 200},
        // The width decides: still taller than the box, cut at top and bottom.
        PlacementCase{"WidthDecides", 200, 100, 400, 300, 0, -25, 200, 150}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(DisplayBoxTest, BackgroundIsCentredAndCutNeverScaled) {
    build(30, 40, 100, 100);
    Picture bg(300, 200);
    Picture fg(50, 30);
    box->bgimage(bg.img.get());
    box->image(fg.img.get());
    EXPECT_EQ(box->bgimage(), bg.img.get());
    EXPECT_EQ(box->image(), fg.img.get());
    show();
    RgbPicture expected = frame();
    expected.paste(bg.at(300, 200).crop(100, 50, 100, 100), 1, 1);
    expected.paste(fg.at(50, 30), 1 + 25, 1 + 35);
    addGuides(expected, 25, 35, 50, 30);
    EXPECT_TRUE(gui::samePicture(expected, drawn()));
}

TEST_F(DisplayBoxTest, CheckerboardLiesBehindTheImages) {
    build(30, 40, 100, 100);
    Picture fg(50, 30);
    box->transparent(false);
    box->guidelines(false);
    box->image(fg.img.get());
    show();
    const RgbPicture actual = drawn();
    // Box (30, 40): 40 / 2 even, so light at the box's top-left corner.
    EXPECT_EQ(actual.at(1, 1), kLight);
    EXPECT_EQ(actual.at(1 + 10, 1), kDark);
    EXPECT_TRUE(gui::samePicture(fg.at(50, 30), actual.crop(1 + 25, 1 + 35, 50, 30)));
}

TEST_F(DisplayBoxTest, GuideLinesCanBeSwitchedOff) {
    build(30, 40, 100, 100);
    Picture fg(50, 30);
    box->image(fg.img.get());
    box->guidelines(false);
    EXPECT_FALSE(box->guidelines());
    show();
    RgbPicture expected = frame();
    expected.paste(fg.at(50, 30), 1 + 25, 1 + 35);
    EXPECT_TRUE(gui::samePicture(expected, drawn()));
}

TEST_F(DisplayBoxTest, NewForegroundReplacesTheScaledCopyAndUnloadDropsBoth) {
    build(30, 40, 100, 100);
    Picture big(120, 60);
    Picture small(50, 30);
    Picture bg(100, 100);
    box->image(big.img.get());
    show();
    // The scaled copy of `big` now exists; the sanitizer build's leak check
    // sees it if image() does not delete it.
    box->image(small.img.get());
    RgbPicture expected = frame();
    expected.paste(small.at(50, 30), 1 + 25, 1 + 35);
    addGuides(expected, 25, 35, 50, 30);
    EXPECT_TRUE(gui::samePicture(expected, drawn()));

    box->image(big.img.get());
    box->bgimage(bg.img.get());
    drawn();
    box->unloadimage();
    EXPECT_EQ(box->image(), nullptr);
    EXPECT_EQ(box->bgimage(), nullptr);
    EXPECT_TRUE(gui::samePicture(frame(), drawn()));
}

// Fills far beyond the box, so the picture shows whether the hook ran last
// and inside the box's clip.
class PaintingHook : public DisplayBoxHook {
public:
    int calls = 0;
    int w = -1, h = -1;
    void OnDraw(int W, int H) override {
        ++calls;
        w = W;
        h = H;
        fl_color(FL_GREEN);
        fl_rectf(0, 0, 2000, 2000);
    }
};

TEST_F(DisplayBoxTest, HookRunsLastInsideTheClipUntilRemoved) {
    build(30, 40, 100, 80);
    Picture fg(50, 30);
    PaintingHook hook;
    box->image(fg.img.get());
    box->drawhook(&hook);
    EXPECT_EQ(box->drawhook(), &hook);
    show();
    hook.calls = 0;
    RgbPicture expected = frame();
    expected.fill(1, 1, 100, 80, gui::toolkitColor(FL_GREEN));
    EXPECT_TRUE(gui::samePicture(expected, drawn()));
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(hook.w, 100);
    EXPECT_EQ(hook.h, 80);

    box->drawhook(nullptr);
    RgbPicture plain = frame();
    plain.paste(fg.at(50, 30), 1 + 25, 1 + 25);
    addGuides(plain, 25, 25, 50, 30);
    EXPECT_TRUE(gui::samePicture(plain, drawn()));
    EXPECT_EQ(hook.calls, 1);
}

// Four-channel pixels, stored row after row.
std::unique_ptr<Fl_RGB_Image> rgbaImage(std::vector<uchar>& px, int w, int h) {
    return std::unique_ptr<Fl_RGB_Image>(new Fl_RGB_Image(px.data(), w, h, 4));
}

std::vector<uchar> pixelOf(const Fl_RGB_Image& img, int x, int y) {
    const uchar* p = reinterpret_cast<const uchar*>(img.data()[0]) + (y * img.w() + x) * 4;
    return std::vector<uchar>(p, p + 4);
}

struct RefusedCase {
    const char* name;
    int w, h, depth;
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }

class BilinearRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BilinearRefused, LeavesTheOutputUntouched) {
    const RefusedCase& c = GetParam();
    std::vector<uchar> px(2 * 2 * 4, 7);
    Fl_RGB_Image src(px.data(), 2, 2 * 4 / c.depth, c.depth);
    Fl_RGB_Image sentinel(px.data(), 1, 1, 4);
    Fl_RGB_Image* out = &sentinel;
    BilinearResizeRGBA(&src, &out, c.w, c.h);
    EXPECT_EQ(out, &sentinel);
}

INSTANTIATE_TEST_SUITE_P(Cases, BilinearRefused,
                         ::testing::Values(RefusedCase{"ZeroWidth", 0, 4, 4},
                                           RefusedCase{"NegativeHeight", 4, -1, 4},
                                           RefusedCase{"ThreeChannels", 4, 4, 3}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(BilinearResize, TwoByTwoToFourByFourWeighsTheFourNeighbours) {
    // Channels that truncate differently: 12.75 -> 12, 63.75 -> 63, 191.25 -> 191.
    std::vector<uchar> px = {10, 200, 0, 255, 21, 100, 255, 0, //
                             0, 0, 0, 0, 255, 255, 255, 255};
    auto src = rgbaImage(px, 2, 2);
    Fl_RGB_Image previous(px.data(), 2, 2, 4);
    Fl_RGB_Image* out = &previous;
    BilinearResizeRGBA(src.get(), &out, 4, 4);
    ASSERT_NE(out, &previous);
    std::unique_ptr<Fl_RGB_Image> made(out);
    ASSERT_EQ(made->w(), 4);
    ASSERT_EQ(made->h(), 4);
    ASSERT_EQ(made->d(), 4);
    EXPECT_EQ(made->alloc_array, 1);
    EXPECT_EQ(pixelOf(*made, 0, 0), (std::vector<uchar>{10, 200, 0, 255}));
    // step 1/4: 0.75 * (0,0) + 0.25 * (1,0)
    EXPECT_EQ(pixelOf(*made, 1, 0), (std::vector<uchar>{12, 175, 63, 191}));
    // weights 9/16, 3/16, 3/16, 1/16: red 5.625 + 3.9375 + 0 + 15.9375 = 25.5
    EXPECT_EQ(pixelOf(*made, 1, 1), (std::vector<uchar>{25, 147, 63, 159}));
    // weights 1/16, 3/16, 3/16, 9/16 at source (0.75, 0.75)
    EXPECT_EQ(pixelOf(*made, 3, 3), (std::vector<uchar>{148, 174, 191, 159}));
    // The previous image is the caller's: still whole.
    EXPECT_EQ(previous.w(), 2);
}

struct ThinCase {
    const char* name;
    int srcW, srcH, outW, outH;
};

std::ostream& operator<<(std::ostream& os, const ThinCase& c) { return os << c.name; }

class BilinearThin : public ::testing::TestWithParam<ThinCase> {};

// A source one pixel wide (or high) has no right (lower) neighbour: the last
// column (row) stands in, so every output column (row) repeats it.
TEST_P(BilinearThin, NeighboursStayInsideTheSource) {
    const ThinCase& c = GetParam();
    std::vector<uchar> px(static_cast<size_t>(c.srcW) * c.srcH * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uchar>(40 * (i / 4) + i % 4);
    auto src = rgbaImage(px, c.srcW, c.srcH);
    Fl_RGB_Image* out = nullptr;
    BilinearResizeRGBA(src.get(), &out, c.outW, c.outH);
    ASSERT_NE(out, nullptr);
    std::unique_ptr<Fl_RGB_Image> made(out);
    for (int y = 0; y < c.outH; ++y)
        for (int x = 0; x < c.outW; ++x) {
            // Output pixel (x, y) samples source (x (w - 1) / W, y (h - 1) / H).
            const int sx = static_cast<int>(x * static_cast<double>(static_cast<float>(c.srcW - 1) / c.outW));
            const int sy = static_cast<int>(y * static_cast<double>(static_cast<float>(c.srcH - 1) / c.outH));
            ASSERT_EQ(pixelOf(*made, x, y), pixelOf(*src, sx, sy)) << "at (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, BilinearThin,
                         ::testing::Values(ThinCase{"OnePixel", 1, 1, 3, 3},
                                           ThinCase{"OneColumn", 1, 3, 2, 2},
                                           ThinCase{"OneRow", 3, 1, 2, 2}),
                         [](const ::testing::TestParamInfo<ThinCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
