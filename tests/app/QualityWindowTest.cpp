/*
 * Drives the main dialog with keys and compares the MTF and NPS quality windows against
 * MtfCommand::Run and NpsCommand::Run on the same file and region, used as an oracle. RunCommand
 * runs a command into a temporary stream and parses its header and value lines into a
 * name-to-value record. It also reads back the table the command wrote. Fixture helpers select a
 * region, type a pitch and save through prompt answers, which must be queued before the key that
 * consumes them.
 */
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "Calibration.h"
#include "DialogMain.h"
#include "EdgeMtf.h"
#include "Fl_CurvePlot.h"
#include "GuiTest.h"
#include "MtfCommand.h"
#include "NpsCommand.h"
#include "QualityTargets.h"
#include "QualityWindow.h"
#include "TempDir.h"
#include "WindowTest.h"

namespace {

// Shared by the edge and flat frames.
constexpr int32_t kRows = 1504;

// What a command wrote: its table and its record as name -> value.
struct Oracle {
    // Run's return value; error is filled only when it fails, and table is read only when it
    // succeeds.
    bool good = false;
    std::string error;
    std::string table;
    std::map<std::string, std::string> record;
};

// getline stops without yielding an empty last cell, so "a,b," gives two cells until the
// trailing-comma check adds the third, matching a header of three names; an empty line gives none.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');)
        cells.push_back(cell);
    if (!line.empty() && line.back() == ',')
        cells.push_back("");
    return cells;
}

// Runs with a default-constructed Calibration and CSV format; the stream holds the record, while
// request.output holds the table.
template <typename Request>
Oracle RunCommand(bool (*run)(const Request&, const Calibration&, ImageFacts::Format, std::FILE*,
                              std::string&),
                  const Request& request) {
    Calibration none;
    std::FILE* out = std::tmpfile();
    Oracle o;
    o.good = run(request, none, ImageFacts::Format::kCsv, out, o.error);
    std::string text;
    // The command left the position at the end of what it wrote, so reading starts again from the
    // start.
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(out);
    std::istringstream lines(text);
    std::string header, values;
    std::getline(lines, header);
    std::getline(lines, values);
    const std::vector<std::string> names = Split(header), cells = Split(values);
    // Names and cells pair up to the shorter list; any surplus on either side is dropped.
    for (size_t i = 0; i < names.size() && i < cells.size(); ++i)
        o.record[names[i]] = cells[i];
    if (o.good)
        o.table = FileContents(request.output);
    return o;
}

// Matches only a whole line, so "x = 1" does not match "x = 10".
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

class QualityWindowTest : public WindowTest {
protected:
    // --mtf of `region` of `file`, as the command line runs it.
    Oracle mtf(const std::string& file, const ImageRegion& region,
               std::optional<double> pitch = std::nullopt) {
        // The old output is removed first so that the table read back is this run's and not an
        // earlier call's.
        MtfCommand::Request request;
        request.input = file;
        request.output = dir.file("oracle-mtf.csv");
        std::remove(request.output.c_str());
        request.region = region;
        request.pitch = pitch;
        return RunCommand(MtfCommand::Run, request);
    }
    Oracle nps(const std::vector<std::string>& files, const std::optional<ImageRegion>& region) {
        NpsCommand::Request request;
        request.flats = files;
        request.output = dir.file("oracle-nps.csv");
        std::remove(request.output.c_str());
        request.region = region;
        return RunCommand(NpsCommand::Run, request);
    }
    // Sets the region directly on the selection, without mouse events.
    void select(const ImageRegion& r) { dialog->Features().selection.Region().region(r); }
    // Queues the typed answer, then sends Ctrl+Shift+P; it returns the key's result, 1 when the
    // dialog handled it.
    int pitch(const std::string& typed) {
        prompts.inputAnswers.push_back({0, typed});
        return key('p', FL_CTRL | FL_SHIFT, "\x10");
    }
    // Ctrl+S in `window`, the chooser answering `name`; what was saved.
    std::string save(QualityWindow& window, const std::string& name) {
        // The chooser answer is queued before the event; keysym and state are set directly so that
        // handle sees Ctrl+S.
        prompts.saveAnswers.push_back({0, dir.file(name)});
        Fl::e_keysym = 's';
        Fl::e_state = FL_CTRL;
        EXPECT_EQ(1, window.handle(FL_KEYBOARD));
        return FileContents(dir.file(name));
    }
};

// A vertical edge at 5 degrees, blurred by 0.6 px, in a 400 x 1504 frame.
std::string EdgeFile(const TempDir& dir) {
    EdgeTarget target;
    target.width = 400;
    target.height = kRows;
    target.angleDegrees = 5;
    target.sigma = 0.6;
    target.noiseSd = 4;
    return dir.writeLevels("edge.raw", QualityTargets::Edge(target));
}

// E over the edge shows what --mtf writes of the same region, saves and
// copies it byte for byte, marks MTF50 where the record has it, and follows
// the region as arrows move and resize it; the pitch fills cycles_per_mm and
// the top scale.
TEST_F(QualityWindowTest, MtfWindowIsTheCommandLinesMtfAndFollowsTheRegion) {
    // Region fields are x, y, width, height, as the label "100,400 200x600" shows.
    const std::string path = EdgeFile(dir);
    dialog->LoadChosen(path);
    gui::settle();
    ImageRegion region{100, 400, 200, 600};
    select(region);
    EXPECT_EQ(1, key('e', 0, "e"));
    QualityWindow* window = dialog->Features().quality.MtfWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(gui::showAndPaint(*window));

    Oracle want = mtf(path, region);
    ASSERT_TRUE(want.good) << want.error;
    EXPECT_EQ(want.table, window->CsvText());
    // A find at 0 means the table starts with exactly this header line.
    EXPECT_EQ(0u, window->CsvText().find("cycles_per_pixel,cycles_per_mm,mtf\n"));
    const std::vector<std::string>& lines = window->Lines();
    // Each record field must appear among the lines as "name = value", with the value text as the
    // command wrote it.
    for (const char* field :
         {"x", "y", "width", "height", "edge", "angle_degrees", "mtf50_cycles_per_pixel",
          "mtf10_cycles_per_pixel", "mtf_at_nyquist", "bin_width_pixels", "window", "tukey_alpha",
          "derivative_correction", "bin_correction"})
        EXPECT_TRUE(HasLine(lines, std::string(field) + " = " + want.record[field]))
            << field << " = " << want.record[field] << " not in\n"
            << Joined(lines);
    // The first line names the edge found, matching the 5-degree target.
    EXPECT_EQ(0u, lines[0].find("Vertical edge at 5")) << lines[0];
    EXPECT_EQ("MTF of 100,400 200x600, edge.raw", std::string(window->label()));

    Fl_CurvePlot* plot = window->Plot();
    // Exactly one mark, at the record's MTF50 in cycles per pixel; with no pitch set there is no
    // second scale.
    ASSERT_EQ(1u, plot->marks().size());
    EXPECT_EQ(std::stod(want.record["mtf50_cycles_per_pixel"]), plot->marks()[0].x);
    EXPECT_EQ(0, plot->secondscale());
    // The curve's samples are where the plot's mapping puts them, in its colour.
    gui::settle();
    // Every 16th sample is checked: the pixel the plot's own column and row mapping gives must be
    // the curve colour in the read-back image.
    const Rgb blue = gui::toolkitColor(FL_BLUE);
    int X, Y, W, H;
    plot->plotarea(X, Y, W, H);
    const RgbPicture shot = gui::readBack(*window, 0, 0, window->w(), window->h());
    const std::vector<double>& f = plot->abscissae();
    const std::vector<double>& m = plot->curves()[0].values;
    for (size_t i = 0; i < f.size(); i += 16)
        EXPECT_TRUE(shot.at(plot->column(f[i]), plot->row(m[i])) == blue)
            << "f = " << f[i] << " not drawn at " << plot->column(f[i]) << "," << plot->row(m[i]);

    EXPECT_EQ(want.table, save(*window, "saved-mtf.csv"));
    // Ctrl+C copies the same table that Ctrl+S saved, checked through the clipboard.
    Fl::e_keysym = 'c';
    Fl::e_state = FL_CTRL;
    EXPECT_EQ(1, window->handle(FL_KEYBOARD));
    std::string pasted;
    ASSERT_TRUE(gui::pasteClipboard(pasted));
    EXPECT_EQ(want.table, pasted);

    // Right shifts x by one (100 to 101) and Shift+Down grows the height by one (600 to 601),
    // giving the region that the oracle is run on next.
    key(FL_Right, 0);
    key(FL_Down, FL_SHIFT);
    region = ImageRegion{101, 400, 200, 601};
    want = mtf(path, region);
    ASSERT_TRUE(want.good) << want.error;
    EXPECT_EQ(want.table, window->CsvText()) << "the window did not follow the region";
    EXPECT_EQ("MTF of 101,400 200x601, edge.raw", std::string(window->label()));

    // A pitch of 0.05 mm makes the second scale 20, since 1 cycle per pixel over 0.05 mm per pixel
    // is 20 cycles per mm.
    EXPECT_EQ(1, pitch("0.05"));
    EXPECT_NE(std::string::npos, stripText().find("Pixel pitch: 0.05 mm\n")) << stripText();
    want = mtf(path, region, 0.05);
    ASSERT_TRUE(want.good) << want.error;
    EXPECT_EQ(want.table, window->CsvText());
    EXPECT_TRUE(HasLine(window->Lines(), "Pixel pitch: 0.05 mm")) << Joined(window->Lines());
    EXPECT_TRUE(
        HasLine(window->Lines(), "mtf50_cycles_per_mm = " + want.record["mtf50_cycles_per_mm"]));
    EXPECT_EQ(20, plot->secondscale());
    EXPECT_EQ(want.table, save(*window, "saved-mtf-mm.csv"));
}

// What is not a length above 0 is an alert that names it, and the pitch
// stays; an empty answer takes the pitch away.
TEST_F(QualityWindowTest, PitchRefusesWhatIsNotALengthAboveZero) {
    dialog->LoadChosen(EdgeFile(dir));
    gui::settle();
    // Spaces around the number are accepted.
    EXPECT_EQ(1, pitch(" 0.02 "));
    ASSERT_TRUE(dialog->Features().quality.Pitch());
    EXPECT_EQ(0.02, *dialog->Features().quality.Pitch());
    // "1e999" is beyond double's range; each bad answer must raise exactly one alert quoting the
    // text as typed, and the earlier 0.02 pitch and its strip line must stay.
    for (const char* bad : {"0", "-0.05", "nan", "inf", "abc", "0.05 mm", "1e999"}) {
        prompts.alerts.clear();
        pitch(bad);
        ASSERT_EQ(1u, prompts.alerts.size()) << bad;
        EXPECT_NE(std::string::npos, prompts.alerts[0].find(std::string("\"") + bad + "\""))
            << prompts.alerts[0];
        ASSERT_TRUE(dialog->Features().quality.Pitch()) << bad;
        EXPECT_EQ(0.02, *dialog->Features().quality.Pitch()) << bad;
        EXPECT_NE(std::string::npos, stripText().find("Pixel pitch: 0.02 mm")) << bad;
    }
    prompts.alerts.clear();
    // An empty answer raises no alert and clears the pitch, and the strip line goes with it.
    pitch("");
    EXPECT_TRUE(prompts.alerts.empty());
    EXPECT_FALSE(dialog->Features().quality.Pitch());
    EXPECT_EQ(std::string::npos, stripText().find("Pixel pitch")) << stripText();
}

// A flat region, a region too small and no region at all: the window says
// why, as the command line does, with nothing to save.
TEST_F(QualityWindowTest, MtfWindowGivesTheReasonForARegionWithoutAnEdge) {
    const std::string path = EdgeFile(dir);
    dialog->LoadChosen(path);
    gui::settle();
    EXPECT_EQ(1, key('e', 0, "e"));
    QualityWindow* window = dialog->Features().quality.MtfWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(gui::showAndPaint(*window));
    // With no region selected, the first line gives the reason.
    EXPECT_EQ(0u, window->Lines()[0].find("No MTF: select a region")) << window->Lines()[0];
    // A wide region and a 10 x 10 region, both of which the command refuses.
    for (const ImageRegion& r : {ImageRegion{0, 0, 100, 300}, ImageRegion{190, 700, 10, 10}}) {
        select(r);
        const Oracle want = mtf(path, r);
        ASSERT_FALSE(want.good);
        // The command's error starts with "path: "; the window shows the rest after "No MTF: ", so
        // path.size() + 2 skips the path, colon and space.
        ASSERT_EQ(0u, want.error.find(path + ": "));
        EXPECT_EQ("No MTF: " + want.error.substr(path.size() + 2), window->Lines()[0]);
        EXPECT_TRUE(window->CsvText().empty());
        EXPECT_TRUE(window->Plot()->curves().empty());
        gui::settle();
        // An unchanged count shows that Ctrl+S opened no chooser while nothing was measured.
        const int calls = prompts.saveCalls;
        Fl::e_keysym = 's';
        Fl::e_state = FL_CTRL;
        window->handle(FL_KEYBOARD);
        EXPECT_EQ(calls, prompts.saveCalls) << "a save offered with nothing measured";
    }
}

// A flat frame with a quadratic trend.
std::string FlatFile(const TempDir& dir, const std::string& name, uint64_t seed) {
    // The two frames differ only by seed.
    FlatTarget target;
    target.width = 600;
    target.height = kRows;
    target.trend[2] = 0.0005;
    target.trend[1] = 0.2;
    target.seed = seed;
    return dir.writeLevels(name, QualityTargets::Flat(target));
}

// N gives --nps of the region of the frame on show (the whole frame without
// a region); with a flat reference held, N again gives the NPS of its mean
// frame, checked against --nps of that mean rounded and written as a file.
TEST_F(QualityWindowTest, NpsWindowIsTheCommandLinesNpsOfTheFrameAndOfTheFlat) {
    const std::string a = FlatFile(dir, "a.raw", 1);
    const std::string b = FlatFile(dir, "b.raw", 2);
    dialog->LoadChosen(a);
    gui::settle();
    EXPECT_EQ(1, key('n', 0, "n"));
    QualityWindow* window = dialog->Features().quality.NpsWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(gui::showAndPaint(*window));
    // A nullopt region means the whole frame.
    Oracle want = nps({a}, std::nullopt);
    ASSERT_TRUE(want.good) << want.error;
    EXPECT_EQ(want.table, window->CsvText());
    for (const char* field : {"rois", "roi_size", "overlap", "fit_order", "variance"})
        EXPECT_TRUE(HasLine(window->Lines(), std::string(field) + " = " + want.record[field]))
            << field << " not in\n"
            << Joined(window->Lines());
    ASSERT_EQ(3u, window->Plot()->curves().size());

    const ImageRegion region{20, 300, 520, 600};
    select(region);
    want = nps({a}, region);
    ASSERT_TRUE(want.good) << want.error;
    EXPECT_EQ(want.table, window->CsvText());
    EXPECT_EQ(want.table, save(*window, "saved-nps.csv"));
    EXPECT_EQ(0u, window->Lines()[0].find("Of the frame on show")) << window->Lines()[0];

    // The queued multi-file answer picks a and b for Ctrl+F; the reading finishes in the
    // background, so the test waits before pressing N.
    prompts.multiAnswers.push_back({0, {a, b}});
    EXPECT_EQ(1, key('f', FL_CTRL));
    ASSERT_TRUE(gui::waitFor([&] { return !dialog->Features().calibration.Reading(); }, 60));
    gui::settle();
    // N with a flat held switches to the flat's NPS; a third N at the end switches back to the
    // frame on show.
    EXPECT_EQ(1, key('n', 0, "n"));
    EXPECT_TRUE(dialog->Features().quality.NpsOfFlat());
    EXPECT_EQ(0u, window->Lines()[0].find("Of the flat reference held: the mean of 2 frames"))
        << window->Lines()[0];
    const std::string levelsA = FileContents(a), levelsB = FileContents(b);
    std::vector<uint16_t> mean(levelsA.size() / 2);
    // Levels are 16-bit little-endian byte pairs.
    auto level = [](const std::string& bytes, size_t i) {
        return static_cast<unsigned char>(bytes[2 * i]) |
               static_cast<unsigned char>(bytes[2 * i + 1]) << 8;
    };
    // Adding 1 before halving rounds halves up: 2001 and 2002 give (4003 + 1) / 2 = 2002.
    for (size_t i = 0; i < mean.size(); ++i)
        mean[i] = static_cast<uint16_t>((level(levelsA, i) + level(levelsB, i) + 1) / 2);
    // The rounded mean is written as a file so that the command's NPS of the same region can serve
    // as the oracle.
    want = nps({dir.writeLevels("mean.raw", mean)}, region);
    ASSERT_TRUE(want.good) << want.error;
    EXPECT_EQ(want.table, window->CsvText());

    EXPECT_EQ(1, key('n', 0, "n"));
    EXPECT_FALSE(dialog->Features().quality.NpsOfFlat());
    EXPECT_EQ(nps({a}, region).table, window->CsvText());
}

} // namespace
