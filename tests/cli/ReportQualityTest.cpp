#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "QualityTargets.h"
#include "ReportCommand.h"
#include "TempDir.h"

namespace {

constexpr int32_t kRows = 1504;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string Chomp(std::string line) {
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// The numbers of the JSON array that follows `name` in `block`.
std::vector<double> ArrayAfter(const std::string& block, const std::string& name) {
    std::vector<double> values;
    size_t at = block.find("\"" + name + "\": [");
    if (at == std::string::npos)
        return values;
    at = block.find('[', at) + 1;
    const size_t end = block.find(']', at);
    while (at < end) {
        char* next = nullptr;
        values.push_back(std::strtod(block.c_str() + at, &next));
        at = static_cast<size_t>(next - block.c_str());
        at = block.find_first_not_of(", ", at);
    }
    return values;
}

// Column `column` of a CSV table after its header.
std::vector<double> Column(const std::string& csv, int column) {
    std::vector<double> values;
    size_t line = csv.find('\n') + 1;
    while (line < csv.size()) {
        const size_t end = csv.find('\n', line);
        size_t cell = line;
        for (int c = 0; c < column; ++c)
            cell = csv.find(',', cell) + 1;
        values.push_back(std::strtod(csv.c_str() + cell, nullptr));
        line = end + 1;
    }
    return values;
}

class ReportQuality : public ::testing::Test {
protected:
    TempDir dir;
    std::string edge;
    std::vector<std::string> flats;

    // A slanted edge as --mtf's own tests use it, and two flats of white
    // noise the NPS can be taken of.
    void SetUp() override {
        EdgeTarget target;
        target.width = 300;
        target.height = kRows;
        target.angleDegrees = 4;
        target.sigma = 0.7;
        edge = dir.writeLevels("edge.raw", QualityTargets::Edge(target));
        FlatTarget flat;
        flat.width = 256;
        flat.height = kRows;
        flat.mean = 3000;
        flat.noiseSd = 8;
        for (int i = 0; i < 2; ++i) {
            flat.seed = 70 + i;
            flats.push_back(
                dir.writeLevels("flat" + std::to_string(i) + ".raw", QualityTargets::Flat(flat)));
        }
    }
};

// --edge and --roi add the MTF of the edge and the NPS of the FILEs: each
// record in the data block is the one --mtf and --nps print for the same
// file, region, ROI and pitch, the curves are their tables' columns, the
// two plots join the page, and it still names nothing outside itself.
TEST_F(ReportQuality, MtfAndNpsAreThoseOfTheirCommands) {
    const Outcome mtf = RunProgram({"--mtf", dir.file("mtf.csv"), "--region", "50,400,200,600",
                                    "--pixel-pitch", "0.02", "--json", edge});
    ASSERT_EQ(0, mtf.status) << mtf.err;
    const Outcome nps = RunProgram({"--nps", dir.file("nps.csv"), "--roi", "64", "--pixel-pitch",
                                    "0.02", "--json", flats[0], flats[1]});
    ASSERT_EQ(0, nps.status) << nps.err;
    const std::string page = dir.file("report.html");
    const Outcome report =
        RunProgram({"--report", page, "--edge", edge, "--edge-region", "50,400,200,600", "--roi",
                    "64", "--pixel-pitch", "0.02", flats[0], flats[1]});
    ASSERT_EQ(0, report.status) << report.err;

    const std::string html = FileContents(page);
    const std::string block = ReportCommand::DataBlock(html);
    EXPECT_NE(std::string::npos, block.find("\"mtf\": " + Chomp(mtf.out) + ", \"mtf_curve\": "))
        << mtf.out;
    EXPECT_NE(std::string::npos, block.find("\"nps\": " + Chomp(nps.out) + ", \"nps_curve\": "))
        << nps.out;
    const std::string mtfTable = FileContents(dir.file("mtf.csv"));
    const std::string npsTable = FileContents(dir.file("nps.csv"));
    const std::string mtfCurve = block.substr(block.find("\"mtf_curve\""));
    const std::string npsCurve = block.substr(block.find("\"nps_curve\""));
    EXPECT_EQ(Column(mtfTable, 0), ArrayAfter(mtfCurve, "cycles_per_pixel"));
    EXPECT_EQ(Column(mtfTable, 2), ArrayAfter(mtfCurve, "mtf"));
    EXPECT_EQ(Column(npsTable, 0), ArrayAfter(npsCurve, "cycles_per_pixel"));
    EXPECT_EQ(Column(npsTable, 2), ArrayAfter(npsCurve, "nps_horizontal"));
    EXPECT_EQ(Column(npsTable, 3), ArrayAfter(npsCurve, "nps_vertical"));
    EXPECT_EQ(Column(npsTable, 4), ArrayAfter(npsCurve, "nps_radial"));
    EXPECT_GT(Column(mtfTable, 2).size(), 100u);

    for (const char* id : {"plot-mtf", "plot-nps"})
        EXPECT_NE(html.find(std::string("<svg id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_EQ(5u, Count(html, "<svg "));
    EXPECT_EQ(0u, Count(html, "href"));
    EXPECT_EQ(0u, Count(html, "http"));
    EXPECT_EQ(0u, Count(html, "<link"));
    EXPECT_EQ(1u, Count(html, "<script"));

    // Not asked for, neither is measured or shown.
    const std::string plain = dir.file("plain.html");
    ASSERT_EQ(0, RunProgram({"--report", plain, flats[0], flats[1]}).status);
    const std::string plainHtml = FileContents(plain);
    EXPECT_EQ(std::string::npos, plainHtml.find("\"mtf\""));
    EXPECT_EQ(std::string::npos, plainHtml.find("\"nps\""));
    EXPECT_EQ(3u, Count(plainHtml, "<svg "));
}

// An edge the method cannot measure still gives the page, with the reason
// in it and on stderr, and exit status 1; --edge-region without --edge
// measures nothing, and says so.
TEST_F(ReportQuality, WhatCannotBeMeasuredIsSaid) {
    const std::string page = dir.file("report.html");
    const Outcome flat = RunProgram({"--report", page, "--edge", flats[0], flats[1]});
    EXPECT_EQ(1, flat.status);
    EXPECT_NE(std::string::npos, flat.err.find("--edge: " + flats[0] + ": ")) << flat.err;
    const std::string block = ReportCommand::DataBlock(FileContents(page));
    EXPECT_NE(std::string::npos, block.find("\"mtf\": null, \"mtf_error\": \"" + flats[0]))
        << block.substr(block.size() > 300 ? block.size() - 300 : 0);

    const Outcome noEdge = RunProgram({"--report", page, "--edge-region", "0,0,10,10", flats[0]});
    EXPECT_EQ(0, noEdge.status) << noEdge.err;
    EXPECT_NE(std::string::npos, noEdge.err.find("--edge-region without --edge: no MTF"))
        << noEdge.err;
    EXPECT_EQ(std::string::npos, ReportCommand::DataBlock(FileContents(page)).find("\"mtf\""));
}

} // namespace
