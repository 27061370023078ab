// The region statistics and the profiles against ImageJ itself: one macro
// opens each generated image and prints every figure with d2s(v, 9), and
// each must equal ours printed with nine decimals. One JVM serves all the
// measurements, as starting one costs some 0.3 s.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "DentalRAWReader.h"
#include "PixelSpan.h"
#include "Profiles.h"
#include "RegionStatistics.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"

namespace {

const char kImageJJar[] = "/usr/share/java/ij.jar";
constexpr int32_t kRows = DentalRAWReader::kHeight;

// The macro's helpers: each prints one line, "@" and the figures.
const char kMacroFunctions[] = R"(
function stats(x, y, w, h) {
  makeRectangle(x, y, w, h);
  List.setMeasurements;
  print("@ " + d2s(List.getValue("Area"), 0) + " " + d2s(List.getValue("Mean"), 9) + " "
        + d2s(List.getValue("StdDev"), 9) + " " + d2s(List.getValue("Min"), 9) + " "
        + d2s(List.getValue("Max"), 9) + " " + d2s(List.getValue("Median"), 9));
}
function printProfile(p) {
  texts = newArray(p.length);
  for (i = 0; i < p.length; i++)
    texts[i] = d2s(p[i], 9);
  print("@ " + String.join(texts, " "));
}
function columns(x, y, w, h) {
  makeRectangle(x, y, w, h);
  printProfile(getProfile());
}
function rows(x, y, w, h) {
  makeRectangle(x, y, w, h);
  setKeyDown("alt");
  p = getProfile();
  setKeyDown("none");
  printProfile(p);
}
function line(x1, y1, x2, y2) {
  makeLine(x1, y1, x2, y2);
  printProfile(getProfile());
}
)";

std::string Nine(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", v);
    return text;
}

std::string Exact(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// What one macro line asks for, and our answer as ImageJ prints it. ImageJ
// lists NaN for the columns or rows of a rectangle outside the image, which
// ours leaves out; the comparison drops them.
struct Request {
    std::string call;
    std::vector<std::string> ours;
};

std::string Call(const char* name, double a, double b, double c, double d) {
    return std::string(name) + "(" + Exact(a) + ", " + Exact(b) + ", " + Exact(c) + ", " +
           Exact(d) + ");";
}

std::vector<std::string> Printed(const std::vector<double>& values) {
    std::vector<std::string> out;
    for (double v : values)
        out.push_back(Nine(v));
    return out;
}

std::vector<Request> RequestsFor(const DentalRAWReader& reader) {
    const PixelSpan image = PixelSpan::Of(reader);
    const int32_t w = image.width;
    const ImageRegion regions[] = {
        {0, 0, w, kRows},               // the whole frame, from the reader's bins
        {17, 33, 250, 400},             // even count
        {101, 7, 333, 777},             // odd count
        {w - 40, kRows - 30, 100, 100}, // clipped at the bottom right
        {-20, -10, 60, 50},             // clipped at the top left
        {w / 2, 700, 1, 1},             // one pixel
        {w / 3, 0, 1, kRows},           // one column
        {0, 751, w, 1},                 // one row
    };
    std::vector<Request> requests;
    for (const ImageRegion& r : regions) {
        const RegionStatistics s = RegionStatistics::Of(reader, r);
        if (s.empty())
            continue;
        requests.push_back({Call("stats", r.x, r.y, r.width, r.height),
                            {std::to_string(s.n), Nine(s.mean), Nine(s.sd), Nine(s.min),
                             Nine(s.max), Nine(s.median)}});
    }
    const ImageRegion profiled[] = {regions[0], regions[1], regions[3],
                                    regions[4], regions[6], regions[7]};
    for (const ImageRegion& r : profiled) {
        requests.push_back({Call("columns", r.x, r.y, r.width, r.height),
                            Printed(Profiles::ColumnProfile(image, r))});
        requests.push_back(
            {Call("rows", r.x, r.y, r.width, r.height), Printed(Profiles::RowProfile(image, r))});
    }
    const double right = w;
    const double bottom = kRows;
    const double lines[][4] = {
        {10, 500, right - 10, 500},                 // horizontal, whole pixels
        {w / 4.0, 0, w / 4.0, bottom - 1},          // vertical, whole pixels
        {0, 200.5, right, 200.5},                   // a whole row: one sample short
        {123.25, 0, 123.25, bottom},                // a whole column likewise
        {0, 0, right - 1, bottom - 1},              // corner to corner
        {12.3, 45.6, 789.01, 1234.5},               // sub-pixel ends
        {-30.5, 800.2, right + 25.7, 760.9},        // out past both sides
        {0, bottom - 0.6, right - 1, bottom - 0.6}, // along the last row
        {right - 0.5, 3, right - 0.5, 900},         // along the last column
        {-0.75, -0.25, 3.5, 2.25},                  // in from the corner outside
        {5.5, 6.5, 5.5, 6.5},                       // one point
        {100.2, 100.7, 101.9, 102.1},               // shorter than two pixels
    };
    for (const auto& l : lines)
        requests.push_back({Call("line", l[0], l[1], l[2], l[3]),
                            Printed(Profiles::LineProfile(image, l[0], l[1], l[2], l[3]))});
    return requests;
}

// The output of `command`, and its exit status.
std::string RunCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    status = pclose(pipe);
    return out;
}

std::vector<std::string> Tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;)
        if (t != "@" && t != "NaN")
            tokens.push_back(t);
    return tokens;
}

struct TestImage {
    const char* name;
    std::function<std::vector<uint16_t>()> levels;
};

std::vector<uint16_t> Radiograph(int32_t width, int32_t bits, uint64_t seed) {
    SyntheticRadiographOptions o;
    o.width = width;
    o.bits = bits;
    o.seed = seed;
    return SyntheticRadiograph(o).Levels();
}

TEST(ImageJAgreement, StatisticsAndProfilesEqualImageJsToTheLastDigitItPrints) {
    ASSERT_TRUE(std::filesystem::exists(kImageJJar))
        << kImageJJar << " is missing: install Debian's imagej (scripts/common.sh lists it)";
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "ImageJ needs an X server: set DISPLAY to a 24-bit Xvfb";

    // A 12-bit and a 16-bit radiograph (the latter with a block at 65535, a
    // level the reader's bins leave out), and a 3-column image of levels
    // spread over the whole range, where every region and line meets an edge.
    const TestImage images[] = {
        {"radiograph12.raw", [] { return Radiograph(1200, 12, 1); }},
        {"radiograph16.raw",
         [] {
             std::vector<uint16_t> v = Radiograph(700, 16, 7);
             for (int32_t y = 20; y < 25; ++y)
                 for (int32_t x = 20; x < 25; ++x)
                     v[static_cast<size_t>(y) * 700 + x] = 65535;
             return v;
         }},
        {"spread.raw",
         [] {
             std::vector<uint16_t> v(3u * kRows);
             uint32_t state = 12345;
             for (uint16_t& level : v) {
                 state = state * 1664525u + 1013904223u;
                 level = static_cast<uint16_t>(state >> 16);
             }
             v[7] = 65535;
             return v;
         }},
    };

    TempDir dir;
    std::string macro = kMacroFunctions;
    std::vector<Request> requests;
    for (const TestImage& t : images) {
        const std::string path = dir.writeLevels(t.name, t.levels());
        DentalRAWReader reader;
        ASSERT_TRUE(reader.Load(path)) << path;
        macro += "run(\"Raw...\", \"open=[" + path +
                 "] image=[16-bit Unsigned] width=" + std::to_string(reader.Width()) +
                 " height=" + std::to_string(kRows) + " little-endian\");\n";
        for (Request& r : RequestsFor(reader)) {
            macro += r.call + "\n";
            requests.push_back(std::move(r));
        }
        macro += "close();\n";
    }
    const std::string macroPath = dir.file("measure.ijm");
    std::ofstream(macroPath) << macro;

    int status = 0;
    const std::string errors = dir.file("imagej.err");
    const std::string output = RunCommand("java -jar " + std::string(kImageJJar) + " -batch '" +
                                              macroPath + "' 2>'" + errors + "'",
                                          status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ImageJ failed (status " << status << "): " << FileContents(errors);

    std::vector<std::string> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("@", 0) == 0)
            answers.push_back(line);
    ASSERT_EQ(answers.size(), requests.size()) << output << FileContents(errors);
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].call);
        const std::vector<std::string> theirs = Tokens(answers[i]);
        const std::vector<std::string>& ours = requests[i].ours;
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t k = 0; k < ours.size(); ++k)
            ASSERT_EQ(theirs[k], ours[k]) << "value " << k;
    }
}

} // namespace
