#include "MainWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include "DentalRAWReader.h"
#include "DialogMain.h"
#include "Fl_HistogramDrawer.h"
#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "Bindings.h"
#include "HelpWindow.h"
#include "TempDir.h"
#include "UserPrompts.h"
#include "WindowTest.h"
#include "XConnect.h"

// After the tests' headers: it brings in Xlib, whose None macro they cannot take.
#include <FL/fl_draw.H>

namespace {

// The viewer's inner corner in the window.
const int kViewX = 5;
const int kViewY = 5;

struct Readout {
    bool shown = false;
    int x = -1, y = -1, level = -1, grey = -1;
};

Readout parse(const char* text) {
    Readout r;
    if (text == nullptr || text[0] == '\0')
        return r;
    char tail = 0;
    const int n = std::sscanf(text, "Pointer x = %d, y = %d, level = %d (grey %d%c", &r.x, &r.y,
                              &r.level, &r.grey, &tail);
    r.shown = n == 5 && tail == ')';
    return r;
}

class MainWindowTest : public WindowTest {
protected:
    // Horizontally, vertically and diagonally neighbouring pixels differ in
    // their 8-bit grey, so a pointer mapped one pixel off reads another grey
    // than the one on screen.
    std::string checker(const std::string& name, int width) {
        std::vector<uint16_t> levels(static_cast<size_t>(width) * DentalRAWReader::kHeight);
        for (int r = 0; r < DentalRAWReader::kHeight; ++r)
            for (int c = 0; c < width; ++c)
                levels[static_cast<size_t>(r) * width + c] =
                    static_cast<uint16_t>(((c * 37 + r * 101) % 256) * 256);
        return dir.writeLevels(name, levels);
    }
    std::string load(const std::string& name, int width) {
        const std::string path = checker(name, width);
        dialog->LoadChosen(path);
        gui::settle();
        return path;
    }

    void move(int x, int y) {
        at(x, y);
        Fl::handle(FL_MOVE, win);
    }
    // The readout at viewport point (vx, vy).
    Readout pointAt(int vx, int vy) {
        move(kViewX + vx, kViewY + vy);
        return parse(dialog->Features().view.ReadoutText().c_str());
    }
    void wheel(int x, int y, int dy, int state) {
        at(x, y, state);
        Fl::e_dx = 0;
        Fl::e_dy = dy;
        Fl::handle(FL_MOUSEWHEEL, win);
    }
    // A key press with the pointer over the window, as the keyboard focus
    // on one of its widgets delivers it.
    int key(int keysym, int state, const char* text, Fl_Widget* focus = nullptr) {
        Fl::focus(focus != nullptr ? focus : static_cast<Fl_Widget*>(dialog->LoadButton()));
        at(400, 300, state);
        static char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        Fl::e_keysym = keysym;
        Fl::e_text = buffer;
        Fl::e_length = static_cast<int>(std::strlen(buffer));
        return Fl::handle(FL_KEYBOARD, win);
    }
    void zoom(double ratio) {
        dialog->ZoomSlider()->value(ratio);
        dialog->ZoomSlider()->do_callback();
        gui::settle();
    }
    int screenGrey(int x, int y) { return gui::readBack(*win, x, y, 1, 1).at(0, 0).r; }
    int frameGrey(int column, int row) const {
        const Fl_RGB_Image* img = dialog->RgbImage();
        const auto* rgb = reinterpret_cast<const unsigned char*>(img->data()[0]);
        return rgb[(static_cast<size_t>(row) * img->w() + column) * 3];
    }
    float ratio() const { return dialog->Viewer()->multiplyratio(); }
};

// The fixture's own premise: the rendered frame keeps neighbours apart.
TEST_F(MainWindowTest, CheckerFixtureKeepsNeighbouringGreysApart) {
    load("checker.raw", 50);
    for (int r = 0; r + 1 < DentalRAWReader::kHeight; ++r)
        for (int c = 0; c + 1 < 50; ++c) {
            const int g = frameGrey(c, r);
            ASSERT_NE(g, frameGrey(c + 1, r)) << c << ", " << r;
            ASSERT_NE(g, frameGrey(c, r + 1)) << c << ", " << r;
            ASSERT_NE(g, frameGrey(c + 1, r + 1)) << c << ", " << r;
        }
}

struct Point {
    int vx, vy;      // in the viewer's visible area
    int column, row; // expected; -1: no readout
};

struct MappingCase {
    const char* name;
    double ratio;         // 0: fitted to the width, as a load leaves it
    int scrollX, scrollY; // through the viewer's own scroll_to
    std::vector<Point> points;
};

// A 300-column image. Fitted: 684 x 3429, the width beside the 6-pixel
// vertical bar, so no horizontal bar and a 684 x 400 view that scrolls 3029
// down. At 1:1 it is 300 wide, so view column 300 is past its edge; at 3.0
// it is 900 x 4512 and scrolls to 216, 4118; at 0.2 it is 60 x 300 and needs
// no scrollbar.
const MappingCase kMappingCases[] = {
    {"fit",
     0,
     0,
     0,
     {{0, 0, 0, 0}, {1, 1, 0, 0}, {3, 3, 1, 1}, {683, 399, 299, 175}, {684, 10, -1, -1}}},
    {"fitScrolledToTheEnd",
     0,
     0,
     3029,
     {{683, 399, 299, 1503}, {0, 0, 0, 1328}, {684, 399, -1, -1}}},
    {"actual",
     1.0,
     0,
     0,
     {{10, 20, 10, 20}, {299, 399, 299, 399}, {300, 0, -1, -1}, {300, 399, -1, -1}}},
    {"actualScrolled", 1.0, 0, 1104, {{299, 399, 299, 1503}, {0, 0, 0, 1104}, {300, 200, -1, -1}}},
    {"three", 3.0, 123, 457, {{0, 0, 41, 152}, {17, 33, 46, 163}, {683, 393, 268, 283}}},
    {"threeAtTheEnd",
     3.0,
     216,
     4118,
     {{683, 393, 299, 1503}, {681, 391, 299, 1503}, {680, 390, 298, 1502}}},
    {"fifth",
     static_cast<double>(0.2f),
     0,
     0,
     {{59, 299, 299, 1503}, {58, 298, 290, 1493}, {60, 0, -1, -1}, {0, 300, -1, -1}}},
};

class ReadoutMapping : public MainWindowTest, public ::testing::WithParamInterface<MappingCase> {};

// The pixel read is the pixel seen: the grey on screen under the pointer is
// the grey of the reported pixel in the frame, and the level is the file's.
TEST_P(ReadoutMapping, ReadsThePixelOnScreenUnderThePointer) {
    const MappingCase& c = GetParam();
    const std::string path = load("map.raw", 300);
    DentalRAWReader independent;
    const std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(independent.Load(wide.c_str()));
    if (c.ratio > 0)
        zoom(c.ratio);
    dialog->Viewer()->scroll_to(c.scrollX, c.scrollY);
    gui::settle();
    ASSERT_EQ(c.scrollX, dialog->Viewer()->xposition());
    ASSERT_EQ(c.scrollY, dialog->Viewer()->yposition());

    for (const Point& p : c.points) {
        SCOPED_TRACE(::testing::Message() << "view point " << p.vx << ", " << p.vy);
        const Readout r = pointAt(p.vx, p.vy);
        if (p.column < 0) {
            EXPECT_FALSE(r.shown) << dialog->Features().view.ReadoutText().c_str();
            EXPECT_STREQ("", dialog->Features().view.ReadoutText().c_str());
            continue;
        }
        ASSERT_TRUE(r.shown) << dialog->Features().view.ReadoutText().c_str();
        EXPECT_EQ(p.column, r.x);
        EXPECT_EQ(p.row, r.y);
        uint16_t level = 0;
        ASSERT_TRUE(independent.LevelAt(r.x, r.y, level));
        EXPECT_EQ(level, r.level);
        EXPECT_EQ(frameGrey(r.x, r.y), r.grey);
        EXPECT_EQ(screenGrey(kViewX + p.vx, kViewY + p.vy), r.grey);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadoutMapping, ::testing::ValuesIn(kMappingCases),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MainWindowTest, ReadoutIsBlankWithoutAnImageAndWhenThePointerLeaves) {
    pointAt(100, 100);
    EXPECT_STREQ("", dialog->Features().view.ReadoutText().c_str()) << "no image loaded";
    load("leave.raw", 300);
    ASSERT_TRUE(pointAt(100, 100).shown);
    move(400, 650);
    EXPECT_STREQ("", dialog->Features().view.ReadoutText().c_str()) << "over the statistics box";
    ASSERT_TRUE(pointAt(100, 100).shown);
    at(100, 100);
    Fl::handle(FL_LEAVE, win);
    EXPECT_STREQ("", dialog->Features().view.ReadoutText().c_str()) << "pointer left the window";
}

// The line sits below the statistics in the box's own font and leaves their
// rows untouched; drawn once per box redraw, so an unrelated redraw does
// not make it bolder, and it goes when blanked.
TEST_F(MainWindowTest, ReadoutLineIsDrawnBelowTheStatisticsOnly) {
    load("line.raw", 300);
    Fl_Box* info = dialog->InfoBox();
    fl_font(info->labelfont(), info->labelsize());
    // Three lines; the newline closing the threshold line adds no ink.
    const int statisticsRows = 3 * fl_height();
    const int top = info->y() + Fl::box_dy(info->box());
    const int inner = info->h() - Fl::box_dh(info->box());
    const int lineTop = top + inner - fl_height();
    ASSERT_GE(lineTop, top + statisticsRows) << "no room below the statistics";

    const RgbPicture statistics =
        gui::readBack(*win, info->x(), info->y(), info->w(), lineTop - info->y());
    const RgbPicture blankLine =
        gui::readBack(*win, info->x() + 2, lineTop, info->w() - 4, top + inner - lineTop);
    ASSERT_TRUE(gui::allPixels(blankLine, gui::toolkitColor(FL_WHITE)));

    ASSERT_TRUE(pointAt(100, 100).shown);
    const RgbPicture line =
        gui::readBack(*win, info->x() + 2, lineTop, info->w() - 4, top + inner - lineTop);
    EXPECT_FALSE(gui::allPixels(line, gui::toolkitColor(FL_WHITE))) << "no text drawn";
    EXPECT_TRUE(gui::samePicture(
        statistics, gui::readBack(*win, info->x(), info->y(), info->w(), lineTop - info->y())));

    // The same text in a box of the same font, drawn once on white.
    Fl_Double_Window reference(info->w(), info->h());
    Fl_Box* copy = new Fl_Box(0, 0, info->w(), info->h());
    reference.end();
    copy->box(info->box());
    copy->color(FL_WHITE);
    copy->labelfont(info->labelfont());
    copy->labelsize(info->labelsize());
    copy->labelcolor(info->labelcolor());
    copy->align(FL_ALIGN_BOTTOM | FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    copy->label(dialog->Features().view.ReadoutText().c_str());
    ASSERT_TRUE(gui::showAndPaint(reference));
    const RgbPicture expected =
        gui::readBack(reference, 2, lineTop - info->y(), info->w() - 4, top + inner - lineTop);
    EXPECT_TRUE(gui::samePicture(expected, line));

    dialog->Histogram()->redraw();
    dialog->PathBox()->redraw();
    gui::settle();
    EXPECT_TRUE(gui::samePicture(
        line, gui::readBack(*win, info->x() + 2, lineTop, info->w() - 4, top + inner - lineTop)))
        << "redrawn over itself";

    move(750, 300); // over the count list
    EXPECT_STREQ("", dialog->Features().view.ReadoutText().c_str());
    EXPECT_TRUE(gui::allPixels(
        gui::readBack(*win, info->x() + 2, lineTop, info->w() - 4, top + inner - lineTop),
        gui::toolkitColor(FL_WHITE)));
}

// From the fitted 1.15 up the ladder to 3.0 and back down to 1.25, the
// pixel under the pointer stays under it; the slider shows each ratio.
// (Below 1:1 some image pixels have no screen pixel at all.)
TEST_F(MainWindowTest, CtrlWheelZoomsAboutThePointerAlongTheLadder) {
    load("wheel.raw", 600);
    const int px = kViewX + 342, py = kViewY + 197;
    move(px, py);
    const Readout before = parse(dialog->Features().view.ReadoutText().c_str());
    ASSERT_TRUE(before.shown);
    const float up[] = {1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f};
    for (float expected : up) {
        wheel(px, py, -1, FL_CTRL);
        gui::settle();
        EXPECT_EQ(expected, ratio());
        EXPECT_EQ(static_cast<double>(expected), dialog->ZoomSlider()->value());
        move(px, py);
        const Readout r = parse(dialog->Features().view.ReadoutText().c_str());
        EXPECT_EQ(before.x, r.x) << "at " << expected;
        EXPECT_EQ(before.y, r.y) << "at " << expected;
        EXPECT_EQ(screenGrey(px, py), r.grey) << "at " << expected;
    }
    const float down[] = {2.5f, 2.0f, 1.5f, 1.25f};
    for (float expected : down) {
        wheel(px, py, 1, FL_CTRL);
        gui::settle();
        EXPECT_EQ(expected, ratio());
        move(px, py);
        const Readout r = parse(dialog->Features().view.ReadoutText().c_str());
        EXPECT_EQ(before.x, r.x) << "at " << expected;
        EXPECT_EQ(before.y, r.y) << "at " << expected;
    }
    EXPECT_TRUE(dialog->ZoomTouched());
}

TEST_F(MainWindowTest, CtrlWheelReachesBothEndsOfTheSliderExactly) {
    load("ends.raw", 300);
    for (int i = 0; i < 20; ++i)
        wheel(kViewX + 10, kViewY + 10, 1, FL_CTRL);
    EXPECT_EQ(0.2f, ratio());
    EXPECT_EQ(dialog->ZoomSlider()->minimum(), dialog->ZoomSlider()->value());
    for (int i = 0; i < 20; ++i)
        wheel(kViewX + 10, kViewY + 10, -1, FL_CTRL);
    EXPECT_EQ(3.0f, ratio());
    EXPECT_EQ(dialog->ZoomSlider()->maximum(), dialog->ZoomSlider()->value());
}

TEST_F(MainWindowTest, PlainWheelScrollsAndDoesNotZoom) {
    load("plain.raw", 300);
    const float fitted = ratio();
    wheel(kViewX + 100, kViewY + 100, 1, 0);
    gui::settle();
    EXPECT_EQ(fitted, ratio());
    EXPECT_GT(dialog->Viewer()->yposition(), 0);
    EXPECT_FALSE(dialog->ZoomTouched());
}

// The view moves by exactly the drag and stops at the picture's edges.
TEST_F(MainWindowTest, LeftDragPansThePictureByTheDragAndStopsAtTheEdges) {
    load("pan.raw", 1000);
    zoom(2.0); // 2000 x 3008 behind the 684 x 394 view
    dialog->Viewer()->scroll_to(500, 800);
    gui::settle();
    const int x0 = kViewX + 300, y0 = kViewY + 200;
    move(x0, y0);
    const Readout grabbed = parse(dialog->Features().view.ReadoutText().c_str());
    at(x0, y0, FL_BUTTON1);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    ASSERT_EQ(1, Fl::handle(FL_PUSH, win));
    at(x0 - 37, y0 + 25, FL_BUTTON1);
    Fl::handle(FL_DRAG, win);
    at(x0 - 120, y0 + 90, FL_BUTTON1);
    Fl::handle(FL_DRAG, win);
    gui::settle();
    EXPECT_EQ(620, dialog->Viewer()->xposition());
    EXPECT_EQ(710, dialog->Viewer()->yposition());
    EXPECT_EQ(grabbed.x, parse(dialog->Features().view.ReadoutText().c_str()).x)
        << "the grabbed pixel follows the pointer";
    EXPECT_EQ(grabbed.y, parse(dialog->Features().view.ReadoutText().c_str()).y);

    at(x0 + 600, y0 - 3000, FL_BUTTON1);
    Fl::handle(FL_DRAG, win);
    gui::settle();
    EXPECT_EQ(0, dialog->Viewer()->xposition());
    EXPECT_EQ(3008 - 394, dialog->Viewer()->yposition());
    at(x0 - 5000, y0 + 5000, FL_BUTTON1);
    Fl::handle(FL_DRAG, win);
    at(x0 - 5000, y0 + 5000, 0);
    Fl::handle(FL_RELEASE, win);
    gui::settle();
    EXPECT_EQ(2000 - 684, dialog->Viewer()->xposition());
    EXPECT_EQ(0, dialog->Viewer()->yposition());
}

// A command run during a drag (PageDown onto a file that fails, say) puts
// up a modal window that gets the release; the pan must end all the same,
// or a later drag from the statistics box would move the picture.
TEST_F(MainWindowTest, ReleaseDuringAModalWindowEndsThePan) {
    load("pan-modal.raw", 1000);
    zoom(2.0);
    gui::settle();
    const int x0 = kViewX + 300, y0 = kViewY + 200;
    at(x0, y0, FL_BUTTON1);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    ASSERT_EQ(1, Fl::handle(FL_PUSH, win));
    Fl_Window alert(200, 100);
    alert.end();
    alert.set_modal();
    ASSERT_TRUE(gui::showAndPaint(alert));
    at(x0, y0, 0);
    win->handle(FL_RELEASE);
    alert.hide();
    Fl::wait(0.01);

    const int boxX = 400, boxY = 680; // the statistics box, which takes no press
    at(boxX, boxY, FL_BUTTON1);
    Fl::handle(FL_PUSH, win);
    at(boxX - 100, boxY - 500, FL_BUTTON1);
    Fl::handle(FL_DRAG, win);
    at(boxX - 100, boxY - 500, 0);
    Fl::handle(FL_RELEASE, win);
    gui::settle();
    EXPECT_EQ(0, dialog->Viewer()->xposition());
    EXPECT_EQ(0, dialog->Viewer()->yposition());
}

TEST_F(MainWindowTest, KeysZoomFitAndShowActualSizeAboutTheMiddle) {
    load("keys.raw", 1000);
    const float fitted = ratio();
    EXPECT_EQ(1, key('=', FL_SHIFT, "+"));
    EXPECT_EQ(0.75f, ratio());
    EXPECT_EQ(1, key('=', 0, "="));
    EXPECT_EQ(1.0f, ratio());
    EXPECT_EQ(1, key(FL_KP + '+', 0, "+"));
    EXPECT_EQ(1.25f, ratio());
    EXPECT_EQ(1, key('-', 0, "-"));
    EXPECT_EQ(1.0f, ratio());
    EXPECT_EQ(1, key('0', 0, "0"));
    EXPECT_EQ(fitted, ratio());
    EXPECT_EQ(static_cast<double>(fitted), dialog->ZoomSlider()->value());

    // 1:1 about the middle: the pixel at the view's centre stays there. At
    // fit the picture leaves room for the vertical scrollbar only, so the
    // middle of the 684 x 400 area is (342, 200).
    gui::settle();
    dialog->Viewer()->scroll_to(0, 600);
    gui::settle();
    int ax = 0, ay = 0, aw = 0, ah = 0;
    dialog->Viewer()->picturearea(ax, ay, aw, ah);
    const int mx = ax - kViewX + std::min(aw, dialog->Viewer()->imgw()) / 2;
    const int my = ay - kViewY + std::min(ah, dialog->Viewer()->imgh()) / 2;
    EXPECT_EQ(342, mx);
    EXPECT_EQ(200, my);
    const Readout middle = pointAt(mx, my);
    EXPECT_EQ(1, key('1', 0, "1"));
    gui::settle();
    EXPECT_EQ(1.0f, ratio());
    const Readout after = pointAt(mx, my);
    EXPECT_EQ(middle.x, after.x);
    EXPECT_EQ(middle.y, after.y);
}

TEST_F(MainWindowTest, KeysLoadSwitchThresholdAndLogHistogram) {
    EXPECT_EQ(1, key('o', FL_CTRL, "\x0f"));
    EXPECT_EQ(1, prompts.chooserCalls) << "Ctrl+O opens the chooser";
    load("switch.raw", 300);
    EXPECT_EQ(1, key('t', 0, "t"));
    EXPECT_EQ(1, dialog->ThresholdCheck()->value());
    EXPECT_TRUE(dialog->LowSlider()->active());
    EXPECT_EQ(1, key('t', FL_SHIFT, "T"));
    EXPECT_EQ(0, dialog->ThresholdCheck()->value());
    EXPECT_FALSE(dialog->LowSlider()->active());

    EXPECT_FALSE(dialog->Histogram()->logscale());
    EXPECT_EQ(1, key('l', 0, "l"));
    EXPECT_TRUE(dialog->Histogram()->logscale());
    EXPECT_EQ(1, key('l', 0, "l"));
    EXPECT_FALSE(dialog->Histogram()->logscale());
    EXPECT_EQ(0, key('l', FL_CTRL, "\x0c")) << "Ctrl+L is no binding";
    EXPECT_FALSE(dialog->Histogram()->logscale());
}

// Keys meant for an alert or a chooser are left to it.
TEST_F(MainWindowTest, KeysDoNothingWhileAModalWindowIsUp) {
    load("modal.raw", 300);
    const float fitted = ratio();
    Fl_Window alert(200, 100);
    alert.end();
    alert.set_modal();
    ASSERT_TRUE(gui::showAndPaint(alert));
    ASSERT_EQ(&alert, Fl::modal());
    at(400, 300);
    Fl::e_keysym = '1';
    Fl::e_text = const_cast<char*>("1");
    Fl::e_length = 1;
    EXPECT_EQ(0, win->handle(FL_KEYBOARD));
    wheel(kViewX + 10, kViewY + 10, -1, FL_CTRL);
    EXPECT_EQ(fitted, ratio());
    alert.hide();
    Fl::wait(0.01);
    EXPECT_EQ(1, key('1', 0, "1"));
    EXPECT_EQ(1.0f, ratio());
}

TEST(KeyBindingTable, MatchesKeysCharactersAndExactModifiers) {
    struct Case {
        int key, state;
        const char* text;
        Command command;
        int argument;
    };
    const Case cases[] = {
        {'o', FL_CTRL, "\x0f", &FilesFeature::Open, 0},
        {'o', FL_CTRL | FL_CAPS_LOCK | FL_NUM_LOCK, "\x0f", &FilesFeature::Open, 0},
        {'o', 0, "o", nullptr, 0},
        {'o', FL_CTRL | FL_SHIFT, "\x0f", nullptr, 0},
        {FL_Page_Down, 0, "", &FilesFeature::Step, +1},
        {FL_Page_Up, 0, "", &FilesFeature::Step, -1},
        {FL_Page_Down, FL_ALT, "", nullptr, 0},
        {'=', FL_SHIFT, "+", &ViewFeature::ZoomStep, +1},
        {FL_KP + '-', 0, "-", &ViewFeature::ZoomStep, -1},
        {'0', 0, "0", &ViewFeature::SetZoom, ViewFeature::kFitWidth},
        {'1', 0, "1", &ViewFeature::SetZoom, ViewFeature::kActualSize},
        {'t', FL_SHIFT, "T", &ThresholdFeature::SwitchThreshold, 0},
        {'c', FL_CTRL, "\x03", &SavingFeature::CopyCounts, 0},
        {'c', FL_ALT, "c", nullptr, 0},
        {'s', FL_CTRL, "\x13", &SavingFeature::SavePicture, 0},
        {'s', FL_CTRL | FL_SHIFT, "\x13", &SavingFeature::SaveCounts, 0},
        {'s', FL_CTRL | FL_SHIFT | FL_CAPS_LOCK, "\x13", &SavingFeature::SaveCounts, 0},
        {'s', FL_CTRL | FL_ALT, "\x13", nullptr, 0},
        {'s', 0, "s", &ViewFeature::SwitchClipped, 0},
        {'b', 0, "b", &ViewFeature::StepSensorMaximum, 0},
        {'c', 0, "c", &CalibrationFeature::SwitchCorrection, 0},
        {'d', FL_CTRL, "\x04", &CalibrationFeature::ChooseReference,
         CalibrationFeature::kDarkReference},
        {'f', FL_CTRL, "\x06", &CalibrationFeature::ChooseReference,
         CalibrationFeature::kFlatReference},
        {FL_Escape, 0, "\x1b", &CalibrationFeature::Cancel, 0},
        {'d', FL_CTRL | FL_SHIFT, "\x04", &CalibrationFeature::DropReference,
         CalibrationFeature::kDarkReference},
        {'d', FL_SHIFT, "D", &DefectsFeature::Switch, 0},
        {'x', 0, "x", &DifferenceFeature::Switch, 0},
        {'x', FL_SHIFT, "X", &DifferenceFeature::Choose, 0},
        {'q', 0, "q", nullptr, 0},
    };
    for (const Case& c : cases) {
        const KeyBinding* b = MainWindow::FindBinding(c.key, c.state, c.text);
        if (c.command == nullptr)
            EXPECT_EQ(nullptr, b) << "key " << c.key << " state " << c.state;
        else
            EXPECT_TRUE(b != nullptr && b->command == c.command && b->argument == c.argument)
                << "key " << c.key << " state " << c.state;
    }
}

// Mixed-case names in name order, files that are not RAW skipped, a file
// that fails in the middle; PageDown and PageUp stay put at the ends.
TEST_F(MainWindowTest, PageKeysStepThroughTheFolderThroughTheLoadFlow) {
    const std::string a = checker("a.raw", 300);
    const std::string b = checker("B.RAW", 400);
    // More pixels than a 32-bit count holds: the reader refuses it. Sparse.
    const std::string c = dir.write("c.Raw", {});
    std::filesystem::resize_file(c, 4300000000ULL);
    dir.write("d.raw.txt", {1, 2});
    dir.write("notes.txt", {1, 2});
    const std::string e = dir.writeLevels("E.raw", std::vector<uint16_t>(1504 * 2, 7));
    dialog->LoadChosen(a);
    ASSERT_EQ(a, dialog->ImagePath());

    EXPECT_EQ(1, key(FL_Page_Up, 0, ""));
    EXPECT_EQ(a, dialog->ImagePath()) << "no file before the first";
    EXPECT_EQ(1, key(FL_Page_Down, 0, ""));
    EXPECT_EQ(b, dialog->ImagePath());
    EXPECT_EQ(400, dialog->Reader()->Width());

    // Switched off before the load, as the Load RAW button does.
    dialog->ThresholdCheck()->value(1);
    dialog->ThresholdCheck()->do_callback();
    EXPECT_EQ(1, key(FL_Page_Down, 0, ""));
    EXPECT_EQ(0, dialog->ThresholdCheck()->value());
    ASSERT_EQ(1u, prompts.alerts.size());
    ASSERT_FALSE(dialog->Session().LoadFailure().empty());
    EXPECT_EQ("Failed to load RAW image:\n" + c + "\n" + dialog->Session().LoadFailure(),
              prompts.alerts[0]);
    EXPECT_EQ(b, dialog->ImagePath()) << "the failed file is not on show";
    EXPECT_EQ(400, dialog->Reader()->Width());

    EXPECT_EQ(1, key(FL_Page_Down, 0, ""));
    EXPECT_EQ(e, dialog->ImagePath()) << "the next key goes on from the failed file";
    EXPECT_EQ(1, key(FL_Page_Down, 0, ""));
    EXPECT_EQ(e, dialog->ImagePath()) << "no file after the last";
    EXPECT_EQ(1u, prompts.alerts.size());
    EXPECT_EQ(1, key(FL_Page_Up, 0, ""));
    EXPECT_EQ(2u, prompts.alerts.size()) << "back onto the failing file";
    EXPECT_EQ(1, key(FL_Page_Up, 0, ""));
    EXPECT_EQ(b, dialog->ImagePath());
}

TEST_F(MainWindowTest, PageKeysBeforeAnyLoadDoNothing) {
    checker("a.raw", 300);
    EXPECT_EQ(1, key(FL_Page_Down, 0, ""));
    EXPECT_EQ(nullptr, dialog->Reader());
    EXPECT_TRUE(prompts.alerts.empty());
}

// The paste a drop ends with: the load runs from the event loop after the
// paste has returned.
int deliverPaste(Fl_Window* win, const std::string& text) {
    static std::string held;
    held = text;
    Fl::e_text = &held[0];
    Fl::e_length = static_cast<int>(held.size());
    return Fl::handle(FL_PASTE, win);
}

TEST_F(MainWindowTest, DroppedFileLoadsAfterThePasteReturns) {
    const std::string name = "b\xC3\xA4r scan.raw";
    const std::string path = checker(name, 300);
    const std::string uri = "file://" + dir.path() + "/b%C3%A4r%20scan.raw";
    EXPECT_EQ(1, deliverPaste(win, uri + "\r\nfile:///nowhere/else.raw\r\n"));
    EXPECT_EQ(nullptr, dialog->Reader()) << "loaded inside the paste event";
    ASSERT_TRUE(gui::waitFor([&] { return dialog->ImagePath() == path; })) << dialog->ImagePath();
    EXPECT_EQ(300, dialog->Reader()->Width());
    EXPECT_TRUE(prompts.alerts.empty());
}

TEST_F(MainWindowTest, DroppedRemoteOrMissingFileGetsTheLoadAlert) {
    EXPECT_EQ(1, deliverPaste(win, "http://example.org/a.raw\r\n"));
    ASSERT_TRUE(gui::waitFor([&] { return !prompts.alerts.empty(); }));
    EXPECT_EQ("Failed to load RAW image:\nhttp://example.org/a.raw\nonly local files can be opened",
              prompts.alerts[0]);
    EXPECT_EQ(nullptr, dialog->Reader());

    EXPECT_EQ(1, deliverPaste(win, "file://" + dir.path() + "/missing.raw\n"));
    ASSERT_TRUE(gui::waitFor([&] { return prompts.alerts.size() == 2; }));
    EXPECT_EQ("Failed to load RAW image:\n" + dir.path() + "/missing.raw\n" +
                  dialog->Session().LoadFailure(),
              prompts.alerts[1]);
    EXPECT_EQ(0u, dialog->Session().LoadFailure().find("cannot open: "));
}

TEST_F(MainWindowTest, DragOverTheWindowIsAccepted) {
    at(300, 300);
    EXPECT_EQ(1, Fl::handle(FL_DND_ENTER, win));
    EXPECT_EQ(1, Fl::handle(FL_DND_DRAG, win));
    EXPECT_EQ(1, Fl::handle(FL_DND_RELEASE, win));
    EXPECT_EQ(static_cast<Fl_Widget*>(win), Fl::belowmouse()) << "the paste would go elsewhere";
}

// Ctrl+C in the count list: non-zero bins as level<TAB>count lines, read
// back from the clipboard by a paste into a widget.
TEST_F(MainWindowTest, CtrlCInTheCountListCopiesTheNonZeroBins) {
    std::vector<uint16_t> levels(1504 * 2, 300);
    levels[0] = 5;
    levels[1] = 5;
    levels[2] = 65534;
    dialog->LoadChosen(dir.writeLevels("copy.raw", levels));

    Fl::copy("before", 6, 1);
    key('c', FL_CTRL, "\x03", dialog->LoadButton());
    std::string pasted;
    ASSERT_TRUE(gui::pasteClipboard(pasted));
    EXPECT_EQ("before", pasted) << "copied without the list's focus";

    EXPECT_EQ(1, key('c', FL_CTRL, "\x03", dialog->CountList()));
    ASSERT_TRUE(gui::pasteClipboard(pasted));
    EXPECT_EQ("5\t2\n300\t3005\n65534\t1\n", pasted);
}

} // namespace

namespace {

// F1 and ? open one help window, whose list is every line of both binding
// tables, as the user reads it on screen.
TEST_F(MainWindowTest, F1AndQuestionMarkListEveryBinding) {
    EXPECT_EQ(nullptr, dialog->Features().help.Window());
    EXPECT_EQ(1, key(FL_F + 1, 0, ""));
    Fl_Window* help = dialog->Features().help.Window();
    ASSERT_NE(nullptr, help);
    ASSERT_TRUE(gui::showAndPaint(*help));
    ASSERT_EQ(1, help->children());
    auto* list = dynamic_cast<Fl_Browser*>(help->child(0));
    ASSERT_NE(nullptr, list);
    std::vector<std::string> lines;
    for (int i = 1; i <= list->size(); ++i)
        lines.push_back(list->text(i));
    EXPECT_EQ(HelpWindow::Lines(), lines);
    EXPECT_EQ(std::size(kKeyBindings) + std::size(kPointerBindings), lines.size());
    // Every line fits beside the key column and the scrollbar, measured here
    // in the list's font as it draws them.
    fl_font(list->textfont(), list->textsize());
    const int room = list->w() - Fl::box_dw(list->box()) - Fl::scrollbar_size() - 120;
    double longest = 0;
    for (const std::string& line : lines) {
        const double w = fl_width(line.c_str() + line.find('\t') + 1);
        longest = std::max(longest, w);
        EXPECT_LT(w + 4, room) << line;
    }
    EXPECT_GT(longest + 120, 460 - 10) << "no line needed more than the old width";
    help->hide();
    EXPECT_EQ(1, key('/', FL_SHIFT, "?"));
    EXPECT_EQ(help, dialog->Features().help.Window()) << "the same window again";
    EXPECT_TRUE(help->shown());
    help->hide();
}

} // namespace
