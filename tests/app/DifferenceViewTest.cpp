#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>

#include "DialogMain.h"
#include "Fl_ImageViewer.h"
#include "Fl_ProfilePlot.h"
#include "GuiTest.h"
#include "MeasurementsWindow.h"
#include "PngReadBack.h"
#include "ProfileWindow.h"
#include "WindowTest.h"

namespace {

const int kWidth = 200;
const int kRows = 1504;
const int kDifferingRows = 200;

using Levels = std::vector<uint16_t>;

template <typename F> Levels Frame(int width, F f) {
    Levels levels(static_cast<size_t>(width) * kRows);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < width; ++x)
            levels[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(f(x, y));
    return levels;
}

int Base(int x, int y) {
    return 20000 + (x * 7 + y * 13) % 401;
}

// A - B: 3 (x - 100) in the top 200 rows (-300 .. 297, each value in one
// column), 0 below, so that the colours' window is set by the tails of the
// top rows and most of the frame shows 0.
int Planted(int x, int y) {
    return y < kDifferingRows ? 3 * (x - 100) : 0;
}

Levels FrameA() {
    return Frame(kWidth, Base);
}
Levels FrameB() {
    return Frame(kWidth, [](int x, int y) { return Base(x, y) - Planted(x, y); });
}

// The colours' half width M from the definition: the larger magnitude of
// the differences at 0-based places t and n - 1 - t of all of them sorted,
// t = n * 0.35 / 200 rounded down.
int HalfWidth(std::vector<int> d) {
    std::sort(d.begin(), d.end());
    const size_t t = static_cast<size_t>(std::floor(static_cast<double>(d.size()) * 0.35 / 200));
    return std::max({1, -d[t], d[d.size() - 1 - t]});
}

// The diverging table from its definition: blue (0, 0, 255) at -M through
// white at 0 to red at +M, grey g = 255 (v + M) / 2M rounded halves up;
// blue below the window, red above. 128 steps blue to white, 127 white to
// red, each channel rounded halves up.
Rgb Diverging(int v, int m) {
    if (v < -m)
        return {0, 0, 255};
    if (v > m)
        return {255, 0, 0};
    const int g = static_cast<int>(std::floor(255.0 * (v + m) / (2.0 * m) + 0.5));
    const auto blend = [](int a, int b, int k, int steps) {
        return static_cast<uint8_t>(std::floor(a + (b - a) * static_cast<double>(k) / steps + 0.5));
    };
    if (g <= 128)
        return {blend(0, 255, g, 128), blend(0, 255, g, 128), 255};
    return {255, blend(255, 0, g - 128, 127), blend(255, 0, g - 128, 127)};
}

struct Figures {
    long long n = 0;
    double mean = 0, sd = 0;
    int min = 0, max = 0, median = 0;
};

// As numpy: d.mean(), d.std(ddof=1), d.min(), d.max(), and the median as a
// frame's is taken (the value at place n / 2 sorted).
Figures FiguresOf(std::vector<int> d) {
    Figures f;
    f.n = static_cast<long long>(d.size());
    f.mean = std::accumulate(d.begin(), d.end(), 0.0) / f.n;
    double squares = 0;
    for (int v : d)
        squares += (v - f.mean) * (v - f.mean);
    f.sd = std::sqrt(squares / (f.n - 1));
    std::sort(d.begin(), d.end());
    f.min = d.front();
    f.max = d.back();
    f.median = d[d.size() / 2];
    return f;
}

// A - B over the rectangle, with A raised by `offset` everywhere.
std::vector<int> Differences(int x0, int y0, int w, int h, int offset = 0) {
    std::vector<int> d;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            d.push_back(Planted(x, y) + offset);
    return d;
}

std::string StatisticsLine(int x, int y, int w, int h, int offset = 0) {
    const Figures f = FiguresOf(Differences(x, y, w, h, offset));
    char text[200];
    std::snprintf(text, sizeof text, "A - B %d,%d %dx%d: n=%lld mean=%.3f SD=%.3f min=%d max=%d", x,
                  y, w, h, f.n, f.mean, f.sd, f.min, f.max);
    return text;
}

class DifferenceViewTest : public WindowTest {
protected:
    std::string a, b;

    void SetUp() override {
        WindowTest::SetUp();
        a = dir.writeLevels("a.raw", FrameA());
        b = dir.writeLevels("ref.raw", FrameB());
        dialog->LoadChosen(a);
        gui::settle();
    }
    DifferenceFeature& difference() { return dialog->Features().difference; }
    // X with the chooser answering `name`.
    void switchOnWith(const std::string& name) {
        prompts.answers.push_back({0, name});
        EXPECT_EQ(1, key('x', 0, "x"));
    }
    // The readout with the pointer over image pixel (column, row) at 1:1.
    std::string readoutAt(int column, int row) {
        int ax = 0, ay = 0, aw = 0, ah = 0;
        dialog->Viewer()->picturearea(ax, ay, aw, ah);
        int ox = 0, oy = 0;
        dialog->Viewer()->pictureoffset(ox, oy);
        at(ax + column - ox, ay + row - oy);
        Fl::handle(FL_MOVE, win);
        return dialog->Features().view.ReadoutText();
    }
};

// X with no B held opens the chooser; the picture on the screen is A - B
// through the diverging table, pixel for pixel as its definition gives it:
// 0 white, the ends of the window blue and red, past them blue and red.
TEST_F(DifferenceViewTest, XShowsTheDifferenceInDivergingColours) {
    switchOnWith(b);
    EXPECT_EQ(1, prompts.chooserCalls);
    EXPECT_EQ("Choose the frame B to subtract (A - B)", prompts.title);
    EXPECT_EQ(dir.path(), prompts.directory);
    ASSERT_TRUE(difference().On()) << (prompts.alerts.empty() ? "" : prompts.alerts[0]);
    EXPECT_TRUE(prompts.alerts.empty());

    std::vector<int> all = Differences(0, 0, kWidth, kRows);
    const int m = HalfWidth(all);
    EXPECT_EQ(294, m); // the worked value: places 526 and 300273 hold -294 and 291
    EXPECT_EQ(m, difference().Colours().Hi());
    EXPECT_EQ(-m, difference().Colours().Lo());

    EXPECT_EQ(1, key('1', 0, "1"));
    gui::settle();
    Fl_ImageViewer& viewer = *dialog->Viewer();
    int ax = 0, ay = 0, aw = 0, ah = 0;
    viewer.picturearea(ax, ay, aw, ah);
    const int w = std::min(aw, viewer.imgw()), h = std::min(ah, viewer.imgh());
    ASSERT_GT(w, 100);
    ASSERT_GT(h, kDifferingRows);
    const RgbPicture shot = gui::readBack(*win, ax, ay, w, h);
    ASSERT_FALSE(shot.empty());
    int checked = 0, differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int column = 0, row = 0;
            ASSERT_TRUE(viewer.imagepixel(ax + x, ay + y, column, row));
            const Rgb expected = Diverging(Planted(column, row), m);
            if (shot.at(x, y) != expected && differing++ == 0)
                ADD_FAILURE() << "screen " << x << "," << y << " (pixel " << column << "," << row
                              << ", A - B = " << Planted(column, row) << ") shows " << shot.at(x, y)
                              << ", expected " << expected;
            ++checked;
        }
    EXPECT_EQ(0, differing) << "of " << checked;
    // The planted landmarks, by name.
    EXPECT_EQ((Rgb{255, 255, 255}), Diverging(0, m));
    EXPECT_EQ((Rgb{0, 0, 255}), Diverging(-m, m));
    EXPECT_EQ((Rgb{255, 0, 0}), Diverging(m, m));
    EXPECT_EQ((Rgb{128, 128, 255}), Diverging(-147, m)); // grey 64 of 128 towards white

    // X again: the grey picture of A as before.
    EXPECT_EQ(1, key('x', 0, "x"));
    EXPECT_FALSE(difference().On());
    const RgbPicture grey = gui::readBack(*win, ax, ay, 1, 1);
    const Rgb g = grey.at(0, 0);
    EXPECT_TRUE(g.r == g.g && g.g == g.b) << g;
    EXPECT_EQ(1, prompts.chooserCalls) << "B is held: X asks for no frame";
    EXPECT_EQ(1, key('x', 0, "x"));
    EXPECT_TRUE(difference().On());
    EXPECT_EQ(1, prompts.chooserCalls);
}

// The strip gives the statistics of A - B over the whole frame, then over
// the region once one is selected, against numpy's figures worked out here;
// the readout gives A, B and A - B.
TEST_F(DifferenceViewTest, StripAndReadoutMeasureTheDifference) {
    switchOnWith(b);
    ASSERT_TRUE(difference().On());
    std::string strip = stripText();
    EXPECT_NE(std::string::npos, strip.find(StatisticsLine(0, 0, kWidth, kRows) + "\n")) << strip;
    EXPECT_NE(std::string::npos, strip.find("B: ref.raw, colours -294 blue, 0 white, 294 red"))
        << strip;

    ImageRegion r;
    r.x = 90, r.y = 150, r.width = 30, r.height = 80; // across the edge of the differing rows
    dialog->Features().selection.Region().region(r);
    gui::settle();
    strip = stripText();
    EXPECT_NE(std::string::npos, strip.find(StatisticsLine(90, 150, 30, 80) + "\n")) << strip;
    // The region's own line stays that of A.
    EXPECT_NE(std::string::npos, strip.find("Region 90,150 30x80: n=2400 mean=")) << strip;

    EXPECT_EQ(1, key('1', 0, "1"));
    const std::string readout = readoutAt(5, 7);
    char expected[120];
    std::snprintf(expected, sizeof expected, "Pointer x = 5, y = 7, A = %d, B = %d, A - B = %d",
                  Base(5, 7), Base(5, 7) - Planted(5, 7), Planted(5, 7));
    EXPECT_EQ(expected, readout);

    EXPECT_EQ(1, key('x', 0, "x"));
    EXPECT_EQ(std::string::npos, stripText().find("A - B")) << stripText();
    EXPECT_EQ(0u, readoutAt(5, 7).find("Pointer x = 5, y = 7, level = ")) << readoutAt(5, 7);
}

// M adds a row of A - B named for both frames, P plots the column means of
// A - B under a title that says so; both signed. Off again, they measure A.
TEST_F(DifferenceViewTest, MeasurementAndProfileAreOfTheDifference) {
    switchOnWith(b);
    ASSERT_TRUE(difference().On());
    ImageRegion r;
    r.x = 80, r.y = 190, r.width = 25, r.height = 20;
    dialog->Features().selection.Region().region(r);
    EXPECT_EQ(1, key('m', 0, "m"));
    MeasurementsWindow* table = dialog->Features().selection.Measurements();
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(1u, table->rows().size());
    const MeasurementRow& row = table->rows()[0];
    const Figures f = FiguresOf(Differences(80, 190, 25, 20));
    EXPECT_EQ(a + " - ref.raw", row.file);
    EXPECT_EQ(f.n, row.n);
    EXPECT_NEAR(f.mean, row.mean, 1e-9 * std::abs(f.mean) + 1e-12);
    EXPECT_NEAR(f.sd, row.sd, 1e-9 * f.sd);
    EXPECT_EQ(f.min, row.min);
    EXPECT_EQ(f.max, row.max);
    EXPECT_EQ(f.median, row.median);
    ASSERT_TRUE(row.snr.has_value());
    EXPECT_NEAR(f.mean / f.sd, *row.snr, 1e-9);
    EXPECT_NE(std::string::npos, table->Text(MeasurementRow::Format::kCsv).find(",-60,"))
        << table->Text(MeasurementRow::Format::kCsv);

    EXPECT_EQ(1, key('p', 0, "p"));
    ProfileWindow* profile = dialog->Features().selection.Profiles();
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ("Column profile of A - B, 80,190 25x20, a - ref.raw", LabelOf(profile));
    const std::vector<double>& values = profile->Plot()->values();
    ASSERT_EQ(25u, values.size());
    for (int i = 0; i < 25; ++i) {
        const std::vector<int> column = Differences(80 + i, 190, 1, 20);
        const double mean = std::accumulate(column.begin(), column.end(), 0.0) / 20;
        EXPECT_DOUBLE_EQ(mean, values[static_cast<size_t>(i)]) << "column " << 80 + i;
    }
    EXPECT_LT(values.front(), 0);

    EXPECT_EQ(1, key('x', 0, "x"));
    EXPECT_EQ("Column profile of 80,190 25x20, a", LabelOf(profile));
    EXPECT_GT(profile->Plot()->values().front(), 19000);
    EXPECT_EQ(1, key('m', 0, "m"));
    ASSERT_EQ(2u, table->rows().size());
    EXPECT_EQ(a, table->rows()[1].file);
    EXPECT_GE(table->rows()[1].min, 20000);
}

// A B of another size is refused with the reason, the frame held before
// kept; stepping to a file of A's size keeps B and the view, one of another
// size switches the view off with the reason and keeps B.
TEST_F(DifferenceViewTest, SizesMustAgreeAndTheViewFollowsPageDown) {
    const std::string narrow = dir.writeLevels("narrow.raw", Frame(150, Base));
    switchOnWith(narrow);
    EXPECT_FALSE(difference().On());
    EXPECT_FALSE(difference().Held());
    ASSERT_EQ(1u, prompts.alerts.size());
    EXPECT_EQ("The difference frame must be the size of the image on show:\n" + narrow +
                  "\nthe frame is 200 pixels wide, the difference frame 150",
              prompts.alerts[0]);

    switchOnWith(b);
    ASSERT_TRUE(difference().On());
    prompts.answers.push_back({0, narrow});
    EXPECT_EQ(1, key('x', FL_SHIFT, "X"));
    EXPECT_EQ(2u, prompts.alerts.size());
    EXPECT_TRUE(difference().On());
    EXPECT_EQ(b, difference().FramePath());

    // a.raw, b2.raw (A's size, A + 5 everywhere), c.raw (wider), narrow.raw,
    // ref.raw in name order.
    dir.writeLevels("b2.raw", Frame(kWidth, [](int x, int y) { return Base(x, y) + 5; }));
    dir.writeLevels("c.raw", Frame(kWidth + 10, Base));
    EXPECT_EQ(1, key(FL_Page_Down));
    ASSERT_EQ(dir.file("b2.raw"), dialog->ImagePath());
    EXPECT_TRUE(difference().On());
    EXPECT_EQ(b, difference().FramePath());
    EXPECT_NE(std::string::npos, stripText().find(StatisticsLine(0, 0, kWidth, kRows, 5)))
        << stripText();
    EXPECT_EQ(1, key('1', 0, "1"));
    EXPECT_EQ("Pointer x = 150, y = 250, A = " + std::to_string(Base(150, 250) + 5) +
                  ", B = " + std::to_string(Base(150, 250)) + ", A - B = 5",
              readoutAt(150, 250));
    // The picture is of the new A: 5 in a window of +-296 is a pale red.
    const int m = HalfWidth(Differences(0, 0, kWidth, kRows, 5));
    EXPECT_EQ(296, m);
    EXPECT_EQ(m, difference().Colours().Hi());
    int ax = 0, ay = 0, aw = 0, ah = 0, ox = 0, oy = 0;
    dialog->Viewer()->picturearea(ax, ay, aw, ah);
    dialog->Viewer()->pictureoffset(ox, oy);
    gui::settle();
    const RgbPicture shot = gui::readBack(*win, ax + 150 - ox, ay + 250 - oy, 1, 1);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(Diverging(5, m), shot.at(0, 0));
    EXPECT_EQ(2u, prompts.alerts.size());

    EXPECT_EQ(1, key(FL_Page_Down));
    ASSERT_EQ(dir.file("c.raw"), dialog->ImagePath());
    EXPECT_FALSE(difference().On());
    EXPECT_TRUE(difference().Held());
    ASSERT_EQ(3u, prompts.alerts.size());
    EXPECT_EQ("The difference view needs a frame B of the size of the image on show:\n" + b +
                  "\nthe frame is 210 pixels wide, the difference frame 200",
              prompts.alerts[2]);
    EXPECT_EQ(std::string::npos, stripText().find("A - B")) << stripText();
}

// While the view is on a dropped file becomes B; while it is off a drop
// opens the file as before.
TEST_F(DifferenceViewTest, ADropWhileOnIsB) {
    switchOnWith(b);
    ASSERT_TRUE(difference().On());
    const std::string other = dir.writeLevels("other.raw", FrameA());
    static std::string held;
    held = "file://" + other + "\r\n";
    Fl::e_text = &held[0];
    Fl::e_length = static_cast<int>(held.size());
    EXPECT_EQ(1, Fl::handle(FL_PASTE, win));
    ASSERT_TRUE(gui::waitFor([&] { return difference().FramePath() == other; }));
    EXPECT_EQ(a, dialog->ImagePath());
    EXPECT_NE(std::string::npos, stripText().find("min=0 max=0")) << stripText();

    EXPECT_EQ(1, key('x', 0, "x"));
    held = "file://" + b + "\r\n";
    Fl::e_text = &held[0];
    Fl::e_length = static_cast<int>(held.size());
    EXPECT_EQ(1, Fl::handle(FL_PASTE, win));
    ASSERT_TRUE(gui::waitFor([&] { return dialog->ImagePath() == b; }));
    EXPECT_EQ(other, difference().FramePath());
    EXPECT_TRUE(prompts.alerts.empty());
}

// With a dark reference and C on, B is corrected as A is (C = R - D without
// a flat), and follows C off again.
TEST_F(DifferenceViewTest, BIsCorrectedWhenAIs) {
    const std::string dark =
        dir.writeLevels("dark.dat", Frame(kWidth, [](int x, int) { return 1000 + x; }));
    prompts.multiAnswers.push_back({0, {dark}});
    EXPECT_EQ(1, key('d', FL_CTRL));
    ASSERT_TRUE(gui::waitFor([&] { return !dialog->Features().calibration.Reading(); }, 120));
    gui::settle();
    EXPECT_EQ(1, key('c', 0, "c"));
    ASSERT_TRUE(dialog->Session().Corrected());
    switchOnWith(b);
    ASSERT_TRUE(difference().On());
    EXPECT_EQ(1, key('1', 0, "1"));
    const int x = 150, y = 20;
    EXPECT_EQ("Pointer x = 150, y = 20, A = " + std::to_string(Base(x, y) - 1000 - x) +
                  ", B = " + std::to_string(Base(x, y) - Planted(x, y) - 1000 - x) +
                  ", A - B = " + std::to_string(Planted(x, y)),
              readoutAt(x, y));
    EXPECT_NE(std::string::npos, stripText().find("B: ref.raw (corrected), ")) << stripText();

    EXPECT_EQ(1, key('c', 0, "c"));
    EXPECT_TRUE(difference().On());
    EXPECT_EQ("Pointer x = 150, y = 20, A = " + std::to_string(Base(x, y)) +
                  ", B = " + std::to_string(Base(x, y) - Planted(x, y)) +
                  ", A - B = " + std::to_string(Planted(x, y)),
              readoutAt(x, y));
    EXPECT_NE(std::string::npos, stripText().find("B: ref.raw, ")) << stripText();
    EXPECT_TRUE(prompts.alerts.empty()) << prompts.alerts[0];
}

} // namespace

// Ctrl+S while the view is on saves the picture of A - B as shown, every
// pixel the diverging colour of its difference, and names what it is; with
// the view off it saves A's grey picture as before.
TEST_F(DifferenceViewTest, CtrlSSavesTheDifferenceWhileItIsShown) {
    switchOnWith(b);
    ASSERT_TRUE(difference().On());
    const int m = difference().Colours().Hi();
    prompts.saveAnswers.push_back({0, dir.file("diff.png")});
    EXPECT_EQ(1, key('s', FL_CTRL, "s"));
    EXPECT_EQ("a-difference.png", prompts.savePreset);
    ASSERT_TRUE(prompts.alerts.empty()) << prompts.alerts[0];
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("diff.png")));
    ASSERT_EQ(kWidth, png.width);
    ASSERT_EQ(kRows, png.height);
    ASSERT_EQ("srgb", png.channels);
    int differing = 0;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kWidth; ++column) {
            const size_t i = 3 * (static_cast<size_t>(row) * kWidth + column);
            const Rgb saved{png.rgb8[i], png.rgb8[i + 1], png.rgb8[i + 2]};
            if (saved != Diverging(Planted(column, row), m) && differing++ == 0)
                ADD_FAILURE() << "pixel " << column << "," << row << " saved as " << saved;
        }
    EXPECT_EQ(0, differing);
    std::string text;
    ASSERT_TRUE(PngReadBack::Text(dir.file("diff.png"), "Difference", text));
    EXPECT_EQ("a.raw - ref.raw", text);
    ASSERT_TRUE(PngReadBack::Text(dir.file("diff.png"), "Display window", text));
    EXPECT_EQ(std::to_string(-m) + "," + std::to_string(m), text);

    EXPECT_EQ(1, key('x', 0, "x"));
    prompts.saveAnswers.push_back({0, dir.file("a.png")});
    EXPECT_EQ(1, key('s', FL_CTRL, "s"));
    PngReadBack grey;
    ASSERT_TRUE(grey.Read(dir.file("a.png")));
    EXPECT_EQ("gray", grey.channels);
}
