/*
 * Runs the real program through RunProgram and checks its exit status, its stdout and stderr, and
 * the CSV files written by --mtf, --nps and --dqe. Every test reads one set of raw frames built on
 * the first call to Shared(): an edge, two noise flats and a dark frame. The first test runs the
 * three commands on valid input. The second expects exit 1 for a region with no edge. The third
 * walks a table of bad argument sets, each of which must give exit 2, an error naming the option,
 * and empty stdout.
 */
#include "CommandLine.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "QualityTargets.h"
#include "TempDir.h"

namespace {

// Height of every shared frame.
constexpr int32_t kRows = 1504;

std::string FirstLine(const std::string& text) {
    // With no newline, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\n'));
}

// Counts newline characters only, so a table whose last line ends in a newline gives its header
// plus its data rows, e.g. 1 + 129 below.
size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The files every case shares: an edge of sigma 0.6 px at 5 degrees, two
// flats of white noise and a dark frame, each 512 x 1504.
struct Files {
    TempDir dir;
    std::string edge, flatA, flatB, dark;
    Files() {
        EdgeTarget e;
        e.width = 512;
        e.height = kRows;
        e.angleDegrees = 5;
        e.sigma = 0.6;
        e.low = 1100;
        e.high = 5100;
        edge = dir.writeLevels("edge.raw", QualityTargets::Edge(e));
        FlatTarget f;
        f.width = 512;
        f.height = kRows;
        f.mean = 3100;
        f.noiseSd = 12;
        flatA = dir.writeLevels("a.raw", QualityTargets::Flat(f));
        // Only the seed changes, so flatB has the same mean and noise level as flatA but different
        // noise.
        f.seed = 2;
        flatB = dir.writeLevels("b.raw", QualityTargets::Flat(f));
        // A uniform dark level of 100 in every pixel, the same size as the other frames.
        dark = dir.writeLevels("dark.raw", std::vector<uint16_t>(512 * kRows, 100));
    }
};

const Files& Shared() {
    // The function-local static builds the files once, on the first call, and keeps the TempDir
    // alive to program exit, so every test sees the same paths.
    static const Files files;
    return files;
}

// The three commands through the real command line: exit 0, the table's
// header and length, the record's first fields; --dark subtracts first and
// says so at the record's end.
TEST(QualityCommandLine, TheThreeCommandsRun) {
    const Files& f = Shared();
    const std::string mtf = f.dir.file("mtf.csv");
    // The region is x,y,width,height, the order the record's fields take; x 156 to 356 with rows
    // 452 to 1051.
    Outcome o = RunProgram({"--mtf", mtf, "--region", "156,452,200,600", "--pixel-pitch", "0.02",
                            "--dark", f.dark, f.edge});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(FirstLine(FileContents(mtf)), "cycles_per_pixel,cycles_per_mm,mtf");
    // The header and 129 frequency rows.
    EXPECT_EQ(Lines(FileContents(mtf)), 1u + 129u);
    EXPECT_EQ(FirstLine(o.out).rfind("path,x,y,width,height,edge,angle_degrees,"
                                     "mtf50_cycles_per_pixel,mtf10_cycles_per_pixel,"
                                     "mtf_at_nyquist,",
                                     0),
              0u);
    // The dark and flat counts and the clamping counts end the record's header.
    EXPECT_NE(FirstLine(o.out).find(",dark_frames,flat_frames,clamped_low,clamped_high"),
              std::string::npos);
    // The edge field of the record, between commas.
    EXPECT_NE(o.out.find(",vertical,"), std::string::npos) << o.out;

    // Reuses the MTF table's path; with no --pixel-pitch the per-mm MTF50 is written as JSON null.
    o = RunProgram({"--mtf", mtf, "--json", "--region", "156,452,200,600", f.edge});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\"edge\": \"vertical\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"mtf50_cycles_per_mm\": null"), std::string::npos) << o.out;

    const std::string nps = f.dir.file("nps.csv");
    o = RunProgram({"--nps", nps, "--roi", "128", "--region", "0,200,512,512", "--pixel-pitch",
                    "0.1", f.flatA, f.flatB});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(FirstLine(FileContents(nps)),
              "cycles_per_pixel,cycles_per_mm,nps_horizontal,nps_vertical,nps_radial,"
              "nnps_horizontal,nnps_vertical,nnps_radial");
    // 65 rows, the same count and ROI size that the NPS test in the commands file checks, ending
    // at 0.5 cycles per pixel.
    EXPECT_EQ(Lines(FileContents(nps)), 1u + 65u);
    EXPECT_EQ(o.out.rfind("frames,rois,roi_size,mean,variance,nps_integral,", 0), 0u) << o.out;
    // The record's first three fields, on its second line: 2 frames, 98 ROIs, ROI size 128.
    EXPECT_NE(o.out.find("\n2,98,128,"), std::string::npos) << o.out;

    const std::string dqe = f.dir.file("dqe.csv");
    o = RunProgram({"--dqe", dqe, "--edge", f.edge, "--edge-region", "156,452,200,600", "--q",
                    "250000", "--pixel-pitch", "0.1", "--roi", "128", f.flatA, f.flatB});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(FirstLine(FileContents(dqe)), "cycles_per_pixel,cycles_per_mm,mtf,nnps,dqe");
    // The DQE table shares the NPS table's frequency count for a ROI of 128.
    EXPECT_EQ(Lines(FileContents(dqe)), 1u + 65u);
}

// A region without an edge is that file's error (exit 1), and the reason
// names the file.
TEST(QualityCommandLine, AFlatRegionIsTheFilesError) {
    const Files& f = Shared();
    // Columns 0 to 99 of a flat frame hold no edge.
    const Outcome o =
        RunProgram({"--mtf", f.dir.file("none.csv"), "--region", "0,0,100,600", f.flatA});
    // Exit 1 marks a failure of that file, apart from exit 2 for bad arguments.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(f.flatA + ": the region holds no edge"), std::string::npos) << o.err;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // The expected error must contain this text.
    const char* named; // the option the message names
};

// Bad numbers are usage errors (exit 2) that name the option.
TEST(QualityCommandLine, BadNumbersAreUsageErrors) {
    // The test creates none of the paths in these cases (o.csv, e.raw, f.raw); each case must fail
    // on its arguments alone.
    const UsageCase cases[] = {
        {"pitch 0", {"--mtf", "o.csv", "--pixel-pitch", "0", "e.raw"}, "--pixel-pitch"},
        {"pitch negative", {"--mtf", "o.csv", "--pixel-pitch", "-0.1", "e.raw"}, "--pixel-pitch"},
        {"pitch NaN", {"--nps", "o.csv", "--pixel-pitch", "nan", "f.raw"}, "--pixel-pitch"},
        {"pitch text", {"--nps", "o.csv", "--pixel-pitch", "0.1mm", "f.raw"}, "--pixel-pitch"},
        {"q 0",
         {"--dqe", "o.csv", "--edge", "e.raw", "--q", "0", "--pixel-pitch", "0.1", "f.raw"},
         "--q"},
        {"q NaN",
         {"--dqe", "o.csv", "--edge", "e.raw", "--q", "NaN", "--pixel-pitch", "0.1", "f.raw"},
         "--q"},
        {"q infinite",
         {"--dqe", "o.csv", "--edge", "e.raw", "--q", "inf", "--pixel-pitch", "0.1", "f.raw"},
         "--q"},
        {"no q", {"--dqe", "o.csv", "--edge", "e.raw", "--pixel-pitch", "0.1", "f.raw"}, "--q"},
        {"no pitch", {"--dqe", "o.csv", "--edge", "e.raw", "--q", "1e5", "f.raw"}, "--pixel-pitch"},
        {"no edge", {"--dqe", "o.csv", "--q", "1e5", "--pixel-pitch", "0.1", "f.raw"}, "--edge"},
        {"odd roi", {"--nps", "o.csv", "--roi", "127", "f.raw"}, "--roi"},
        {"tiny roi", {"--nps", "o.csv", "--roi", "8", "f.raw"}, "--roi"},
        {"roi 0", {"--nps", "o.csv", "--roi", "0", "f.raw"}, "--roi"},
        {"region leaves no roi",
         {"--nps", "o.csv", "--roi", "256", "--region", "0,0,300,200", "f.raw"},
         "--region"},
        {"default roi, small region",
         {"--nps", "o.csv", "--region", "0,0,255,600", "f.raw"},
         "--region"},
        {"dqe region leaves no roi",
         {"--dqe", "o.csv", "--edge", "e.raw", "--q", "1e5", "--pixel-pitch", "0.1", "--roi", "64",
          "--region", "0,0,63,600", "f.raw"},
         "--region"},
        {"edge region malformed",
         {"--dqe", "o.csv", "--edge", "e.raw", "--edge-region", "1,2,3", "--q", "1e5",
          "--pixel-pitch", "0.1", "f.raw"},
         "--edge-region"},
        {"edge with --mtf", {"--mtf", "o.csv", "--edge", "e.raw", "f.raw"}, "--edge"},
        {"roi with --mtf", {"--mtf", "o.csv", "--roi", "64", "f.raw"}, "--roi"},
        {"mtf of two files", {"--mtf", "o.csv", "a.raw", "b.raw"}, "--mtf"},
    };
    for (const UsageCase& c : cases) {
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 2) << c.name << ": " << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << c.name << ": " << o.err;
        // A usage error writes nothing to stdout.
        EXPECT_EQ(o.out, "") << c.name;
    }
}

} // namespace
