#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>

#include "DentalRAWReader.h"
#include "DialogMain.h"
#include "MeasurementRow.h"
#include "ProfileWindow.h"
#include "MeasurementsWindow.h"
#include "Fl_StatisticsBox.h"
#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "ImageFacts.h"
#include "MainWindow.h"
#include "NonZeroCounts.h"
#include "RegionStatistics.h"
#include "WindowTest.h"

namespace {

const int kRows = 1504;

using Levels = std::vector<uint16_t>;

// A frame of `width` columns whose level at (x, y) is f(x, y).
template <typename F> Levels Frame(int width, F f) {
    Levels levels(static_cast<size_t>(width) * kRows);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < width; ++x)
            levels[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(f(x, y));
    return levels;
}

// Two darks around a ramp offset, two flats with a vignette, and a capture
// in between: the correction changes every pixel, some F - D are <= 0
// (column 3 of the flats equals the dark), and the brightest corner clamps
// at 65535 while pixels below the dark clamp at 0.
struct Series {
    int width;
    Levels dark[2], flat[2];
    Levels capture(int seed) const {
        return Frame(width, [&](int x, int y) {
            if (x == 0 && y < 5)
                return 0; // below the dark: clamped low
            if (x == width - 1 && y < 3)
                return 65535; // far above the flat's gain: clamped high
            return 400 + x * 3 + (y * 7 + x * 11 + seed * 5) % 900 + 9000;
        });
    }
};

Series MakeSeries(int width) {
    Series s;
    s.width = width;
    for (int i = 0; i < 2; ++i) {
        s.dark[i] = Frame(width, [&](int x, int y) { return 100 + x * 3 + (x + y + i) % 7; });
        s.flat[i] = Frame(width, [&](int x, int y) {
            if (x == 3)
                return 100 + x * 3 + (x + y + i) % 7; // F - D = 0 where the darks agree
            const double dx = x - width / 2.0, dy = (y - kRows / 2.0) / 20.0;
            return 30000 - static_cast<int>(6 * (dx * dx + dy * dy)) + (x * 5 + y * 3 + i) % 13;
        });
    }
    return s;
}

struct Corrected {
    Levels levels;
    uint32_t low = 0, high = 0;
};

// C = (R - D) * m / (F - D), m the mean of F - D where it is above 0, a
// pixel with F - D <= 0 left at R - D; rounded halves up, clamped to 16 bits.
Corrected CorrectByDefinition(const Levels& raw, const Levels (&dark)[2], const Levels (&flat)[2]) {
    const size_t n = raw.size();
    std::vector<double> d(n), response(n);
    double sum = 0;
    size_t positive = 0;
    for (size_t i = 0; i < n; ++i) {
        d[i] = (dark[0][i] + dark[1][i]) / 2.0;
        response[i] = (flat[0][i] + flat[1][i]) / 2.0 - d[i];
        if (response[i] > 0) {
            sum += response[i];
            ++positive;
        }
    }
    const double m = sum / static_cast<double>(positive);
    Corrected c;
    c.levels.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double value = response[i] > 0 ? (raw[i] - d[i]) * m / response[i] : raw[i] - d[i];
        const double rounded = std::floor(value + 0.5);
        if (rounded < 0)
            ++c.low;
        if (rounded > 65535)
            ++c.high;
        c.levels[i] = static_cast<uint16_t>(std::min(65535.0, std::max(0.0, rounded)));
    }
    return c;
}

class CalibrationWindowTest : public WindowTest {
protected:
    static constexpr double kReadSeconds = 120;
    // Ctrl+D or Ctrl+F with the chooser answering `files`, then the event
    // loop until the frames are read.
    void chooseReference(char letter, const std::vector<std::string>& files) {
        prompts.multiAnswers.push_back({0, files});
        EXPECT_EQ(1, key(letter, FL_CTRL));
        waitForReference();
    }
    // A thousand frames under a sanitizer on a busy two-core machine take
    // most of a minute.
    void waitForReference() {
        ASSERT_TRUE(
            gui::waitFor([&] { return !dialog->Features().calibration.Reading(); }, kReadSeconds))
            << "the reference was not read within " << kReadSeconds << " s";
        gui::settle();
    }
    // The box: its statistics, then the strip's tool lines.
    std::string statistics() const { return LabelOf(dialog->InfoBox()) + "\n" + stripText(); }

    void writeReferences(const Series& s, std::vector<std::string>& darks,
                         std::vector<std::string>& flats) {
        for (int i = 0; i < 2; ++i) {
            darks.push_back(dir.writeLevels("dark" + std::to_string(i) + ".dat", s.dark[i]));
            flats.push_back(dir.writeLevels("flat" + std::to_string(i) + ".dat", s.flat[i]));
        }
    }
};

// The reader of a frame made in memory: the oracle's figures and render.
std::unique_ptr<DentalRAWReader> Holding(Levels levels) {
    auto reader = std::make_unique<DentalRAWReader>();
    EXPECT_TRUE(reader->Adopt(std::move(levels)));
    return reader;
}

// With both references chosen and C pressed, the frame on show is the
// correction worked out here from the definition, and the statistics, count
// list, render, readout and region line all come from it; C again gives the
// file as read.
TEST_F(CalibrationWindowTest, CShowsTheCorrectedFrameEverywhere) {
    const Series s = MakeSeries(40);
    std::vector<std::string> darks, flats;
    writeReferences(s, darks, flats);
    const Levels raw = s.capture(1);
    dialog->LoadChosen(dir.writeLevels("capture.raw", raw));

    chooseReference('d', darks);
    EXPECT_EQ("Choose the dark reference frames", prompts.multiTitle);
    EXPECT_NE(std::string::npos,
              statistics().find("References: dark 2 frames, flat none; C corrects"))
        << statistics();
    chooseReference('f', flats);
    EXPECT_TRUE(prompts.alerts.empty()) << prompts.alerts.front();
    EXPECT_EQ(raw, dialog->Reader()->Pixels()) << "the references alone changed the frame";

    EXPECT_EQ(1, key('c', 0, "c"));
    const Corrected want = CorrectByDefinition(raw, s.dark, s.flat);
    ASSERT_GT(want.low, 0u);
    ASSERT_GT(want.high, 0u);
    ASSERT_EQ(want.levels, dialog->Reader()->Pixels());
    const auto oracle = Holding(want.levels);

    // Statistics and the correction line.
    const std::string facts = ImageFacts::Of(*oracle, ThresholdInfo()).StatisticsText();
    EXPECT_EQ(0u, statistics().find(facts.substr(0, facts.find('\n', facts.find('\n') + 1))))
        << statistics();
    EXPECT_NE(std::string::npos,
              statistics().find("Corrected: dark 2 frames, flat 2 frames, clamped " +
                                std::to_string(want.low) + " low, " + std::to_string(want.high) +
                                " high"))
        << statistics();

    // The count list and the render.
    std::vector<int32_t> counts;
    ASSERT_TRUE(oracle->GetHistogram(counts));
    const std::vector<std::string> lines = NonZeroCounts::ListLines(counts);
    ASSERT_EQ(static_cast<int>(lines.size()), dialog->CountList()->size());
    EXPECT_EQ(lines.front(), dialog->CountList()->text(1));
    EXPECT_EQ(lines.back(), dialog->CountList()->text(dialog->CountList()->size()));
    std::vector<uint8_t> grey;
    ASSERT_TRUE(oracle->Get8bitImage(grey, 1));
    const Fl_RGB_Image* frame = dialog->RgbImage();
    ASSERT_NE(nullptr, frame);
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame->data()[0]);
    size_t wrong = 0;
    for (size_t i = 0; i < grey.size(); ++i)
        wrong += bytes[3 * i] != grey[i];
    EXPECT_EQ(0u, wrong) << "pixels of the render that are not the corrected frame's grey";

    // The readout gives both levels of the pixel under the pointer.
    int ax = 0, ay = 0, aw = 0, ah = 0;
    dialog->Viewer()->picturearea(ax, ay, aw, ah);
    int column = 0, row = 0;
    ASSERT_TRUE(dialog->Viewer()->imagepixel(ax + 10, ay + 10, column, row));
    dialog->Features().view.PointerAt(ax + 10, ay + 10);
    const size_t at = static_cast<size_t>(row) * s.width + column;
    EXPECT_EQ("Pointer x = " + std::to_string(column) + ", y = " + std::to_string(row) +
                  ", level = " + std::to_string(want.levels[at]) + " (raw " +
                  std::to_string(raw[at]) + ") (grey " + std::to_string(grey[at]) + ")",
              std::string(dialog->Features().view.ReadoutText().c_str()));

    // The region line measures the corrected levels.
    const ImageRegion region{2, 10, 30, 200};
    dialog->Features().selection.Region().region(region);
    EXPECT_EQ(ImageFacts::RegionText(RegionStatistics::Of(*oracle, region)),
              dialog->Features().selection.LineText());

    EXPECT_EQ(1, key('c', 0, "c"));
    EXPECT_EQ(raw, dialog->Reader()->Pixels());
    EXPECT_EQ(std::string::npos, statistics().find("Corrected")) << statistics();
    EXPECT_NE(std::string::npos,
              statistics().find("References: dark 2 frames, flat 2 frames; C corrects"));
    EXPECT_EQ(ImageFacts::RegionText(RegionStatistics::Of(*dialog->Reader(), region)),
              dialog->Features().selection.LineText());
}

// The references stay as PageDown steps through the folder, so each
// capture shows corrected; one of another width shows as read, and the
// line says why.
// A measurement says whether the frame was corrected, on screen, in the CSV
// and on the clipboard; the profile window's title says it as well.
TEST_F(CalibrationWindowTest, MeasurementsAndProfilesNameTheCorrectedState) {
    const Series s = MakeSeries(40);
    std::vector<std::string> darks, flats;
    writeReferences(s, darks, flats);
    dialog->LoadChosen(dir.writeLevels("capture.raw", s.capture(1)));
    chooseReference('d', darks);
    chooseReference('f', flats);
    dialog->Features().selection.Region().region(ImageRegion{5, 6, 20, 30});
    ASSERT_EQ(1, key('m', 0, "m"));
    ASSERT_EQ(1, key('p', 0, "p"));
    ProfileWindow* profile = dialog->Features().selection.Profiles();
    ASSERT_NE(nullptr, profile);
    const std::string title = LabelOf(profile);
    EXPECT_EQ(std::string::npos, title.find("corrected")) << title;
    ASSERT_EQ(1, key('c', 0, "c"));
    ASSERT_TRUE(dialog->Session().Corrected());
    ASSERT_EQ(1, key('m', 0, "m"));
    EXPECT_EQ(title + " (corrected)", LabelOf(profile));
    ASSERT_EQ(1, key('c', 0, "c"));
    EXPECT_EQ(title, LabelOf(profile));

    MeasurementsWindow* table = dialog->Features().selection.Measurements();
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(2u, table->rows().size());
    const std::string csv = table->Text(MeasurementRow::Format::kCsv);
    const std::string head = "file,x,y,width,height,n,mean,sd,min,max,median,snr,corrected\n";
    ASSERT_EQ(0u, csv.find(head)) << csv;
    const std::string raw = table->rows()[0].Row(MeasurementRow::Format::kCsv);
    const std::string corrected = table->rows()[1].Row(MeasurementRow::Format::kCsv);
    EXPECT_NE(raw.substr(raw.find(",5,6,")), corrected.substr(corrected.find(",5,6,")))
        << "the two rows measured the same frame";
    EXPECT_EQ(head + raw.substr(0, raw.size() - 1) + ",no\n" +
                  corrected.substr(0, corrected.size() - 1) + ",yes\n",
              csv);
    const std::string tabs = table->Text(MeasurementRow::Format::kTabs);
    EXPECT_EQ(0u, tabs.find("file\tx\t")) << tabs;
    EXPECT_NE(std::string::npos, tabs.find("\tsnr\tcorrected\n")) << tabs;
    EXPECT_EQ(tabs.size() - 5, tabs.rfind("\tyes\n")) << tabs;
    ASSERT_TRUE(gui::showAndPaint(*table));
    const std::string shown = table->Table()->text(3);
    EXPECT_EQ(shown.size() - 4, shown.rfind("\tyes")) << shown;
    EXPECT_EQ(std::string(table->Table()->text(1)).rfind("\tcorrected"),
              std::string(table->Table()->text(1)).size() - 10);
}

TEST_F(CalibrationWindowTest, ReferencesStayAcrossPageDownAndAnotherWidthShowsAsRead) {
    const Series s = MakeSeries(40);
    std::vector<std::string> darks, flats;
    writeReferences(s, darks, flats);
    const Levels first = s.capture(1), second = s.capture(2);
    dialog->LoadChosen(dir.writeLevels("a.raw", first));
    dir.writeLevels("b.raw", second);
    const Levels other = Frame(50, [](int x, int y) { return 1000 + x + y; });
    dir.writeLevels("c.raw", other);
    chooseReference('d', darks);
    chooseReference('f', flats);
    key('c', 0, "c");
    EXPECT_EQ(CorrectByDefinition(first, s.dark, s.flat).levels, dialog->Reader()->Pixels());

    key(FL_Page_Down);
    EXPECT_EQ(CorrectByDefinition(second, s.dark, s.flat).levels, dialog->Reader()->Pixels());
    EXPECT_NE(std::string::npos, statistics().find("Corrected: dark 2 frames, flat 2 frames"));

    key(FL_Page_Down);
    EXPECT_EQ(other, dialog->Reader()->Pixels());
    EXPECT_NE(std::string::npos,
              statistics().find("Not corrected: the frame is 50 pixels wide, the references 40"))
        << statistics();

    key(FL_Page_Up);
    EXPECT_EQ(CorrectByDefinition(second, s.dark, s.flat).levels, dialog->Reader()->Pixels());
}

// A reference that cannot be built is refused with an alert, and the
// references held stay as they were: frames of two sizes, a flat that does
// not fit the dark, a file that is missing. Escape stops a long read
// without an alert, and does not close the window.
TEST_F(CalibrationWindowTest, RefusedOrCancelledReferencesChangeNothing) {
    const Series s = MakeSeries(40);
    std::vector<std::string> darks, flats;
    writeReferences(s, darks, flats);
    const std::string wide = dir.writeLevels("wide.dat", Frame(50, [](int x, int) { return x; }));
    chooseReference('d', {darks[0]});
    ASSERT_TRUE(prompts.alerts.empty());
    ASSERT_EQ(1u, dialog->Session().Dark().FrameCount());

    const struct {
        char letter;
        std::vector<std::string> files;
        const char* alert;
    } refused[] = {
        {'d', {darks[1], wide}, "Failed to read the dark reference:\n" /* then the file */},
        {'f', {wide}, "the flat reference does not fit the dark one"},
        {'f', {dir.file("missing.raw")}, "cannot open"},
    };
    for (const auto& r : refused) {
        prompts.alerts.clear();
        chooseReference(r.letter, r.files);
        ASSERT_EQ(1u, prompts.alerts.size()) << r.alert;
        EXPECT_NE(std::string::npos, prompts.alerts[0].find(r.alert)) << prompts.alerts[0];
        EXPECT_EQ(1u, dialog->Session().Dark().FrameCount()) << r.alert;
        EXPECT_EQ(0u, dialog->Session().Flat().FrameCount()) << r.alert;
    }
    EXPECT_NE(std::string::npos, prompts.alerts[0].find("missing.raw"));

    // Six hundred reads of a frame take far longer than the key that
    // follows the choice.
    prompts.alerts.clear();
    prompts.multiAnswers.push_back({0, std::vector<std::string>(600, flats[0])});
    EXPECT_EQ(1, key('f', FL_CTRL));
    ASSERT_TRUE(dialog->Features().calibration.Reading());
    EXPECT_NE(std::string::npos, statistics().find("Reading the flat reference: ")) << statistics();
    EXPECT_NE(std::string::npos, statistics().find(" of 600 frames (Escape cancels)"));
    EXPECT_EQ(1, key(FL_Escape));
    waitForReference();
    EXPECT_TRUE(win->shown()) << "Escape closed the window while stopping the read";
    EXPECT_TRUE(prompts.alerts.empty());
    EXPECT_EQ(1u, dialog->Session().Dark().FrameCount());
    EXPECT_EQ(0u, dialog->Session().Flat().FrameCount());
    EXPECT_NE(std::string::npos,
              statistics().find("References: dark 1 frame, flat none; C corrects"))
        << statistics();

    // Dropping the dark lets a flat of another size in.
    EXPECT_EQ(1, key('d', FL_CTRL | FL_SHIFT));
    EXPECT_EQ(0u, dialog->Session().Dark().FrameCount());
    chooseReference('f', {wide});
    EXPECT_TRUE(prompts.alerts.empty());
    EXPECT_EQ(1u, dialog->Session().Flat().FrameCount());
    EXPECT_EQ(50, dialog->Session().Flat().Width());

    // Before an image and under an image's statistics and threshold line
    // alike, the calibration line has the strip's tool row, and neither the
    // box nor the viewer changes size as it comes and goes.
    EXPECT_EQ(80, dialog->InfoBox()->h());
    dialog->LoadChosen(radiograph("r.raw", 50));
    ASSERT_NE(0u, dialog->Threshold().time) << "no threshold line in the radiograph's statistics";
    EXPECT_EQ(std::string::npos, LabelOf(dialog->InfoBox()).find("References"));
    EXPECT_EQ(std::vector<std::string>{"References: dark none, flat 1 frame; C corrects"},
              dialog->StatisticsBox()->rows());
    EXPECT_EQ(80, dialog->InfoBox()->h());
    EXPECT_EQ(400, dialog->Viewer()->h());
    EXPECT_EQ(700 - 5, dialog->InfoBox()->y() + dialog->InfoBox()->h());
    key('f', FL_CTRL | FL_SHIFT);
    EXPECT_EQ(std::string::npos, statistics().find("References")) << statistics();
    EXPECT_EQ(80, dialog->InfoBox()->h());
    EXPECT_EQ(400, dialog->Viewer()->h());

    // The dark dropped while a flat is read: the flat comes into force
    // all the same, corrected without a dark.
    chooseReference('d', {darks[0]});
    prompts.multiAnswers.push_back({0, std::vector<std::string>(1000, flats[0])});
    key('f', FL_CTRL);
    key('d', FL_CTRL | FL_SHIFT);
    ASSERT_TRUE(dialog->Features().calibration.Reading())
        << "the read ended before the dark was dropped";
    waitForReference();
    EXPECT_TRUE(prompts.alerts.empty()) << prompts.alerts.front();
    EXPECT_EQ(0u, dialog->Session().Dark().FrameCount());
    EXPECT_EQ(1000u, dialog->Session().Flat().FrameCount());
    EXPECT_FALSE(dialog->Session().Correction().HasDark());
    EXPECT_TRUE(dialog->Session().Correction().HasFlat());
    key('f', FL_CTRL | FL_SHIFT);

    // A dark chosen while a flat is read waits for it, and both come in.
    prompts.multiAnswers.push_back({0, std::vector<std::string>(1000, flats[0])});
    key('f', FL_CTRL);
    prompts.multiAnswers.push_back({0, {darks[0], darks[1]}});
    key('d', FL_CTRL);
    ASSERT_TRUE(dialog->Features().calibration.Reading())
        << "the flat was read before the dark was chosen";
    EXPECT_NE(std::string::npos, statistics().find(" of 1000 frames, then the dark (Escape"))
        << statistics();
    waitForReference();
    EXPECT_TRUE(prompts.alerts.empty()) << prompts.alerts.front();
    EXPECT_EQ(2u, dialog->Session().Dark().FrameCount());
    EXPECT_EQ(1000u, dialog->Session().Flat().FrameCount());
    EXPECT_NE(std::string::npos,
              statistics().find("References: dark 2 frames, flat 1000 frames; C corrects"))
        << statistics();

    // A cancelled chooser starts nothing.
    prompts.multiAnswers.push_back({1, {}});
    key('f', FL_CTRL);
    EXPECT_FALSE(dialog->Features().calibration.Reading());
}

} // namespace

// Ctrl+Alt+D and Ctrl+Alt+F write the references held as RAW master frames:
// each pixel the mean of its frames, halves rounded up, worked out here from
// the frames themselves; without a reference, or with a file that cannot be
// written, an alert says so and nothing is written.
TEST_F(CalibrationWindowTest, CtrlAltDAndFSaveTheReferencesAsTheMeanOfTheirFrames) {
    const Series s = MakeSeries(40);
    std::vector<std::string> darks, flats;
    writeReferences(s, darks, flats);
    dialog->LoadChosen(dir.writeLevels("capture.raw", s.capture(1)));

    EXPECT_EQ(1, key('d', FL_CTRL | FL_ALT));
    EXPECT_EQ(std::vector<std::string>{"There is no dark reference to save."}, prompts.alerts);
    EXPECT_EQ(0, prompts.saveCalls);
    prompts.alerts.clear();

    // Saturation is counted on the file as read: the capture's three pixels
    // at 65535, which the dark alone brings below it.
    chooseReference('d', darks);
    EXPECT_EQ(1, key('c', 0, "c"));
    ASSERT_TRUE(dialog->Session().Corrected());
    for (uint16_t v : dialog->Reader()->Pixels())
        ASSERT_LT(v, 65535) << "the dark-corrected frame must hold no pixel at 65535";
    EXPECT_NE(std::string::npos, statistics().find("Saturated pixels = 3 ( at or above 65535 )"))
        << statistics();
    EXPECT_EQ(1, key('c', 0, "c"));

    chooseReference('f', flats);
    ASSERT_TRUE(prompts.alerts.empty()) << prompts.alerts.front();
    const struct {
        char letter;
        const Levels (&frames)[2];
        const char* title;
        const char* preset;
    } saved[] = {
        {'d', s.dark, "Save the dark reference as RAW", "capture-dark.raw"},
        {'f', s.flat, "Save the flat reference as RAW", "capture-flat.raw"},
    };
    for (const auto& c : saved) {
        const std::string target = dir.file(std::string(c.preset));
        prompts.saveAnswers.push_back({0, target});
        EXPECT_EQ(1, key(c.letter, FL_CTRL | FL_ALT));
        EXPECT_TRUE(prompts.alerts.empty()) << prompts.alerts.front();
        EXPECT_EQ(c.title, prompts.saveTitle);
        EXPECT_EQ(c.preset, prompts.savePreset);
        std::ifstream in(target, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        ASSERT_EQ(2 * c.frames[0].size(), bytes.size()) << c.title;
        size_t halves = 0, wrong = 0, first = 0;
        for (size_t i = 0; i < c.frames[0].size(); ++i) {
            const uint32_t sum = uint32_t{c.frames[0][i]} + c.frames[1][i];
            halves += sum % 2;
            const uint16_t want = static_cast<uint16_t>((sum + 1) / 2);
            const uint16_t got = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                       static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
            if (got != want && wrong++ == 0)
                first = i;
        }
        ASSERT_GT(halves, 0u) << "the frames must have means that end in a half";
        EXPECT_EQ(0u, wrong) << c.title << ": first at pixel " << first;
    }

    // A folder that does not exist: the reason, and no file.
    const std::string nowhere = dir.file("no-such-folder") + "/dark.raw";
    prompts.saveAnswers.push_back({0, nowhere});
    EXPECT_EQ(1, key('d', FL_CTRL | FL_ALT));
    ASSERT_EQ(1u, prompts.alerts.size());
    EXPECT_EQ(0u, prompts.alerts[0].find("Failed to save the dark reference:\n" + nowhere + "\n"))
        << prompts.alerts[0];
    EXPECT_GT(prompts.alerts[0].size(),
              ("Failed to save the dark reference:\n" + nowhere + "\n").size())
        << "no reason given";
    prompts.alerts.clear();
    prompts.saveAnswers.push_back({1, ""});
    EXPECT_EQ(1, key('f', FL_CTRL | FL_ALT));
    EXPECT_TRUE(prompts.alerts.empty());
}
