#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "BatchStatistics.h"
#include "DialogMain.h"
#include "GuiTest.h"
#include "Paths.h"
#include "ReportCommand.h"
#include "ReportFeature.h"
#include "TempDir.h"
#include "WindowTest.h"

namespace {

const int kWidth = 96;
const int kHeight = 1504;

// A frame of its own level pattern per `seed`, so the frames' records differ.
std::vector<uint16_t> Frame(int seed) {
    std::vector<uint16_t> levels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            levels[static_cast<size_t>(y) * kWidth + x] =
                static_cast<uint16_t>(2000 + seed * 300 + (x * 7 + y * 13 + seed) % 97);
    return levels;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The data block's "frames", one record a line as the page writes them.
std::vector<std::string> DataFrames(const std::string& block) {
    const std::string open = "\"frames\": [\n";
    const size_t start = block.find(open);
    const size_t end = block.find("\n], \"frame_figures\"");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::vector<std::string> frames;
    for (std::string line : Lines(block.substr(start + open.size(), end - start - open.size()))) {
        if (!line.empty() && line.back() == ',')
            line.pop_back();
        frames.push_back(line);
    }
    return frames;
}

std::vector<std::string> StatsRecords(const std::vector<std::string>& files) {
    std::FILE* out = std::tmpfile();
    BatchStatistics::Run(files, ImageFacts::Format::kJson, 1, out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(out);
    return Lines(text);
}

class ReportWindowTest : public WindowTest {
protected:
    std::string oldPath;
    std::string opened; // where the stand-in for xdg-open writes its argument

    // fl_open_uri on X11 runs the first of xdg-open, fm, dtaction, nautilus
    // and konqueror it finds on PATH for a file:// URI, detached: a script
    // of that name first on PATH stands in for the user's browser.
    void SetUp() override {
        WindowTest::SetUp();
        const std::string bin = dir.file("bin");
        ASSERT_EQ(0, mkdir(bin.c_str(), 0700));
        opened = dir.file("opened.txt");
        const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".part' && mv '" +
                                   opened + ".part' '" + opened + "'\n";
        const std::string helper = dir.write("bin/xdg-open", {script.begin(), script.end()});
        ASSERT_EQ(0, chmod(helper.c_str(), 0700));
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        WindowTest::TearDown();
    }
    std::string OpenedUri() {
        if (!gui::waitFor([&] { return !FileContents(opened).empty(); }, 20))
            return "";
        return FileContents(opened);
    }
};

// Ctrl+R offers "<folder>-report.html" in the folder, writes the report of
// the folder's .raw files (in name order, not only the one on show, with
// the sensor maximum B set) and opens the page at its percent-encoded
// file:// URI.
TEST_F(ReportWindowTest, CtrlRWritesTheFolderReportAndOpensIt) {
    const std::string a = dir.writeLevels("a.raw", Frame(1));
    const std::string b = dir.writeLevels("B.RAW", Frame(2));
    const std::string c = dir.writeLevels("c.raw", Frame(3));
    dir.writeLevels("notes.txt", Frame(4));
    dialog->LoadChosen(b);
    gui::settle();
    EXPECT_EQ(1, key('b', 0, "b")); // 4095
    const std::string page = dir.file("my report%.html");
    prompts.saveAnswers.push_back({0, page});
    EXPECT_EQ(1, key('r', FL_CTRL));
    EXPECT_EQ(std::vector<std::string>{}, prompts.alerts);
    EXPECT_EQ(NameOf(dir.path()) + "-report.html", prompts.savePreset);
    EXPECT_EQ(dir.path(), prompts.saveDirectory);

    const std::string html = FileContents(page);
    const std::string block = ReportCommand::DataBlock(html);
    ASSERT_FALSE(block.empty()) << "no report-data block in " << page;
    EXPECT_EQ(StatsRecords({a, b, c}), DataFrames(block));
    EXPECT_NE(std::string::npos, block.find("\"max_level\": 4095")) << block.substr(0, 400);
    EXPECT_EQ(std::string::npos, html.find("notes.txt"));

    ASSERT_EQ(std::string::npos, dir.path().find_first_of(" %#?"));
    const std::string uri = "file://" + dir.path() + "/my%20report%25.html";
    EXPECT_EQ(uri, OpenedUri());
    EXPECT_EQ(uri, dialog->Features().report.Opened());
}

// The references the window holds go into the report as its darks: every
// frame is corrected by them and the dark's file is named.
TEST_F(ReportWindowTest, TheHeldDarkCorrectsTheReport) {
    dialog->LoadChosen(dir.writeLevels("a.raw", Frame(1)));
    const std::string dark =
        dir.writeLevels("dark.dat", std::vector<uint16_t>(size_t{kWidth} * kHeight, 50));
    prompts.multiAnswers.push_back({0, {dark}});
    EXPECT_EQ(1, key('d', FL_CTRL));
    ASSERT_TRUE(gui::waitFor([&] { return !dialog->Features().calibration.Reading(); }, 60));
    prompts.saveAnswers.push_back({0, dir.file("r.html")});
    EXPECT_EQ(1, key('r', FL_CTRL));
    EXPECT_EQ(std::vector<std::string>{}, prompts.alerts);
    const std::string block = ReportCommand::DataBlock(FileContents(dir.file("r.html")));
    EXPECT_NE(std::string::npos, block.find("\"dark_files\": [\"" + dark + "\"]"));
    const std::vector<std::string> frames = DataFrames(block);
    ASSERT_EQ(1u, frames.size());
    EXPECT_NE(std::string::npos, frames[0].find("\"dark_frames\": 1")) << frames[0];
    // The frame's levels less 50: 2300 .. 2396 become 2250 .. 2346.
    EXPECT_NE(std::string::npos, frames[0].find("\"min\": 2250, \"mid\": 2298, \"max\": 2346"))
        << frames[0];
    EXPECT_EQ("file://" + dir.path() + "/r.html", OpenedUri());
}

// A page that cannot be written is an alert with the reason, and nothing
// is opened; a cancelled chooser writes nothing; no file on show: an alert.
TEST_F(ReportWindowTest, FailuresAreAlertsAndOpenNothing) {
    EXPECT_EQ(1, key('r', FL_CTRL));
    ASSERT_EQ(1u, prompts.alerts.size());
    EXPECT_EQ(0, prompts.saveCalls);

    dialog->LoadChosen(dir.writeLevels("a.raw", Frame(1)));
    prompts.saveAnswers.push_back({1, ""});
    EXPECT_EQ(1, key('r', FL_CTRL));
    EXPECT_EQ(1u, prompts.alerts.size());

    const std::string nowhere = dir.file("no such folder/r.html");
    prompts.saveAnswers.push_back({0, nowhere});
    EXPECT_EQ(1, key('r', FL_CTRL));
    ASSERT_EQ(2u, prompts.alerts.size());
    EXPECT_EQ(0u,
              prompts.alerts[1].find("Failed to write the report:\n" + nowhere + "\ncannot write "))
        << prompts.alerts[1];
    EXPECT_EQ("", dialog->Features().report.Opened());
    Fl::wait(0.5);
    EXPECT_EQ("", FileContents(opened));
}

// Bytes outside the unreserved set are percent-encoded, UTF-8 byte by byte,
// so that the browser is handed the very file written.
TEST(ReportFeature, FileUriEncodesWhatAPathMayHold) {
    const struct {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/data/a b%.html", "file:///data/a%20b%25.html"},
        {"/d/\xc3\xbc#?&.html", "file:///d/%C3%BC%23%3F%26.html"},
        {"/d/x:y~_-.html", "file:///d/x:y~_-.html"},
        {"/\xff", "file:///%FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.uri, ReportFeature::FileUri(c.path)) << c.path;
}

} // namespace
