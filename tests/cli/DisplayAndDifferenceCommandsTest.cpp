/*
 * End-to-end tests of the program's statistics, averaging, display export and difference options.
 * Each test writes synthetic frames of known levels into a TempDir, runs the program through
 * RunProgram, and checks its exit status, its error text, the CSV it prints or writes, or the PNG
 * it exports. The expected values are computed independently from the same level functions. Lines,
 * Split and Field parse CSV, LevelsOf decodes a written frame, and OracleGrey is the expected
 * window-to-grey mapping. The two fixtures write their frames in SetUp, so every test starts with
 * fresh files.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PngReadBack.h"
#include "ProgramRun.h"
#include "TempDir.h"

namespace {

// Row count of every synthetic frame; tests vary only the width, so a frame of width w holds w *
// kH levels, e.g. 6 * 1504 = 9024.
constexpr int kH = 1504;

// Splits on newlines; a final newline yields no empty last line, so "h\nr\n" gives two lines,
// which the size checks rely on.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');)
        fields.push_back(f);
    if (!line.empty() && line.back() == ',')
        fields.push_back("");
    return fields;
}

// The value of field `name` in a CSV record under `header`.
std::string Field(const std::string& header, const std::string& record, const std::string& name) {
    // A record whose field count differs from the header's, as one with a quoted error containing
    // commas, yields the marker string rather than a misaligned value, so the comparison fails
    // with a readable message.
    const std::vector<std::string> names = Split(header);
    const std::vector<std::string> values = Split(record);
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end() || values.size() != names.size())
        return "<no field " + name + ">";
    return values[static_cast<size_t>(at - names.begin())];
}

// Row-major layout, index y * width + x; levels are cast to uint16_t, so every level function here
// stays within 0 .. 65535.
template <class F> std::vector<uint16_t> Frame(int width, F level) {
    std::vector<uint16_t> v(static_cast<size_t>(width) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < width; ++x)
            v[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(level(x, y));
    return v;
}

// Little-endian pairs, low byte first: bytes 0x34, 0x12 give 0x1234. Casting each char to uint8_t
// first prevents sign extension, and an odd trailing byte is dropped.
std::vector<uint16_t> LevelsOf(const std::string& bytes) {
    std::vector<uint16_t> levels(bytes.size() / 2);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return levels;
}

// 255 (v - lo) / (hi - lo) rounded half up, 0 and 255 beyond the ends.
int OracleGrey(double v, double lo, double hi) {
    // Example: window 500 .. 2500, v 1500 gives floor(127.5 + 0.5) = 128; v 500 gives 0 and v 2500
    // gives 255.
    return static_cast<int>(std::clamp(std::floor(255.0 * (v - lo) / (hi - lo) + 0.5), 0.0, 255.0));
}

// A 12-bit frame whose top level 4095 is reached by a block of pixels: the
// sensor's saturation, which 65535 never sees.
TEST(SensorMaximum, StatsCountSaturationAtTheMaxLevel) {
    // The block is 10 columns by 65 rows, 650 pixels; every other level is at most 1000 + 2999 =
    // 3999, so without --max-level 4095 nothing counts as saturated.
    TempDir dir;
    const std::string file =
        dir.writeLevels("twelve.raw", Frame(40, [](int x, int y) {
                            return (x < 10 && y < 65) ? 4095 : 1000 + (x * 31 + y * 7) % 3000;
                        }));
    const Outcome plain = RunProgram({"--stats", file});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Outcome twelve = RunProgram({"--stats", "--max-level", "4095", file});
    ASSERT_EQ(twelve.status, 0) << twelve.err;
    const std::vector<std::string> a = Lines(plain.out);
    const std::vector<std::string> b = Lines(twelve.out);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[0], b[0]) << "the maximum adds no field";
    EXPECT_EQ(Field(a[0], a[1], "saturated_pixels"), "0");
    EXPECT_EQ(Field(b[0], b[1], "saturated_pixels"), "650");
    // With the maximum at 3999, a pixel counts when it is at or above it. That is the 650 block
    // plus each ramp pixel where (x * 31 + y * 7) % 3000 is 2999, which the loop counts.
    const Outcome at3000 = RunProgram({"--stats", "--max-level=3999", file});
    long above = 650;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 40; ++x)
            above += !(x < 10 && y < 65) && 1000 + (x * 31 + y * 7) % 3000 >= 3999;
    const std::vector<std::string> c = Lines(at3000.out);
    ASSERT_EQ(c.size(), 2u) << at3000.err;
    EXPECT_EQ(Field(c[0], c[1], "saturated_pixels"), std::to_string(above));
}

// Four frames six columns wide; the expected master level is (sum + 2) / 4, so a sum of 10 gives 3
// (2.5 rounds up) and 9 gives 2.
TEST(MasterFrame, AverageIsThePerPixelMeanRoundedHalfUp) {
    TempDir dir;
    std::vector<std::string> files;
    std::vector<std::vector<uint16_t>> frames;
    for (int f = 0; f < 4; ++f) {
        frames.push_back(
            Frame(6, [f](int x, int y) { return (x * 977 + y * 131 + f * f * 7919) % 65536; }));
        files.push_back(dir.writeLevels("f" + std::to_string(f) + ".raw", frames.back()));
    }
    std::vector<std::string> args = {"--average", dir.file("master.raw")};
    args.insert(args.end(), files.begin(), files.end());
    const Outcome o = RunProgram(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<uint16_t> master = LevelsOf(FileContents(dir.file("master.raw")));
    ASSERT_EQ(master.size(), frames[0].size());
    for (size_t i = 0; i < master.size(); ++i) {
        long sum = 0;
        for (const auto& f : frames)
            sum += f[i];
        ASSERT_EQ(master[i], (sum + 2) / 4) << "pixel " << i << ", sum " << sum;
    }
    // The master serves as a dark of its own.
    const Outcome corrected = RunProgram({"--stats", "--dark", dir.file("master.raw"), files[0]});
    EXPECT_EQ(corrected.status, 0) << corrected.err;

    // A frame of another size is refused with the reason; nothing is written.
    const std::string narrow = dir.writeLevels("narrow.raw", Frame(5, [](int, int) { return 9; }));
    const Outcome mixed = RunProgram({"--average", dir.file("mixed.raw"), files[0], narrow});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find(narrow +
                             ": the frame has 7520 pixels (5 x 1504), the first 9024 (6 x 1504)"),
              std::string::npos)
        << mixed.err;
    EXPECT_EQ(FileContents(dir.file("mixed.raw")), "");
    // An existing file, and one of the frames, are never replaced.
    for (const std::string& target : {dir.file("master.raw"), files[1]}) {
        const std::string before = FileContents(target);
        const Outcome again = RunProgram({"--average", target, files[0], files[1]});
        EXPECT_EQ(again.status, 1) << target;
        EXPECT_NE(again.err.find("refusing to replace"), std::string::npos) << again.err;
        EXPECT_TRUE(FileContents(target) == before);
    }
}

// Export puts the options between --export and the ramp path, requires status 0 and a readable
// PNG, then deletes out.png so a second Export in the same test reads only its own image.
class DisplayExport : public ::testing::Test {
protected:
    TempDir dir;
    std::string ramp;
    // Columns step 40 levels from 300 to 2820, rows add 0 .. 3: a ramp
    // through the window 500 .. 2500 and beyond both of its ends.
    static int Level(int x, int y) { return 300 + 40 * x + y % 4; }
    void SetUp() override { ramp = dir.writeLevels("ramp.raw", Frame(64, Level)); }

    PngReadBack Export(std::vector<std::string> options) {
        std::vector<std::string> args = {"--export", dir.file("out.png")};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(ramp);
        const Outcome o = RunProgram(args);
        EXPECT_EQ(o.status, 0) << o.err;
        PngReadBack png;
        EXPECT_TRUE(png.Read(dir.file("out.png")));
        std::remove(dir.file("out.png").c_str());
        return png;
    }
};

TEST_F(DisplayExport, WindowMapsTheRampStraightFromBlackToWhite) {
    const PngReadBack png = Export({"--window", "500,2500"});
    // Column 5 of row 0 is level 500 and column 55 is 2500, the window's ends, hence the two spot
    // checks below.
    ASSERT_EQ(png.grey8.size(), static_cast<size_t>(64 * kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(png.grey8[static_cast<size_t>(y) * 64 + x],
                      OracleGrey(Level(x, y), 500, 2500))
                << "at (" << x << ", " << y << "), level " << Level(x, y);
    EXPECT_EQ(png.grey8[5], 0);    // 500 itself
    EXPECT_EQ(png.grey8[55], 255); // 2500

    // Auto: the levels t and n - 1 - t of the sorted pixels, t = n * 0.35 / 200.
    std::vector<uint16_t> sorted = Frame(64, Level);
    std::sort(sorted.begin(), sorted.end());
    const size_t t = static_cast<size_t>(sorted.size() * 0.35 / 200);
    const PngReadBack automatic = Export({"--auto"});
    ASSERT_EQ(automatic.grey8.size(), sorted.size());
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(automatic.grey8[static_cast<size_t>(kH / 2) * 64 + x],
                  OracleGrey(Level(x, kH / 2), sorted[t], sorted[sorted.size() - 1 - t]))
            << "column " << x;
}

TEST_F(DisplayExport, ColourTablesPaintTheWindowAndItsOutside) {
    // Only row 0 is checked, where the level is 300 + 40x. The expected colour is blue (0, 0, 255)
    // below the window, red (255, 0, 0) above it, and equal grey channels inside.
    const PngReadBack png = Export({"--window", "500,2500", "--lut", "hotcold"});
    ASSERT_EQ(png.rgb8.size(), static_cast<size_t>(3 * 64 * kH));
    for (int x = 0; x < 64; ++x) {
        const int v = Level(x, 0);
        const size_t i = 3 * static_cast<size_t>(x);
        const int want[3] = {v < 500 ? 0 : (v > 2500 ? 255 : OracleGrey(v, 500, 2500)),
                             v < 500 || v > 2500 ? 0 : OracleGrey(v, 500, 2500),
                             v < 500 ? 255 : (v > 2500 ? 0 : OracleGrey(v, 500, 2500))};
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(png.rgb8[i + k], want[k]) << "column " << x << " channel " << k;
    }
    // Column 0 (level 300) lies below the window and column 63 (2820) above it, so they must take
    // the table's first and last colours.
    const PngReadBack viridis = Export({"--window", "500,2500", "--lut", "viridis"});
    ASSERT_EQ(viridis.rgb8.size(), static_cast<size_t>(3 * 64 * kH));
    const uint8_t dark[3] = {0x44, 0x01, 0x54}, light[3] = {0xFD, 0xE7, 0x25};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(viridis.rgb8[k], dark[k]);
        EXPECT_EQ(viridis.rgb8[3 * 63 + k], light[k]);
    }
}

TEST_F(DisplayExport, WrongWindowsAndTablesAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* option;
    };
    const std::string out = dir.file("x.png");
    // Each bad window or table, and each clash (--window with --auto, --threshold or --stats),
    // must exit 2 and name the option at fault; the error names --auto for the --auto clash.
    const Case cases[] = {
        {{"--export", out, "--window", "2500,500", ramp}, "--window"},
        {{"--export", out, "--window", "7,7", ramp}, "--window"},
        {{"--export", out, "--window", "500", ramp}, "--window"},
        {{"--export", out, "--window", "a,b", ramp}, "--window"},
        {{"--export", out, "--lut", "jet", ramp}, "--lut"},
        {{"--export", out, "--window", "1,2", "--auto", ramp}, "--auto"},
        {{"--export", out, "--window", "1,2", "--threshold", ramp}, "--window"},
        {{"--stats", "--window", "1,2", ramp}, "--window"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 2) << c.args[2] << " " << c.args[3];
        EXPECT_NE(o.err.find(c.option), std::string::npos) << o.err;
    }
    EXPECT_EQ(FileContents(out), "");
}

// A and B differ by +-1000 and beyond +-32768 in places; the difference is
// checked against per-pixel sums from the definition.
class Difference : public ::testing::Test {
protected:
    TempDir dir;
    std::string a, b;
    static int A(int x, int y) { return x == 3 && y == 3 ? 65535 : 2000 + (x * 37 + y * 11) % 900; }
    static int B(int x, int y) {
        return x == 4 && y == 3 ? 60000 : 1500 + (x * 13 + y * 29) % 1200;
    }
    static int D(int x, int y) { return A(x, y) - B(x, y); }
    void SetUp() override {
        a = dir.writeLevels("a.raw", Frame(16, A));
        b = dir.writeLevels("b.raw", Frame(16, B));
    }
};

TEST_F(Difference, StatsOfADifferenceOverTheWholeRowsAndARegion) {
    // The region 2,1,5,4 is read as x, y, width, height: columns 2 .. 6 and rows 1 .. 4, 20 pixels
    // including both extreme pixels.
    const Outcome o = RunProgram({"--stats", "--difference", b, "--region", "2,1,5,4", a});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 2u);
    long double sum = 0;
    // The starting bounds, plus or minus 2^20, lie beyond any possible difference of 16-bit
    // levels.
    int lo = 1 << 20, hi = -(1 << 20);
    for (int y = 1; y < 5; ++y)
        for (int x = 2; x < 7; ++x) {
            sum += D(x, y);
            lo = std::min(lo, D(x, y));
            hi = std::max(hi, D(x, y));
        }
    const long double mean = sum / 20;
    long double squares = 0;
    for (int y = 1; y < 5; ++y)
        for (int x = 2; x < 7; ++x)
            squares += (D(x, y) - mean) * (D(x, y) - mean);
    EXPECT_EQ(Field(lines[0], lines[1], "difference_n"), "20");
    EXPECT_NEAR(std::stod(Field(lines[0], lines[1], "difference_mean")), static_cast<double>(mean),
                1e-9);
    EXPECT_NEAR(std::stod(Field(lines[0], lines[1], "difference_sd")),
                static_cast<double>(std::sqrt(squares / 19)), 1e-9);
    EXPECT_EQ(Field(lines[0], lines[1], "difference_min"), std::to_string(lo));
    EXPECT_EQ(Field(lines[0], lines[1], "difference_max"), std::to_string(hi));
    EXPECT_EQ(Field(lines[0], lines[1], "region_n"), "20") << "the region fields are A's";

    // Another size is that file's error.
    const std::string narrow = dir.writeLevels("narrow.raw", Frame(8, A));
    const Outcome mismatch = RunProgram({"--stats", "--difference", b, narrow, a});
    EXPECT_EQ(mismatch.status, 1);
    const std::vector<std::string> records = Lines(mismatch.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[1].find(",\"the frame is 8 pixels wide, the difference frame 16\","),
              std::string::npos)
        << records[1];
    // The last five fields, difference_n through difference_max, must be empty in the failed
    // record.
    EXPECT_EQ(records[1].substr(records[1].size() - 5), ",,,,,") << "the difference fields empty";
    EXPECT_EQ(Field(records[0], records[2], "difference_n"), std::to_string(16 * kH));
}

TEST_F(Difference, SixteenBitExportAndProfilesOfADifference) {
    const Outcome o = RunProgram({"--export", dir.file("d.png"), "--16bit", "--difference", b, a});
    ASSERT_EQ(o.status, 0) << o.err;
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("d.png")));
    ASSERT_EQ(png.grey16.size(), static_cast<size_t>(16 * kH));
    // Each level is D + 32768 clamped to 0 .. 65535: 63909 becomes 65535 and -57819 becomes 0.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(png.grey16[static_cast<size_t>(y) * 16 + x],
                      std::clamp(D(x, y) + 32768, 0, 65535))
                << "at (" << x << ", " << y << ")";

    const Outcome p =
        RunProgram({"--profile", "columns", "--difference", b, "--output", dir.file("p.csv"), a});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<std::string> lines = Lines(FileContents(dir.file("p.csv")));
    // A header plus one line per column; each value must equal that column's mean of D over all
    // 1504 rows exactly.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "index,value");
    for (int x = 0; x < 16; ++x) {
        long sum = 0;
        for (int y = 0; y < kH; ++y)
            sum += D(x, y);
        const std::vector<std::string> f = Split(lines[static_cast<size_t>(x) + 1]);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(std::stod(f[1]), static_cast<double>(sum) / kH) << "column " << x;
    }
}

// Without --16bit the difference is painted blue through white (no
// difference) to red, over -M .. M for M the largest difference's size.
TEST_F(Difference, EightBitExportPaintsTheDifferenceDiverging) {
    const Outcome o = RunProgram({"--export", dir.file("d.png"), "--difference", b, a});
    ASSERT_EQ(o.status, 0) << o.err;
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("d.png")));
    ASSERT_EQ(png.rgb8.size(), static_cast<size_t>(3 * 16 * kH));
    // Starting at 1 keeps the window non-empty even when all differences are zero; here m is
    // 63909.
    int m = 1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 16; ++x)
            m = std::max(m, std::abs(D(x, y)));
    // Only rows 0 .. 7 are compared; they include both extreme pixels of row 3.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // For D 0, i is 128 and fade 255: white. For D -57819, i is 12, fade is 24 and the
            // colour is (24, 24, 255). For D 63909, i is 255, giving (255, 0, 0).
            const int i = OracleGrey(D(x, y), -m, m);
            const int fade = i <= 128 ? static_cast<int>(std::floor(255.0 * i / 128 + 0.5))
                                      : static_cast<int>(std::floor(255.0 * (255 - i) / 127 + 0.5));
            const int want[3] = {i <= 128 ? fade : 255, fade, i <= 128 ? 255 : fade};
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(png.rgb8[3 * (static_cast<size_t>(y) * 16 + x) + k], want[k])
                    << "at (" << x << ", " << y << "), difference " << D(x, y) << ", channel " << k;
        }
}

// One record per file and region, a file's records in the order of the
// regions, each saying which region it measured.
TEST_F(Difference, EveryRegionOfEveryFile) {
    // The second region, 10,100,3,2, covers 3 * 2 = 6 pixels; the third starts at column 100,
    // beyond the 16-wide frames.
    const Outcome o = RunProgram({"--stats", "--region", "0,0,4,4", "--region", "10,100,3,2",
                                  "--region", "100,0,4,4", a, b});
    EXPECT_EQ(o.status, 1) << "the third region misses both files";
    const std::vector<std::string> lines = Lines(o.out);
    // A header and three records for each file, a's before b's. The first field is the file path,
    // and the failed region's region_x is empty.
    ASSERT_EQ(lines.size(), 7u) << o.out;
    const char* wantX[] = {"0", "10", ""};
    for (size_t i = 0; i < 6; ++i) {
        const std::string& r = lines[i + 1];
        EXPECT_EQ(Split(r)[0], i < 3 ? a : b) << r;
        EXPECT_EQ(Field(lines[0], r, "region_x"), wantX[i % 3]) << r;
    }
    EXPECT_EQ(Field(lines[0], lines[2], "region_n"), "6");
    // lines[3] is a's third record, the region that misses the image.
    EXPECT_EQ(Field(lines[0], lines[3], "error"), "the region lies outside the image");
}

} // namespace
