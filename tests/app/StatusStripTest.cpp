#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>

#include "DialogMain.h"
#include "Fl_ImageViewer.h"
#include "Fl_StatisticsBox.h"
#include "GuiTest.h"
#include "WindowGeometry.h"
#include "WindowTest.h"

namespace {

namespace G = WindowGeometry;

// The tool lines (the region's, the defect map's, the sensor maximum's) and
// the readout on the status strip, at the window's opening size and grown:
// the statistics keep every pixel of their rows, and nothing changes size as
// the lines come and go.
class StatusStripTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        dialog->LoadChosen(radiograph("r.raw", 300));
        dialog->ThresholdCheck()->value(1);
        dialog->ToggleThreshold();
        gui::settle();
        ASSERT_NE(0u, dialog->Threshold().time) << "no threshold line: fewer than three rows";
    }

    Fl_StatisticsBox& box() { return *dialog->StatisticsBox(); }
    // The rows the statistics keep, inside the box's frame.
    RgbPicture statisticsRows() {
        return gui::readBack(*win, box().x() + G::kBoxFrame, box().y() + G::kBoxFrame,
                             box().w() - 2 * G::kBoxFrame, box().labelheight());
    }
    // The strip: its tool rows and the readout row.
    RgbPicture strip() {
        const int h = (box().toolrows() + 1) * box().pitch();
        return gui::readBack(*win, box().x() + G::kBoxFrame,
                             box().y() + box().h() - G::kBoxFrame - h, box().w() - 2 * G::kBoxFrame,
                             h);
    }
    struct Sizes {
        int viewerH, boxY, boxH;
        bool operator==(const Sizes& o) const {
            return viewerH == o.viewerH && boxY == o.boxY && boxH == o.boxH;
        }
    };
    Sizes sizes() const {
        return {dialog->Viewer()->h(), dialog->InfoBox()->y(), dialog->InfoBox()->h()};
    }
    // A region, the defect map, a sensor maximum of 4095 and a readout.
    void showEveryLine() {
        dialog->Features().selection.Region().region(ImageRegion{10, 20, 30, 40});
        ASSERT_EQ(1, key('d', 0, "d"));
        ASSERT_EQ(1, key('b', 0, "b"));
        dialog->Features().view.PointerAt(G::kViewer.x + 50, G::kViewer.y + 50);
        gui::settle();
        ASSERT_FALSE(dialog->Features().view.ReadoutText().empty());
    }
    void hideEveryLine() {
        ASSERT_EQ(1, key(FL_Escape, 0, "\x1b"));
        ASSERT_EQ(1, key('d', 0, "d"));
        key('b', 0, "b");
        key('b', 0, "b");
        dialog->Features().view.PointerLeft();
        gui::settle();
    }
};

TEST_F(StatusStripTest, AtTheOpeningSizeOneToolRowHoldsTheLinesAndNothingMoves) {
    const Sizes before = sizes();
    EXPECT_EQ(G::kViewer.h, before.viewerH);
    EXPECT_EQ(G::kInfoBox.y, before.boxY);
    EXPECT_EQ(G::kInfoBox.h, before.boxH);
    EXPECT_EQ(3 * 16, box().labelheight()) << "the statistics' three rows of Courier 11";
    const RgbPicture statistics = statisticsRows();
    ASSERT_TRUE(gui::allPixels(strip(), gui::toolkitColor(FL_WHITE))) << "the strip is not blank";

    showEveryLine();
    EXPECT_TRUE(sizes() == before) << "the viewer is " << dialog->Viewer()->h() << " high";
    EXPECT_TRUE(gui::samePicture(statistics, statisticsRows()));
    // One tool row: the selection's line first, the others after it.
    const std::vector<std::string> rows = box().rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(0u, rows[0].find(dialog->Features().selection.LineText() + "; Defects ")) << rows[0];
    EXPECT_NE(std::string::npos, rows[0].find("; Sensor maximum 4095"));
    EXPECT_FALSE(gui::allPixels(strip(), gui::toolkitColor(FL_WHITE)));

    hideEveryLine();
    EXPECT_TRUE(sizes() == before);
    EXPECT_TRUE(gui::samePicture(statistics, statisticsRows()));
    EXPECT_TRUE(gui::allPixels(strip(), gui::toolkitColor(FL_WHITE)));
}

// Grown by four rows' worth, the strip has a row for each line, the
// selection's nearest the readout; the viewer takes the rest of the height.
TEST_F(StatusStripTest, GrownEachLineHasARowOfItsOwn) {
    win->resize(win->x(), win->y(), G::kWidth, G::kHeight + 4 * G::kStripPitch);
    gui::settle();
    EXPECT_EQ(G::kMostToolRows, box().toolrows());
    EXPECT_EQ(G::kInfoBox.h + 3 * G::kStripPitch, dialog->InfoBox()->h());
    EXPECT_EQ(G::kViewer.h + G::kStripPitch, dialog->Viewer()->h());
    EXPECT_EQ(G::kHeight + 4 * G::kStripPitch - 5, dialog->InfoBox()->y() + dialog->InfoBox()->h());
    const Sizes before = sizes();
    const RgbPicture statistics = statisticsRows();

    showEveryLine();
    EXPECT_TRUE(sizes() == before);
    EXPECT_TRUE(gui::samePicture(statistics, statisticsRows()));
    const std::vector<std::string> want = {"", "Sensor maximum 4095",
                                           dialog->Features().defects.LineText(),
                                           dialog->Features().selection.LineText()};
    EXPECT_EQ(want, box().rows());
    // Every row is drawn in its own band: the top one stays white.
    const RgbPicture top = gui::readBack(*win, box().x() + G::kBoxFrame,
                                         box().y() + G::kBoxFrame + box().labelheight(),
                                         box().w() - 2 * G::kBoxFrame, box().pitch());
    EXPECT_TRUE(gui::allPixels(top, gui::toolkitColor(FL_WHITE)));

    hideEveryLine();
    EXPECT_TRUE(sizes() == before);
    EXPECT_TRUE(gui::allPixels(strip(), gui::toolkitColor(FL_WHITE)));
}

// M with a line selected measures nothing and says why on the strip; the
// next change of the selection takes the reason away.
TEST_F(StatusStripTest, MWithALineSaysWhyOnTheToolRow) {
    dialog->Features().selection.Line().ends(LineTool::Ends{10, 20, 40, 60});
    ASSERT_EQ(1, key('m', 0, "m"));
    EXPECT_EQ(nullptr, dialog->Features().selection.Measurements());
    EXPECT_EQ("Measure: M measures a region or the whole image, not a line",
              dialog->Features().selection.Said());
    EXPECT_NE(std::string::npos, box().rows().back().find(dialog->Features().selection.Said()));
    dialog->Features().selection.Region().region(ImageRegion{1, 2, 3, 4});
    EXPECT_EQ("", dialog->Features().selection.Said());
    ASSERT_EQ(1, key('m', 0, "m"));
    EXPECT_NE(nullptr, dialog->Features().selection.Measurements());
}

} // namespace
