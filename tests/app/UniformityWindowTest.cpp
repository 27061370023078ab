#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

#include "DialogMain.h"
#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "ImageRegion.h"
#include "PixelSpan.h"
#include "TempDir.h"
#include "Uniformity.h"
#include "WindowTest.h"

// After the tests' headers: it brings in Xlib, whose None macro they cannot take.
#include <FL/fl_draw.H>

namespace {

const int kWidth = 400;
const int kHeight = 1504;
const Rgb kTileGreen{0, 255, 0};

// Steps of 37 levels in blocks of 50 x 70 pixels, which no 64-pixel tile
// lines up with, so neighbouring tiles differ in signal and noise; a small
// ripple so that no tile's SD is 0. `offset` makes a second frame.
std::vector<uint16_t> Blocks(int offset) {
    std::vector<uint16_t> levels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            levels[static_cast<size_t>(y) * kWidth + x] = static_cast<uint16_t>(
                1000 + offset + 37 * ((x / 50 + 3 * (y / 70)) % 17) + (x * 7 + y * 13) % 11);
    return levels;
}

std::string Figure(const char* format, const std::optional<double>& v) {
    if (!v)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, *v);
    return text;
}

std::string Pair(const char* name, const Uniformity::Figures& f) {
    return std::string(name) + " " + Figure("%.4g", f.global) + "/" + Figure("%.4g", f.local);
}

// The strip's lines as the manual page gives them, of Uniformity's figures
// for `levels` with the defaults of --uniformity.
std::vector<std::string> ExpectedLines(const std::vector<uint16_t>& levels,
                                       const ImageRegion* region, Uniformity::Result& r) {
    std::string reason;
    EXPECT_TRUE(Uniformity::Measure(PixelSpan{levels.data(), kWidth, kHeight}, region,
                                    /*tile=*/64, /*border=*/16, r, reason))
        << reason;
    return {"Uniformity global/local: " + Pair("signal", r.signal) + ", " + Pair("noise", r.noise) +
                ", " + Pair("SNR", r.snr),
            "Uniformity " + std::to_string(r.tilesX) + " x " + std::to_string(r.tilesY) +
                " tiles of 64 px from " + std::to_string(r.area.x) + "," +
                std::to_string(r.area.y) + ", means: signal " + Figure("%.6g", r.signal.mean) +
                ", noise " + Figure("%.6g", r.noise.mean) + ", SNR " + Figure("%.6g", r.snr.mean)};
}

class UniformityWindowTest : public WindowTest {
protected:
    // Every tile of `r` that shows whole is outlined in green on its own
    // edge pixels, with no green on the ring just inside the outline, and
    // no green lies outside the tiled area; with `labels`, each such tile
    // holds its label inside the ring, without none. Returns the
    // number of tiles seen whole.
    int ExpectTiles(const Uniformity::Result& r, bool labels) {
        const ImageToScreen map = dialog->Viewer()->mapping();
        const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
        auto green = [&](int64_t X, int64_t Y) {
            return shot.at(static_cast<int>(X - map.clipX), static_cast<int>(Y - map.clipY)) ==
                   kTileGreen;
        };
        auto inside = [&](int64_t X, int64_t Y) {
            return X >= map.clipX && Y >= map.clipY && X < map.clipX + map.clipW &&
                   Y < map.clipY + map.clipH;
        };
        int whole = 0, wrong = 0;
        auto fail = [&](int64_t X, int64_t Y, const char* what) {
            if (wrong++ < 5)
                ADD_FAILURE() << "screen pixel " << X << "," << Y << ": " << what;
        };
        for (const Uniformity::Tile& t : r.tiles) {
            const int64_t left = map.X(int64_t{t.x}), top = map.Y(int64_t{t.y});
            const int64_t right = map.X(int64_t{t.x} + 64) - 1;
            const int64_t bottom = map.Y(int64_t{t.y} + 64) - 1;
            if (!inside(left, top) || !inside(right, bottom))
                continue;
            ++whole;
            for (int64_t X = left; X <= right; ++X)
                for (int64_t Y : {top, bottom})
                    if (!green(X, Y))
                        fail(X, Y, "not on the outline");
            for (int64_t Y = top; Y <= bottom; ++Y)
                for (int64_t X : {left, right})
                    if (!green(X, Y))
                        fail(X, Y, "not on the outline");
            for (int64_t X = left + 1; X < right; ++X)
                for (int64_t Y : {top + 1, bottom - 1})
                    if (green(X, Y))
                        fail(X, Y, "green inside the outline");
            // The label's glyphs are smoothed into the grey around them:
            // any colour that is not a grey is the label.
            bool label = false;
            for (int64_t Y = top + 2; Y < bottom - 1; ++Y)
                for (int64_t X = left + 2; X < right - 1; ++X) {
                    const Rgb p =
                        shot.at(static_cast<int>(X - map.clipX), static_cast<int>(Y - map.clipY));
                    label = label || p.r != p.g || p.g != p.b;
                }
            if (label != labels)
                fail(left, top, labels ? "the tile has no label" : "the tile has a label");
        }
        // The border: the rows just above and the columns just left of the
        // tiled area hold no green.
        for (int64_t k = 1; k <= 3; ++k) {
            const int64_t Y = map.Y(int64_t{r.area.y}) - k;
            for (int64_t X = map.X(int64_t{r.area.x}); X < map.X(int64_t{r.area.x} + 64); ++X)
                if (inside(X, Y) && green(X, Y))
                    fail(X, Y, "green in the border");
        }
        EXPECT_EQ(0, wrong);
        return whole;
    }

    void ShowAt(float ratio) {
        dialog->Viewer()->multiplyratio(ratio);
        dialog->Viewer()->scrollpicture(0, 0);
        gui::settle();
    }

    const UniformityFeature& feature() { return dialog->Features().uniformity; }
};

// U outlines the tiles of --uniformity's defaults with their signals and
// puts Uniformity's figures on the strip; the labels go where they do not
// fit; a region is tiled instead of the frame while it is selected; the
// tiles follow the region, the next file and the correction, and a second U
// takes them away.
TEST_F(UniformityWindowTest, UOutlinesTheTilesAndGivesTheirFigures) {
    const std::vector<uint16_t> a = Blocks(0);
    dialog->LoadChosen(dir.writeLevels("a.raw", a));
    ShowAt(1.0f);
    EXPECT_EQ(1, key('u', 0, "u"));
    Uniformity::Result r;
    const std::vector<std::string> lines = ExpectedLines(a, nullptr, r);
    EXPECT_EQ(lines, feature().LineTexts());
    EXPECT_EQ(lines[0] + "\n" + lines[1] + "\n", stripText());
    // At the opening size the strip has one tool row: the non-uniformity
    // goes first and fits it whole.
    fl_font(dialog->InfoBox()->labelfont(), dialog->InfoBox()->labelsize());
    EXPECT_LE(fl_width(lines[0].c_str()), dialog->InfoBox()->w() - Fl::box_dw(FL_DOWN_BOX) - 6);
    ASSERT_NE(nullptr, feature().Result());
    EXPECT_EQ(r.tilesX * r.tilesY, static_cast<int>(feature().Result()->tiles.size()));
    EXPECT_GE(ExpectTiles(r, /*labels=*/true), 5);

    // At 0.25 a tile is 16 screen pixels: outlines only.
    ShowAt(0.25f);
    EXPECT_GE(ExpectTiles(r, /*labels=*/false), 20);

    // A region: its own tiles, from 16 pixels inside it.
    ShowAt(1.0f);
    const ImageRegion region{40, 100, 300, 400};
    dialog->Features().selection.Region().region(region);
    gui::settle();
    Uniformity::Result inRegion;
    EXPECT_EQ(ExpectedLines(a, &region, inRegion), feature().LineTexts());
    EXPECT_EQ(56, inRegion.area.x);
    EXPECT_GE(ExpectTiles(inRegion, /*labels=*/true), 4);
    // Moved one pixel right with the arrow key, the tiles go with it.
    EXPECT_EQ(1, key(FL_Right));
    const ImageRegion moved{41, 100, 300, 400};
    EXPECT_EQ(ExpectedLines(a, &moved, inRegion), feature().LineTexts());
    EXPECT_EQ(57, inRegion.area.x);
    // Cleared (Escape), the frame is tiled again.
    EXPECT_EQ(1, key(FL_Escape, 0, "\x1b"));
    EXPECT_EQ(lines, feature().LineTexts());

    // The next file of the folder.
    const std::vector<uint16_t> b = Blocks(500);
    dir.writeLevels("b.raw", b);
    EXPECT_EQ(1, key(FL_Page_Down));
    Uniformity::Result next;
    EXPECT_EQ(ExpectedLines(b, nullptr, next), feature().LineTexts());

    // Corrected by a dark of 100 everywhere: C = R - D exactly.
    const std::string dark =
        dir.writeLevels("dark.dat", std::vector<uint16_t>(size_t{kWidth} * kHeight, 100));
    prompts.multiAnswers.push_back({0, {dark}});
    EXPECT_EQ(1, key('d', FL_CTRL));
    ASSERT_TRUE(gui::waitFor([&] { return !dialog->Features().calibration.Reading(); }, 60));
    gui::settle();
    EXPECT_EQ(1, key('c', 0, "c"));
    std::vector<uint16_t> corrected = b;
    for (uint16_t& v : corrected)
        v = static_cast<uint16_t>(v - 100);
    Uniformity::Result darkened;
    EXPECT_EQ(ExpectedLines(corrected, nullptr, darkened), feature().LineTexts());

    EXPECT_EQ(1, key('u', 0, "u"));
    EXPECT_TRUE(feature().LineTexts().empty());
    EXPECT_EQ(nullptr, feature().Result());
    ShowAt(1.0f);
    const ImageToScreen map = dialog->Viewer()->mapping();
    const RgbPicture shot = gui::readBack(*win, map.clipX, map.clipY, map.clipW, map.clipH);
    for (int Y = 0; Y < map.clipH; ++Y)
        for (int X = 0; X < map.clipW; ++X)
            ASSERT_NE(kTileGreen, shot.at(X, Y)) << "green left at " << X << "," << Y;
}

// Without a whole tile (a region of 80 pixels leaves 48 inside the border)
// the line gives Uniformity's reason and nothing is drawn.
TEST_F(UniformityWindowTest, ARegionTooSmallForATileSaysSo) {
    dialog->LoadChosen(dir.writeLevels("a.raw", Blocks(0)));
    dialog->Features().selection.Region().region(ImageRegion{10, 10, 80, 80});
    EXPECT_EQ(1, key('u', 0, "u"));
    EXPECT_EQ(nullptr, feature().Result());
    EXPECT_EQ(std::vector<std::string>{"Uniformity: no whole 64 x 64 tile fits inside the border "
                                       "of 16 pixels"},
              feature().LineTexts());
}

} // namespace
