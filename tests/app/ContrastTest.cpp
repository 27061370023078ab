#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>

#include "ColourBarOverlay.h"
#include "ColourTable.h"
#include "DentalRAWReader.h"
#include "DialogMain.h"
#include "DisplayWindow.h"
#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "PngReadBack.h"
#include "TempDir.h"
#include "WindowTest.h"

namespace {

using Colour = ColourTable::Rgb;

const int kRows = 1504;
const int kColumns = 600;

// Levels 0 .. 4095 in diagonal bands (neighbouring pixels differ, so a
// picture shifted by a pixel, or a window off by a level, shows), the
// bottom half near 2000 (the dominant peak a threshold window is found
// around), with a few outliers at 9000 that set the maximum and that
// auto-contrast leaves outside its window.
std::vector<uint16_t> Frame(int offset) {
    std::vector<uint16_t> levels(static_cast<size_t>(kColumns) * kRows);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            levels[static_cast<size_t>(y) * kColumns + x] = static_cast<uint16_t>(
                y < kRows / 2 ? (x * 7 + y * 3 + offset) % 4096 : 1900 + (x * 7 + y * 3) % 200);
    for (size_t i = 0; i < levels.size(); i += 997)
        levels[i] = 9000;
    return levels;
}

// The straight line from black at lo to white at hi, in doubles rounded
// half up: written from the definition, not from the program's integers.
int OracleGrey(int64_t v, int64_t lo, int64_t hi) {
    const double g = std::floor(255.0 * static_cast<double>(v - lo) / (hi - lo) + 0.5);
    return static_cast<int>(std::min(255.0, std::max(0.0, g)));
}

// A colour table's colour of v through [lo, hi]: Below() under the window,
// Above() over it, else the entry of its grey.
Colour Through(const ColourTable& t, int64_t v, int64_t lo, int64_t hi) {
    return v < lo   ? t.Below()
           : v > hi ? t.Above()
                    : t.Entry(static_cast<uint8_t>(OracleGrey(v, lo, hi)));
}

Rgb ToRgb(const Colour& c) {
    return Rgb{c.r, c.g, c.b};
}

ColourTable Named(const std::string& name) {
    ColourTable t;
    EXPECT_TRUE(ColourTable::Named(name, t)) << name;
    return t;
}

class ContrastTest : public WindowTest {
protected:
    std::vector<uint16_t> levels;

    void SetUp() override {
        WindowTest::SetUp();
        levels = Frame(0);
        dialog->LoadChosen(dir.writeLevels("a.raw", levels));
        ASSERT_EQ(1, key('1', 0, "1")); // one screen pixel a level
        gui::settle();
    }

    int typed(const std::string& answer, int result = 0) {
        prompts.inputAnswers.push_back({result, answer});
        return key('w', 0, "w");
    }

    // The box the colour bar takes, in window coordinates.
    void barBox(int& x, int& y, int& w, int& h) const {
        using B = ColourBarOverlay;
        B::BarArea(dialog->Viewer()->mapping(), x, y, w, h);
        x -= B::kCapWidth + B::kPadding + 1;
        y -= B::kPadding + 1;
        w = B::kBarWidth + 2 * (B::kCapWidth + B::kPadding + 1);
        h = B::kBarHeight + B::kLabelHeight + 2 * (B::kPadding + 1);
    }

    // Every screen pixel of the visible picture, bar aside, shows the colour
    // `want` gives the level of the image pixel under it. The number of
    // pixels checked.
    int ExpectPicture(const std::function<Colour(uint16_t)>& want, bool skipBar = true) {
        const ImageToScreen map = dialog->Viewer()->mapping();
        const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
        int bx = 0, by = 0, bw = 0, bh = 0;
        barBox(bx, by, bw, bh);
        int wrong = 0, checked = 0;
        for (int Y = 0; Y < map.clipH; ++Y)
            for (int X = 0; X < map.clipW; ++X) {
                const int wx = X + map.clipX, wy = Y + map.clipY;
                if (skipBar && wx >= bx && wx < bx + bw && wy >= by && wy < by + bh)
                    continue;
                int column = 0, row = 0;
                if (!dialog->Viewer()->imagepixel(wx, wy, column, row))
                    continue;
                const uint16_t level =
                    dialog->Reader()->Pixels()[static_cast<size_t>(row) * kColumns + column];
                const Rgb expected = ToRgb(want(level));
                ++checked;
                if (shot.at(X, Y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "screen " << wx << "," << wy << " (image " << column << ","
                                  << row << ", level " << level << ") is " << shot.at(X, Y)
                                  << ", want " << expected;
            }
        EXPECT_EQ(0, wrong);
        return checked;
    }

    // The bar's columns show the table's 256 colours, its caps the colours
    // below and above the window.
    void ExpectBar(const ColourTable& t) {
        int x = 0, y = 0, w = 0, h = 0;
        ColourBarOverlay::BarArea(dialog->Viewer()->mapping(), x, y, w, h);
        const RgbPicture bar = gui::readBack(*win, x - ColourBarOverlay::kCapWidth, y,
                                             w + 2 * ColourBarOverlay::kCapWidth, h);
        ASSERT_FALSE(bar.empty());
        for (int i = 0; i < ColourBarOverlay::kCapWidth; ++i)
            for (int r = 0; r < h; ++r) {
                ASSERT_EQ(bar.at(i, r), ToRgb(t.Below())) << "below cap " << i << "," << r;
                ASSERT_EQ(bar.at(ColourBarOverlay::kCapWidth + w + i, r), ToRgb(t.Above()))
                    << "above cap " << i << "," << r;
            }
        for (int i = 0; i < w; ++i)
            for (int r = 0; r < h; ++r)
                ASSERT_EQ(bar.at(ColourBarOverlay::kCapWidth + i, r),
                          ToRgb(t.Entry(static_cast<uint8_t>(i))))
                    << "entry " << i << ", row " << r;
    }

    ImageSession& session() { return dialog->Session(); }
};

// W "500,2500": level v is 255 (v - 500) / 2000 rounded, black at and below
// 500, white at and above 2500; the strip says so and the bar shows the grey
// table. A wrong answer alerts with the reason and changes nothing; a
// cancel changes nothing; an empty answer is the full-range picture again.
TEST_F(ContrastTest, TypedWindowMapsLevelsStraightAndRefusesWrongAnswers) {
    const ImageToScreen map = dialog->Viewer()->mapping();
    const RgbPicture fullRange = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
    EXPECT_FALSE(dialog->Features().contrast.BarShown());
    EXPECT_EQ(std::string::npos, stripText().find("Display window"));

    ASSERT_EQ(1, typed("500,2500"));
    ASSERT_EQ(1u, prompts.questions.size());
    EXPECT_NE(std::string::npos, prompts.questions[0].find("LO,HI"));
    EXPECT_TRUE(prompts.alerts.empty());
    EXPECT_GT(ExpectPicture([](uint16_t v) {
                  const uint8_t g = static_cast<uint8_t>(OracleGrey(v, 500, 2500));
                  return Colour{g, g, g};
              }),
              100000);
    EXPECT_TRUE(dialog->Features().contrast.BarShown());
    ExpectBar(ColourTable());
    EXPECT_NE(std::string::npos, stripText().find("Display window 500,2500, colour table grey"))
        << stripText();
    const RgbPicture windowed = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
    // The readout gives the window's grey of the level under the pointer.
    for (const int dx : {3, 40, 333}) {
        int column = 0, row = 0;
        ASSERT_TRUE(dialog->Viewer()->imagepixel(map.clipX + dx, map.clipY + 7, column, row));
        const uint16_t level = levels[static_cast<size_t>(row) * kColumns + column];
        dialog->Features().view.PointerAt(map.clipX + dx, map.clipY + 7);
        EXPECT_NE(std::string::npos, dialog->Features().view.ReadoutText().find(
                                         "level = " + std::to_string(level) + " (grey " +
                                         std::to_string(OracleGrey(level, 500, 2500)) + ")"))
            << dialog->Features().view.ReadoutText();
    }

    struct Refused {
        const char* typed;
        const char* reason;
    };
    const Refused refused[] = {{"2500,500", "LO 2500 is not below HI 500"},
                               {"500", "\"500\" is not two whole levels LO,HI"},
                               {"0,90000", "90000 is outside -65535 .. 65535"}};
    for (const Refused& r : refused) {
        prompts.alerts.clear();
        ASSERT_EQ(1, typed(r.typed));
        ASSERT_EQ(1u, prompts.alerts.size()) << r.typed;
        EXPECT_EQ(std::string("The display window was not changed:\n") + r.reason,
                  prompts.alerts[0]);
        EXPECT_EQ(500, session().Display().window.Lo());
        EXPECT_EQ(2500, session().Display().window.Hi());
        EXPECT_TRUE(gui::samePicture(
            windowed, gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH)));
    }
    prompts.alerts.clear();
    ASSERT_EQ(1, typed("", /*result=*/1));
    EXPECT_TRUE(prompts.alerts.empty());
    EXPECT_EQ(2500, session().Display().window.Hi()) << "a cancel changed the window";

    ASSERT_EQ(1, typed("  "));
    EXPECT_TRUE(prompts.alerts.empty());
    EXPECT_EQ(ImageSession::Painted::kFullRange, session().PaintedAs());
    EXPECT_FALSE(dialog->Features().contrast.BarShown());
    EXPECT_EQ(std::string::npos, stripText().find("Display window"));
    EXPECT_TRUE(gui::samePicture(fullRange,
                                 gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH)));
}

// A right drag from 500,2500: down raises the centre (a darker picture) by
// one width per 256 pixels, right doubles the width per 256 pixels; the
// picture follows at every motion.
TEST_F(ContrastTest, RightDragSetsLevelAndWidthInTheDocumentedDirections) {
    ASSERT_EQ(1, typed("500,2500"));
    const ImageToScreen map = dialog->Viewer()->mapping();
    const int x0 = map.clipX + 100, y0 = map.clipY + 50;
    const auto meanGrey = [&] {
        const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, 300, 300);
        double sum = 0;
        for (int y = 0; y < shot.h(); ++y)
            for (int x = 0; x < shot.w(); ++x)
                sum += shot.at(x, y).r;
        return sum / (shot.w() * shot.h());
    };
    const double before = meanGrey();

    at(x0, y0, FL_BUTTON3);
    Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
    ASSERT_EQ(1, Fl::handle(FL_PUSH, win));
    at(x0, y0 + 64, FL_BUTTON3);
    Fl::handle(FL_DRAG, win);
    gui::settle();
    EXPECT_EQ(1000, session().Display().window.Lo()) << "64 down: a quarter width higher";
    EXPECT_EQ(3000, session().Display().window.Hi());
    at(x0, y0 + 128, FL_BUTTON3);
    Fl::handle(FL_DRAG, win);
    gui::settle();
    EXPECT_EQ(1500, session().Display().window.Lo());
    EXPECT_EQ(3500, session().Display().window.Hi());
    EXPECT_LT(meanGrey(), before - 20) << "dragging down did not darken the picture";
    ExpectPicture([](uint16_t v) {
        const uint8_t g = static_cast<uint8_t>(OracleGrey(v, 1500, 3500));
        return Colour{g, g, g};
    });

    at(x0 + 256, y0 + 128, FL_BUTTON3);
    Fl::handle(FL_DRAG, win);
    at(x0 + 256, y0 + 128, 0);
    Fl::handle(FL_RELEASE, win);
    gui::settle();
    EXPECT_EQ(500, session().Display().window.Lo()) << "256 right: twice as wide";
    EXPECT_EQ(4500, session().Display().window.Hi());
    EXPECT_NE(std::string::npos, stripText().find("Display window 500,4500,")) << stripText();
    ExpectPicture([](uint16_t v) {
        const uint8_t g = static_cast<uint8_t>(OracleGrey(v, 500, 4500));
        return Colour{g, g, g};
    });

    // The next drag starts from the window it left: 128 up is half a
    // width (2000) lower, and the picture brighter.
    const double darker = meanGrey();
    at(x0, y0, FL_BUTTON3);
    ASSERT_EQ(1, Fl::handle(FL_PUSH, win));
    at(x0, y0 - 128, FL_BUTTON3);
    Fl::handle(FL_DRAG, win);
    at(x0, y0 - 128, 0);
    Fl::handle(FL_RELEASE, win);
    gui::settle();
    EXPECT_EQ(-1500, session().Display().window.Lo());
    EXPECT_EQ(2500, session().Display().window.Hi());
    EXPECT_GT(meanGrey(), darker + 20);
}

// A: the window that leaves 0.35 % of the pixels outside, worked out here
// from the sorted levels: with t = n * 0.35 / 200 rounded down, the levels t
// and n - 1 - t. The outliers at 9000 fall outside it.
TEST_F(ContrastTest, AutoContrastTakesTheWindowOfTheFrameWithoutItsOutliers) {
    std::vector<uint16_t> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const size_t t = static_cast<size_t>(static_cast<double>(n) * 0.35 / 200.0);
    const int lo = sorted[t], hi = sorted[n - 1 - t];
    ASSERT_LT(hi, 4096) << "the outliers are not outside the auto window";

    ASSERT_EQ(1, key('a', 0, "a"));
    EXPECT_EQ(lo, session().Display().window.Lo());
    EXPECT_EQ(hi, session().Display().window.Hi());
    EXPECT_NE(std::string::npos,
              stripText().find("Display window " + std::to_string(lo) + "," + std::to_string(hi) +
                               " (auto, 0.35 % outside), colour table grey"))
        << stripText();
    ExpectPicture([&](uint16_t v) {
        const uint8_t g = static_cast<uint8_t>(OracleGrey(v, lo, hi));
        return Colour{g, g, g};
    });
}

// K steps grey, viridis, hotcold, grey. Without a window of the user's the
// table spreads 0 .. the frame's maximum (9000 here); through 1000,3000
// hotcold paints the levels below blue and above red. The bar shows each
// table's colours.
TEST_F(ContrastTest, KStepsThroughTheColourTablesAndTheBarShowsThem) {
    ASSERT_EQ(1, key('k', 0, "k"));
    EXPECT_EQ("viridis", session().Display().table);
    const ColourTable viridis = Named("viridis");
    ExpectPicture([&](uint16_t v) { return Through(viridis, v, 0, 9000); });
    ExpectBar(viridis);
    EXPECT_NE(std::string::npos,
              stripText().find("Display window 0,9000 (full range), colour table viridis"))
        << stripText();
    const ImageToScreen map = dialog->Viewer()->mapping();
    int column = 0, row = 0;
    ASSERT_TRUE(dialog->Viewer()->imagepixel(map.clipX + 50, map.clipY + 9, column, row));
    const uint16_t level = levels[static_cast<size_t>(row) * kColumns + column];
    dialog->Features().view.PointerAt(map.clipX + 50, map.clipY + 9);
    EXPECT_NE(std::string::npos, dialog->Features().view.ReadoutText().find(
                                     "(grey " + std::to_string(OracleGrey(level, 0, 9000)) + ")"))
        << "the readout's grey is not the window's: " << dialog->Features().view.ReadoutText();

    ASSERT_EQ(1, typed("1000,3000"));
    ASSERT_EQ(1, key('k', 0, "k"));
    EXPECT_EQ("hotcold", session().Display().table);
    const ColourTable hotcold = Named("hotcold");
    EXPECT_GT(ExpectPicture([&](uint16_t v) { return Through(hotcold, v, 1000, 3000); }), 100000);
    ExpectBar(hotcold);

    ASSERT_EQ(1, key('k', 0, "k"));
    EXPECT_EQ("grey", session().Display().table);
    ExpectPicture([](uint16_t v) {
        const uint8_t g = static_cast<uint8_t>(OracleGrey(v, 1000, 3000));
        return Colour{g, g, g};
    });
}

// The window and table stay as PageDown loads the next file, painted from
// its own levels; T shows the threshold picture as before (no bar), and T
// again the display window. W switches threshold rendering off.
TEST_F(ContrastTest, WindowStaysAcrossPageDownAndThresholdRenderingWinsWhileOn) {
    ASSERT_EQ(1, typed("500,2500"));
    ASSERT_EQ(1, key('k', 0, "k"));
    const std::vector<uint16_t> next = Frame(1000);
    dir.writeLevels("b.raw", next);
    ASSERT_EQ(1, key(FL_Page_Down, 0, ""));
    ASSERT_EQ(dir.file("b.raw"), dialog->ImagePath());
    ASSERT_TRUE(dialog->Reader()->Pixels() == next);
    EXPECT_EQ(500, session().Display().window.Lo());
    EXPECT_EQ(2500, session().Display().window.Hi());
    const ColourTable viridis = Named("viridis");
    ExpectPicture([&](uint16_t v) { return Through(viridis, v, 500, 2500); });
    ExpectBar(viridis);
    EXPECT_NE(std::string::npos, stripText().find("Display window 500,2500, colour table viridis"));

    ASSERT_NE(0u, dialog->Threshold().time) << "no threshold window to render through";
    ASSERT_EQ(1, key('t', 0, "t"));
    ASSERT_TRUE(dialog->Features().threshold.On());
    EXPECT_EQ(ImageSession::Painted::kThreshold, session().PaintedAs());
    EXPECT_FALSE(dialog->Features().contrast.BarShown());
    std::vector<uint8_t> thresholded;
    {
        DentalRAWReader copy;
        ASSERT_TRUE(copy.Load(dir.file("b.raw")));
        ASSERT_TRUE(copy.GetThresholded8bit(dialog->Threshold(), thresholded));
    }
    // Every pixel, the bar's corner too, is the threshold render's grey.
    const ImageToScreen map = dialog->Viewer()->mapping();
    const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
    int wrong = 0;
    for (int Y = 0; Y < map.clipH; ++Y)
        for (int X = 0; X < map.clipW; ++X) {
            int column = 0, row = 0;
            ASSERT_TRUE(dialog->Viewer()->imagepixel(X + map.clipX, Y + map.clipY, column, row));
            const uint8_t g = thresholded[static_cast<size_t>(row) * kColumns + column];
            if (shot.at(X, Y) != Rgb{g, g, g} && wrong++ < 3)
                ADD_FAILURE() << "screen " << X << "," << Y << " is " << shot.at(X, Y)
                              << ", want grey " << int(g);
        }
    EXPECT_EQ(0, wrong);

    ASSERT_EQ(1, key('t', 0, "t"));
    ExpectPicture([&](uint16_t v) { return Through(viridis, v, 500, 2500); });
    ExpectBar(viridis);

    ASSERT_EQ(1, key('t', 0, "t"));
    ASSERT_TRUE(dialog->Features().threshold.On());
    ASSERT_EQ(1, typed("600,2600"));
    EXPECT_FALSE(dialog->Features().threshold.On()) << "W left threshold rendering on";
    EXPECT_FALSE(dialog->ThresholdCheck()->value());
    ExpectPicture([&](uint16_t v) { return Through(viridis, v, 600, 2600); });
}

// The PNG chunks as the file holds them: each tEXt's keyword and text.
std::vector<std::pair<std::string, std::string>> TextChunks(const std::string& png) {
    std::vector<std::pair<std::string, std::string>> chunks;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
                                static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 |
                                static_cast<uint8_t>(png[at + 3]);
        const std::string type = png.substr(at + 4, 4);
        if (type == "tEXt") {
            const std::string data = png.substr(at + 8, length);
            const size_t nul = data.find('\0');
            chunks.emplace_back(data.substr(0, nul), data.substr(nul + 1));
        }
        at += 12 + length;
    }
    return chunks;
}

// Ctrl+S saves the picture painted through the window and table, at full
// resolution: what the screen shows at 1:1 where it shows it, and the
// table's colours of every level; its text chunks name the two.
TEST_F(ContrastTest, CtrlSSavesWhatIsShownAndNamesTheWindowAndTable) {
    ASSERT_EQ(1, typed("500,2500"));
    ASSERT_EQ(1, key('k', 0, "k"));
    prompts.saveAnswers.push_back({0, dir.file("viridis.png")});
    ASSERT_EQ(1, key('s', FL_CTRL, "\x13"));
    ASSERT_TRUE(prompts.alerts.empty()) << prompts.alerts[0];

    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("viridis.png")));
    ASSERT_EQ(kColumns, png.width);
    ASSERT_EQ(kRows, png.height);
    EXPECT_EQ("srgb", png.channels);
    ASSERT_EQ(3u * levels.size(), png.rgb8.size());
    const ColourTable viridis = Named("viridis");
    for (size_t i = 0; i < levels.size(); ++i) {
        const Colour want = Through(viridis, levels[i], 500, 2500);
        ASSERT_TRUE(png.rgb8[3 * i] == want.r && png.rgb8[3 * i + 1] == want.g &&
                    png.rgb8[3 * i + 2] == want.b)
            << "pixel " << i % kColumns << "," << i / kColumns << " level " << levels[i];
    }
    const RgbPicture saved(kColumns, kRows, png.rgb8);
    const ImageToScreen map = dialog->Viewer()->mapping();
    int bx = 0, by = 0, bw = 0, bh = 0;
    barBox(bx, by, bw, bh);
    RgbPicture shown = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
    RgbPicture expected = saved.crop(0, 0, map.clipW, map.clipH);
    // The bar is the window's, not the picture's.
    shown.fill(bx - map.clipX, by - map.clipY, bw, bh, Rgb{});
    expected.fill(bx - map.clipX, by - map.clipY, bw, bh, Rgb{});
    EXPECT_TRUE(gui::samePicture(expected, shown));
    const std::vector<std::pair<std::string, std::string>> want = {{"Display window", "500,2500"},
                                                                   {"Colour table", "viridis"}};
    EXPECT_EQ(want, TextChunks(FileContents(dir.file("viridis.png"))));

    // Auto-contrast in grey is a greyscale file.
    ASSERT_EQ(1, key('k', 0, "k"));
    ASSERT_EQ(1, key('k', 0, "k"));
    ASSERT_EQ(1, key('a', 0, "a"));
    prompts.saveAnswers.push_back({0, dir.file("auto.png")});
    ASSERT_EQ(1, key('s', FL_CTRL, "\x13"));
    PngReadBack grey;
    ASSERT_TRUE(grey.Read(dir.file("auto.png")));
    EXPECT_EQ("gray", grey.channels);
    const DisplayWindow w = session().Display().window;
    ASSERT_EQ(levels.size(), grey.grey8.size());
    for (size_t i = 0; i < levels.size(); ++i)
        ASSERT_EQ(OracleGrey(levels[i], w.Lo(), w.Hi()), grey.grey8[i]) << "pixel " << i;
    const std::vector<std::pair<std::string, std::string>> autoWant = {
        {"Display window",
         std::to_string(w.Lo()) + "," + std::to_string(w.Hi()) + " (auto, 0.35 % outside)"},
        {"Colour table", "grey"}};
    EXPECT_EQ(autoWant, TextChunks(FileContents(dir.file("auto.png"))));
}

} // namespace
