/*
 * Tests the command-line calibration commands by running the program through RunProgram and
 * comparing its status, standard output, standard error and written files with values worked out
 * in the test from their definitions. Frame builds row-major frames of kH rows, which TempDir
 * writes to disk; Lines and Split cut the output into lines and CSV fields. CorrectionTest sets up
 * a pair of darks, a pair of flats and a raw frame, and Expected derives the corrected levels that
 * --stats, --export, --profile and --noise must reproduce. DefectsTest plants known defects,
 * records each in `planted` and checks the --defects list and summary against them. The free tests
 * cover saturation under a dark, noise edge cases, non-UTF-8 names in JSON, option parsing and
 * usage errors.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CommandLineOptions.h"
#include "DentalRAWReader.h"
#include "ImageFacts.h"
#include "MeasurementRow.h"
#include "PngReadBack.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "TemporalNoise.h"

namespace {

namespace fs = std::filesystem;

// Every frame has kH rows; at the full width, 64 x 1504 = 96256 pixels, the n and pixel count that
// the noise and stats records show.
constexpr int kW = 64;
constexpr int kH = 1504;

// getline drops the empty piece after a final newline, so "a\nb\n" gives two lines; a trailing
// '\r' stays in its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// getline on ',' yields nothing for a trailing empty field, so it is added by hand: "a,b," gives
// {"a", "b", ""} and "a,,b" gives {"a", "", "b"}; an empty line gives no fields at all.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');)
        fields.push_back(f);
    if (!line.empty() && line.back() == ',')
        fields.push_back("");
    return fields;
}

// Row-major order, index y * width + x. The level is cast to uint16_t, so callers have to keep it
// within 0..65535.
template <class F> std::vector<uint16_t> Frame(int width, F level) {
    std::vector<uint16_t> v(static_cast<size_t>(width) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < width; ++x)
            v[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(level(x, y));
    return v;
}

// A ramp dark D = 100 + x and a flat whose response F - D = 1000 + 8x grows
// across the frame, each the mean of two frames 1 (2) below and above; at
// (3, 3) and (4, 3) the flat does not respond (F - D = 0 and -50). The raw
// frame has a pixel below the dark, which clamps at 0, and one at 65535
// where the gain is above 1, which clamps at 65535.
class CorrectionTest : public ::testing::Test {
protected:
    // `dir` holds every file written here; the paths are filled in by SetUp.
    TempDir dir;
    std::string dark1, dark2, flat1, flat2, raw, narrow;
    std::vector<uint16_t> rawLevels;

    // The dark is the same on every row: 100 at x = 0, 163 at x = 63.
    static int Dark(int x) { return 100 + x; }
    // Away from the two dead spots the response F - D is 1000 + 8x, so 1000 at x = 0 and 1504 at x
    // = 63.
    static int Flat(int x, int y) {
        if (y == 3 && x == 3)
            return Dark(x);
        if (y == 3 && x == 4)
            return Dark(x) - 50;
        return Dark(x) + 1000 + 8 * x;
    }

    // Each reference pair sits 1 (dark) or 2 (flat) either side of its level, so the mean of a
    // pair is exactly Dark or Flat. The raw pixel (7, 7) = 20 lies below Dark(7) = 107, and (0, 9)
    // = 65535 is scaled up by a gain above 1; together they give one low and one high clamp.
    // `narrow`, at 32 pixels wide, triggers the size mismatch against the 64-pixel references.
    void SetUp() override {
        dark1 = dir.writeLevels("dark1.raw", Frame(kW, [](int x, int) { return Dark(x) - 1; }));
        dark2 = dir.writeLevels("dark2.raw", Frame(kW, [](int x, int) { return Dark(x) + 1; }));
        flat1 =
            dir.writeLevels("flat1.raw", Frame(kW, [](int x, int y) { return Flat(x, y) - 2; }));
        flat2 =
            dir.writeLevels("flat2.raw", Frame(kW, [](int x, int y) { return Flat(x, y) + 2; }));
        rawLevels = Frame(kW, [](int x, int y) {
            if (x == 7 && y == 7)
                return 20;
            if (x == 0 && y == 9)
                return 65535;
            return Dark(x) + 300 + (x * 13 + y * 7) % 500;
        });
        raw = dir.writeLevels("raw.raw", rawLevels);
        narrow = dir.writeLevels("narrow.raw", Frame(kW / 2, [](int, int) { return 500; }));
    }

    // C = (R - D) * m / (F - D) from the definition, m the mean of F - D
    // where it is positive; no gain where it is not.
    std::vector<uint16_t> Expected(uint32_t& low, uint32_t& high) const {
        // m averages the positive responses over every pixel except (3, 3) and (4, 3); 1000 + 8x
        // averaged over x = 0..63 gives a value close to 1252.
        double sum = 0;
        long n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Flat(x, y) - Dark(x) > 0) {
                    sum += Flat(x, y) - Dark(x);
                    ++n;
                }
        const double m = sum / n;
        low = high = 0;
        std::vector<uint16_t> out(rawLevels.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = static_cast<size_t>(y) * kW + x;
                const double response = Flat(x, y) - Dark(x);
                // Where the response is not positive, c stays R - D with no gain. Examples: (7, 7)
                // gives (20 - 107) * 1252 / 1056, about -103, counted low; (0, 9) gives 65435 *
                // 1252 / 1000, about 81925, counted high.
                double c = rawLevels[i] - Dark(x);
                if (response > 0)
                    c = c * m / response;
                // Rounds halves upward, and counts low and high before clamping, so each count
                // reflects the unclamped value.
                const double r = std::floor(c + 0.5);
                low += r < 0;
                high += r > 65535;
                out[i] = static_cast<uint16_t>(std::clamp(r, 0.0, 65535.0));
            }
        return out;
    }

    // Two of each kind, giving the dark_frames 2 and flat_frames 2 of the records; callers add the
    // command and files before or after these.
    std::vector<std::string> References() const {
        return {"--dark", dark1, "--dark", dark2, "--flat", flat1, "--flat", flat2};
    }
};

// One run over raw, narrow and raw again: the narrow frame fails alone (status 1), and the raw
// records before and after it must be identical.
TEST_F(CorrectionTest, StatsOfTheCorrectedFrameAndAnotherSizeIsThatFilesError) {
    uint32_t low, high;
    // The expected record comes from the library itself: the corrected levels are adopted into a
    // reader, and its facts, with the threshold window when one is detected, are extended by the
    // four correction fields.
    std::vector<uint16_t> want = Expected(low, high);
    ASSERT_EQ(low, 1u);
    ASSERT_EQ(high, 1u);
    DentalRAWReader reader;
    ASSERT_TRUE(reader.Adopt(std::move(want)));
    ThresholdInfo window;
    if (!reader.DetectThreshold(window))
        window = ThresholdInfo();
    ImageFacts facts = ImageFacts::Of(reader, window);
    facts.extraFields = {{"dark_frames", ImageFacts::Field::kNumber, "2"},
                         {"flat_frames", ImageFacts::Field::kNumber, "2"},
                         {"clamped_low", ImageFacts::Field::kNumber, "1"},
                         {"clamped_high", ImageFacts::Field::kNumber, "1"}};

    std::vector<std::string> args = References();
    args.insert(args.begin(), "--stats");
    args.insert(args.end(), {raw, narrow, raw});
    const Outcome o = RunProgram(args);
    EXPECT_EQ(o.status, 1);
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 4u) << o.out;
    EXPECT_EQ(lines[0] + "\n",
              ImageFacts::RecordHeader(ImageFacts::Format::kCsv, false, facts.extraFields));
    EXPECT_EQ(lines[1] + "\n", facts.Record(ImageFacts::Format::kCsv, raw));
    EXPECT_EQ(lines[3], lines[1]);
    // The row of the failing file keeps its path and the error column and leaves every other field
    // empty.
    EXPECT_EQ(lines[2],
              narrow + ",,,,,,,,,,,,\"the frame is 32 pixels wide, the references 64\",,,,,,")
        << "the error, then mean and sd and the four correction fields, all empty";
}

// The 16-bit PNG must hold exactly the corrected levels; the 8-bit one must match what the
// reader's Get8bitImage makes of those same levels.
TEST_F(CorrectionTest, ExportsRenderAndWriteTheCorrectedLevels) {
    uint32_t low, high;
    std::vector<uint16_t> want = Expected(low, high);
    DentalRAWReader reader;
    ASSERT_TRUE(reader.Adopt(std::vector<uint16_t>(want)));
    std::vector<uint8_t> grey;
    ASSERT_TRUE(reader.Get8bitImage(grey, 1));
    for (const bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "--16bit" : "8-bit");
        std::vector<std::string> args = References();
        args.insert(args.end(), {"--export", dir.file("out.png"), raw});
        if (sixteen)
            args.push_back("--16bit");
        const Outcome o = RunProgram(args);
        ASSERT_EQ(o.status, 0) << o.err;
        PngReadBack png;
        ASSERT_TRUE(png.Read(dir.file("out.png")));
        EXPECT_EQ(png.width, kW);
        EXPECT_EQ(png.height, kH);
        if (sixteen)
            EXPECT_TRUE(png.grey16 == want);
        else
            EXPECT_TRUE(png.grey8 == grey);
    }
    // An export of the 32-pixel frame against 64-pixel references fails with status 1 and the
    // width message.
    std::vector<std::string> args = References();
    args.insert(args.end(), {"--export", dir.file("narrow.png"), narrow});
    const Outcome o = RunProgram(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("the frame is 32 pixels wide, the references 64"), std::string::npos);
}

// The column profile of the corrected frame equals the column means of the
// correction worked out from its definition (numpy's mean(C, axis=0)).
TEST_F(CorrectionTest, ProfileOfTheCorrectedFrame) {
    uint32_t low, high;
    const std::vector<uint16_t> want = Expected(low, high);
    std::vector<std::string> args = References();
    args.insert(args.end(), {"--profile", "columns", "--output", dir.file("p.csv"), raw});
    const Outcome o = RunProgram(args);
    ASSERT_EQ(o.status, 0) << o.err;
    // One header line, then one "x,mean" line per column, the mean formatted by
    // MeasurementRow::Figure.
    const std::vector<std::string> lines = Lines(FileContents(dir.file("p.csv")));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kW) + 1);
    for (int x = 0; x < kW; ++x) {
        long sum = 0;
        for (int y = 0; y < kH; ++y)
            sum += want[static_cast<size_t>(y) * kW + x];
        EXPECT_EQ(lines[static_cast<size_t>(x) + 1],
                  std::to_string(x) + "," + MeasurementRow::Figure(static_cast<double>(sum) / kH));
    }
    // A rows profile of the narrow frame has to fail with the same mismatch message.
    args = References();
    args.insert(args.end(), {"--profile", "rows", "--output", dir.file("n.csv"), narrow});
    const Outcome mismatch = RunProgram(args);
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_NE(mismatch.err.find("the frame is 32 pixels wide, the references 64"),
              std::string::npos)
        << mismatch.err;
}

// Two frames of one exposure: the second has another noise and drifts 40
// levels up, which the difference keeps in mean_difference only.
TEST_F(CorrectionTest, NoiseOfTwoFramesRawAndCorrected) {
    // B uses a different ripple and 340 in place of 300, so each pixel is about 40 levels above A.
    const std::vector<uint16_t> b =
        Frame(kW, [](int x, int y) { return Dark(x) + 340 + (x * 31 + y * 17) % 500; });
    const std::string bPath = dir.writeLevels("b.raw", b);
    const std::vector<uint16_t> a =
        Frame(kW, [](int x, int y) { return Dark(x) + 300 + (x * 13 + y * 7) % 500; });
    const std::string aPath = dir.writeLevels("a.raw", a);
    // With the dark only, C = R - D: the dark cancels in A - B and lowers
    // the mean by the dark's mean.
    std::vector<uint16_t> ca = a, cb = b;
    for (size_t i = 0; i < a.size(); ++i) {
        ca[i] = static_cast<uint16_t>(a[i] - Dark(static_cast<int>(i % kW)));
        cb[i] = static_cast<uint16_t>(b[i] - Dark(static_cast<int>(i % kW)));
    }
    const struct {
        std::vector<std::string> references;
        const std::vector<uint16_t>& a;
        const std::vector<uint16_t>& b;
        std::string tail;
    } cases[] = {{{}, a, b, ""}, {{"--dark", dark1, "--dark", dark2}, ca, cb, ",2,0,0,0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        TemporalNoise::Result want;
        std::string reason;
        ASSERT_TRUE(TemporalNoise::Measure(c.a, c.b, want, reason));
        std::vector<std::string> args = c.references;
        args.insert(args.end(), {"--noise", aPath, bPath});
        const Outcome o = RunProgram(args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> lines = Lines(o.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "path_a,path_b,x,y,width,height,n,mean,sigma_temporal,mean_difference" +
                                std::string(c.tail.empty() ? ""
                                                           : ",dark_frames,flat_frames,"
                                                             "clamped_low,clamped_high"));
        // With no --region, the record covers the whole frame: 0,0,64,1504 and n = 96256.
        EXPECT_EQ(lines[1], aPath + "," + bPath + ",0,0,64,1504,96256," +
                                MeasurementRow::Figure(want.mean) + "," +
                                MeasurementRow::Figure(want.sigmaTemporal.value()) + "," +
                                MeasurementRow::Figure(want.meanDifference) + c.tail);
        // The same from the definitions, to the last few bits.
        double sumA = 0, sumB = 0, sumD = 0, sumD2 = 0;
        for (size_t i = 0; i < c.a.size(); ++i) {
            const double d = double(c.a[i]) - c.b[i];
            sumA += c.a[i];
            sumB += c.b[i];
            sumD += d;
            sumD2 += d * d;
        }
        const double n = static_cast<double>(c.a.size());
        const double sd = std::sqrt((sumD2 - sumD * sumD / n) / (n - 1));
        EXPECT_NEAR(want.mean, (sumA / n + sumB / n) / 2, 1e-9);
        EXPECT_NEAR(want.meanDifference, -40 + (sumD / n + 40), 1e-9);
        EXPECT_NEAR(want.sigmaTemporal.value(), sd / std::sqrt(2.0), 1e-9);
    }
}

// A bright frame of 1000 .. 1006 with, by construction: a bad column of
// 3000 at x = 40, a hot pixel, a dead one, an under-responding one, a 3 x 3
// cluster of 2000 and a saturated pixel; clusters are numbered in the order
// of their first pixel, row by row.
class DefectsTest : public ::testing::Test {
protected:
    // Frame file, its levels, and the expected class and cluster of every planted pixel.
    TempDir dir;
    std::string file;
    std::vector<uint16_t> levels;
    // (x, y) -> class, cluster
    std::map<std::pair<int, int>, std::pair<std::string, int>> planted;

    void SetUp() override {
        // The base ripple runs 1000..1006 along each diagonal, so every 21 x 21 window has a
        // median near 1003.
        levels = Frame(kW, [](int x, int y) { return 1000 + (x + y) % 7; });
        auto plant = [&](int x, int y, int level, const char* cls, int cluster) {
            levels[static_cast<size_t>(y) * kW + x] = static_cast<uint16_t>(level);
            planted[{x, y}] = {cls, cluster};
        };
        // Column 40 is cluster 1 because its first pixel (40, 0) comes first in raster order; the
        // later clusters follow by the row of their first pixel. Total: 1504 + 1 + 1 + 1 + 9 + 1 =
        // 1517 defect pixels, of which 1504 + 1 + 9 = 1514 are over_responding.
        for (int y = 0; y < kH; ++y)
            plant(40, y, 3000, "over_responding", 1);
        plant(10, 10, 2000, "over_responding", 2);
        plant(30, 40, 0, "dead", 3);
        plant(50, 100, 300, "under_responding", 4);
        for (int y = 200; y < 203; ++y)
            for (int x = 20; x < 23; ++x)
                plant(x, y, 2000, "over_responding", 5);
        plant(5, 500, 65535, "saturated", 6);
        file = dir.writeLevels("frame.raw", levels);
    }

    // The median of the k x k window clipped to the image; for an even count
    // the upper middle.
    uint16_t WindowMedian(int cx, int cy, int k) const {
        // The window is cut at the image edges, so at (0, 0) with k = 21 it holds 11 x 11 = 121
        // values; for an even count, index size / 2 picks the upper middle.
        std::vector<uint16_t> w;
        for (int y = std::max(0, cy - k / 2); y <= std::min(kH - 1, cy + k / 2); ++y)
            for (int x = std::max(0, cx - k / 2); x <= std::min(kW - 1, cx + k / 2); ++x)
                w.push_back(levels[static_cast<size_t>(y) * kW + x]);
        std::sort(w.begin(), w.end());
        return w[w.size() / 2];
    }
};

// The references are checked against 21 x 21 window medians, the kernel the later --stats run also
// gives explicitly.
TEST_F(DefectsTest, CsvRowsAndSummaryAreThePlantedDefects) {
    const std::string out = dir.file("defects.csv");
    const Outcome o = RunProgram({"--defects", out, file});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "path,defect_pixels,no_flat_response,dead,saturated,over_responding,"
                     "under_responding,clusters,largest_cluster,bad_rows,bad_columns\n" +
                         file + ",1517,0,1,1,1514,1,6,1504,0,1\n");
    const std::vector<std::string> rows = Lines(FileContents(out));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "x,y,level,reference,class,cluster");
    // The count check catches a pixel listed twice, which a map would absorb; comparing the maps
    // checks every class and cluster number.
    std::map<std::pair<int, int>, std::pair<std::string, int>> got;
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> f = Split(rows[r]);
        ASSERT_EQ(f.size(), 6u) << rows[r];
        const int x = std::stoi(f[0]), y = std::stoi(f[1]);
        EXPECT_EQ(std::stoi(f[2]), levels[static_cast<size_t>(y) * kW + x]) << rows[r];
        EXPECT_EQ(std::stoi(f[3]), WindowMedian(x, y, 21)) << rows[r];
        got[{x, y}] = {f[4], std::stoi(f[5])};
    }
    EXPECT_EQ(rows.size() - 1, got.size()) << "one row per pixel";
    EXPECT_TRUE(got == planted);
}

TEST_F(DefectsTest, OptionsChangeTheMapAndStatsCountIt) {
    // Over 1.3 x 1003 is 1304: the 2000s and 3000s stay defects with 1.5,
    // none with 3.5; a sensor maximum of 2000 makes the 2000s saturated.
    const struct {
        std::vector<std::string> options;
        std::string counts; // defect_pixels .. bad_columns
    } cases[] = {
        {{"--over", "1.5"}, "1517,0,1,1,1514,1,6,1504,0,1"},
        {{"--over", "3.5"}, "3,0,1,1,0,1,3,1,0,0"},
        {{"--max-level", "2000"}, "1517,0,1,1515,0,1,6,1504,0,1"},
        {{"--under", "0.2"}, "1516,0,1,1,1514,0,5,1504,0,1"},
        {{"--deviation", "1500"}, "1506,0,1,1,1504,0,3,1504,0,1"},
        {{"--kernel", "3"}, "1512,0,1,1,1509,1,9,1504,0,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0]);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--defects", dir.file("d.csv"), file});
        const Outcome o = RunProgram(args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> lines = Lines(o.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], file + "," + c.counts);
    }
    // --stats with --kernel appends defect_pixels and clusters; the last seven characters are
    // those two fields.
    const Outcome stats = RunProgram({"--stats", "--kernel", "21", file, file});
    ASSERT_EQ(stats.status, 0) << stats.err;
    const std::vector<std::string> lines = Lines(stats.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(",error,mean,sd,defect_pixels,clusters"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 7), ",1517,6");
    EXPECT_EQ(lines[2], lines[1]);
}

// The rows are put together in shares of the defect list on several
// threads and written one share after another: a frame of 37,600 lone
// defects (every fourth column of every second row at 3000 over 1000) makes
// eight shares, and two files with their path column must still come row by
// row in raster order, each defect its own cluster.
TEST_F(DefectsTest, ManyDefectsComeInRasterOrderAcrossFiles) {
    // 50 spotted columns on 752 even rows give 37600 defects. Each is surrounded by 1000s, so its
    // reference is 1000 and it forms a cluster of its own.
    constexpr int kWide = 200;
    auto spotted = [](int x, int y) { return x % 4 == 0 && y % 2 == 0 ? 3000 : 1000; };
    const std::string a = dir.writeLevels("a.raw", Frame(kWide, spotted));
    const std::string b = dir.writeLevels("b.raw", Frame(kWide, spotted));
    const std::string out = dir.file("many.csv");
    const Outcome o = RunProgram({"--defects", out, a, b});
    ASSERT_EQ(o.status, 0) << o.err;
    // With two files the list gains a leading path column, and cluster numbering starts again at 1
    // for each file.
    std::string expected = "path,x,y,level,reference,class,cluster\n";
    for (const std::string& path : {a, b}) {
        int cluster = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kWide; ++x)
                if (spotted(x, y) == 3000)
                    expected += path + "," + std::to_string(x) + "," + std::to_string(y) +
                                ",3000,1000,over_responding," + std::to_string(++cluster) + "\n";
    }
    EXPECT_TRUE(FileContents(out) == expected)
        << "first of " << Lines(FileContents(out)).size() << " lines differ";
}

// The output path is also the frame being mapped; the run must fail and leave the frame byte for
// byte as it was.
TEST_F(DefectsTest, TheMappedFileIsNeverReplaced) {
    const std::string before = FileContents(file);
    const Outcome o = RunProgram({"--defects", file, file});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("refusing to replace"), std::string::npos) << o.err;
    EXPECT_EQ(FileContents(file), before);
}

// OUT replaces only an empty file or an earlier defect list, never a file the
// call reads (under any name) nor what is not a regular file; a refusal
// leaves it as it was and writes no record.
TEST_F(DefectsTest, ReplacesOnlyAnEmptyFileOrAnEarlierDefectList) {
    // One target of each kind: a capture, references read by the call, a symlink to the dark, a
    // PNG, a text file whose first line only starts like a list header, a directory and a FIFO.
    const std::string capture = dir.writeLevels("cap1.raw", levels);
    const std::string dark = dir.writeLevels("dark.raw", Frame(kW, [](int, int) { return 10; }));
    const std::string flat = dir.writeLevels("flat.raw", Frame(kW, [](int, int) { return 900; }));
    const std::string darkLink = dir.file("dark-link.csv");
    fs::create_symlink(dark, darkLink);
    const std::string png = dir.file("pic.png");
    std::ofstream(png, std::ios::binary) << "\x89PNG\r\n\x1a\nearlier";
    const std::string notes = dir.file("notes.txt");
    std::ofstream(notes) << "x,y,level\nnot quite a defect list\n";
    const std::string folder = dir.file("folder.csv");
    fs::create_directory(folder);
    const std::string fifo = dir.file("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string notList = ": it is not a defect list (its first line is not "
                                "x,y,level,reference,class,cluster)";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"a capture, as --defects cap1.raw cap2.raw",
         {"--defects", capture, file},
         "refusing to replace " + capture + notList},
        {"the dark read",
         {"--defects", dark, "--dark", dark, file},
         "refusing to replace " + dark + ": it is a --dark frame this call reads"},
        {"the dark under another name",
         {"--defects", darkLink, "--dark", dark, file},
         "refusing to replace " + darkLink + ": it is a --dark frame this call reads"},
        {"the flat read",
         {"--defects", flat, "--flat", flat, file},
         "refusing to replace " + flat + ": it is a --flat frame this call reads"},
        {"the FILE mapped",
         {"--defects", file, file},
         "refusing to replace " + file + ": it is the FILE being mapped"},
        {"a PNG", {"--defects", png, file}, "refusing to replace " + png + notList},
        {"a text file", {"--defects", notes, file}, "refusing to replace " + notes + notList},
        {"a folder", {"--defects", folder, file}, "cannot write " + folder + ": Is a directory"},
        {"a FIFO",
         {"--defects", fifo, file},
         "cannot write " + fifo + ": not a regular file (a FIFO)"},
    };
    // A snapshot of every regular file taken before any run, so every case can check that none of
    // them changed.
    std::map<std::string, std::string> before;
    for (const std::string& f : {capture, dark, flat, png, notes, file})
        before[f] = FileContents(f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        // Each refusal is a single line on standard error with the program name prefix, and
        // nothing is written to standard output.
        EXPECT_EQ(o.err, "dental-raw-viewer: " + c.error + "\n");
        for (const auto& [path, contents] : before)
            EXPECT_EQ(FileContents(path), contents) << path;
        // The symlink, the empty directory and the FIFO also have to survive every case unchanged.
        EXPECT_TRUE(fs::is_symlink(darkLink));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_TRUE(fs::is_fifo(fifo));
    }

    // What it may replace: nothing, an empty file, an earlier list with LF or
    // CRLF line ends; each ends as the same list.
    const std::string out = dir.file("defects.csv");
    // A first run to an absent path gives the reference list that each replacement must reproduce
    // exactly.
    ASSERT_EQ(RunProgram({"--defects", out, file}).status, 0);
    const std::string list = FileContents(out);
    ASSERT_EQ(list.rfind("x,y,level,reference,class,cluster\n", 0), 0u);
    // An empty file, a bare header, and a list with LF or with CRLF line ends all count as
    // replaceable.
    for (const std::string earlier : {"", "x,y,level,reference,class,cluster\n",
                                      "x,y,level,reference,class,cluster\n1,2,0,9,dead,1\n",
                                      "x,y,level,reference,class,cluster\r\n1,2,0,9,dead,1\r\n"}) {
        SCOPED_TRACE(earlier);
        std::ofstream(out, std::ios::binary | std::ios::trunc) << earlier;
        const Outcome o = RunProgram({"--defects", out, file});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(FileContents(out), list);
    }
}

// Saturation is judged on the levels as read: a block of 65535 stays 9
// saturated pixels under a dark of 300 (65235 after it), and a pixel stuck at
// 4095 in the dark and the frame (0 after it) is saturated, not dead, for a
// 12-bit sensor.
TEST(CalibrationCommands, DarkFrameKeepsTheSaturatedPixels) {
    // Every pixel of the frame is 1300 and the dark is 300, so corrected levels are 1000, which is
    // also each defect's reference.
    TempDir dir;
    std::vector<uint16_t> levels = Frame(kW, [](int, int) { return 1300; });
    for (int y = 100; y < 103; ++y)
        for (int x = 10; x < 13; ++x)
            levels[static_cast<size_t>(y) * kW + x] = 65535;
    levels[static_cast<size_t>(700) * kW + 30] = 4095;
    const std::string frame = dir.writeLevels("frame.raw", levels);
    const std::string dark = dir.writeLevels(
        "dark.raw", Frame(kW, [](int x, int y) { return x == 30 && y == 700 ? 4095 : 300; }));
    const std::string csv = dir.file("d.csv");
    // Without --max-level, the stuck pixel corrects to 0 and counts as dead (1 dead, 9 saturated);
    // with 4095 it is saturated (0 dead, 10 saturated). In both cases there are two clusters and
    // the largest holds 9. An empty header means the header is not checked.
    const struct {
        std::vector<std::string> args;
        std::string header, record; // the summary's, from path on
    } cases[] = {
        {{"--defects", csv, "--dark", dark, frame},
         "path,defect_pixels,no_flat_response,dead,saturated,over_responding,under_responding,"
         "clusters,largest_cluster,bad_rows,bad_columns,dark_frames,flat_frames,clamped_low,"
         "clamped_high",
         frame + ",10,0,1,9,0,0,2,9,0,0,1,0,0,0"},
        {{"--defects", csv, "--dark", dark, "--max-level", "4095", frame},
         "",
         frame + ",10,0,0,10,0,0,2,9,0,0,1,0,0,0"},
        {{"--defects", csv, "--max-level", "4095", frame}, "", frame + ",10,0,0,10,0,0,2,9,0,0"},
        {{"--stats", "--dark", dark, frame}, "", frame + ",96256,64,1504,0,32617,65235,,,,1,9,,"},
        // A 12-bit sensor's maximum counts the stuck pixel too, as read;
        // alone it adds no defect fields.
        {{"--stats", "--dark", dark, "--max-level", "4095", frame},
         "path,pixels,width,height,min,mid,max,threshold_min,threshold_max,threshold_wide,"
         "zero_pixels,saturated_pixels,error,mean,sd,dark_frames,flat_frames,clamped_low,"
         "clamped_high",
         ",1,0,0,0"},
        // The correction's fields, then the defect map's.
        {{"--stats", "--dark", dark, "--max-level", "4095", "--kernel", "21", frame},
         "path,pixels,width,height,min,mid,max,threshold_min,threshold_max,threshold_wide,"
         "zero_pixels,saturated_pixels,error,mean,sd,dark_frames,flat_frames,clamped_low,"
         "clamped_high,defect_pixels,clusters",
         ",1,0,0,0,10,2"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const Outcome o = RunProgram(c.args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> lines = Lines(o.out);
        ASSERT_EQ(lines.size(), 2u) << o.out;
        if (!c.header.empty()) {
            EXPECT_EQ(lines[0], c.header);
        }
        if (c.args[0] == "--stats") {
            const std::vector<std::string> f = Split(lines[1]);
            // Field 11 is saturated_pixels in the stats header (path, pixels, width, height, min,
            // mid, max, three threshold fields, zero_pixels).
            ASSERT_GE(f.size(), 12u);
            const bool twelveBit = std::find(c.args.begin(), c.args.end(), "4095") != c.args.end();
            EXPECT_EQ(f[11], twelveBit ? "10" : "9") << "saturated_pixels, as read";
            EXPECT_NE(lines[1].find(c.record), std::string::npos) << lines[1];
        } else {
            EXPECT_EQ(lines[1], c.record);
        }
    }
    // The loop's later cases wrote d.csv without the dark, so the 12-bit case with the dark runs
    // again before its list is read.
    ASSERT_EQ(RunProgram(cases[1].args).status, 0);
    const std::vector<std::string> rows = Lines(FileContents(csv));
    // A header plus 10 pixels in raster order: the block's first pixel (10, 100) first, the stuck
    // pixel (30, 700) last.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[1], "10,100,65235,1000,saturated,1");
    EXPECT_EQ(rows[10], "30,700,0,1000,saturated,2") << "the corrected level, saturated as read";
}

// One pixel has no sample SD (n - 1 is 0): sigma_temporal is left empty, not
// the 0 of a noiseless sensor; two pixels have one.
TEST(CalibrationCommands, NoiseOfOnePixelHasNoSigma) {
    // Pixel (3, y) is 103 in A; in B it is 93 on row 0 and 97 on row 1.
    TempDir dir;
    const std::string a = dir.writeLevels("a.raw", Frame(8, [](int x, int) { return 100 + x; }));
    const std::string b =
        dir.writeLevels("b.raw", Frame(8, [](int x, int y) { return 90 + x + (y == 1) * 4; }));
    const struct {
        std::vector<std::string> args;
        std::string record;
    } cases[] = {
        {{"--noise", "--region", "3,0,1,1", a, b}, a + "," + b + ",3,0,1,1,1,98,,10\n"},
        {{"--noise", "--region", "3,0,1,2", a, b}, a + "," + b + ",3,0,1,2,2,99,2,8\n"},
        {{"--noise", "--json", "--region", "3,0,1,1", a, b},
         "{\"path_a\": \"" + a + "\", \"path_b\": \"" + b +
             "\", \"x\": 3, \"y\": 0, \"width\": 1, \"height\": 1, \"n\": 1, \"mean\": 98, "
             "\"sigma_temporal\": null, \"mean_difference\": 10}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const Outcome o = RunProgram(c.args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> lines = Lines(o.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back() + "\n", c.record);
    }
}

// The record of two corrected frames counts the clamped pixels of both:
// three of A and two of B lie below the dark of 50.
TEST(CalibrationCommands, NoiseCountsTheClampedPixelsOfBothFrames) {
    TempDir dir;
    // A has three pixels of 10 on row 0 and B has two of 20 on row 1, all below the dark of 50, so
    // clamped_low is 3 + 2 = 5.
    const std::string a =
        dir.writeLevels("a.raw", Frame(8, [](int x, int y) { return y == 0 && x < 3 ? 10 : 100; }));
    const std::string b =
        dir.writeLevels("b.raw", Frame(8, [](int x, int y) { return y == 1 && x < 2 ? 20 : 100; }));
    const std::string dark = dir.writeLevels("dark.raw", Frame(8, [](int, int) { return 50; }));
    const Outcome o = RunProgram({"--noise", "--dark", dark, a, b});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 2u);
    // 49 is the length of ",dark_frames,flat_frames,clamped_low,clamped_high".
    EXPECT_EQ(lines[0].substr(lines[0].size() - 49),
              ",dark_frames,flat_frames,clamped_low,clamped_high");
    const std::string tail = ",1,0,5,0";
    ASSERT_GE(lines[1].size(), tail.size());
    EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail) << lines[1];
}

// JSON shows every stray byte as U+FFFD, so two names would print alike: each
// such name keeps its bytes in a field of its own, after every other field.
TEST(CalibrationCommands, JsonKeepsNamesThatAreNotUtf8ApartByTheirBytes) {
    TempDir dir;
    // The file names begin with the bytes 0xff and 0xfe, neither of which can start a UTF-8
    // sequence.
    const std::string a = dir.writeLevels("\xff.raw", Frame(8, [](int x, int) { return 100 + x; }));
    const std::string b = dir.writeLevels("\xfe.raw", Frame(8, [](int x, int) { return 90 + x; }));
    const std::string folder = dir.path() + "/";
    // Lists every byte of the whole path, folder included, as decimal numbers in JSON array form.
    auto bytes = [](const std::string& name) {
        std::string list;
        for (unsigned char c : name)
            list += (list.empty() ? "" : ", ") + std::to_string(c);
        return "[" + list + "]";
    };
    const struct {
        std::vector<std::string> args;
        std::string shown; // the start of the record
        std::string tail;  // its end
    } cases[] = {
        {{"--noise", "--json", a, b},
         "{\"path_a\": \"" + folder + "\xef\xbf\xbd.raw\", \"path_b\": \"" + folder +
             "\xef\xbf\xbd.raw\", \"x\": 0,",
         "\"mean_difference\": 10, \"path_a_bytes\": " + bytes(a) +
             ", \"path_b_bytes\": " + bytes(b) + "}\n"},
        {{"--noise", "--json", "--dark", b, a, b},
         "{\"path_a\": \"" + folder + "\xef\xbf\xbd.raw\",",
         "\"clamped_high\": 0, \"path_a_bytes\": " + bytes(a) + ", \"path_b_bytes\": " + bytes(b) +
             "}\n"},
        {{"--defects", dir.file("d.csv"), "--json", b},
         "{\"path\": \"" + folder + "\xef\xbf\xbd.raw\", \"defect_pixels\": 0,",
         "\"bad_columns\": 0, \"path_bytes\": " + bytes(b) + "}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        const Outcome o = RunProgram(c.args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.rfind(c.shown, 0), 0u) << o.out;
        ASSERT_GE(o.out.size(), c.tail.size());
        EXPECT_EQ(o.out.substr(o.out.size() - c.tail.size()), c.tail) << o.out;
        // Exactly one newline confirms the whole answer is a single JSON record.
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << "one record";
    }
}

TEST(CalibrationCommands, OptionsAreTakenInTheirForms) {
    // Options appear both as separate words and with "=", and the two darks from different forms
    // accumulate in the order given.
    const char* argv[] = {"dental-raw-viewer", "--dark",    "d1",    "--flat",      "f1",
                          "--dark=d2",         "--defects", "o.csv", "--kernel",    "5",
                          "--over=1.5",        "--under",   "0.25",  "--deviation", "12.5",
                          "--max-level",       "4095",      "in"};
    const CommandLineOptions o = ParseCommandLine(static_cast<int>(std::size(argv)), argv);
    ASSERT_EQ(o.action, CommandLineOptions::Action::kDefects) << o.error;
    EXPECT_EQ(o.darks, (std::vector<std::string>{"d1", "d2"}));
    EXPECT_EQ(o.flats, std::vector<std::string>{"f1"});
    EXPECT_EQ(o.defectsOutput, "o.csv");
    EXPECT_EQ(o.files, std::vector<std::string>{"in"});
    EXPECT_TRUE(o.defectOptionsGiven);
    EXPECT_EQ(o.defectOptions.window, 5);
    EXPECT_EQ(o.defectOptions.overFactor, 1.5);
    EXPECT_EQ(o.defectOptions.underFactor, 0.25);
    EXPECT_EQ(o.defectOptions.deviation, std::optional<double>(12.5));
    EXPECT_EQ(o.defectOptions.maxLevel, 4095);
    // Files may surround the command options: "a" before --noise and "b" after --json both count
    // as files.
    const char* noise[] = {"dental-raw-viewer", "a", "--noise", "--json", "b"};
    const CommandLineOptions n = ParseCommandLine(static_cast<int>(std::size(noise)), noise);
    EXPECT_EQ(n.action, CommandLineOptions::Action::kNoise) << n.error;
    EXPECT_EQ(n.files, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(n.defectOptionsGiven);

    // The references are read only for a command that uses them; one that
    // does not load fails the run and names its option.
    TempDir dir;
    // --help reads no references, so a missing dark does not stop it from exiting 0.
    const Outcome help = RunProgram({"--dark", dir.file("none.raw"), "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    // --stats reads the flat, and the failure to open it ends the run with status 1 and no record.
    const Outcome missing = RunProgram({"--stats", "--flat", dir.file("none.raw"), "a.raw"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind(
                  "dental-raw-viewer: --flat " + dir.file("none.raw") + ": cannot open: ", 0),
              0u)
        << missing.err;
}

TEST(CalibrationCommands, BadInputNamesTheOptionAndExits2) {
    TempDir dir;
    const std::string a = dir.writeLevels("a.raw", Frame(8, [](int, int) { return 10; }));
    const std::string b = dir.writeLevels("b.raw", Frame(4, [](int, int) { return 10; }));
    const std::string csv = dir.file("d.csv");
    const struct {
        std::vector<std::string> args;
        // Out-of-range, non-numeric and missing values, options that do not fit the command, and
        // references of mismatched sizes; each must exit 2 with nothing on standard output and
        // name the option at fault.
        const char* named;
    } cases[] = {
        {{"--defects", csv, "--kernel", "4", a}, "--kernel"},
        {{"--defects", csv, "--kernel", "1", a}, "--kernel"},
        {{"--defects", csv, "--kernel", "257", a}, "--kernel"},
        {{"--defects", csv, "--kernel", "21x", a}, "--kernel"},
        {{"--defects", csv, "--over", "0", a}, "--over"},
        {{"--defects", csv, "--over", "nan", a}, "--over"},
        {{"--defects", csv, "--under", "-0.5", a}, "--under"},
        {{"--defects", csv, "--under", "inf", a}, "--under"},
        {{"--defects", csv, "--deviation", "-1", a}, "--deviation"},
        {{"--defects", csv, "--max-level", "0", a}, "--max-level"},
        {{"--defects", csv, "--max-level", "65536", a}, "--max-level"},
        {{"--defects", csv, "--stats", a}, "--defects"},
        {{"--defects", csv, "--kernel"}, "--kernel"},
        {{"--noise", a}, "--noise"},
        {{"--noise", "-j", "2", a, a}, "--noise"},
        {{"--export", dir.file("o.png"), "--kernel", "5", a}, "--kernel"},
        {{"--dark", a, a}, "--dark"},
        {{"--stats", a, "--dark"}, "--dark"},
        {{"--stats", "--flat", "--json", a}, "--flat"},
        {{"--stats", "--dark", a, "--dark", b, a}, "--dark"},
        {{"--stats", "--flat", a, "--flat", b, a}, "--flat"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    }
    // The last case that names csv is also a usage error, so nothing may have been written there.
    EXPECT_EQ(FileContents(csv), "") << "no usage error writes a file";
    // A dark and a flat of different sizes disagree as well.
    const Outcome o = RunProgram({"--stats", "--dark", a, "--flat", b, a});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("the dark reference is 8 pixels wide, the flat reference 4"),
              std::string::npos)
        << o.err;
}

} // namespace
