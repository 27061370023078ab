/*
 * Tests the main dialog by driving loads, threshold toggles, slider releases, zoom, keys and
 * saves, then reading its widgets back. WindowTest provides the fixture's dialog, window, prompts
 * stub and temporary directory. A load runs either by answering the chooser through choose, which
 * queues a result and a name on the prompts stub, or through LoadChosen. What the window shows is
 * checked against a second DentalRAWReader on the same file. Its statistics text comes from
 * ImageFacts::Of, and its renders are widened to RGB by expandedGrey before they are compared byte
 * for byte with the dialog's Fl_RGB_Image.
 */
#include "DialogMain.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Value_Slider.H>

#include "DentalRAWReader.h"
#include "FailingWrites.h"
#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "ImageFacts.h"
#include "NonZeroCounts.h"
#include "PngReadBack.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"
#include "UserPrompts.h"
#include "WindowTest.h"
#include "XConnect.h"

namespace {

// Info box text once threshold rendering is switched off before any image has been loaded.
const char kNotLoaded[] = "Image processor not loaded.";
// Info box text after a failed load, or after a file that holds no whole pixel.
const char kEmptyImage[] = "Image not loaded. size = 0";

std::string label(const Fl_Widget* w) {
    return LabelOf(w);
}

// The grey bytes the reader renders, each spread over three equal bytes.
std::vector<uint8_t> expandedGrey(const std::vector<uint8_t>& grey) {
    // Repeats each grey byte three times, so {10, 200} becomes {10,10,10, 200,200,200}. This is
    // the layout imageBytes reads from the dialog's RGB image.
    std::vector<uint8_t> rgb;
    rgb.reserve(grey.size() * 3);
    for (uint8_t g : grey)
        rgb.insert(rgb.end(), {g, g, g});
    return rgb;
}

std::vector<uint8_t> imageBytes(const Fl_RGB_Image* img) {
    // Reads only the first data buffer and takes w × h × 3 bytes from it. The comparison therefore
    // assumes three bytes per pixel, packed row after row.
    const auto* data = reinterpret_cast<const uint8_t*>(img->data()[0]);
    return std::vector<uint8_t>(data, data + static_cast<size_t>(img->w()) * img->h() * 3);
}

class DialogMainTest : public WindowTest {
protected:
    // No paint before each test; the click test below calls gui::showAndPaint itself before it
    // sends real events.
    bool PaintFirst() const override { return false; }

    void setThreshold(bool on) {
        // Setting the value alone runs no dialog code, so the callback is fired as a user's click
        // would fire it.
        dialog->ThresholdCheck()->value(on ? 1 : 0);
        dialog->ThresholdCheck()->do_callback();
    }
    void release(Fl_Slider* s, double v) {
        // The sliders are FL_WHEN_RELEASE, so setting the value and running the callback stands in
        // for a release at v.
        s->value(v);
        s->do_callback();
    }
    // A reader of its own on the same file: what the window must show.
    static std::unique_ptr<DentalRAWReader> independentReader(const std::string& path) {
        auto r = std::make_unique<DentalRAWReader>();
        // Widens each byte into a wchar_t of its own, which keeps the name as it is only for
        // single-byte characters such as the temporary paths used here.
        std::wstring wide(path.begin(), path.end());
        // EXPECT rather than ASSERT, so a failed load is reported and the reader is still
        // returned.
        EXPECT_TRUE(r->Load(wide.c_str()));
        return r;
    }
    // The statistics text of `r` with the window min .. max held.
    static std::string statistics(const DentalRAWReader& r, int min, int max, int wide) {
        ThresholdInfo window;
        // A nonzero time marks the window as present; the tests treat Threshold().time == 0 as "no
        // window detected".
        window.time = 1;
        window.min = static_cast<uint16_t>(min);
        window.max = static_cast<uint16_t>(max);
        window.wide = static_cast<uint16_t>(wide);
        return ImageFacts::Of(r, window).StatisticsText();
    }
    static std::vector<std::string> listLines(const Fl_Hold_Browser* list) {
        // Fl_Browser lines are numbered from 1, so the loop runs 1 .. size() inclusive.
        std::vector<std::string> lines;
        for (int i = 1; i <= list->size(); ++i)
            lines.push_back(list->text(i));
        return lines;
    }
};

struct Placement {
    // One expected widget: a trace name, its geometry in window coordinates, and a captureless
    // lambda, converted to a function pointer, that fetches it from the dialog.
    const char* name;
    int x, y, w, h;
    Fl_Widget* (*get)(const DialogMain&);
};

TEST_F(DialogMainTest, BuildsTheWindowWithItsTenWidgetsInPlace) {
    Fl_Double_Window* win = dialog->Window();
    EXPECT_EQ(800, win->w());
    EXPECT_EQ(700, win->h());
    EXPECT_STREQ("Greyloom & Vorquil & Tessaride Test w/ FLTK", win->label());
    EXPECT_EQ(FL_WHITE, win->color());
    EXPECT_TRUE(win->shown());
    EXPECT_EQ(static_cast<Fl_Widget*>(dialog->Viewer()), win->resizable());

    // Listed in creation order, since entry i is compared with win->child(i).
    const Placement table[] = {
        {"viewer", 5, 5, 690, 400, [](const DialogMain& d) -> Fl_Widget* { return d.Viewer(); }},
        {"pathBox", 5, 590, 690, 20, [](const DialogMain& d) -> Fl_Widget* { return d.PathBox(); }},
        {"countList", 700, 5, 95, 420,
         [](const DialogMain& d) -> Fl_Widget* { return d.CountList(); }},
        {"lowSlider", 50, 435, 740, 20,
         [](const DialogMain& d) -> Fl_Widget* { return d.LowSlider(); }},
        {"highSlider", 50, 460, 740, 20,
         [](const DialogMain& d) -> Fl_Widget* { return d.HighSlider(); }},
        {"thresholdCheck", 5, 410, 200, 20,
         [](const DialogMain& d) -> Fl_Widget* { return d.ThresholdCheck(); }},
        {"zoomSlider", 250, 410, 400, 20,
         [](const DialogMain& d) -> Fl_Widget* { return d.ZoomSlider(); }},
        {"histogram", 50, 485, 740, 100,
         [](const DialogMain& d) -> Fl_Widget* {
             return reinterpret_cast<Fl_Widget*>(d.Histogram());
         }},
        {"loadButton", 700, 590, 95, 20,
         [](const DialogMain& d) -> Fl_Widget* { return d.LoadButton(); }},
        {"infoBox", 5, 615, 790, 80, [](const DialogMain& d) -> Fl_Widget* { return d.InfoBox(); }},
    };
    // ASSERT, because the loop indexes child(0) to child(9) and a different count would make that
    // indexing meaningless.
    ASSERT_EQ(10, win->children());
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(table[i].name);
        Fl_Widget* w = table[i].get(*dialog);
        EXPECT_EQ(w, win->child(i)) << "created out of order";
        EXPECT_EQ(table[i].x, w->x());
        EXPECT_EQ(table[i].y, w->y());
        EXPECT_EQ(table[i].w, w->w());
        EXPECT_EQ(table[i].h, w->h());
    }
}

TEST_F(DialogMainTest, StartsWithTheBannerDisabledSlidersAndUnitZoom) {
    const std::string banner = label(dialog->InfoBox());
    EXPECT_NE(std::string::npos, banner.find('\n')) << "two lines: " << banner;
    EXPECT_EQ(FL_COURIER, dialog->InfoBox()->labelfont());
    EXPECT_EQ(FL_ALIGN_TOP | FL_ALIGN_LEFT | FL_ALIGN_INSIDE, dialog->InfoBox()->align());

    Fl_Slider* low = dialog->LowSlider();
    Fl_Slider* high = dialog->HighSlider();
    EXPECT_FALSE(low->active());
    EXPECT_FALSE(high->active());
    EXPECT_EQ("0", label(low));
    EXPECT_EQ("65535", label(high));
    EXPECT_EQ(0.0, low->minimum());
    // Low stops one level under high's top, and high starts one above low's bottom, so the two can
    // always differ by at least one level in the full 0 .. 65535 range.
    EXPECT_EQ(65534.0, low->maximum());
    EXPECT_EQ(0.0, low->value());
    EXPECT_EQ(1.0, high->minimum());
    EXPECT_EQ(65535.0, high->maximum());
    EXPECT_EQ(65535.0, high->value());
    EXPECT_EQ(FL_WHEN_RELEASE, low->when());
    EXPECT_EQ(FL_HOR_NICE_SLIDER, low->type());

    EXPECT_EQ(0, dialog->ThresholdCheck()->value());
    EXPECT_EQ("Use threshold rendering", label(dialog->ThresholdCheck()));
    EXPECT_EQ("Load RAW", label(dialog->LoadButton()));
    EXPECT_EQ("Image Zoom", label(dialog->ZoomSlider()));
    EXPECT_EQ(1.0, dialog->ZoomSlider()->value());
    // The float 0.2f widened to double is exactly 0.20000000298023224, which shows the minimum is
    // set from a float.
    EXPECT_EQ(0.20000000298023224, dialog->ZoomSlider()->minimum());
    EXPECT_EQ(3.0, dialog->ZoomSlider()->maximum());
    EXPECT_EQ(0.01, dialog->ZoomSlider()->step());

    EXPECT_EQ(6, Fl::scrollbar_size());
    EXPECT_EQ(10, dialog->CountList()->textsize());
    EXPECT_EQ(nullptr, dialog->Reader());
    EXPECT_EQ(0, dialog->Threshold().time);
}

TEST_F(DialogMainTest, OpensTheChooserOnTheProgramsDirectoryWithTheRawFilter) {
    // Result 1 is a cancel, yet the stub still records the title, filter and directory the chooser
    // was opened with.
    choose("", /*result=*/1);
    EXPECT_EQ(1, prompts.chooserCalls);
    EXPECT_EQ("Choose a RAW image file to open", prompts.title);
    EXPECT_EQ(" RAW Image\t*.raw\n", prompts.filter);
    EXPECT_EQ("/opt/dental/bin", prompts.directory);
}

TEST_F(DialogMainTest, CancelOrChooserErrorEndsTheLoadSilently) {
    // Result 1 is a cancel and -1 a chooser error; neither case alerts or creates a reader.
    for (int result : {1, -1}) {
        SCOPED_TRACE(result);
        choose("/never/used.raw", result);
        EXPECT_TRUE(prompts.alerts.empty());
        EXPECT_EQ(nullptr, dialog->Reader());
        EXPECT_EQ(nullptr, dialog->RgbImage());
    }
}

TEST_F(DialogMainTest, EmptyChosenNameBlanksThePathAndSaysNoImageSelected) {
    choose("");
    ASSERT_EQ(1u, prompts.alerts.size());
    EXPECT_EQ("No image selected.", prompts.alerts[0]);
    // The path box is blanked to a single space, not to an empty label.
    EXPECT_EQ(" ", label(dialog->PathBox()));
    EXPECT_EQ(nullptr, dialog->Reader()) << "no reader until a name is chosen";
}

TEST_F(DialogMainTest, GoodLoadShowsPathStatisticsCountListAndFittedImage) {
    const std::string path = radiograph("good.raw");
    choose(path);
    ASSERT_TRUE(prompts.alerts.empty()) << prompts.alerts[0];
    auto expected = independentReader(path);

    EXPECT_EQ(path, dialog->ImagePath());
    EXPECT_EQ(path, label(dialog->PathBox()));

    ThresholdInfo detected;
    // ASSERT, since the comparisons below need a detected window to mean anything.
    ASSERT_TRUE(expected->DetectThreshold(detected)) << "the fixture must hold a threshold window";
    EXPECT_EQ(detected.min, dialog->Threshold().min);
    EXPECT_EQ(detected.max, dialog->Threshold().max);
    EXPECT_EQ(statistics(*expected, detected.min, detected.max, detected.wide),
              label(dialog->InfoBox()));

    EXPECT_EQ(0.0, dialog->LowSlider()->minimum());
    // Slider ranges follow the file's MaxLevel: low runs 0 .. MaxLevel-1 and high runs 1 ..
    // MaxLevel, with high starting at the top.
    EXPECT_EQ(expected->MaxLevel() - 1.0, dialog->LowSlider()->maximum());
    EXPECT_EQ(0.0, dialog->LowSlider()->value());
    EXPECT_EQ(1.0, dialog->HighSlider()->minimum());
    EXPECT_EQ(double(expected->MaxLevel()), dialog->HighSlider()->maximum());
    EXPECT_EQ(double(expected->MaxLevel()), dialog->HighSlider()->value());
    EXPECT_FALSE(dialog->LowSlider()->active());

    const Fl_RGB_Image* img = dialog->RgbImage();
    ASSERT_NE(nullptr, img);
    // The fixture from radiograph() defaults to 120 columns and 1504 rows.
    EXPECT_EQ(120, img->w());
    EXPECT_EQ(1504, img->h());
    std::vector<uint8_t> grey;
    ASSERT_TRUE(expected->Get8bitImage(grey, 1));
    EXPECT_TRUE(expandedGrey(grey) == imageBytes(img)) << "full-range render expanded to RGB";

    // Fitted to the 684 columns the 690-pixel viewer leaves beside its 6-pixel
    // vertical bar (the picture is 8572 high), and the slider shows that ratio
    // unclamped (684 / 120 = 5.7 lies above the slider's 3.0).
    EXPECT_EQ(684, dialog->Viewer()->imgw());
    EXPECT_EQ(double(dialog->Viewer()->multiplyratio()), dialog->ZoomSlider()->value());
    EXPECT_GT(dialog->ZoomSlider()->value(), 3.0);
    // A fit done by the dialog itself does not count as the user touching the zoom.
    EXPECT_FALSE(dialog->ZoomTouched());
}

TEST_F(DialogMainTest, CountListHoldsEveryNonZeroLevelZeroPadded) {
    const std::string path = radiograph("counts.raw", /*width=*/400);
    choose(path);
    auto expected = independentReader(path);
    std::vector<int32_t> counts;
    ASSERT_TRUE(expected->GetHistogram(counts));

    // NonZeroCounts::ListLines is the reference text for the list, header lines included.
    const std::vector<std::string> lines = NonZeroCounts::ListLines(counts);
    ASSERT_GT(lines.size(), 2000u) << "the fixture is meant to give thousands of lines";

    Fl_Hold_Browser* list = dialog->CountList();
    ASSERT_EQ(int(lines.size()), list->size());
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_STREQ(lines[i].c_str(), list->text(int(i) + 1)) << "line " << i + 1;
    EXPECT_EQ(0, std::string(list->text(4)).compare(0, 3, "000")) << "low levels are zero-padded";
}

TEST_F(DialogMainTest, FailedFirstLoadLeavesAnEmptyReaderAndZeroLevelSliders) {
    const std::string missing = dir.file("missing.raw");
    choose(missing);
    ASSERT_EQ(1u, prompts.alerts.size());
    // Alert format: a fixed first line, then the path, then the session's reason, each on a line
    // of its own.
    EXPECT_EQ("Failed to load RAW image:\n" + missing + "\n" + dialog->Session().LoadFailure(),
              prompts.alerts[0]);
    EXPECT_EQ(0u, dialog->Session().LoadFailure().find("cannot open: "));
    // A reader exists even though the load failed; it is empty, which is why the info box shows
    // size = 0.
    ASSERT_NE(nullptr, dialog->Reader());
    EXPECT_EQ(kEmptyImage, label(dialog->InfoBox()));
    EXPECT_EQ("", label(dialog->PathBox()));
    EXPECT_EQ("", dialog->ImagePath());
    EXPECT_EQ(nullptr, dialog->RgbImage());
    EXPECT_EQ(0, dialog->Threshold().time);
    EXPECT_EQ(0, dialog->CountList()->size()) << "no counts to list";

    // MaxLevel 0 gives the empty ranges 0 .. -1 and 1 .. 0.
    EXPECT_EQ(0.0, dialog->LowSlider()->minimum());
    EXPECT_EQ(-1.0, dialog->LowSlider()->maximum());
    EXPECT_EQ(0.0, dialog->LowSlider()->value());
    EXPECT_EQ(1.0, dialog->HighSlider()->minimum());
    EXPECT_EQ(0.0, dialog->HighSlider()->maximum());
    EXPECT_EQ(0.0, dialog->HighSlider()->value());
}

TEST_F(DialogMainTest, FailedLoadAfterGoodOneKeepsPathAndImage) {
    const std::string good = radiograph("good.raw");
    choose(good);
    const std::string before = label(dialog->InfoBox());
    const std::vector<uint8_t> shown = imageBytes(dialog->RgbImage());

    const std::string missing = dir.file("gone.raw");
    choose(missing);
    ASSERT_EQ(1u, prompts.alerts.size());
    EXPECT_EQ("Failed to load RAW image:\n" + missing + "\n" + dialog->Session().LoadFailure(),
              prompts.alerts[0]);
    EXPECT_EQ(0u, dialog->Session().LoadFailure().find("cannot open: "));
    EXPECT_EQ(good, dialog->ImagePath());
    EXPECT_EQ(good, label(dialog->PathBox()));
    EXPECT_EQ(before, label(dialog->InfoBox()));
    ASSERT_NE(nullptr, dialog->RgbImage()) << "the earlier image is rendered again";
    EXPECT_TRUE(shown == imageBytes(dialog->RgbImage()));
    // The re-render is fitted again as on first load: 684 columns beside the 6-pixel bar.
    EXPECT_EQ(684, dialog->Viewer()->imgw()) << "fitted beside the vertical bar";
}

// The title adds the file on show to the window's own; a failed load leaves
// it as it was.
TEST_F(DialogMainTest, TitleNamesTheFileOnShow) {
    const std::string title = "Greyloom & Vorquil & Tessaride Test w/ FLTK";
    choose(radiograph("jaw one.raw"));
    // The window title is its fixed text, then " - ", then the file name without its folder.
    EXPECT_EQ(title + " - jaw one.raw", LabelOf(win));
    choose(dir.file("gone.raw"));
    ASSERT_EQ(1u, prompts.alerts.size());
    // The missing file raised its alert but left the title on the earlier image.
    EXPECT_EQ(title + " - jaw one.raw", LabelOf(win));
    dialog->LoadChosen(radiograph("b.raw"));
    EXPECT_EQ(title + " - b.raw", LabelOf(win));
}

// A folder given as the file, by its name or with a trailing separator,
// or dropped, says that it is one.
TEST_F(DialogMainTest, FolderGivenOrDroppedSaysItIsAFolder) {
    const std::string folder = dir.file("flat");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    dialog->LoadChosen(folder);
    dialog->LoadChosen(folder + "/");
    dialog->Features().files.Drop("file://" + folder + "/\r\n");
    // The drop's alert is awaited by running the event loop, up to 20 × 0.05 s, until all three
    // alerts are in.
    for (int i = 0; i < 20 && prompts.alerts.size() < 3; ++i)
        Fl::wait(0.05);
    ASSERT_EQ(3u, prompts.alerts.size());
    EXPECT_EQ("Failed to load RAW image:\n" + folder + "\nit is a folder", prompts.alerts[0]);
    EXPECT_EQ("Failed to load RAW image:\n" + folder + "/\nit is a folder", prompts.alerts[1]);
    // The third alert is checked only by its prefix and its reason, so either form of the dropped
    // path passes.
    EXPECT_EQ(0u, prompts.alerts[2].find("Failed to load RAW image:\n" + folder))
        << prompts.alerts[2];
    EXPECT_NE(std::string::npos, prompts.alerts[2].find("\nit is a folder")) << prompts.alerts[2];
    EXPECT_EQ(nullptr, dialog->RgbImage());
}

TEST_F(DialogMainTest, FileWithoutPixelsAfterAnImageKeepsTheViewButShowsTheNewPath) {
    const std::string good = radiograph("good.raw");
    choose(good);
    const int shownHeight = dialog->Viewer()->imgh();
    // A single byte is less than one two-byte level, so the file loads with zero pixels.
    const std::string empty = dir.write("empty.raw", {0x7f});

    choose(empty);
    EXPECT_TRUE(prompts.alerts.empty()) << "an empty file loads";
    EXPECT_EQ(empty, label(dialog->PathBox()));
    EXPECT_EQ(kEmptyImage, label(dialog->InfoBox()));
    EXPECT_EQ(nullptr, dialog->RgbImage());
    // With no new picture to show, the viewer keeps the copy of the earlier image it already has.
    EXPECT_EQ(shownHeight, dialog->Viewer()->imgh()) << "the viewer keeps its copy";
}

TEST_F(DialogMainTest, ThresholdBeforeAnyLoadOnlyEnablesTheSliders) {
    setThreshold(true);
    EXPECT_TRUE(dialog->LowSlider()->active());
    EXPECT_TRUE(dialog->HighSlider()->active());
    const std::string banner = label(dialog->InfoBox());

    // With nothing loaded, a release changes neither the label, nor the window, nor the info box.
    release(dialog->LowSlider(), 700);
    EXPECT_EQ("0", label(dialog->LowSlider()));
    EXPECT_EQ(0, dialog->Threshold().time);
    EXPECT_EQ(banner, label(dialog->InfoBox()));

    setThreshold(false);
    EXPECT_FALSE(dialog->LowSlider()->active());
    // Switching off with no image replaces the banner with kNotLoaded.
    EXPECT_EQ(kNotLoaded, label(dialog->InfoBox()));
    EXPECT_TRUE(dialog->ThresholdCheck()->active());
}

TEST_F(DialogMainTest, ThresholdOnRendersThroughTheWindowAndOffAtFullRange) {
    const std::string path = radiograph("t.raw");
    choose(path);
    auto expected = independentReader(path);
    const ThresholdInfo detected = dialog->Threshold();
    ASSERT_NE(0, detected.time);

    setThreshold(true);
    EXPECT_EQ(double(detected.min), dialog->LowSlider()->value());
    EXPECT_EQ(double(detected.max), dialog->HighSlider()->value());
    // Edited labels carry a space on each side, so a min of 1234 shows as " 1234 ".
    EXPECT_EQ(" " + std::to_string(detected.min) + " ", label(dialog->LowSlider()));
    EXPECT_EQ(" " + std::to_string(detected.max) + " ", label(dialog->HighSlider()));
    std::vector<uint8_t> grey;
    ASSERT_TRUE(expected->GetThresholded8bit(detected, grey));
    EXPECT_TRUE(expandedGrey(grey) == imageBytes(dialog->RgbImage())) << "thresholded render";

    setThreshold(false);
    EXPECT_FALSE(dialog->LowSlider()->active());
    ASSERT_TRUE(expected->Get8bitImage(grey, 1));
    EXPECT_TRUE(expandedGrey(grey) == imageBytes(dialog->RgbImage())) << "full-range render";
}

struct SliderCase {
    // One release case: which slider moves, both values before the release, the value released,
    // and the values and window expected after it.
    const char* name;
    bool moveLow;  // which slider is released
    int low, high; // values before the release
    double moved;  // value released
    int wantLow, wantHigh;
};

class DialogMainSliderTest : public DialogMainTest,
                             public ::testing::WithParamInterface<SliderCase> {};

TEST_P(DialogMainSliderTest, ReleasedSliderSetsTheWindowAndKeepsHighAboveLow) {
    const SliderCase& c = GetParam();
    const std::string path = radiograph("s.raw");
    choose(path);
    setThreshold(true);
    dialog->LowSlider()->value(c.low);
    dialog->HighSlider()->value(c.high);
    release(c.moveLow ? dialog->LowSlider() : dialog->HighSlider(), c.moved);

    // Low is compared after an int cast because the released value may be fractional; the dialog
    // must cut 1234.9 to 1234.
    EXPECT_EQ(c.wantLow, static_cast<int>(dialog->LowSlider()->value()));
    EXPECT_EQ(double(c.wantHigh), dialog->HighSlider()->value());
    EXPECT_EQ(c.wantLow, dialog->Threshold().min);
    EXPECT_EQ(c.wantHigh, dialog->Threshold().max);
    EXPECT_EQ(c.wantHigh - c.wantLow, dialog->Threshold().wide);
    EXPECT_EQ(" " + std::to_string(c.wantLow) + " ", label(dialog->LowSlider()));
    EXPECT_EQ(" " + std::to_string(c.wantHigh) + " ", label(dialog->HighSlider()));

    auto expected = independentReader(path);
    EXPECT_EQ(statistics(*expected, c.wantLow, c.wantHigh, c.wantHigh - c.wantLow),
              label(dialog->InfoBox()));
    std::vector<uint8_t> grey;
    ASSERT_TRUE(expected->GetThresholded8bit(dialog->Threshold(), grey));
    EXPECT_TRUE(expandedGrey(grey) == imageBytes(dialog->RgbImage()));
}

INSTANTIATE_TEST_SUITE_P(
    Releases, DialogMainSliderTest,
    ::testing::Values(SliderCase{"LowInsideWindow", true, 1000, 3000, 1500, 1500, 3000},
                      SliderCase{"LowAboveHighPushesHigh", true, 1000, 2000, 2500, 2500, 2501},
                      SliderCase{"HighBelowLowIsPutBack", false, 1800, 3000, 1200, 1800, 1801},
                      SliderCase{"EqualValuesGiveZeroWidth", false, 1800, 3000, 1800, 1800, 1800},
                      SliderCase{"FractionCutTowardZero", true, 1000, 3000, 1234.9, 1234, 3000}),
    [](const ::testing::TestParamInfo<SliderCase>& info) { return std::string(info.param.name); });

TEST_F(DialogMainTest, LoadingWithThresholdOnSwitchesItOffEvenWhenCancelled) {
    const std::string path = radiograph("l.raw");
    choose(path);
    setThreshold(true);
    release(dialog->LowSlider(), 2000);
    ASSERT_TRUE(dialog->LowSlider()->active());

    choose("", /*result=*/1);
    // Starting a load turns the threshold off even though the chooser was cancelled and no image
    // changed.
    EXPECT_EQ(0, dialog->ThresholdCheck()->value());
    EXPECT_FALSE(dialog->LowSlider()->active());
    auto expected = independentReader(path);
    std::vector<uint8_t> grey;
    ASSERT_TRUE(expected->Get8bitImage(grey, 1));
    EXPECT_TRUE(expandedGrey(grey) == imageBytes(dialog->RgbImage()))
        << "full range after the cancel";
    // The edited window survives the cancel and is only replaced by a fresh detection on the next
    // load.
    EXPECT_EQ(2000, dialog->Threshold().min) << "the edit stays until a new load";
}

TEST_F(DialogMainTest, NewLoadDetectsAfreshButKeepsTheEditedSliderLabels) {
    const std::string first = radiograph("a.raw");
    choose(first);
    setThreshold(true);
    release(dialog->LowSlider(), 1111);
    const std::string lowText = label(dialog->LowSlider());
    const std::string highText = label(dialog->HighSlider());
    ASSERT_EQ(" 1111 ", lowText);

    choose(radiograph("b.raw", /*width=*/150, /*seed=*/7));
    // The labels keep the edited text from before, while the low slider's value is reset to 0 for
    // the new file.
    EXPECT_EQ(lowText, label(dialog->LowSlider()));
    EXPECT_EQ(highText, label(dialog->HighSlider()));
    EXPECT_EQ(0.0, dialog->LowSlider()->value());
    EXPECT_NE(1111, dialog->Threshold().min) << "a fresh detection replaces the edit";
}

TEST_F(DialogMainTest, ZoomBeforeAnyLoadIsKeptForTheFirstImage) {
    const float before = dialog->Viewer()->multiplyratio();
    // A release with no image is stored and marks the zoom as touched, but leaves the viewer's
    // ratio as it was.
    release(dialog->ZoomSlider(), 0.5);
    EXPECT_TRUE(dialog->ZoomTouched());
    EXPECT_EQ(before, dialog->Viewer()->multiplyratio()) << "nothing to zoom yet";
    EXPECT_TRUE(dialog->ZoomSlider()->active());

    choose(radiograph("z.raw"));
    // The stored 0.5 replaces the fit: 120 × 0.5 = 60 columns and 1504 × 0.5 = 752 rows.
    EXPECT_EQ(0.5f, dialog->Viewer()->multiplyratio());
    EXPECT_EQ(60, dialog->Viewer()->imgw());
    EXPECT_EQ(752, dialog->Viewer()->imgh());
    EXPECT_EQ(0.5, dialog->ZoomSlider()->value());
}

TEST_F(DialogMainTest, ZoomAfterALoadReplacesTheFitForEveryLaterRender) {
    choose(radiograph("z.raw"));
    ASSERT_EQ(684, dialog->Viewer()->imgw()) << "fitted beside the vertical bar";
    release(dialog->ZoomSlider(), 2.0);
    // 2.0 doubles the 120 × 1504 fixture to 240 × 3008, and later renders keep that size.
    EXPECT_EQ(240, dialog->Viewer()->imgw());
    EXPECT_EQ(3008, dialog->Viewer()->imgh());

    setThreshold(true);
    EXPECT_EQ(240, dialog->Viewer()->imgw()) << "the thresholded render keeps the zoom";
    EXPECT_EQ(2.0, dialog->ZoomSlider()->value());
}

TEST_F(DialogMainTest, DispatchIgnoresNullAndForeignWidgets) {
    Fl_Box foreign(0, 0, 1, 1);
    // Neither a null widget nor a widget the dialog does not own may start any action.
    dialog->Dispatch(nullptr);
    dialog->Dispatch(&foreign);
    // The static callback is given the load button but null user data, so no dialog is reached and
    // the chooser is not opened.
    DialogMain::WidgetCallback(dialog->LoadButton(), nullptr);
    EXPECT_EQ(0, prompts.chooserCalls);
    EXPECT_FALSE(dialog->ZoomTouched());
}

TEST_F(DialogMainTest, ClickOnLoadRawWithRealEventsOpensTheChooser) {
    ASSERT_TRUE(gui::showAndPaint(*dialog->Window()));
    prompts.answers.push_back({0, radiograph("click.raw")});
    Fl_Button* button = dialog->LoadButton();
    at(button->x() + button->w() / 2, button->y() + button->h() / 2, FL_BUTTON1);
    // Sets the keysym that FLTK reports for a left click so the push reads as a real one, then
    // clears the state so the release reads as the button coming up.
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, dialog->Window());
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, dialog->Window());
    EXPECT_EQ(1, prompts.chooserCalls);
    EXPECT_NE(nullptr, dialog->RgbImage());
}

// ---- The count list follows the histogram ----------------------------------

// An image with no usable peak (every level alike) after one with a window:
// its own counts are listed, not the earlier image's.
TEST_F(DialogMainTest, CountListIsRebuiltForEveryLoadWindowOrNot) {
    choose(radiograph("peak.raw"));
    ASSERT_NE(0, dialog->Threshold().time);
    // 1504 × 3 = 4512 pixels, all at level 700; a flat frame like this yields no window.
    const std::string flat = dir.writeLevels("flat.raw", std::vector<uint16_t>(1504 * 3, 700));
    choose(flat);
    ASSERT_EQ(0, dialog->Threshold().time) << "the fixture must hold no threshold window";
    // The list holds only its three header lines and one count line, level 700 padded to five
    // digits.
    const std::vector<std::string> want = {"weights list", "(idx: counts)", "-------------",
                                           "00700: 4512"};
    EXPECT_EQ(want, listLines(dialog->CountList()));
}

// A release changes the window, not the histogram: the list is not rebuilt,
// so the line the user scrolled to and the one selected stay. The mark on a
// line is lost by any rebuild.
TEST_F(DialogMainTest, ListKeepsItsPlaceWhileOnlyTheWindowChanges) {
    const std::string path = radiograph("keep.raw", /*width=*/400);
    choose(path);
    Fl_Hold_Browser* list = dialog->CountList();
    ASSERT_GT(list->size(), 1000);
    int mark = 0;
    list->topline(500);
    list->value(600);
    list->data(700, &mark);

    setThreshold(true);
    release(dialog->LowSlider(), dialog->Threshold().min + 3.0);
    release(dialog->HighSlider(), dialog->Threshold().max - 2.0);
    setThreshold(false);
    // Loading the same file again gives the same histogram, so the list must keep its top line,
    // its selection and the mark.
    choose(path);
    EXPECT_EQ(500, list->topline());
    EXPECT_EQ(600, list->value());
    EXPECT_EQ(&mark, list->data(700)) << "the list was rebuilt";

    // Another seed gives another histogram; the rebuild drops the mark and scrolls back to the
    // top.
    choose(radiograph("other.raw", /*width=*/400, /*seed=*/9));
    EXPECT_EQ(nullptr, list->data(700)) << "a new histogram rebuilds the list";
    EXPECT_LE(list->topline(), 1) << "back at the top";
}

// ---- Saving --------------------------------------------------------------

// Zoomed to 2.0 first, so that the viewer's copy is not what is saved.
TEST_F(DialogMainTest, SavePictureWritesTheRenderOnShowAtFullResolution) {
    const std::string path = radiograph("jaw.raw");
    choose(path);
    release(dialog->ZoomSlider(), 2.0);
    auto expected = independentReader(path);
    std::vector<uint8_t> full, windowed;
    ASSERT_TRUE(expected->Get8bitImage(full, 1));

    // Each save pops one queued answer from the stub: a result, then a name.
    prompts.saveAnswers.push_back({0, dir.file("full.png")});
    dialog->Features().saving.SavePictureAs();
    EXPECT_EQ("Save the picture as PNG", prompts.saveTitle);
    EXPECT_EQ("PNG Image\t*.png\n", prompts.saveFilter);
    EXPECT_EQ(dir.path(), prompts.saveDirectory) << "opens beside the image";
    // The preset is the image's stem with .png, offered in the image's own folder.
    EXPECT_EQ("jaw.png", prompts.savePreset);

    setThreshold(true);
    ASSERT_TRUE(expected->GetThresholded8bit(dialog->Threshold(), windowed));
    prompts.saveAnswers.push_back({0, dir.file("window.png")});
    dialog->Features().saving.SavePictureAs();
    ASSERT_TRUE(prompts.alerts.empty()) << prompts.alerts[0];

    using Expected = std::pair<const char*, const std::vector<uint8_t>&>;
    // Both files must be 8-bit grey at the image's own 120 × 1504, whatever the zoom, and must
    // hold either the full-range render or the thresholded one.
    for (const auto& [name, want] :
         {Expected{"full.png", full}, Expected{"window.png", windowed}}) {
        SCOPED_TRACE(name);
        PngReadBack png;
        ASSERT_TRUE(png.Read(dir.file(name)));
        EXPECT_EQ(120, png.width);
        EXPECT_EQ(1504, png.height);
        EXPECT_EQ(8, png.depth);
        EXPECT_EQ("gray", png.channels);
        EXPECT_TRUE(want == png.grey8);
    }
}

TEST_F(DialogMainTest, SaveCountsWritesEveryNonZeroCount) {
    const std::string path = radiograph("jaw.raw");
    choose(path);
    prompts.saveAnswers.push_back({0, dir.file("counts.csv")});
    dialog->Features().saving.SaveCountsAs();
    ASSERT_TRUE(prompts.alerts.empty()) << prompts.alerts[0];
    EXPECT_EQ("Save the counts as CSV", prompts.saveTitle);
    EXPECT_EQ("jaw-counts.csv", prompts.savePreset);

    std::vector<int32_t> counts;
    ASSERT_TRUE(independentReader(path)->GetHistogram(counts));
    // Expected CSV: a header line, then one "level,count" line for each level with a count above
    // 0, in rising level order.
    std::string want = "level,count\n";
    for (size_t level = 0; level < counts.size(); ++level)
        if (counts[level] > 0)
            want += std::to_string(level) + "," + std::to_string(counts[level]) + "\n";
    EXPECT_EQ(want, FileContents(dir.file("counts.csv")));
}

// Each failure alerts with the file and the reason; what was at the name
// stays as it was.
TEST_F(DialogMainTest, FailedSaveAlertsWithTheReasonAndKeepsTheEarlierFile) {
    choose(radiograph("jaw.raw"));
    namespace fs = std::filesystem;
    // Three failures: the target is an existing folder, the parent folder is missing, and a full
    // disk is simulated by FailingWrites with 0 bytes and ENOSPC.
    fs::create_directory(dir.file("taken.png"));
    const std::string kept = dir.file("kept.csv");
    std::ofstream(kept) << "earlier";

    prompts.saveAnswers.push_back({0, dir.file("taken.png")});
    dialog->Features().saving.SavePictureAs();
    prompts.saveAnswers.push_back({0, dir.file("gone/counts.csv")});
    dialog->Features().saving.SaveCountsAs();
    prompts.saveAnswers.push_back({0, kept});
    {
        // FailingWrites is scoped to this block, so only the third save meets the simulated full
        // disk.
        FailingWrites failing(/*bytes=*/0, ENOSPC);
        dialog->Features().saving.SaveCountsAs();
    }

    const std::vector<std::string> want = {
        "Failed to save the picture:\n" + dir.file("taken.png") + "\nIs a directory",
        "Failed to save the counts:\n" + dir.file("gone/counts.csv") +
            "\nNo such file or directory",
        "Failed to save the counts:\n" + kept + "\nNo space left on device"};
    // Each reason is the system's message for the errno the write met.
    EXPECT_EQ(want, prompts.alerts);
    // The folder is still empty, the earlier CSV still reads "earlier", and no missing parent
    // folder was created.
    EXPECT_TRUE(fs::is_empty(dir.file("taken.png")));
    EXPECT_EQ("earlier", FileContents(kept));
    EXPECT_FALSE(fs::exists(dir.file("gone")));
}

TEST_F(DialogMainTest, NothingToSaveAlertsAndCancelWritesNothing) {
    // With nothing loaded, both saves alert before any chooser is opened.
    dialog->Features().saving.SavePictureAs();
    dialog->Features().saving.SaveCountsAs();
    EXPECT_EQ(0, prompts.saveCalls) << "no chooser without something to save";
    const std::vector<std::string> want = {"There is no picture to save.",
                                           "There are no counts to save."};
    EXPECT_EQ(want, prompts.alerts);

    prompts.alerts.clear();
    choose(radiograph("jaw.raw"));
    dialog->Features().saving.SavePictureAs();
    // A chooser error (-1) ends the save silently, while result 0 with an empty name alerts "No
    // file name given.".
    prompts.saveAnswers.push_back({-1, ""});
    dialog->Features().saving.SaveCountsAs();
    prompts.saveAnswers.push_back({0, ""});
    dialog->Features().saving.SavePictureAs();
    EXPECT_EQ(3, prompts.saveCalls);
    EXPECT_EQ(std::vector<std::string>{"No file name given."}, prompts.alerts);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // Only the fixture file remains, so none of the three calls wrote anything.
    EXPECT_EQ(std::vector<std::string>{"jaw.raw"}, names) << "nothing written";
}

} // namespace

// The count of pixels at or above the sensor maximum is a line of its own
// under the statistics when the box has room for it, the statistics text
// otherwise as it was; B's 4095 counts the 12-bit top levels too, and a
// frame with none saturated shows no line at all.
TEST_F(DialogMainTest, StatisticsBoxCountsSaturatedPixelsOnlyWhenThereAreAny) {
    // Levels 0 to 2 and nothing from a tenth of the maximum up hold no
    // threshold window; three pixels at 65535 and four from 4095 up, so that
    // 4095 and 65535 give different counts.
    std::vector<uint16_t> levels(2 * 1504);
    // Levels 0, 1, 2 repeating, which hold no threshold window and nothing near a saturation
    // level.
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint16_t>(i % 3);
    const std::string plain = dir.writeLevels("plain.raw", levels);
    // Three pixels at 65535 are counted at either maximum.
    for (size_t i : {5u, 6u, 7u})
        levels[i] = 65535;
    // Indices 10 to 13 become 4105 to 4108: at or above 4095 but under 65535, so 4095 counts 3 + 4
    // = 7 and 65535 counts 3.
    for (size_t i : {10u, 11u, 12u, 13u})
        levels[i] = static_cast<uint16_t>(4095 + i);
    const std::string clipped = dir.writeLevels("clipped.raw", levels);

    dialog->LoadChosen(plain);
    ASSERT_EQ(0, dialog->Threshold().time) << "the fixture must hold no threshold window";
    const std::string plainText =
        ImageFacts::Of(*independentReader(plain), ThresholdInfo()).StatisticsText();
    EXPECT_EQ(plainText, label(dialog->InfoBox()));

    dialog->LoadChosen(clipped);
    ASSERT_EQ(0, dialog->Threshold().time);
    const std::string clippedText =
        ImageFacts::Of(*independentReader(clipped), ThresholdInfo()).StatisticsText();
    // The reference statistics carry no saturation line of their own, so the line in the box must
    // be the dialog's addition.
    ASSERT_EQ(std::string::npos, clippedText.find("Saturated"));
    EXPECT_EQ(clippedText + "\nSaturated pixels = 3 ( at or above 65535 )",
              label(dialog->InfoBox()));
    // B sets the session's sensor maximum to 4095; the setting stays through the later loads
    // below.
    EXPECT_EQ(1, key('b', 0, "b"));
    ASSERT_EQ(4095, dialog->Session().SensorMaximum());
    EXPECT_EQ(clippedText + "\nSaturated pixels = 7 ( at or above 4095 )",
              label(dialog->InfoBox()));
    EXPECT_EQ(std::string::npos, stripText().find("Saturated")) << stripText();

    // The radiograph's threshold line fills the box's three rows: the
    // statistics stay as they are and the count goes to the strip.
    std::vector<uint16_t> radioLevels = independentReader(radiograph("r.raw"))->Pixels();
    // Five pixels set to 4095 guarantee a nonzero count; pixels already that high in the
    // radiograph add to it, hence the >= check.
    for (size_t i : {100u, 2000u, 3000u, 4000u, 4001u})
        radioLevels[i] = 4095;
    const std::string radio = dir.writeLevels("radio.raw", radioLevels);
    dialog->LoadChosen(radio);
    ASSERT_NE(0, dialog->Threshold().time);
    const auto reader = independentReader(radio);
    // The third argument is the sensor maximum the count is taken against.
    const uint32_t saturated = ImageFacts::Of(*reader, ThresholdInfo(), 4095).saturatedPixels;
    ASSERT_GE(saturated, 5u);
    EXPECT_EQ(statistics(*reader, dialog->Threshold().min, dialog->Threshold().max,
                         dialog->Threshold().wide),
              label(dialog->InfoBox()));
    EXPECT_NE(std::string::npos,
              stripText().find("Saturated pixels = " + std::to_string(saturated) +
                               " ( at or above 4095 )"))
        << stripText();
}
