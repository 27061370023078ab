#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Window.H>

#include "DentalRAWReader.h"
#include "DialogMain.h"
#include "Fl_ImageViewer.h"
#include "Fl_ProfilePlot.h"
#include "GuiTest.h"
#include "ImageFacts.h"
#include "RegionStatistics.h"
#include "MainWindow.h"
#include "MeasurementsWindow.h"
#include "ProfileWindow.h"
#include "TempDir.h"
#include "WindowTest.h"

// After the tests' headers: it brings in Xlib, whose None macro they cannot take.
#include <FL/fl_draw.H>

namespace {

const int kViewX = 5;
const int kViewY = 5;
const Rgb kYellow{255, 255, 0};
const Rgb kBlue{0, 0, 255};

// The figures of a region worked out here from their definitions, over the
// levels as the file holds them: sample SD, the upper middle level for an
// even count.
struct Reference {
    long long n = 0;
    double mean = 0, sd = 0;
    int median = 0, min = 0, max = 0;
};

struct Image {
    int width = 0;
    std::vector<uint16_t> levels;
    int at(int c, int r) const { return levels[static_cast<size_t>(r) * width + c]; }
};

Image ReadImage(const std::string& path) {
    const std::string bytes = FileContents(path);
    Image image;
    image.levels.resize(bytes.size() / 2);
    for (size_t i = 0; i < image.levels.size(); ++i)
        image.levels[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    image.width = static_cast<int>(image.levels.size() / 1504);
    return image;
}

Reference Measure(const Image& image, int x, int y, int w, int h) {
    std::vector<int> all;
    long double sum = 0;
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) {
            all.push_back(image.at(c, r));
            sum += image.at(c, r);
        }
    Reference ref;
    ref.n = static_cast<long long>(all.size());
    ref.mean = static_cast<double>(sum / ref.n);
    long double squares = 0;
    for (int v : all)
        squares +=
            (v - static_cast<long double>(ref.mean)) * (v - static_cast<long double>(ref.mean));
    ref.sd = ref.n > 1 ? static_cast<double>(std::sqrt(squares / (ref.n - 1))) : 0;
    std::sort(all.begin(), all.end());
    ref.median = all[all.size() / 2];
    ref.min = all.front();
    ref.max = all.back();
    return ref;
}

struct RegionLine {
    int x = -1, y = -1, w = -1, h = -1;
    long long n = -1;
    double mean = -1, sd = -1, snr = -1;
    int median = -1, min = -1, max = -1;
};

bool Parse(const std::string& text, RegionLine& l) {
    // SNR reads "-" where the SD is 0.
    return std::sscanf(text.c_str(),
                       "Region %d,%d %dx%d: n=%lld mean=%lf SD=%lf median=%d min=%d max=%d SNR=%lf",
                       &l.x, &l.y, &l.w, &l.h, &l.n, &l.mean, &l.sd, &l.median, &l.min, &l.max,
                       &l.snr) >= 10;
}

void ExpectFigures(const Reference& ref, const RegionLine& l) {
    EXPECT_EQ(ref.n, l.n);
    EXPECT_NEAR(ref.mean, l.mean, 0.0005);
    EXPECT_NEAR(ref.sd, l.sd, 0.0005);
    if (ref.sd > 0) {
        EXPECT_NEAR(ref.mean / ref.sd, l.snr, 0.0005);
    }
    EXPECT_EQ(ref.median, l.median);
    EXPECT_EQ(ref.min, l.min);
    EXPECT_EQ(ref.max, l.max);
}

class MeasureTest : public WindowTest {
protected:
    // A left-button drag in window coordinates with `modifiers` held.
    void drag(int x0, int y0, int x1, int y1, int modifiers) {
        at(x0, y0, modifiers | FL_BUTTON1);
        Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
        ASSERT_EQ(1, Fl::handle(FL_PUSH, win));
        at((x0 + x1) / 2, (y0 + y1) / 2, modifiers | FL_BUTTON1);
        Fl::handle(FL_DRAG, win);
        at(x1, y1, modifiers | FL_BUTTON1);
        Fl::handle(FL_DRAG, win);
        at(x1, y1, modifiers);
        Fl::handle(FL_RELEASE, win);
        gui::settle();
    }
    int key(int keysym, int state, const char* text = "") {
        at(400, 300, state);
        return WindowTest::key(keysym, state, text);
    }
    // The image pixel at a window point, as the viewer maps it.
    void pixel(int x, int y, int& c, int& r) {
        ASSERT_TRUE(dialog->Viewer()->imagepixel(x, y, c, r)) << x << "," << y;
    }
    RegionLine line() {
        RegionLine l;
        EXPECT_TRUE(Parse(dialog->Features().selection.LineText(), l))
            << dialog->Features().selection.LineText();
        return l;
    }
    void zoom(float ratio) {
        dialog->Viewer()->multiplyratio(ratio);
        gui::settle();
    }

    // Every screen pixel of the visible picture is yellow exactly when its
    // image pixel lies in the region and the screen pixel beside it, on the
    // screen or past the view's edge, shows a pixel outside: the outline is
    // the region's outermost screen pixels, cut where the view cuts it.
    void ExpectOutline(int x, int y, int w, int h) {
        const ImageToScreen map = dialog->Viewer()->mapping();
        const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
        int wrong = 0, outline = 0;
        for (int Y = map.clipY; Y < map.clipY + map.clipH; ++Y)
            for (int X = map.clipX; X < map.clipX + map.clipW; ++X) {
                int c = 0, r = 0;
                ASSERT_TRUE(dialog->Viewer()->imagepixel(X, Y, c, r));
                // The neighbours' pixels: the next one where this screen
                // pixel is the first or last of its image pixel.
                const int left = map.X(int64_t{c}) == X ? c - 1 : c;
                const int right = map.X(int64_t{c} + 1) == X + 1 ? c + 1 : c;
                const int top = map.Y(int64_t{r}) == Y ? r - 1 : r;
                const int bottom = map.Y(int64_t{r} + 1) == Y + 1 ? r + 1 : r;
                const bool in = c >= x && c < x + w && r >= y && r < y + h;
                const bool edge = in && (left < x || right >= x + w || top < y || bottom >= y + h);
                const bool yellow = shot.at(X - map.clipX, Y - map.clipY) == kYellow;
                outline += edge;
                if (edge != yellow && wrong++ < 5)
                    ADD_FAILURE() << "screen pixel " << X << "," << Y
                                  << (edge ? " is not yellow" : " is yellow");
            }
        EXPECT_GT(outline, 0) << "no outline on screen";
        EXPECT_EQ(0, wrong);
    }
};

// A Shift+drag selects the pixels from the one under the press to the one
// under the release; the line reads their figures, worked out here.
TEST_F(MeasureTest, ShiftDragSelectsARegionAndTheLineGivesItsFigures) {
    const std::string path = radiograph("a.raw", 300);
    dialog->LoadChosen(path);
    gui::settle();
    const Image image = ReadImage(path);
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    pixel(kViewX + 300, kViewY + 100, c0, r0);
    pixel(kViewX + 120, kViewY + 300, c1, r1);
    drag(kViewX + 300, kViewY + 100, kViewX + 120, kViewY + 300, FL_SHIFT);
    ASSERT_TRUE(dialog->Features().selection.HasSelection());
    const RegionLine l = line();
    EXPECT_EQ(std::min(c0, c1), l.x);
    EXPECT_EQ(std::min(r0, r1), l.y);
    EXPECT_EQ(std::abs(c1 - c0) + 1, l.w);
    EXPECT_EQ(std::abs(r1 - r0) + 1, l.h);
    ExpectFigures(Measure(image, l.x, l.y, l.w, l.h), l);
    EXPECT_EQ(0, dialog->Viewer()->xposition()) << "a Shift+drag panned";

    // A Shift+click without a move clears it; so does Escape.
    at(kViewX + 200, kViewY + 200, FL_SHIFT | FL_BUTTON1);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, win);
    at(kViewX + 200, kViewY + 200, FL_SHIFT);
    Fl::handle(FL_RELEASE, win);
    EXPECT_FALSE(dialog->Features().selection.HasSelection());
    EXPECT_EQ("", dialog->Features().selection.LineText());
    drag(kViewX + 10, kViewY + 10, kViewX + 40, kViewY + 30, FL_SHIFT);
    ASSERT_TRUE(dialog->Features().selection.HasSelection());
    EXPECT_EQ(1, key(FL_Escape, 0));
    EXPECT_FALSE(dialog->Features().selection.HasSelection());
    EXPECT_TRUE(win->shown()) << "Escape closed the window while clearing a selection";
    // With none, Escape is left to the toolkit, which closes the window.
    key(FL_Escape, 0);
    EXPECT_FALSE(win->shown());
}

// Escape never ends the program while the measurements table holds rows:
// the first clears the region, the next ones are taken and do nothing; the
// window manager's close button still ends it.
TEST_F(MeasureTest, EscapeKeepsTheProgramWhileMeasurementsAreHeld) {
    dialog->LoadChosen(radiograph("a.raw", 300));
    gui::settle();
    dialog->Features().selection.Region().region(ImageRegion{20, 30, 40, 50});
    ASSERT_EQ(1, key('m', 0, "m"));
    ASSERT_NE(nullptr, dialog->Features().selection.Measurements());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, key(FL_Escape, 0, "\x1b")) << "Escape " << i + 1;
        EXPECT_TRUE(win->shown()) << "Escape " << i + 1 << " closed the main window";
    }
    EXPECT_FALSE(dialog->Features().selection.HasSelection());
    EXPECT_EQ(1u, dialog->Features().selection.Measurements()->rows().size());
    EXPECT_TRUE(dialog->Features().selection.Measurements()->shown());
    win->do_callback();
    gui::settle();
    EXPECT_FALSE(win->shown()) << "the close button no longer ends the program";
    EXPECT_FALSE(dialog->Features().selection.Measurements()->shown());
}

// The widest line, a full 8000-column frame of five-digit levels, fits the
// statistics box in its font.
TEST_F(MeasureTest, TheWidestRegionLineFitsTheBox) {
    RegionStatistics s;
    s.region = ImageRegion{0, 0, 8000, 1504};
    s.n = 8000LL * 1504;
    s.mean = 32767.123, s.sd = 18918.456, s.snr = 1.732;
    s.min = 0, s.median = 65535, s.max = 65535;
    const std::string text = ImageFacts::RegionText(s);
    fl_font(dialog->InfoBox()->labelfont(), dialog->InfoBox()->labelsize());
    EXPECT_LE(fl_width(text.c_str()), dialog->InfoBox()->w() - Fl::box_dw(FL_DOWN_BOX) - 6) << text;
}

// The outline lies on the region's outermost screen pixels at the fitted
// zoom and at 3.0 scrolled, and nowhere else.
TEST_F(MeasureTest, OutlineOnTheRegionsScreenPixelsAtFitAndAtThree) {
    dialog->LoadChosen(radiograph("a.raw", 300));
    gui::settle();
    dialog->Features().selection.Region().region(ImageRegion{37, 101, 55, 20});
    gui::settle();
    ExpectOutline(37, 101, 55, 20);
    zoom(3.0f);
    dialog->Viewer()->scrollpicture(37 * 3 - 50, 101 * 3 - 40);
    gui::settle();
    ExpectOutline(37, 101, 55, 20);
    // Scrolled so the region's top-left part is off the view: the outline
    // is cut, not moved.
    dialog->Viewer()->scrollpicture(37 * 3 + 30, 101 * 3 + 20);
    gui::settle();
    ExpectOutline(37, 101, 55, 20);
}

// Right after start-up the count list holds the keyboard focus; Up and Down
// still reach the region. After a click in the list they scroll it, and the
// region stays where it is.
TEST_F(MeasureTest, UpAndDownReachTheRegionWhateverHoldsTheFocus) {
    dialog->LoadChosen(radiograph("a.raw", 300));
    gui::settle();
    Fl_Hold_Browser* list = dialog->CountList();
    ASSERT_GT(list->size(), 10);
    // As the toolkit gives a key: to the focus first, then up its parents.
    const auto press = [this](int keysym, int state) {
        Fl::e_keysym = keysym;
        Fl::e_text = const_cast<char*>("");
        Fl::e_length = 0;
        Fl::e_state = state;
        const int taken = Fl::handle(FL_KEYBOARD, win);
        gui::settle();
        return taken;
    };
    // Where start-up leaves the focus; a window manager may not have given
    // the window the focus yet.
    if (Fl::focus() == nullptr)
        Fl::focus(list);
    ASSERT_EQ(static_cast<Fl_Widget*>(list), Fl::focus());
    dialog->Features().selection.Region().region(ImageRegion{10, 20, 30, 40});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, press(FL_Down, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, press(FL_Down, FL_SHIFT));
    const ImageRegion& r = dialog->Features().selection.Region().region();
    EXPECT_EQ(10, r.x);
    EXPECT_EQ(25, r.y);
    EXPECT_EQ(30, r.width);
    EXPECT_EQ(43, r.height);
    EXPECT_EQ(0, list->value()) << "the list took a key meant for the region";

    // A click on the list's second line: the list is in use.
    at(list->x() + 20, list->y() + 2 + list->textsize() + 4);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, win);
    Fl::handle(FL_RELEASE, win);
    gui::settle();
    ASSERT_EQ(static_cast<Fl_Widget*>(list), Fl::focus());
    const int picked = list->value();
    ASSERT_GT(picked, 0);
    EXPECT_EQ(1, press(FL_Down, 0));
    EXPECT_EQ(picked + 1, list->value());
    EXPECT_EQ(25, dialog->Features().selection.Region().region().y) << "the region moved";

    // A click on the picture leaves the focus on the list, and gives the
    // arrows back to the region.
    at(kViewX + 300, kViewY + 200);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, win);
    Fl::handle(FL_RELEASE, win);
    gui::settle();
    EXPECT_EQ(1, press(FL_Down, 0));
    EXPECT_EQ(26, dialog->Features().selection.Region().region().y);
    EXPECT_EQ(picked + 1, list->value());
}

// Arrows move the region one pixel, Shift+arrows move its far edges; it
// stops at the image's edges.
TEST_F(MeasureTest, ArrowsMoveAndShiftArrowsResizeWithinTheImage) {
    const std::string path = radiograph("a.raw", 300);
    dialog->LoadChosen(path);
    gui::settle();
    key(FL_Right, 0);
    EXPECT_FALSE(dialog->Features().selection.HasSelection());
    dialog->Features().selection.Region().region(ImageRegion{1, 1, 10, 10});
    struct Case {
        int keysym, state, x, y, w, h;
    };
    const Case cases[] = {
        {FL_Right, 0, 2, 1, 10, 10},        {FL_Down, 0, 2, 2, 10, 10},
        {FL_Left, 0, 1, 2, 10, 10},         {FL_Up, 0, 1, 1, 10, 10},
        {FL_Up, 0, 1, 0, 10, 10},           {FL_Up, 0, 1, 0, 10, 10},
        {FL_Right, FL_SHIFT, 1, 0, 11, 10}, {FL_Down, FL_SHIFT, 1, 0, 11, 11},
        {FL_Left, FL_SHIFT, 1, 0, 10, 11},  {FL_Up, FL_SHIFT, 1, 0, 10, 10},
    };
    const Image image = ReadImage(path);
    for (const Case& c : cases) {
        EXPECT_EQ(1, key(c.keysym, c.state));
        const RegionLine l = line();
        EXPECT_EQ(c.x, l.x);
        EXPECT_EQ(c.y, l.y);
        EXPECT_EQ(c.w, l.w);
        EXPECT_EQ(c.h, l.h);
        ExpectFigures(Measure(image, c.x, c.y, c.w, c.h), l);
    }
    dialog->Features().selection.Region().region(ImageRegion{0, 1500, 300, 4});
    key(FL_Down, 0);
    EXPECT_EQ(1500, line().y) << "moved past the bottom";
    key(FL_Down, FL_SHIFT);
    EXPECT_EQ(4, line().h) << "grown past the bottom";
    dialog->Features().selection.Region().region(ImageRegion{0, 0, 1, 1});
    key(FL_Left, FL_SHIFT);
    EXPECT_EQ(1, line().w) << "shrunk to nothing";
}

// PageDown keeps the region as drawn, in image pixels: the narrower next
// file measures (and outlines) the part inside it and the line says it was
// cut; back on the wider file the whole region is measured again.
TEST_F(MeasureTest, PageDownKeepsTheRegionAndMeasuresItsPartInTheNextImage) {
    const std::string a = radiograph("a.raw", 300, 1);
    const std::string b = radiograph("b.raw", 200, 2);
    dialog->LoadChosen(a);
    gui::settle();
    dialog->Features().selection.Region().region(ImageRegion{150, 700, 100, 40});
    ExpectFigures(Measure(ReadImage(a), 150, 700, 100, 40), line());
    EXPECT_EQ(1, key(FL_Page_Down, 0));
    ASSERT_EQ(b, dialog->ImagePath());
    const RegionLine l = line();
    EXPECT_EQ(150, l.x);
    EXPECT_EQ(50, l.w);
    ExpectFigures(Measure(ReadImage(b), 150, 700, 50, 40), l);
    EXPECT_NE(std::string::npos,
              dialog->Features().selection.LineText().find(" (cut from 150,700 100x40)"))
        << dialog->Features().selection.LineText();
    zoom(1.0f);
    dialog->Viewer()->scrollpicture(0, 650);
    gui::settle();
    ExpectOutline(150, 700, 50, 40);
    EXPECT_EQ(1, key(FL_Page_Up, 0));
    EXPECT_EQ(100, line().w) << "the region is not the one drawn";
    ExpectFigures(Measure(ReadImage(a), 150, 700, 100, 40), line());
    EXPECT_EQ(std::string::npos, dialog->Features().selection.LineText().find("cut"));
}

// A Ctrl+drag draws a line between pixel middles; the line of the box gives
// its ends, length and end levels; it replaces a region.
TEST_F(MeasureTest, CtrlDragDrawsALineWithItsLengthAndEndLevels) {
    const std::string path = radiograph("a.raw", 300);
    dialog->LoadChosen(path);
    gui::settle();
    const Image image = ReadImage(path);
    dialog->Features().selection.Region().region(ImageRegion{1, 1, 10, 10});
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    pixel(kViewX + 50, kViewY + 60, c0, r0);
    pixel(kViewX + 250, kViewY + 160, c1, r1);
    drag(kViewX + 50, kViewY + 60, kViewX + 250, kViewY + 160, FL_CTRL);
    EXPECT_FALSE(dialog->Features().selection.Region().selected());
    ASSERT_TRUE(dialog->Features().selection.Line().drawn());
    int x1, y1, x2, y2, l1, l2;
    double length;
    ASSERT_EQ(7, std::sscanf(dialog->Features().selection.LineText().c_str(),
                             "Line %d,%d-%d,%d: length=%lf start=%d end=%d", &x1, &y1, &x2, &y2,
                             &length, &l1, &l2))
        << dialog->Features().selection.LineText();
    EXPECT_EQ(c0, x1);
    EXPECT_EQ(r0, y1);
    EXPECT_EQ(c1, x2);
    EXPECT_EQ(r1, y2);
    EXPECT_NEAR(std::hypot(c1 - c0, r1 - r0), length, 0.0005);
    EXPECT_EQ(image.at(c0, r0), l1);
    EXPECT_EQ(image.at(c1, r1), l2);
    // Drawn through the middle of both end pixels.
    const ImageToScreen map = dialog->Viewer()->mapping();
    const int midX = static_cast<int>(std::lround(map.X((c0 + c1) / 2.0 + 0.5)));
    const int midY = static_cast<int>(std::lround(map.Y((r0 + r1) / 2.0 + 0.5)));
    const RgbPicture around = gui::readBack(*win, midX - 1, midY - 1, 3, 3);
    bool yellow = false;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            yellow = yellow || around.at(x, y) == kYellow;
    EXPECT_TRUE(yellow) << "no line at its middle";

    // P plots the levels along it: on a row, those of its pixels.
    dialog->Features().selection.Line().ends(LineTool::Ends{10, 700, 20, 700});
    EXPECT_EQ(1, key('p', 0, "p"));
    ASSERT_NE(nullptr, dialog->Features().selection.Profiles());
    std::vector<double> along;
    for (int c = 10; c <= 20; ++c)
        along.push_back(image.at(c, 700));
    EXPECT_EQ(along, dialog->Features().selection.Profiles()->Plot()->values());
    EXPECT_EQ(0, dialog->Features().selection.Profiles()->Plot()->first());
    dialog->Features().selection.Profiles()->hide();
    dialog->Features().selection.Line().ends(LineTool::Ends{c0, r0, c1, r1});
    gui::settle();
    EXPECT_EQ(1, key(FL_Escape, 0));
    EXPECT_FALSE(dialog->Features().selection.HasSelection());
    const RgbPicture after = gui::readBack(*win, midX - 1, midY - 1, 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_FALSE(after.at(x, y) == kYellow) << "the cleared line is still drawn";
}

// P plots the column means of the region, worked out here; each sample is
// drawn where the plot's rule puts it, the plot follows the region as it
// moves, Shift+P plots the row means, and Ctrl+S saves what is plotted.
TEST_F(MeasureTest, ProfileWindowPlotsTheRegionsProfileAndFollowsIt) {
    const std::string path = radiograph("a.raw", 300);
    dialog->LoadChosen(path);
    gui::settle();
    const Image image = ReadImage(path);
    dialog->Features().selection.Region().region(ImageRegion{100, 600, 40, 30});
    EXPECT_EQ(1, key('p', 0, "p"));
    ProfileWindow* profile = dialog->Features().selection.Profiles();
    ASSERT_NE(nullptr, profile);
    ASSERT_TRUE(gui::showAndPaint(*profile));
    Fl_ProfilePlot* plot = profile->Plot();

    auto columnMeans = [&](int x, int y, int w, int h) {
        std::vector<double> means;
        for (int c = x; c < x + w; ++c) {
            long long sum = 0;
            for (int r = y; r < y + h; ++r)
                sum += image.at(c, r);
            means.push_back(static_cast<double>(sum) / h);
        }
        return means;
    };
    auto expectPlotted = [&](const std::vector<double>& want, int first) {
        ASSERT_EQ(want, plot->values());
        EXPECT_EQ(first, plot->first());
        gui::settle();
        int X, Y, W, H;
        plot->plotarea(X, Y, W, H);
        const RgbPicture shot = gui::readBack(*profile, X, Y, W, H);
        const int n = static_cast<int>(want.size());
        for (int i = 0; i < n; ++i) {
            const int px =
                static_cast<int>(std::lround(static_cast<double>(i) * (W - 1) / (n - 1)));
            const int py = H - 1 -
                           static_cast<int>(std::lround((want[i] - plot->low()) * (H - 1) /
                                                        (plot->high() - plot->low())));
            EXPECT_TRUE(shot.at(px, py) == kBlue)
                << "sample " << i << " not at " << px << "," << py;
        }
        EXPECT_LE(plot->low(), *std::min_element(want.begin(), want.end()));
        EXPECT_GE(plot->high(), *std::max_element(want.begin(), want.end()));
        // The top-left corner of the plot is above every sample but the
        // highest: no curve there.
        EXPECT_FALSE(shot.at(0, 0) == kBlue);
    };
    expectPlotted(columnMeans(100, 600, 40, 30), 100);

    key(FL_Right, 0);
    expectPlotted(columnMeans(101, 600, 40, 30), 101);

    EXPECT_EQ(1, key('p', FL_SHIFT, "P"));
    std::vector<double> rowMeans;
    for (int r = 600; r < 630; ++r) {
        long long sum = 0;
        for (int c = 101; c < 141; ++c)
            sum += image.at(c, r);
        rowMeans.push_back(static_cast<double>(sum) / 40);
    }
    expectPlotted(rowMeans, 600);

    // The pointer reads the sample under it from the data.
    int X, Y, W, H;
    plot->plotarea(X, Y, W, H);
    plot->hover(X + W - 1);
    char want[96];
    std::snprintf(want, sizeof want, "index = 629, level = %.3f", rowMeans.back());
    EXPECT_EQ(want, plot->readout());

    prompts.saveAnswers.push_back({0, dir.file("rows.csv")});
    Fl::e_keysym = 's';
    Fl::e_state = FL_CTRL;
    EXPECT_EQ(1, profile->handle(FL_KEYBOARD));
    std::istringstream saved(FileContents(dir.file("rows.csv")));
    std::string header;
    std::getline(saved, header);
    EXPECT_EQ("index,value", header);
    std::string row;
    size_t i = 0;
    while (std::getline(saved, row)) {
        ASSERT_LT(i, rowMeans.size());
        char* end = nullptr;
        // Counted from 0, as --profile counts; the plot's readout gave row 629.
        EXPECT_EQ(static_cast<long>(i), std::strtol(row.c_str(), &end, 10));
        ASSERT_EQ(',', *end);
        EXPECT_EQ(rowMeans[i], std::strtod(end + 1, nullptr)) << row << " is not the full value";
        ++i;
    }
    EXPECT_EQ(rowMeans.size(), i);
    EXPECT_EQ(profile->CopyText().size() + std::strlen("index,value\n"), profile->CsvText().size());
}

// M adds the region's row (the whole image without one); rows stay through
// PageDown; Ctrl+S saves the table as CSV, Ctrl+C copies it with tabs.
TEST_F(MeasureTest, MeasurementsCollectAcrossFilesAndSaveAsCsv) {
    const std::string a = radiograph("a.raw", 300, 1);
    const std::string b = radiograph("b.raw", 300, 2);
    dialog->LoadChosen(a);
    gui::settle();
    EXPECT_EQ(nullptr, dialog->Features().selection.Measurements());
    dialog->Features().selection.Region().region(ImageRegion{20, 30, 200, 100});
    EXPECT_EQ(1, key('m', 0, "m"));
    ASSERT_NE(nullptr, dialog->Features().selection.Measurements());
    key(FL_Page_Down, 0);
    key('m', 0, "m");
    key(FL_Escape, 0);
    key('m', 0, "m");
    MeasurementsWindow* table = dialog->Features().selection.Measurements();
    ASSERT_EQ(3u, table->rows().size());
    ASSERT_TRUE(gui::showAndPaint(*table));
    EXPECT_EQ(4, table->Table()->size()) << "a header line and three rows";

    prompts.saveAnswers.push_back({0, dir.file("m.csv")});
    Fl::e_keysym = 's';
    Fl::e_state = FL_CTRL;
    EXPECT_EQ(1, table->handle(FL_KEYBOARD));
    std::istringstream saved(FileContents(dir.file("m.csv")));
    std::string line;
    std::getline(saved, line);
    EXPECT_EQ("file,x,y,width,height,n,mean,sd,min,max,median,snr,corrected", line);
    struct Want {
        std::string file;
        int x, y, w, h;
    };
    const Want wants[] = {{a, 20, 30, 200, 100}, {b, 20, 30, 200, 100}, {b, 0, 0, 300, 1504}};
    for (const Want& want : wants) {
        ASSERT_TRUE(std::getline(saved, line));
        char file[512];
        int x, y, w, h, mn, mx, med;
        long long n;
        double mean, sd, snr;
        char corrected[8] = "";
        ASSERT_EQ(14, std::sscanf(line.c_str(),
                                  "%511[^,],%d,%d,%d,%d,%lld,%lf,%lf,%d,%d,%d,%lf,%7s", file, &x,
                                  &y, &w, &h, &n, &mean, &sd, &mn, &mx, &med, &snr, corrected) +
                          1)
            << line;
        EXPECT_STREQ("no", corrected);
        EXPECT_EQ(want.file, file);
        EXPECT_EQ(want.x, x);
        EXPECT_EQ(want.w, w);
        EXPECT_EQ(want.h, h);
        const Reference ref = Measure(ReadImage(want.file), want.x, want.y, want.w, want.h);
        EXPECT_EQ(ref.n, n);
        EXPECT_NEAR(ref.mean, mean, 1e-9 * ref.mean);
        EXPECT_NEAR(ref.sd, sd, 1e-9 * ref.sd);
        EXPECT_EQ(ref.median, med);
        EXPECT_EQ(ref.min, mn);
        EXPECT_EQ(ref.max, mx);
    }
    EXPECT_FALSE(std::getline(saved, line));

    Fl::e_keysym = 'c';
    Fl::e_state = FL_CTRL;
    EXPECT_EQ(1, table->handle(FL_KEYBOARD));
    std::string pasted;
    ASSERT_TRUE(gui::pasteClipboard(pasted));
    std::istringstream copied(pasted);
    std::getline(copied, line);
    EXPECT_EQ("file\tx\ty\twidth\theight\tn\tmean\tsd\tmin\tmax\tmedian\tsnr\tcorrected", line);
    int rows = 0;
    while (std::getline(copied, line)) {
        EXPECT_EQ(0u, line.find(wants[rows].file + "\t" + std::to_string(wants[rows].x) + "\t"));
        EXPECT_EQ(line.size() - 3, line.rfind("\tno")) << line;
        ++rows;
    }
    EXPECT_EQ(3, rows);
}

} // namespace
