/*
 * Tests PtcCommand::Run end to end on frames that SimulatedSensor writes to files. Each test
 * checks three things: the summary record on the output stream, one row per pair in the OUT file,
 * and each named error. An error must leave output empty and an earlier OUT unchanged. RunPtc
 * catches the stream through a temporary file.
 */
#include "PtcCommand.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CsvText.h"
#include "ProgramRun.h"
#include "SeriesFiles.h"

namespace {

// Every frame here is 64 x 1504, so a whole frame is 96256 pixels.
SimulatedSensor::Figures Sensor() {
    SimulatedSensor::Figures f;
    f.width = 64;
    f.height = 1504;
    return f;
}

struct PtcRun {
    PtcCommand::Outcome outcome;
    std::string out;
    std::string error;
};

PtcRun RunPtc(const PtcCommand::Options& options) {
    std::FILE* out = std::tmpfile();
    std::string error;
    const PtcCommand::Outcome outcome = PtcCommand::Run(options, out, error);
    return PtcRun{outcome, Drain(out), error};
}

// Empty fields are kept: "a,,b" gives three fields, and a line with no comma gives one.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The 12-bit sensor of the datasheet (K = 0.25 DN/e-, read noise 3 DN,
// DSNU 2 DN, PRNU 1 %, clipping at 4095) in 64 x 1504 frames, twelve pairs
// from dark to beyond the clip, through files and the records the command
// writes.
TEST(PtcCommand, RecoversTheSimulatedSensorThroughFiles) {
    TempDir dir;
    SimulatedSensor sensor(Sensor(), /*seed=*/7);
    PtcCommand::Options options;
    // Twelve pairs, the first dark, rising to an exposure of 18000.
    options.frames = SeriesFiles::Pairs(dir, sensor, 12, 18000);
    options.output = dir.file("pairs.csv");
    options.maxLevel = 4095;
    // One exposure per pair, 0 for the dark pair, then steps of 18000/11 up to 18000.
    for (int i = 0; i < 12; ++i)
        options.exposures.push_back(18000.0 * i / 11);
    const PtcRun run = RunPtc(options);
    ASSERT_EQ(run.outcome, PtcCommand::Outcome::kDone) << run.error;

    const std::vector<std::string> lines = SeriesFiles::Lines(run.out);
    // A header and one summary line.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0].rfind("pairs,gain_dn_per_electron,read_noise_dn,read_noise_electrons,"
                             "dsnu_dn,prnu_percent,full_well_electrons,dynamic_range_db,"
                             "linearity_error_percent",
                             0),
              0u)
        << lines[0];
    const std::vector<std::string> names = Split(lines[0]);
    const std::vector<std::string> values = Split(lines[1]);
    ASSERT_EQ(names.size(), values.size());
    auto value = [&](const std::string& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return std::stod(values[i]);
        ADD_FAILURE() << "no field " << name;
        return 0.0;
    };
    EXPECT_EQ(value("pairs"), 12);
    EXPECT_NEAR(value("gain_dn_per_electron"), 0.25, 0.02 * 0.25);
    // Read noise of 3 DN at 0.25 DN/e- is 3 / 0.25 = 12 electrons, checked within 3 %.
    EXPECT_NEAR(value("read_noise_electrons"), 12, 0.03 * 12);
    EXPECT_NEAR(value("dsnu_dn"), 2, 0.05 * 2);
    EXPECT_NEAR(value("prnu_percent"), 1, 0.1);
    // The bound works out to (4095 - 100) / 0.25 = 15980 electrons.
    EXPECT_LE(value("full_well_electrons"), (4095 - 100) / 0.25);
    EXPECT_LT(value("linearity_error_percent"), 1);

    const std::vector<std::string> rows = SeriesFiles::Lines(FileContents(options.output));
    // A header and one row for each of the 12 pairs.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], "pair,mean,variance,mean_minus_dark,variance_minus_dark,spatial_variance,"
                       "mean_a,mean_b,n,saturated_pixels,exposure,in_gain_fit,path_a,path_b");
    const std::vector<std::string> dark = Split(rows[1]);
    // Fields 0, 3, 8 and 12 are pair, mean_minus_dark, n and path_a. The dark pair is pair 0, is
    // zero above itself, counts every pixel and names the first frame.
    EXPECT_EQ(dark[0], "0");
    EXPECT_EQ(dark[3], "0");
    EXPECT_EQ(dark[8], std::to_string(64 * 1504));
    EXPECT_EQ(dark[12], options.frames[0]);
    // The last pair is far past the clip: most of its pixels sit at 4095.
    EXPECT_GT(std::stod(Split(rows[12])[9]), 64 * 1504);
}

// The errors the command names: each leaves an earlier OUT as it was.
TEST(PtcCommand, RefusesWhatIsNoPhotonTransfer) {
    TempDir dir;
    SimulatedSensor sensor(Sensor(), 11);
    // Three pairs, so six frames.
    const std::vector<std::string> series = SeriesFiles::Pairs(dir, sensor, 3, 8000);
    SimulatedSensor::Figures wide = Sensor();
    // One column wider, so its frames match no pair of the series.
    wide.width = 65;
    SimulatedSensor wider(wide, 12);
    const std::string wideA = dir.writeLevels("wide-a.raw", wider.Frame(4000));
    const std::string wideB = dir.writeLevels("wide-b.raw", wider.Frame(4000));
    SimulatedSensor darkOnly(Sensor(), 13);
    // Three pairs at exposure 0, with "d" passed to name them apart from the series.
    const std::vector<std::string> darks = SeriesFiles::Pairs(dir, darkOnly, 3, 0, "d");

    struct Case {
        const char* what;
        std::vector<std::string> frames;
        std::vector<double> exposures;
        PtcCommand::Outcome outcome;
        const char* errorStart;
    } cases[] = {
        {"odd number of frames",
         {series[0], series[1], series[2]},
         {},
         PtcCommand::Outcome::kUsage,
         "--ptc takes pairs of frames, the dark pair first: 3 frames were given"},
        {"exposures not one per pair",
         series,
         {0, 1},
         PtcCommand::Outcome::kUsage,
         "--exposures gives 2 values for 3 pairs"},
        {"a pair of another size",
         {series[0], series[1], wideA, wideB},
         {},
         PtcCommand::Outcome::kFailed,
         "pairs of different sizes: pair 1"},
        {"the frames of a pair differ",
         {series[0], series[1], series[2], wideB},
         {},
         PtcCommand::Outcome::kFailed,
         "pair 1 ("},
        {"no pair above dark", darks, {}, PtcCommand::Outcome::kFailed, "no pair above dark"},
        {"OUT is a frame",
         {series[0], series[1], series[2], series[3]},
         {},
         PtcCommand::Outcome::kUsage,
         "refusing to replace"},
        {"a missing frame",
         {series[0], dir.file("absent.raw")},
         {},
         PtcCommand::Outcome::kFailed,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtcCommand::Options options;
        options.frames = c.frames;
        options.exposures = c.exposures;
        // The "OUT is a frame" case aims the output at its own last frame; every other case points
        // it at a file that already holds "old\n".
        options.output = std::string(c.what) == "OUT is a frame"
                             ? c.frames.back()
                             : dir.write("earlier.csv", {'o', 'l', 'd', '\n'});
        const std::string earlier = FileContents(options.output);
        const PtcRun run = RunPtc(options);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_FALSE(run.error.empty());
        EXPECT_EQ(run.error.rfind(c.errorStart, 0), 0u) << run.error;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(FileContents(options.output), earlier);
    }
}

// With JSON the rows are JSON Lines too, the records --report reads back.
TEST(PtcCommand, JsonRowsAndSummary) {
    TempDir dir;
    SimulatedSensor sensor(Sensor(), 21);
    PtcCommand::Options options;
    options.frames = SeriesFiles::Pairs(dir, sensor, 4, 9000);
    options.output = dir.file("pairs.jsonl");
    options.format = ImageFacts::Format::kJson;
    // A region 32 wide and 400 high, so each pair's n is 32 * 400 = 12800.
    const ImageRegion region{8, 100, 32, 400};
    options.region = &region;
    const PtcRun run = RunPtc(options);
    ASSERT_EQ(run.outcome, PtcCommand::Outcome::kDone) << run.error;
    EXPECT_EQ(run.out.rfind("{\"pairs\": 4, \"gain_dn_per_electron\": ", 0), 0u) << run.out;
    // Without exposures, the linearity error is null.
    EXPECT_NE(run.out.find("\"linearity_error_percent\": null"), std::string::npos);
    const std::vector<std::string> rows = SeriesFiles::Lines(FileContents(options.output));
    // JSON Lines have no header, so there is one row per pair.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].rfind("{\"pair\": 0, \"mean\": ", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("\"n\": 12800"), std::string::npos) << rows[0];
    // With no exposures, each row's exposure is null; the dark pair is left out of the gain fit.
    EXPECT_NE(rows[0].find("\"exposure\": null, \"in_gain_fit\": 0"), std::string::npos);
}

} // namespace
