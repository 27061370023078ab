/*
 * Calls MtfCommand::Run, NpsCommand::Run and DqeCommand::Run directly through RunCommand, each
 * with an empty Calibration and CSV format. RunCommand collects the summary record from a
 * temporary FILE and the error text. Synthetic frames from QualityTargets are written to a
 * TempDir. The tables that come back are parsed by Table, and the two-line record by Record. The
 * MTF is checked against a Gaussian blur times the pixel aperture, the NPS against white noise
 * variance times pitch squared, and the DQE against the squared aperture MTF of an ideal counting
 * detector. Failed runs must leave the output, an unrelated file and the input unchanged.
 */
#include "DqeCommand.h"
#include "MtfCommand.h"
#include "NpsCommand.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Calibration.h"
#include "ProgramRun.h"
#include "QualityTargets.h"
#include "TempDir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kRows = 1504;

// Normalised sinc; x = 0 returns the limit 1 instead of dividing 0 by 0.
double Sinc(double x) {
    return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
}

// A Gaussian of sigma pixels gives exp(-2 pi^2 sigma^2 f^2); the two sincs are the square pixel's
// aperture projected onto the edge normal at `degrees`. For f = 0.5, sigma 0.7 and 4 degrees:
// 0.0891 x 0.638 x 0.998, about 0.057.
double TrueMtf(double f, double sigma, double degrees) {
    const double a = degrees * kPi / 180;
    return std::exp(-2 * kPi * kPi * sigma * sigma * f * f) * Sinc(f * std::cos(a)) *
           Sinc(f * std::sin(a));
}

// Each line is split on commas. getline drops an empty last field, so a trailing comma adds an
// empty cell back, keeping the column count; "a," gives two cells, as "0,,1" gives three.
std::vector<std::vector<std::string>> Table(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');)
            cells.push_back(cell);
        if (!line.empty() && line.back() == ',')
            cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

// The summary's two CSV lines as name -> value.
std::map<std::string, std::string> Record(const std::string& text) {
    const auto rows = Table(text);
    std::map<std::string, std::string> record;
    // Anything other than a header and one row of the same length gives an empty map, so .at()
    // throws and [] yields "".
    if (rows.size() != 2 || rows[0].size() != rows[1].size())
        return record;
    for (size_t i = 0; i < rows[0].size(); ++i)
        record[rows[0][i]] = rows[1][i];
    return record;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

struct Ran {
    bool good;
    std::string out, error;
};

// Adapts each command's Run signature; the FILE stands in for stdout.
template <typename Request>
Ran RunCommand(bool (*run)(const Request&, const Calibration&, ImageFacts::Format, std::FILE*,
                           std::string&),
               const Request& request) {
    Calibration none;
    // Drain reads back what the command wrote here.
    std::FILE* out = std::tmpfile();
    std::string error;
    const bool good = run(request, none, ImageFacts::Format::kCsv, out, error);
    return Ran{good, Drain(out), error};
}

// A vertical edge of sigma 0.7 px at 4 degrees in a 1504-row frame, measured
// in a region of 200 x 600: the table runs from 0 to 1 cycle per pixel, the
// MTF within 0.01 of the closed form to Nyquist, and the record says where,
// how and with what settings.
TEST(MtfCommand, WritesTheTableAndTheRecord) {
    TempDir dir;
    EdgeTarget target;
    // The 300-pixel width holds the region from x 50 to 250.
    target.width = 300;
    target.height = kRows;
    target.angleDegrees = 4;
    target.sigma = 0.7;
    const std::string input = dir.writeLevels("edge.raw", QualityTargets::Edge(target));
    MtfCommand::Request request;
    request.input = input;
    request.output = dir.file("mtf.csv");
    request.region = ImageRegion{50, 400, 200, 600};
    request.pitch = 0.02;
    const Ran ran = RunCommand(MtfCommand::Run, request);
    ASSERT_TRUE(ran.good) << ran.error;
    const std::string csv = FileContents(request.output);
    EXPECT_EQ(FirstLine(csv), "cycles_per_pixel,cycles_per_mm,mtf");
    const auto rows = Table(csv);
    // More than 51 rows are needed to span 0 to 1 cycle per pixel in steps of at most 0.02.
    ASSERT_GT(rows.size(), 51u);
    double previous = 0, worst = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 3u) << i;
        const double f = std::stod(rows[i][0]);
        EXPECT_LE(f - previous, 0.02);
        // The per-mm column is f / pitch, e.g. 0.5 / 0.02 = 25 cycles per mm.
        EXPECT_NEAR(std::stod(rows[i][1]), f / 0.02, 1e-9);
        // Only frequencies up to Nyquist are held to the closed form.
        if (f <= 0.5)
            worst = std::max(worst, std::abs(std::stod(rows[i][2]) - TrueMtf(f, 0.7, 4)));
        previous = f;
    }
    EXPECT_EQ(std::stod(rows[1][0]), 0.0);
    EXPECT_EQ(std::stod(rows.back()[0]), 1.0);
    EXPECT_LE(worst, 0.01);

    EXPECT_EQ(FirstLine(ran.out).rfind("path,x,y,width,height,edge,angle_degrees,"
                                       "mtf50_cycles_per_pixel,mtf10_cycles_per_pixel,"
                                       "mtf_at_nyquist,",
                                       0),
              0u)
        << ran.out;
    auto record = Record(ran.out);
    EXPECT_EQ(record["path"], input);
    EXPECT_EQ(record["x"], "50");
    EXPECT_EQ(record["width"], "200");
    EXPECT_EQ(record["edge"], "vertical");
    EXPECT_NEAR(std::stod(record["angle_degrees"]), 4, 0.1);
    EXPECT_NEAR(std::stod(record["mtf_at_nyquist"]), TrueMtf(0.5, 0.7, 4), 0.01);
    EXPECT_NEAR(std::stod(record["mtf50_cycles_per_mm"]),
                std::stod(record["mtf50_cycles_per_pixel"]) / 0.02, 1e-9);
    // The record states its binning, windowing and correction settings as text.
    EXPECT_EQ(record["bin_width_pixels"], "0.25");
    EXPECT_EQ(record["window"], "tukey");
    EXPECT_EQ(record["window_rises"], "4");
    EXPECT_EQ(record["derivative_correction"], "yes");
    EXPECT_EQ(record["bin_correction"], "yes");
    EXPECT_EQ(record["pixel_pitch_mm"], "0.02");

    // Without a pitch the per-mm column is empty; a horizontal edge says so.
    EdgeTarget across = target;
    // Rows 602 to 901 of a horizontal, falling edge frame are copied into rows 600 to 899 of a
    // frame at level 1000; the region, rows 650 to 849, lies inside that copy.
    across.vertical = false;
    across.width = 600;
    across.rising = false;
    const std::vector<uint16_t> levels = QualityTargets::Edge(across);
    std::vector<uint16_t> frame(static_cast<size_t>(600) * kRows, 1000);
    for (int32_t y = 0; y < 300 && y < kRows; ++y)
        for (int32_t x = 0; x < 600; ++x)
            frame[static_cast<size_t>(y + 600) * 600 + x] =
                levels[static_cast<size_t>(y + 602) * 600 + x];
    request.input = dir.writeLevels("across.raw", frame);
    request.region = ImageRegion{0, 650, 600, 200};
    // With no pitch the per-mm cells must be empty.
    request.pitch.reset();
    const Ran second = RunCommand(MtfCommand::Run, request);
    ASSERT_TRUE(second.good) << second.error;
    EXPECT_EQ(Record(second.out)["edge"], "horizontal");
    // Row 2 is the second data row; its cycles_per_mm cell is empty, not absent.
    EXPECT_EQ(Table(FileContents(request.output))[2][1], "");
}

// A flat region is that file's error, with the reason; the table that was
// there stays. Neither the input nor a file that is not an MTF table is
// replaced.
TEST(MtfCommand, RefusesRegionsWithoutAnEdgeAndFilesNotItsOwn) {
    TempDir dir;
    EdgeTarget target;
    target.width = 64;
    target.height = kRows;
    // Equal low and high levels make the edge target flat.
    target.high = target.low;
    const std::string input = dir.writeLevels("flat.raw", QualityTargets::Edge(target));
    // A valid MTF table from an earlier run; the failed run must leave it as it was.
    const std::string earlier = "cycles_per_pixel,cycles_per_mm,mtf\n0,,1\n";
    MtfCommand::Request request;
    request.input = input;
    request.output = dir.write("mtf.csv", std::vector<uint8_t>(earlier.begin(), earlier.end()));
    Ran ran = RunCommand(MtfCommand::Run, request);
    EXPECT_FALSE(ran.good);
    // The error starts with the input's path.
    EXPECT_EQ(ran.error.rfind(input + ": the region holds no edge", 0), 0u) << ran.error;
    EXPECT_EQ(FileContents(request.output), earlier);
    EXPECT_EQ(ran.out, "");

    const std::string notes = "my notes\n";
    // A file without the MTF header must not be overwritten.
    request.output = dir.write("notes.csv", std::vector<uint8_t>(notes.begin(), notes.end()));
    ran = RunCommand(MtfCommand::Run, request);
    EXPECT_FALSE(ran.good);
    EXPECT_NE(ran.error.find("refusing to replace"), std::string::npos) << ran.error;
    EXPECT_EQ(FileContents(request.output), notes);

    const std::string before = FileContents(input);
    // Output and input are the same path.
    request.output = input;
    ran = RunCommand(MtfCommand::Run, request);
    EXPECT_FALSE(ran.good);
    EXPECT_NE(ran.error.find("it is the FILE being measured"), std::string::npos) << ran.error;
    EXPECT_EQ(FileContents(input), before);
}

// Two flats of white noise (sigma 8) on a quadratic trend, 0.1 mm pixels:
// NPS near sigma^2 p^2 in every column, NNPS that over mean^2, the integral
// the variance, the record's fields in order and the departures stated.
TEST(NpsCommand, WritesTheCutsAndTheRecord) {
    TempDir dir;
    FlatTarget flat;
    flat.width = 512;
    flat.height = kRows;
    flat.mean = 3000;
    flat.noiseSd = 8;
    flat.trend[2] = 0.0005; // adds at most 11 to the ROIs' mean
    flat.trend[1] = 0.05;
    NpsCommand::Request request;
    for (int i = 0; i < 2; ++i) {
        flat.seed = 50 + i;
        request.flats.push_back(
            dir.writeLevels("flat" + std::to_string(i) + ".raw", QualityTargets::Flat(flat)));
    }
    request.output = dir.file("nps.csv");
    request.region = ImageRegion{0, 200, 512, 512};
    request.pitch = 0.1;
    request.settings.roiSize = 128;
    const Ran ran = RunCommand(NpsCommand::Run, request);
    ASSERT_TRUE(ran.good) << ran.error;
    const auto rows = Table(FileContents(request.output));
    ASSERT_EQ(rows.size(), 1u + 65u);
    EXPECT_EQ(FirstLine(FileContents(request.output)),
              "cycles_per_pixel,cycles_per_mm,nps_horizontal,nps_vertical,nps_radial,"
              "nnps_horizontal,nnps_vertical,nnps_radial");
    const auto record = Record(ran.out);
    const double mean = std::stod(record.at("mean"));
    // 455.5 is the centre row of the region (rows 200 to 711) and 751.5 that of the frame; 0.05 x
    // -296 lowers the mean by 14.8, to about 2985.2.
    EXPECT_NEAR(mean, 3000 + 0.05 * (455.5 - 751.5), 15);
    // Noise variance 8^2 = 64 plus 1/12 from integer levels, times a pitch of 0.1 mm squared:
    // about 0.6408 DN^2 mm^2.
    const double truth = (64 + 1.0 / 12) * 0.01;
    for (int column = 2; column <= 4; ++column) {
        double sum = 0;
        for (size_t k = 1; k < rows.size(); ++k) {
            sum += std::stod(rows[k][column]);
            // Each NNPS column sits three to the right of its NPS column and equals it over
            // mean^2.
            EXPECT_NEAR(std::stod(rows[k][column + 3]), std::stod(rows[k][column]) / (mean * mean),
                        1e-12);
        }
        // The mean of the 65 values must lie within 3 % of the white-noise level.
        EXPECT_NEAR(sum / 65 / truth, 1, 0.03) << rows[0][column];
    }
    // Nyquist is 0.5 cycles per pixel, 0.5 / 0.1 = 5 cycles per mm.
    EXPECT_EQ(rows[65][0], "0.5");
    EXPECT_EQ(rows[65][1], "5");
    EXPECT_EQ(FirstLine(ran.out).rfind("frames,rois,roi_size,mean,variance,nps_integral,", 0), 0u)
        << ran.out;
    EXPECT_EQ(record.at("frames"), "2");
    EXPECT_EQ(record.at("rois"), "98");
    EXPECT_EQ(record.at("roi_size"), "128");
    EXPECT_NEAR(std::stod(record.at("nps_integral")) / std::stod(record.at("variance")), 1, 0.01);
    EXPECT_NEAR(std::stod(record.at("variance")) / (64 + 1.0 / 12), 1, 0.01);
    EXPECT_EQ(record.at("fit_order"), "2");
    EXPECT_EQ(record.at("detrend"), "area");
    EXPECT_EQ(record.at("nps_unit"), "DN^2 mm^2");
    EXPECT_NE(record.at("departures").find("ROI of 128 pixels"), std::string::npos);
    // 512 pixels x 0.1 mm = 51.2 mm.
    EXPECT_NE(record.at("departures").find("an area of 51.2 x 51.2 mm"), std::string::npos);

    // An area that holds no ROI is that command's error.
    request.region = ImageRegion{0, 0, 100, 1504};
    const Ran none = RunCommand(NpsCommand::Run, request);
    EXPECT_FALSE(none.good);
    EXPECT_NE(none.error.find("holds no ROI"), std::string::npos) << none.error;
}

// An ideal counting detector on file: Poisson flats and edge, q = 4e6 per
// mm^2 at 0.05 mm. DQE within 0.04 of the aperture's MTF^2, NNPS of 1 / q.
TEST(DqeCommand, IdealCountingDetector) {
    TempDir dir;
    // perPixel = 4e6 x 0.05^2 = 10000 quanta per pixel.
    const double q = 4e6, pitch = 0.05, perPixel = q * pitch * pitch;
    DqeCommand::Request request;
    FlatTarget flat;
    flat.width = 1024;
    flat.height = kRows;
    flat.mean = perPixel;
    flat.poisson = true;
    for (int i = 0; i < 2; ++i) {
        flat.seed = 70 + i;
        request.flats.push_back(
            dir.writeLevels("flat" + std::to_string(i) + ".raw", QualityTargets::Flat(flat)));
    }
    EdgeTarget edge;
    edge.width = 400;
    edge.height = kRows;
    // A blur of 0.01 px leaves the MTF almost exactly the aperture's.
    edge.sigma = 0.01;
    edge.angleDegrees = 3;
    // Low side 2000, high side 10000 quanta.
    edge.low = 0.2 * perPixel;
    edge.high = perPixel;
    edge.poisson = true;
    request.edge = dir.writeLevels("edge.raw", QualityTargets::Edge(edge));
    request.edgeRegion = ImageRegion{100, 450, 200, 600};
    request.region = ImageRegion{0, 0, 1024, 1024};
    request.q = q;
    request.pitch = pitch;
    request.npsSettings.roiSize = 64;
    request.output = dir.file("dqe.csv");
    const Ran ran = RunCommand(DqeCommand::Run, request);
    ASSERT_TRUE(ran.good) << ran.error;
    const std::string csv = FileContents(request.output);
    EXPECT_EQ(FirstLine(csv), "cycles_per_pixel,cycles_per_mm,mtf,nnps,dqe");
    const auto rows = Table(csv);
    // With a ROI of 64 the table has 64 / 2 + 1 = 33 rows.
    ASSERT_EQ(rows.size(), 1u + 33u);
    double worst = 0, nnps = 0;
    for (size_t k = 1; k < rows.size(); ++k) {
        const double f = std::stod(rows[k][0]);
        const double aperture = TrueMtf(f, 0.01, 3);
        worst = std::max(worst, std::abs(std::stod(rows[k][4]) - aperture * aperture));
        // For Poisson counts of N per pixel the NPS is N p^2 and the NNPS p^2 / N = 1 / q, so NNPS
        // x q, averaged over 33 rows, should be 1.
        nnps += std::stod(rows[k][3]) * q / 33;
        EXPECT_NEAR(std::stod(rows[k][1]), f / pitch, 1e-9);
    }
    EXPECT_LE(worst, 0.04);
    EXPECT_NEAR(nnps, 1, 0.03);
    const auto record = Record(ran.out);
    EXPECT_EQ(record.at("edge"), "vertical");
    EXPECT_EQ(record.at("nnps_cut"), "horizontal");
    // q is written as a whole number, not in exponent form.
    EXPECT_EQ(record.at("q_per_mm2"), "4000000");
    EXPECT_EQ(record.at("area_width"), "1024");
}

} // namespace
