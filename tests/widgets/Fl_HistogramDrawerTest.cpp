#include "Fl_HistogramDrawer.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "GuiTest.h"

namespace {

const int kX = 20; // the drawer's place in its window
const int kY = 20;
const Fl_Color kWindowColor = fl_rgb_color(0, 90, 160);

// What one pixel column of the drawer shows: a bar of `bar` rows up from the
// bottom row, and whether the column belongs to the highlighted band.
struct Column {
    int bar = 0;
    bool band = false;
};

// The drawer's rectangle with a one-pixel frame of window colour around it,
// so anything drawn outside the widget shows too.
RgbPicture expectedDrawing(int w, int h, const std::vector<Column>& columns) {
    RgbPicture pic(w + 2, h + 2, gui::toolkitColor(kWindowColor));
    pic.fill(1, 1, w, h, gui::toolkitColor(FL_BLACK));
    for (int i = 0; i < w && i < static_cast<int>(columns.size()); ++i) {
        const Column& c = columns[i];
        if (c.band)
            pic.fill(1 + i, 1, 1, h, gui::toolkitColor(FL_DARK3));
        pic.fill(1 + i, 1 + h - c.bar, 1, c.bar, gui::toolkitColor(c.band ? FL_RED : FL_YELLOW));
    }
    return pic;
}

std::vector<Column> bars(const std::vector<int>& heights) {
    std::vector<Column> cols;
    for (int hgt : heights)
        cols.push_back(Column{hgt, false});
    return cols;
}

// 1, 2, ..., n: with a largest count of n on a 10 * n-row drawer each level
// is 10 rows, so the bar height names the bin a column sampled.
std::vector<int> ramp(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i + 1;
    return v;
}

class HistogramDrawerTest : public ::testing::Test {
protected:
    std::unique_ptr<Fl_Double_Window> win;
    Fl_HistogramDrawer* drawer = nullptr;

    void SetUp() override { ASSERT_TRUE(gui::openDisplay()); }

    template <class Drawer = Fl_HistogramDrawer> Drawer* build(int w, int h) {
        win.reset(new Fl_Double_Window(0, 0, w + 2 * kX, h + 2 * kY));
        win->color(kWindowColor);
        Drawer* d = new Drawer(kX, kY, w, h);
        drawer = d;
        win->end();
        return d;
    }
    void show() { ASSERT_TRUE(gui::showAndPaint(*win)); }
    RgbPicture drawn() {
        drawer->redraw();
        return gui::readBack(*win, kX - 1, kY - 1, drawer->w() + 2, drawer->h() + 2);
    }
};

struct BlankCase {
    const char* name;
    bool callData;
    std::vector<int> counts;
    int levels;
};

std::ostream& operator<<(std::ostream& os, const BlankCase& c) {
    return os << c.name;
}

class HistogramBlank : public HistogramDrawerTest,
                       public ::testing::WithParamInterface<BlankCase> {};

TEST_P(HistogramBlank, DrawsOnlyTheBlackRectangle) {
    const BlankCase& c = GetParam();
    build(60, 40);
    if (c.callData)
        drawer->data(c.counts);
    drawer->levels(c.levels);
    show();
    EXPECT_TRUE(gui::samePicture(expectedDrawing(60, 40, {}), drawn()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramBlank,
    ::testing::Values(BlankCase{"Fresh", false, {}, 0}, BlankCase{"EmptyVector", true, {}, 0},
                      BlankCase{"EmptyVectorWithLevels", true, {}, 30},
                      BlankCase{"AllZero", true, std::vector<int>(100, 0), 0},
                      BlankCase{"AllZeroWithLevels", true, std::vector<int>(100, 0), 50},
                      BlankCase{"AllNegative", true, std::vector<int>(100, -7), 0}),
    [](const ::testing::TestParamInfo<BlankCase>& info) { return std::string(info.param.name); });

TEST_F(HistogramDrawerTest, ZeroCountsInsideTheBandStillShowTheBand) {
    build(60, 40);
    drawer->data(std::vector<int>(60, 0));
    drawer->highlight(10, 19);
    drawer->showhighlight(true);
    show();
    std::vector<Column> cols(60);
    for (int i = 10; i <= 19; ++i)
        cols[i].band = true;
    EXPECT_TRUE(gui::samePicture(expectedDrawing(60, 40, cols), drawn()));
}

struct TallestCase {
    int largest;
    int rows;
};

std::ostream& operator<<(std::ostream& os, const TallestCase& c) {
    return os << "largest " << c.largest << ", " << c.rows << " rows";
}

class HistogramTallest : public HistogramDrawerTest,
                         public ::testing::WithParamInterface<TallestCase> {};

// The scale is rounded to single precision: 100 / 3 is 33.333332f, and
// 3 * 33.333332 truncates to 99.
TEST_P(HistogramTallest, LargestCountFillsTheHeightAsRounded) {
    build(10, 100);
    drawer->data(std::vector<int>(10, GetParam().largest));
    show();
    EXPECT_TRUE(gui::samePicture(
        expectedDrawing(10, 100, bars(std::vector<int>(10, GetParam().rows))), drawn()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HistogramTallest,
                         ::testing::Values(TallestCase{/*largest=*/3, /*rows=*/99},
                                           TallestCase{/*largest=*/4, /*rows=*/100},
                                           TallestCase{/*largest=*/7, /*rows=*/99},
                                           TallestCase{/*largest=*/1, /*rows=*/100}));

// The column-to-bin rule of the main window's 740-column drawer, with the
// step rounded to single precision.
int sampledBin(int column, int levels, int width) {
    const float step = static_cast<float>(levels) / static_cast<float>(width);
    return static_cast<int>(column * static_cast<double>(step));
}

TEST(HistogramSamplingRule, GivesTheWorkedBins) {
    EXPECT_EQ(sampledBin(1, 65535, 740), 88);
    EXPECT_EQ(sampledBin(2, 65535, 740), 177);
    EXPECT_EQ(sampledBin(739, 65535, 740), 65535 - 1 - 88);
    EXPECT_EQ(sampledBin(739, 4095, 740), 4089);
}

struct SamplingCase {
    const char* name;
    int levels;
    bool bandAll;
};

std::ostream& operator<<(std::ostream& os, const SamplingCase& c) {
    return os << c.name;
}

class HistogramSampling : public HistogramDrawerTest,
                          public ::testing::WithParamInterface<SamplingCase> {};

// The sampled bins hold 2 and every other bin 4: sampling gives 50-row bars
// everywhere, while a neighbouring bin, or the largest count over a column's
// range of bins, would give 100 rows.
TEST_P(HistogramSampling, EachColumnShowsExactlyItsSampledBin) {
    const SamplingCase& c = GetParam();
    const int kBins = 65535;
    const int kWidth = 740;
    const int n = c.levels > 0 ? c.levels : kBins;
    std::vector<int> counts(kBins, 4);
    for (int i = 0; i < kWidth; ++i)
        counts[sampledBin(i, n, kWidth)] = 2;
    build(kWidth, 100);
    drawer->data(counts);
    drawer->levels(c.levels);
    if (c.bandAll) {
        drawer->highlight(0, kBins - 1);
        drawer->showhighlight(true);
    }
    show();
    EXPECT_TRUE(gui::samePicture(
        expectedDrawing(kWidth, 100, std::vector<Column>(kWidth, Column{50, c.bandAll})), drawn()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HistogramSampling,
                         ::testing::Values(SamplingCase{"AllBins", 0, false},
                                           SamplingCase{"Levels4095", 4095, false},
                                           SamplingCase{"AllBinsInTheBand", 0, true}),
                         [](const ::testing::TestParamInfo<SamplingCase>& info) {
                             return std::string(info.param.name);
                         });

struct LevelsCase {
    const char* name;
    int levels;
    std::vector<int> rows;
};

std::ostream& operator<<(std::ostream& os, const LevelsCase& c) {
    return os << c.name;
}

class HistogramLevels : public HistogramDrawerTest,
                        public ::testing::WithParamInterface<LevelsCase> {};

TEST_P(HistogramLevels, SpreadsTheFirstBinsAcrossTheWidth) {
    build(10, 100);
    drawer->data(ramp(10));
    drawer->levels(GetParam().levels);
    show();
    EXPECT_TRUE(gui::samePicture(expectedDrawing(10, 100, bars(GetParam().rows)), drawn()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramLevels,
    ::testing::Values(
        LevelsCase{"Zero_AllBins", 0, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        LevelsCase{"Negative_AllBins", -3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        // step 0.9: bins 0, 0, 1, ..., 8; bin 9 itself is never drawn.
        LevelsCase{"Nine_LastBinNeverDrawn", 9, {10, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        LevelsCase{"Five_EachBinTwice", 5, {10, 10, 20, 20, 30, 30, 40, 40, 50, 50}},
        // More levels than bins held: cut to the bins held.
        LevelsCase{"AboveTheBinsHeld", 1000, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}}),
    [](const ::testing::TestParamInfo<LevelsCase>& info) { return std::string(info.param.name); });

TEST_F(HistogramDrawerTest, BarsScaleToTheLargestCountEvenBeyondTheLevels) {
    build(10, 100);
    std::vector<int> counts(20, 1);
    counts[15] = 4;
    drawer->data(counts);
    drawer->levels(10);
    show();
    EXPECT_TRUE(
        gui::samePicture(expectedDrawing(10, 100, bars(std::vector<int>(10, 25))), drawn()));
}

struct BandCase {
    const char* name;
    int from, to;
    bool shown;
    int levels;
    std::vector<int> bandColumns;
};

std::ostream& operator<<(std::ostream& os, const BandCase& c) {
    return os << c.name;
}

class HistogramBand : public HistogramDrawerTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(HistogramBand, HighlightsColumnsWhoseSampledBinLiesInTheBand) {
    const BandCase& c = GetParam();
    build(10, 100);
    drawer->data(ramp(10));
    drawer->highlight(c.from, c.to);
    drawer->showhighlight(c.shown);
    drawer->levels(c.levels);
    show();
    const std::vector<int> rows = c.levels == 9
                                      ? std::vector<int>{10, 10, 20, 30, 40, 50, 60, 70, 80, 90}
                                      : std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    std::vector<Column> cols = bars(rows);
    for (int i : c.bandColumns)
        cols[i].band = true;
    EXPECT_TRUE(gui::samePicture(expectedDrawing(10, 100, cols), drawn()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramBand,
    ::testing::Values(BandCase{"Inside", 3, 5, true, 0, {3, 4, 5}},
                      BandCase{"Reversed", 5, 3, true, 0, {}},
                      BandCase{"NotShown", 3, 5, false, 0, {}},
                      BandCase{
                          "BeyondTheBins", -100, 100000, true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      // Columns 0 and 1 both sample bin 0.
                      BandCase{"FirstBinWithLevels", 0, 0, true, 9, {0, 1}}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST_F(HistogramDrawerTest, OnlyShowHighlightRequestsARedraw) {
    build(10, 100);
    drawer->data(ramp(10));
    show();
    drawer->clear_damage();
    drawer->highlight(0, 9);
    drawer->levels(5);
    EXPECT_EQ(drawer->damage(), 0);
    gui::settle();
    EXPECT_TRUE(
        gui::samePicture(expectedDrawing(10, 100, bars({10, 20, 30, 40, 50, 60, 70, 80, 90, 100})),
                         gui::readBack(*win, kX - 1, kY - 1, 12, 102)));

    drawer->showhighlight(true);
    EXPECT_NE(drawer->damage(), 0);
    gui::settle();
    std::vector<Column> cols = bars({10, 10, 20, 20, 30, 30, 40, 40, 50, 50});
    for (Column& c : cols)
        c.band = true;
    EXPECT_TRUE(gui::samePicture(expectedDrawing(10, 100, cols),
                                 gui::readBack(*win, kX - 1, kY - 1, 12, 102)));
}

TEST_F(HistogramDrawerTest, KeepsItsOwnCopyOfTheCounts) {
    build(10, 100);
    {
        std::vector<int> counts = ramp(10);
        drawer->data(counts);
        counts.assign(10, 0);
    }
    show();
    EXPECT_TRUE(gui::samePicture(
        expectedDrawing(10, 100, bars({10, 20, 30, 40, 50, 60, 70, 80, 90, 100})), drawn()));
}

// A label type whose drawing runs inside the drawer's draw(), from the base
// box's draw: there it hands over new counts and draws the drawer again.
class ReenteringDrawer : public Fl_HistogramDrawer {
public:
    using Fl_HistogramDrawer::Fl_HistogramDrawer;
    void drawNow() { draw(); }
};

ReenteringDrawer* gReentered = nullptr;
int gLabelDraws = 0;
const std::vector<int> kReplacement(10, 4);

void reenterFromLabel(const Fl_Label*, int, int, int, int, Fl_Align) {
    // A drawer without the guard would come back here from the nested draw.
    if (++gLabelDraws > 1)
        return;
    gReentered->data(kReplacement);
    gReentered->drawNow();
    // Still ignored: the nested draw must not have cleared the flag on its way out.
    gReentered->data(kReplacement);
}

void measureNothing(const Fl_Label*, int& w, int& h) {
    w = h = 0;
}

TEST_F(HistogramDrawerTest, CountsHandedOverDuringADrawAreIgnored) {
    const Fl_Labeltype kReentering = FL_FREE_LABELTYPE;
    Fl::set_labeltype(kReentering, reenterFromLabel, measureNothing);
    gReentered = build<ReenteringDrawer>(10, 100);
    drawer->label("x");
    drawer->labeltype(kReentering);
    drawer->data(ramp(10));
    show();
    gLabelDraws = 0;
    const RgbPicture duringDraw = drawn();
    EXPECT_EQ(gLabelDraws, 1);
    EXPECT_TRUE(gui::samePicture(
        expectedDrawing(10, 100, bars({10, 20, 30, 40, 50, 60, 70, 80, 90, 100})), duringDraw));

    drawer->labeltype(FL_NORMAL_LABEL);
    drawer->label(nullptr);
    drawer->data(kReplacement);
    EXPECT_TRUE(
        gui::samePicture(expectedDrawing(10, 100, bars(std::vector<int>(10, 100))), drawn()));
    gReentered = nullptr;
}

struct EmptySizeCase {
    int w, h;
};

std::ostream& operator<<(std::ostream& os, const EmptySizeCase& c) {
    return os << c.w << " x " << c.h;
}

class HistogramEmptySize : public HistogramDrawerTest,
                           public ::testing::WithParamInterface<EmptySizeCase> {};

TEST_P(HistogramEmptySize, DrawsNothingVisible) {
    build(GetParam().w, GetParam().h);
    drawer->data(ramp(10));
    show();
    const RgbPicture frame = drawn();
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(gui::allPixels(frame, gui::toolkitColor(kWindowColor)));
}

INSTANTIATE_TEST_SUITE_P(Cases, HistogramEmptySize,
                         ::testing::Values(EmptySizeCase{0, 100}, EmptySizeCase{100, 0}));

} // namespace

namespace {

// Beside a background bin of a million, a linear scale leaves these counts
// below one row; the log scale gives floor(100 * log1p(count) / log1p(1e6)).
// 999 sits just under half the height (49.99999...), which a rounding of the
// quotient would make 50.
struct LogCase {
    int count;
    int rows;
};
const LogCase kLogCases[] = {{0, 0}, {1, 5}, {3, 10}, {9, 16}, {99, 33}, {999, 49}, {1000000, 100}};

TEST_F(HistogramDrawerTest, LogScaleDrawsLog1pHeightsAndLinearStaysTheDefault) {
    build(7, 100);
    std::vector<int> counts;
    std::vector<int> logRows;
    std::vector<int> linearRows;
    for (const LogCase& c : kLogCases) {
        counts.push_back(c.count);
        logRows.push_back(c.rows);
        linearRows.push_back(static_cast<int>(c.count * static_cast<double>(100.0f / 1000000.0f)));
    }
    drawer->data(counts);
    show();
    EXPECT_FALSE(drawer->logscale());
    EXPECT_TRUE(gui::samePicture(expectedDrawing(7, 100, bars(linearRows)), drawn()));

    drawer->logscale(true);
    EXPECT_TRUE(gui::samePicture(expectedDrawing(7, 100, bars(logRows)), drawn()));
    for (const LogCase& c : kLogCases)
        EXPECT_EQ(c.rows, drawer->barheight(c.count)) << "count " << c.count;
}

// On the log scale the band keeps its colours: red bars on dark grey.
TEST_F(HistogramDrawerTest, LogScaleKeepsTheBandColours) {
    build(3, 100);
    drawer->data({1000000, 9, 0});
    drawer->highlight(1, 2);
    drawer->logscale(true);
    drawer->showhighlight(true);
    show();
    const std::vector<Column> cols = {{100, false}, {16, true}, {0, true}};
    EXPECT_TRUE(gui::samePicture(expectedDrawing(3, 100, cols), drawn()));
}

// A largest count of 3 makes the linear scale's tallest bar 99 rows; on the
// log scale the largest count always fills the height.
TEST_F(HistogramDrawerTest, LogScaleLargestCountFillsTheHeight) {
    build(10, 100);
    drawer->data(std::vector<int>(10, 3));
    drawer->logscale(true);
    show();
    EXPECT_TRUE(
        gui::samePicture(expectedDrawing(10, 100, bars(std::vector<int>(10, 100))), drawn()));
}

} // namespace
