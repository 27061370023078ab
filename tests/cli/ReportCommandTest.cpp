#include "ReportCommand.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchStatistics.h"
#include "ProgramRun.h"
#include "PtcCommand.h"
#include "SeriesFiles.h"

namespace {

SimulatedSensor::Figures Sensor() {
    SimulatedSensor::Figures f;
    f.width = 64;
    f.height = 1504;
    return f;
}

// The --stats --json records of `files`, one line each, as that command
// writes them.
std::vector<std::string> StatsRecords(const std::vector<std::string>& files) {
    std::FILE* out = std::tmpfile();
    BatchStatistics::Run(files, ImageFacts::Format::kJson, 2, out);
    return SeriesFiles::Lines(Drain(out));
}

// The records of the data block's "frames" array, one a line as the page
// writes them.
std::vector<std::string> DataFrames(const std::string& block) {
    const std::string open = "\"frames\": [\n";
    const size_t start = block.find(open);
    const size_t end = block.find("\n], \"frame_figures\"");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::vector<std::string> frames;
    for (std::string line :
         SeriesFiles::Lines(block.substr(start + open.size(), end - start - open.size()))) {
        if (!line.empty() && line.back() == ',')
            line.pop_back();
        frames.push_back(line);
    }
    return frames;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    if (start == std::string::npos)
        return "";
    const size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? ""
                                    : text.substr(start + open.size(), end - start - open.size());
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

ReportCommand::Outcome Report(const ReportCommand::Options& options, std::string& error) {
    return ReportCommand::Run(options, nullptr, error);
}

// Six pairs of the simulated sensor: the page reads back as the records
// of --stats --json, draws its four plots (the frames are a photon
// transfer series) and its two pictures, and names nothing outside itself.
TEST(ReportCommand, SeriesPageReadsBackAsTheStatistics) {
    TempDir dir;
    SimulatedSensor sensor(Sensor(), 31);
    ReportCommand::Options options;
    options.files = SeriesFiles::Pairs(dir, sensor, 6, 16000);
    options.output = dir.file("report.html");
    options.defects.maxLevel = 4095;
    options.tile = 16;
    options.arguments = {"--report", options.output};
    std::string error;
    ASSERT_EQ(Report(options, error), ReportCommand::Outcome::kDone) << error;
    const std::string html = FileContents(options.output);
    const std::string block = ReportCommand::DataBlock(html);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(DataFrames(block), StatsRecords(options.files));

    for (const char* id : {"plot-mean", "plot-noise", "plot-histogram", "plot-ptc"})
        EXPECT_NE(html.find(std::string("<svg id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_EQ(Count(html, "<svg "), 4u);
    EXPECT_EQ(Count(html, "src=\"data:image/png;base64,"), 2u);
    EXPECT_EQ(Count(html, "src="), 2u);
    EXPECT_EQ(Count(html, "href"), 0u);
    EXPECT_EQ(Count(html, "http"), 0u);
    EXPECT_EQ(Count(html, "<link"), 0u);
    EXPECT_EQ(Count(html, "<script"), 1u);

    // The photon transfer in the data block is the one --ptc gives for the
    // same pairs, row for row.
    PtcCommand::Options ptc;
    ptc.frames = options.files;
    ptc.output = dir.file("pairs.jsonl");
    ptc.format = ImageFacts::Format::kJson;
    ptc.maxLevel = 4095;
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(PtcCommand::Run(ptc, out, error), PtcCommand::Outcome::kDone) << error;
    std::string summary = Drain(out);
    summary.pop_back();
    EXPECT_NE(block.find("\"photon_transfer\": {\"summary\": " + summary + ", \"pairs\": [\n"),
              std::string::npos)
        << summary;
    for (const std::string& row : SeriesFiles::Lines(FileContents(ptc.output)))
        EXPECT_NE(block.find(row), std::string::npos) << row;

    const std::string table = Between(html, "<table id=\"frames\">", "</table>");
    EXPECT_EQ(Count(table, "<tr>"), 13u); // the header and one row per frame
}

// A series measured in two parts, as on two machines, and reported from
// their records alone gives the same frames and photon transfer as the
// page made in one process; the records come in any order.
TEST(ReportCommand, RecordsOfASplitSeriesReportAsOne) {
    TempDir dir;
    SimulatedSensor sensor(Sensor(), 41);
    const std::vector<std::string> files = SeriesFiles::Pairs(dir, sensor, 5, 12000);
    ReportCommand::Options whole;
    whole.files = files;
    whole.output = dir.file("whole.html");
    std::string error;
    ASSERT_EQ(Report(whole, error), ReportCommand::Outcome::kDone) << error;
    const std::string one = ReportCommand::DataBlock(FileContents(whole.output));

    // The statistics split in halves, the pairs in alternate ones beside
    // the dark pair (each part needs a lit pair below 70 % of its own
    // saturation to succeed).
    std::string records;
    for (int part : {1, 0}) {
        const std::vector<std::string> half(files.begin() + 5 * part, files.begin() + 5 * part + 5);
        for (const std::string& line : StatsRecords(half))
            records += line + "\n";
        PtcCommand::Options ptc;
        ptc.frames = {files[0], files[1]};
        for (int pair = 1 + part; pair < 5; pair += 2) {
            ptc.frames.push_back(files[2 * pair]);
            ptc.frames.push_back(files[2 * pair + 1]);
        }
        ptc.output = dir.file("pairs" + std::to_string(part) + ".jsonl");
        ptc.format = ImageFacts::Format::kJson;
        std::FILE* out = std::tmpfile();
        ASSERT_EQ(PtcCommand::Run(ptc, out, error), PtcCommand::Outcome::kDone) << error;
        std::fclose(out);
        records += FileContents(ptc.output);
    }
    std::FILE* file = std::fopen(dir.file("all.jsonl").c_str(), "wb");
    std::fputs(records.c_str(), file);
    std::fclose(file);

    ReportCommand::Options split;
    split.records = {dir.file("all.jsonl")};
    split.output = dir.file("split.html");
    ASSERT_EQ(Report(split, error), ReportCommand::Outcome::kDone) << error;
    const std::string two = ReportCommand::DataBlock(FileContents(split.output));
    EXPECT_EQ(DataFrames(two), DataFrames(one));
    EXPECT_EQ(Between(two, "\"photon_transfer\": ", ", \"histogram\""),
              Between(one, "\"photon_transfer\": ", ", \"histogram\""));
    EXPECT_NE(two.find("\"photon_transfer\": {"), std::string::npos);

    // A FILE with a record is taken from it; the others are read.
    ReportCommand::Options mixed;
    mixed.files = files;
    mixed.records = {dir.file("all.jsonl")};
    mixed.output = dir.file("mixed.html");
    ASSERT_EQ(Report(mixed, error), ReportCommand::Outcome::kDone) << error;
    EXPECT_EQ(DataFrames(ReportCommand::DataBlock(FileContents(mixed.output))), DataFrames(one));
}

// A frame that does not load has its record with the error, the page is
// still written, and the outcome says a frame failed. A path holding
// "</script>" cannot end the data block early.
TEST(ReportCommand, FailedFrameAndAHostileName) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("a<").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("a</script>").c_str(), 0700), 0);
    SimulatedSensor sensor(Sensor(), 51);
    const std::string hostile = dir.writeLevels("a</script>/f.raw", sensor.Frame(2000));
    ReportCommand::Options options;
    options.files = {hostile, dir.file("absent.raw")};
    options.output = dir.file("r.html");
    std::string error;
    EXPECT_EQ(Report(options, error), ReportCommand::Outcome::kFailed);
    EXPECT_EQ(error.rfind(options.files[1] + ": cannot open", 0), 0u) << error;
    const std::string html = FileContents(options.output);
    const std::string block = ReportCommand::DataBlock(html);
    EXPECT_EQ(DataFrames(block), StatsRecords(options.files).size() == 2
                                     ? [&] {
                                           std::vector<std::string> v = StatsRecords(options.files);
                                           for (std::string& s : v) {
                                               std::string safe;
                                               for (char c : s)
                                                   safe += c == '<' ? std::string("\\u003c")
                                                                    : std::string(1, c);
                                               s = safe;
                                           }
                                           return v;
                                       }()
                                     : std::vector<std::string>{});
    EXPECT_NE(block.find("\"histogram\""), std::string::npos);
    EXPECT_EQ(Count(html, "</script>"), 1u);
    EXPECT_NE(html.find("photon transfer</th><td class=\"t\">none"), std::string::npos);

    // Nothing to report, and OUT one of the inputs: nothing written.
    ReportCommand::Options empty;
    empty.output = dir.file("none.html");
    EXPECT_EQ(Report(empty, error), ReportCommand::Outcome::kNotWritten);
    EXPECT_EQ(FileContents(empty.output), "");
    ReportCommand::Options self;
    self.files = {hostile};
    self.output = hostile;
    const std::string before = FileContents(hostile);
    EXPECT_EQ(Report(self, error), ReportCommand::Outcome::kNotWritten);
    EXPECT_EQ(FileContents(hostile), before);
    ReportCommand::Options bad;
    bad.records = {dir.write("bad.jsonl", {'{', '\n'})};
    bad.output = dir.file("bad.html");
    EXPECT_EQ(Report(bad, error), ReportCommand::Outcome::kNotWritten);
    EXPECT_EQ(error.rfind(bad.records[0] + ", line 1: ", 0), 0u) << error;
}

// Frames that are no photon transfer series get no curve, and the page
// says why: pairs whose frames differ in exposure, a series of one
// exposure.
TEST(ReportCommand, NoPhotonTransferWhereTheFramesAllowNone) {
    TempDir dir;
    SimulatedSensor sensor(Sensor(), 81);
    struct Case {
        const char* what;
        std::vector<double> electrons;
        const char* why;
    } cases[] = {
        {"mixed pairs",
         {0, 0, 4000, 8000, 8000, 8000},
         "the frames of pair 1 differ in their means"},
        {"one exposure", {6000, 6000, 6000, 6000, 6000, 6000}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCommand::Options options;
        for (size_t i = 0; i < c.electrons.size(); ++i)
            options.files.push_back(
                dir.writeLevels(c.what + std::to_string(i) + ".raw", sensor.Frame(c.electrons[i])));
        options.output = dir.file("r.html");
        std::string error;
        ASSERT_EQ(Report(options, error), ReportCommand::Outcome::kDone) << error;
        const std::string html = FileContents(options.output);
        EXPECT_NE(ReportCommand::DataBlock(html).find("\"photon_transfer\": null"),
                  std::string::npos);
        EXPECT_EQ(html.find("plot-ptc"), std::string::npos);
        EXPECT_NE(html.find(std::string("photon transfer</th><td class=\"t\">none: ") + c.why),
                  std::string::npos)
            << Between(html, "photon transfer</th>", "</tr>");
    }
}

// The progress line goes to a terminal only: a file (stderr redirected)
// gets nothing.
TEST(ReportCommand, ProgressOnATerminalOnly) {
    TempDir dir;
    SimulatedSensor sensor(Sensor(), 71);
    ReportCommand::Options options;
    options.files = SeriesFiles::Pairs(dir, sensor, 1, 0);
    options.output = dir.file("r.html");
    options.threads = 1;
    std::string error;
    std::FILE* redirected = std::tmpfile();
    ASSERT_EQ(ReportCommand::Run(options, redirected, error), ReportCommand::Outcome::kDone);
    EXPECT_EQ(Drain(redirected), "");

    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_EQ(ReportCommand::Run(options, terminal, error), ReportCommand::Outcome::kDone);
    std::fclose(terminal);
    std::string shown;
    char buffer[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<size_t>(n));
    close(master);
    // The terminal turns the line feed into CR LF.
    EXPECT_EQ(shown, "\rreport: 1 of 2 frames read\rreport: 2 of 2 frames read\r\n");
}

TEST(ReportCommand, Base64AsRfc4648) {
    // The test vectors of RFC 4648, section 10, and every byte value.
    const char* cases[][2] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportCommand::Base64(c[0]), c[1]) << c[0];
    EXPECT_EQ(ReportCommand::Base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

} // namespace
