#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>

#include "DialogMain.h"
#include "Fl_ImageViewer.h"
#include "Fl_StatisticsBox.h"
#include "GuiTest.h"
#include "TempDir.h"
#include "WindowTest.h"

// After the tests' headers: it brings in Xlib, whose None macro they cannot take.
#include <FL/fl_draw.H>

namespace {

const int kWidth = 2000;
const int kHeight = 1504;

// The marks as the manual page gives them.
const Rgb kDeadBlue{0, 0, 255};
const Rgb kSaturatedRed{255, 0, 0};
const Rgb kOverOrange{255, 128, 0};
const Rgb kUnderCyan{0, 255, 255};

struct Planted {
    int x, y;
    uint16_t level;
    Rgb mark;
};

// A bright frame within 1 % of 20000 everywhere, so its 21 x 21 medians lie
// near 20000 and only the planted pixels pass a factor: 30000 is over 1.3x,
// 8000 under 0.6x. The 3 x 3 block at 600,300 is one cluster of 9.
std::vector<Planted> PlantedDefects() {
    std::vector<Planted> p = {
        {100, 200, 0, kDeadBlue},
        {1500, 700, 65535, kSaturatedRed},
        {10, 10, 30000, kOverOrange},
        {kWidth - 1, kHeight - 1, 8000, kUnderCyan},
    };
    for (int y = 300; y < 303; ++y)
        for (int x = 600; x < 603; ++x)
            p.push_back({x, y, 30000, kOverOrange});
    return p;
}

std::vector<uint16_t> FrameWith(const std::vector<Planted>& planted) {
    std::vector<uint16_t> levels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            levels[static_cast<size_t>(y) * kWidth + x] =
                static_cast<uint16_t>(19800 + (x * 7 + y * 13) % 401);
    for (const Planted& d : planted)
        levels[static_cast<size_t>(d.y) * kWidth + d.x] = d.level;
    return levels;
}

class DefectsTest : public WindowTest {
protected:
    int pressKey(int keysym, const char* text) { return key(keysym, 0, text); }

    // Every screen pixel of the visible picture shows the mark of a planted
    // pixel whose screen rectangle covers it (at least one screen pixel
    // wide and high, at X(c) and Y(r)), and every other one is grey.
    // Returns the number of marked screen pixels.
    int ExpectMarks(const std::vector<Planted>& planted, bool shown) {
        const ImageToScreen map = dialog->Viewer()->mapping();
        const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
        RgbPicture want(map.clipW, map.clipH, Rgb{1, 1, 1});
        if (shown)
            for (const Planted& d : planted) {
                const int64_t x = map.X(int64_t{d.x}), y = map.Y(int64_t{d.y});
                const int64_t w = std::max<int64_t>(1, map.X(int64_t{d.x} + 1) - x);
                const int64_t h = std::max<int64_t>(1, map.Y(int64_t{d.y} + 1) - y);
                for (int64_t Y = y; Y < y + h; ++Y)
                    for (int64_t X = x; X < x + w; ++X)
                        if (X >= map.clipX && X < map.clipX + map.clipW && Y >= map.clipY &&
                            Y < map.clipY + map.clipH)
                            want.set(static_cast<int>(X - map.clipX),
                                     static_cast<int>(Y - map.clipY), d.mark);
            }
        int wrong = 0, marked = 0;
        for (int Y = 0; Y < map.clipH; ++Y)
            for (int X = 0; X < map.clipW; ++X) {
                const Rgb got = shot.at(X, Y), expected = want.at(X, Y);
                const bool grey = got.r == got.g && got.g == got.b;
                const bool ok = expected == Rgb{1, 1, 1} ? grey : got == expected;
                marked += expected != Rgb{1, 1, 1};
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "screen pixel " << X + map.clipX << "," << Y + map.clipY
                                  << " is " << got << ", want "
                                  << (expected == Rgb{1, 1, 1} ? "grey" : "a mark");
            }
        EXPECT_EQ(0, wrong);
        return marked;
    }
};

// D marks exactly the planted pixels, each by its class, at the fitted zoom
// (below 1:1, where a lone pixel would be sampled away) and at 3.0, counts
// them in the statistics box, follows PageDown and goes with a second D.
TEST_F(DefectsTest, DMarksExactlyThePlantedPixelsAtFitAndAtThree) {
    const std::vector<Planted> planted = PlantedDefects();
    dialog->LoadChosen(dir.writeLevels("a.raw", FrameWith(planted)));
    gui::settle();
    ASSERT_LT(dialog->Viewer()->multiplyratio(), 0.5f) << "the fitted zoom is not below 1:1";
    ExpectMarks(planted, false);

    EXPECT_EQ(1, pressKey('d', "d"));
    ASSERT_NE(nullptr, dialog->Features().defects.Map());
    EXPECT_EQ("Defects 1 dead 1 sat 10 over 1 under 0 no-flat; 5 clusters, largest 9",
              dialog->Features().defects.LineText());
    // It has the strip's tool row, whole, and the statistics none of it;
    // the frame's saturated count, for which the statistics under their
    // threshold line have no row, follows it.
    fl_font(dialog->InfoBox()->labelfont(), dialog->InfoBox()->labelsize());
    EXPECT_LE(fl_width(dialog->Features().defects.LineText().c_str()),
              dialog->InfoBox()->w() - Fl::box_dw(FL_DOWN_BOX) - 6);
    EXPECT_EQ(std::vector<std::string>{dialog->Features().defects.LineText() +
                                       "; Saturated pixels = 1 ( at or above 65535 )"},
              dialog->StatisticsBox()->rows());
    EXPECT_EQ(std::string::npos, LabelOf(dialog->InfoBox()).find("Defects"));
    // At the fit the dead, saturated, lone over and cluster pixels show.
    EXPECT_GE(ExpectMarks(planted, true), 4);

    dialog->Viewer()->multiplyratio(3.0f);
    dialog->Viewer()->scrollpicture(600 * 3 - 100, 300 * 3 - 100);
    gui::settle();
    EXPECT_EQ(81, ExpectMarks(planted, true)) << "the cluster is not 9 marks of 3 x 3";
    dialog->Viewer()->scrollpicture(kWidth * 3, kHeight * 3);
    gui::settle();
    EXPECT_EQ(9, ExpectMarks(planted, true)) << "the corner pixel is not marked";

    // The next frame, with one dead pixel only, is mapped in its turn.
    std::vector<Planted> next = {{50, 60, 0, kDeadBlue}};
    dir.writeLevels("b.raw", FrameWith(next));
    EXPECT_EQ(1, pressKey(FL_Page_Down, ""));
    EXPECT_EQ("Defects 1 dead 0 sat 0 over 0 under 0 no-flat; 1 clusters, largest 1",
              dialog->Features().defects.LineText());
    dialog->Viewer()->multiplyratio(3.0f);
    dialog->Viewer()->scrollpicture(50 * 3 - 20, 60 * 3 - 20);
    gui::settle();
    EXPECT_EQ(9, ExpectMarks(next, true));

    EXPECT_EQ(1, pressKey('d', "d"));
    EXPECT_EQ(nullptr, dialog->Features().defects.Map());
    EXPECT_EQ("", dialog->Features().defects.LineText());
    ExpectMarks(next, false);
}

// S colours the pixels at 65535 red and at 0 blue in the render itself,
// judged on the levels: through a threshold window, levels 1 and 65534 are
// black and white like 0 and 65535 but stay grey. A second S renders grey.
// However long, the defect line sits on the status strip's tool row, not
// among the statistics, and neither the box nor the viewer changes size when
// it comes or goes.
TEST_F(DefectsTest, ALongDefectLineTakesTheStripAndMovesNothing) {
    std::vector<Planted> planted;
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3)
            planted.push_back({x, y, 65535, kSaturatedRed});
    dialog->LoadChosen(dir.writeLevels("many.raw", FrameWith(planted)));
    const std::string statistics = LabelOf(dialog->InfoBox());
    EXPECT_EQ(1, pressKey('d', "d"));
    const std::string line = dialog->Features().defects.LineText();
    EXPECT_EQ("Defects 0 dead 334834 sat 0 over 0 under 0 no-flat; 334834 clusters, largest 1",
              line);
    EXPECT_EQ(statistics, LabelOf(dialog->InfoBox()));
    const std::string saturated = "Saturated pixels = 334834 ( at or above 65535 )";
    EXPECT_EQ(std::vector<std::string>{line + "; " + saturated}, dialog->StatisticsBox()->rows());
    EXPECT_EQ(80, dialog->InfoBox()->h());
    EXPECT_EQ(400, dialog->Viewer()->h());

    EXPECT_EQ(1, pressKey('d', "d"));
    EXPECT_EQ(std::vector<std::string>{saturated}, dialog->StatisticsBox()->rows());
    EXPECT_EQ(80, dialog->InfoBox()->h());
    EXPECT_EQ(400, dialog->Viewer()->h());
}

// S marks on the 16-bit levels, at the sensor maximum that B sets.
TEST_F(DefectsTest, SColoursExactlyThePixelsAtTheMaximumAndAtZero) {
    const std::string path = radiograph("r.raw", 300);
    std::vector<uint16_t> levels;
    {
        const std::string bytes = FileContents(path);
        levels.resize(bytes.size() / 2);
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                              static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    const int width = static_cast<int>(levels.size() / kHeight);
    const uint16_t planted[] = {0, 65535, 1, 65534};
    for (int i = 0; i < 40; ++i)
        levels[static_cast<size_t>(7 + i * 9) * width + (13 + i * 7) % width] = planted[i % 4];
    dialog->LoadChosen(dir.writeLevels("r.raw", levels));
    gui::settle();
    EXPECT_EQ(1, pressKey('1', "1"));
    dialog->ThresholdCheck()->value(1);
    dialog->ToggleThreshold();
    gui::settle();
    ASSERT_NE(0u, dialog->Threshold().time) << "no threshold window in the radiograph";

    const auto expectColours = [&](bool marked, uint16_t maximum) {
        const ImageToScreen map = dialog->Viewer()->mapping();
        const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
        int wrong = 0, red = 0, blue = 0;
        for (int Y = 0; Y < map.clipH; ++Y)
            for (int X = 0; X < map.clipW; ++X) {
                int c = 0, r = 0;
                ASSERT_TRUE(dialog->Viewer()->imagepixel(X + map.clipX, Y + map.clipY, c, r));
                const uint16_t level = levels[static_cast<size_t>(r) * width + c];
                const Rgb got = shot.at(X, Y);
                bool ok = got.r == got.g && got.g == got.b;
                if (marked && level >= maximum)
                    ok = got == Rgb{255, 0, 0}, ++red;
                else if (marked && level == 0)
                    ok = got == Rgb{0, 0, 255}, ++blue;
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "screen pixel " << X << "," << Y << " (level " << level
                                  << ") is " << got;
            }
        EXPECT_EQ(0, wrong);
        if (marked) {
            EXPECT_GE(red, 10);
            EXPECT_GE(blue, 10);
        }
    };
    EXPECT_EQ(1, pressKey('s', "s"));
    expectColours(true, 65535);
    // B: a 12-bit sensor saturates at 4095, and the strip says so.
    EXPECT_EQ(1, pressKey('b', "b"));
    expectColours(true, 4095);
    EXPECT_NE(std::string::npos, stripText().find("Sensor maximum 4095"));
    pressKey('b', "b");
    pressKey('b', "b");
    EXPECT_EQ(std::string::npos, stripText().find("Sensor maximum"));
    expectColours(true, 65535);
    EXPECT_EQ(1, pressKey('s', "s"));
    expectColours(false, 65535);
}

} // namespace
