/*
 * Tests the program's command line end to end. ParseCommandLine is checked directly against a
 * table of argument lists, while RunProgram runs the whole program on real files in a TempDir and
 * gives back its exit status, stdout and stderr. Status 2 marks a usage error, 1 a file that could
 * not be measured or an output that could not be written, and 0 success. Shared helpers build a
 * ramp image, split CSV text, read profiles back and run lists of refused commands. Fault
 * injectors such as FailingWrites, ScriptedReads and AllocationLimit are held only around the run
 * they are meant to disturb.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BatchStatistics.h"
#include "CommandLineOptions.h"
#include "DentalRAWReader.h"
#include "AllocationLimit.h"
#include "AtomicFile.h"
#include "FailingWrites.h"
#include "MeasurementRow.h"
#include "PixelSpan.h"
#include "ProgramRun.h"
#include "Profiles.h"
#include "RegionStatistics.h"
#include "PngReadBack.h"
#include "ReadSeam.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using Action = CommandLineOptions::Action;

// One row of the parse table: the expected action, the thread count (0 where -j is absent) and the
// files in the order given. Threads and files are compared only when the action is not a usage
// error.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    int threads;
    std::vector<std::string> files;
};

TEST(CommandLineOptions, ParsesEachFormInOnePlace) {
    const ParseCase cases[] = {
        {"no arguments", {}, Action::kWindow, 0, {}},
        {"a lone file opens the window", {"a.raw"}, Action::kWindow, 0, {"a.raw"}},
        {"a lone dash is a file name", {"-"}, Action::kWindow, 0, {"-"}},
        {"-- before a file opens the window",
         {"--", "-x.raw", "b"},
         Action::kWindow,
         0,
         {"-x.raw", "b"}},
        {"-- alone", {"--"}, Action::kWindow, 0, {}},
        {"help after other options", {"--stats", "--help", "a.raw"}, Action::kHelp, 0, {}},
        {"help before a mistake", {"--help", "--bogus"}, Action::kHelp, 0, {}},
        {"a mistake before help", {"--bogus", "--help"}, Action::kUsageError, 0, {}},
        {"version before help", {"--version", "-h"}, Action::kVersion, 0, {}},
        {"short help", {"-h"}, Action::kHelp, 0, {}},
        {"version", {"--version"}, Action::kVersion, 0, {}},
        {"stats", {"--stats", "a", "b"}, Action::kStats, 0, {"a", "b"}},
        {"-j N", {"-j", "3", "--stats", "a"}, Action::kStats, 3, {"a"}},
        {"-jN", {"--stats", "-j12", "a"}, Action::kStats, 12, {"a"}},
        {"--jobs=N", {"--stats", "--jobs=2", "a"}, Action::kStats, 2, {"a"}},
        {"-- ends the options",
         {"--stats", "--", "-x.raw", "--json"},
         Action::kStats,
         0,
         {"-x.raw", "--json"}},
        {"export", {"--export", "o.png", "a"}, Action::kExport, 0, {"a"}},
        {"export=", {"a", "--export=o.png", "--16bit"}, Action::kExport, 0, {"a"}},
        {"unknown option", {"--bogus", "a"}, Action::kUsageError, 0, {}},
        {"-j without a number", {"--stats", "a", "-j"}, Action::kUsageError, 0, {}},
        {"-j 0", {"--stats", "-j", "0", "a"}, Action::kUsageError, 0, {}},
        {"-j not a number", {"--stats", "-j", "2x", "a"}, Action::kUsageError, 0, {}},
        {"stats without files", {"--stats", "--json"}, Action::kUsageError, 0, {}},
        {"stats and export", {"--stats", "--export", "o.png", "a"}, Action::kUsageError, 0, {}},
        {"export of two files", {"--export", "o.png", "a", "b"}, Action::kUsageError, 0, {}},
        {"export without a name", {"a", "--export"}, Action::kUsageError, 0, {}},
        {"16-bit through a window",
         {"--export", "o.png", "--16bit", "--threshold", "a"},
         Action::kUsageError,
         0,
         {}},
        {"json alone", {"--json", "a"}, Action::kUsageError, 0, {}},
        {"files keep their order around options",
         {"b", "--stats", "a", "-j", "2", "--", "c"},
         Action::kStats,
         2,
         {"b", "a", "c"}},
        {"two exports",
         {"--export", "a.png", "--export", "b.png", "x"},
         Action::kUsageError,
         0,
         {}},
        {"an option is no export name",
         {"--export", "--threshold", "x"},
         Action::kUsageError,
         0,
         {}},
        {"export= may name any file", {"--export=-o.png", "x"}, Action::kExport, 0, {"x"}},
        {"no abbreviated long option", {"--stat", "a"}, Action::kUsageError, 0, {}},
        {"a value for an option without one",
         {"--stats", "--json=1", "a"},
         Action::kUsageError,
         0,
         {}},
        {"unknown short option", {"--stats", "-x", "a"}, Action::kUsageError, 0, {}},
        {"stats of a region", {"--region=-5,2,3,4", "--stats", "a"}, Action::kStats, 0, {"a"}},
        {"profile", {"a", "--profile", "rows", "--output", "o.csv"}, Action::kProfile, 0, {"a"}},
        {"profile of a region",
         {"--profile=columns", "--region", "1,2,3,4", "--output=o.csv", "a"},
         Action::kProfile,
         0,
         {"a"}},
        {"line profile",
         {"--profile", "0,0,1.5,-2", "--output", "o", "a"},
         Action::kProfile,
         0,
         {"a"}},
        {"profile without output", {"--profile", "rows", "a"}, Action::kUsageError, 0, {}},
        {"profile of two files",
         {"--profile", "rows", "--output", "o", "a", "b"},
         Action::kUsageError,
         0,
         {}},
        {"a line takes no region",
         {"--profile", "0,0,5,5", "--region", "0,0,2,2", "--output", "o", "a"},
         Action::kUsageError,
         0,
         {}},
        {"region alone", {"--region", "0,0,2,2", "a"}, Action::kUsageError, 0, {}},
        {"region with export",
         {"--export", "o.png", "--region", "0,0,2,2", "a"},
         Action::kUsageError,
         0,
         {}},
        {"output with stats", {"--stats", "--output", "o.csv", "a"}, Action::kUsageError, 0, {}},
        {"stats and profile",
         {"--stats", "--profile", "rows", "--output", "o", "a"},
         Action::kUsageError,
         0,
         {}},
        {"an option is no output name",
         {"--profile", "rows", "--output", "--json", "a"},
         Action::kUsageError,
         0,
         {}},
        {"two regions of one profile",
         {"--profile", "rows", "--region", "0,0,1,1", "--region", "0,0,2,2", "--output", "o", "a"},
         Action::kUsageError,
         0,
         {}},
        {"two regions of one noise measure",
         {"--noise", "--region", "0,0,1,1", "--region", "0,0,2,2", "a", "b"},
         Action::kUsageError,
         0,
         {}},
        {"stats of two regions",
         {"--stats", "--region", "0,0,1,1", "--region", "0,0,2,2", "a"},
         Action::kStats,
         0,
         {"a"}},
        {"average", {"--average", "m.raw", "a", "b"}, Action::kAverage, 0, {"a", "b"}},
        {"average of nothing", {"--average", "m.raw"}, Action::kUsageError, 0, {}},
        {"defects of two files", {"--defects", "d.csv", "a", "b"}, Action::kDefects, 0, {"a", "b"}},
    };
    // Each case is parsed twice from the same argv, so state kept between parses, such as a
    // position in a static variable, would show as a different second result.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // argv[0] is the program name, as in main, so the arguments under test start at index 1.
        std::vector<const char*> argv = {"dental-raw-viewer"};
        for (const std::string& a : c.args)
            argv.push_back(a.c_str());
        // A copy of the pointer array shows whether the parser reordered argv, as a permuting
        // option parser would.
        const std::vector<const char*> given = argv;
        const auto o = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(argv, given) << "the arguments are left in their order";
        const auto again = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(again.action, o.action) << "a second parse in the process starts afresh";
        EXPECT_EQ(again.files, o.files);
        EXPECT_EQ(o.action, c.action);
        // Wanted is true for every action except kWindow, including help, version and usage
        // errors.
        EXPECT_EQ(CommandLine::Wanted(o), c.action != Action::kWindow);
        std::string opened = "none";
        // WindowFile reports the first file only for a window action that has files. Otherwise
        // `opened` must keep "none", for example with "--" alone or after a usage error.
        const bool opens = CommandLine::WindowFile(o, opened);
        const bool window = c.action == Action::kWindow && !c.files.empty();
        EXPECT_EQ(opens, window);
        EXPECT_EQ(opened, window ? c.files[0] : "none");
        // A usage error only has to carry a message; its threads and files are left unchecked.
        if (c.action == Action::kUsageError) {
            EXPECT_FALSE(o.error.empty());
            continue;
        }
        EXPECT_EQ(o.threads, c.threads);
        // Help and version skip the file check, since "--stats --help a.raw" still names a.raw
        // while the table expects no files.
        if (c.action != Action::kHelp && c.action != Action::kVersion) {
            EXPECT_EQ(o.files, c.files);
        }
    }
}

TEST(CommandLine, VersionHelpAndUsageGoWhereTheyBelong) {
    // RunProgram runs the whole program with these arguments and returns its status, stdout and
    // stderr.
    const Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dental-raw-viewer 0.1.2.42\n");
    const Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind("Usage: dental-raw-viewer", 0), 0u);
    EXPECT_EQ(help.err, "");
    const Outcome bad = RunProgram({"--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    // The reason and one line pointing to the help, not the help itself.
    EXPECT_EQ(bad.err, "dental-raw-viewer: unknown option '--bogus'\n"
                       "Try 'dental-raw-viewer --help' for more information.\n");
}

// A usage error is its reason, naming the option, and one line pointing to
// --help. Each case was once worded wrong: an error that named no option,
// left out commands, or disagreed with another about --region.
TEST(CommandLine, UsageErrorsNameTheOptionAndPointToHelp) {
    // Each reason is the whole text between the program-name prefix and the line pointing to
    // --help.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--json", "a.raw"},
         "--json belongs to --stats, --noise, --defects, --mtf, --nps, --dqe, --ptc and "
         "--uniformity"},
        {{"--stats", "-j", "0", "a.raw"}, "-j must be a whole number of threads from 1: '0'"},
        {{"--stats", "--jobs=0", "a.raw"}, "--jobs must be a whole number of threads from 1: '0'"},
        {{"--export", "o.png", "--region", "0,0,1,1", "a.raw"},
         "--region belongs to --stats, --profile, --noise, --mtf, --nps, --dqe, --ptc and "
         "--uniformity, not to --export"},
        {{"--defects", "o.csv", "--region", "0,0,1,1", "a.raw"},
         "--region belongs to --stats, --profile, --noise, --mtf, --nps, --dqe, --ptc and "
         "--uniformity, not to --defects"},
        {{"--noise", "-j", "2", "a.raw", "b.raw"},
         "-j belongs to --stats, --ptc, --uniformity and --report, not to --noise"},
        {{"--stats", "--output", "o.csv", "a.raw"},
         "--output belongs to --profile, not to --stats"},
        {{"--defects", "o.csv", "--under", "2", "--over", "1.1", "a.raw"},
         "--under must be below --over: 2 is not below 1.1"},
        {{"--stats", "--under", "1.5", "a.raw"},
         "--under must be below --over: 1.5 is not below 1.3"},
        {{"--defects", "o.csv", "--over", "0.5", "a.raw"},
         "--under must be below --over: 0.6 is not below 0.5"},
        {{"--stats", "--export", "o.png", "a.raw"},
         "only one of --stats, --export, --profile, --noise, --defects, --mtf, --nps, --dqe, "
         "--average, --ptc, --uniformity and --report can be given"},
        {{"--profile", "rows", "a.raw"}, "--profile needs --output OUT.csv"},
        {{"--noise", "a.raw"}, "--noise needs exactly two FILEs, A and B"},
        {{"--stats", "--json"}, "--stats needs at least one FILE"},
        {{"--export", "o.png", "a.raw", "b.raw"}, "--export needs exactly one FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        // The message is compared whole, so an extra line, a missing newline or the full help text
        // would fail.
        EXPECT_EQ(o.err, "dental-raw-viewer: " + c.reason +
                             "\nTry 'dental-raw-viewer --help' for more information.\n");
    }
    // The factors in their order are taken, and --noise measures a region.
    const char* const factors[] = {
        "dental-raw-viewer", "--defects", "o.csv", "--under", "1.1", "--over", "2", "a"};
    // The three threshold refusals above imply defaults of --under 0.6 and --over 1.3: --under 1.5
    // alone fails against 1.3, and --over 0.5 alone fails against 0.6. Here 1.1 lies below 2, so
    // the parse must succeed.
    const CommandLineOptions d = ParseCommandLine(8, factors);
    EXPECT_EQ(d.action, Action::kDefects) << d.error;
    // One --region is accepted with --noise (only two are refused), and it is stored as given.
    const char* const noise[] = {"dental-raw-viewer", "--noise", "--region", "1,2,3,4", "a", "b"};
    const CommandLineOptions n = ParseCommandLine(6, noise);
    ASSERT_EQ(n.action, Action::kNoise) << n.error;
    EXPECT_EQ(n.region, (ImageRegion{1, 2, 3, 4}));
}

TEST(CommandLineOptions, RegionAndProfileNumbers) {
    // Line ends are parsed as doubles, so an exponent form like -1e2 becomes -100 and fractions
    // such as 1504.25 are kept.
    const char* const argv[] = {"dental-raw-viewer", "--profile", "0.5,-1e2,3,1504.25",
                                "--output",          "o.csv",     "a"};
    const CommandLineOptions line = ParseCommandLine(6, argv);
    ASSERT_EQ(line.action, Action::kProfile) << line.error;
    EXPECT_EQ(line.profile, CommandLineOptions::Profile::kLine);
    EXPECT_EQ(std::vector<double>(line.line, line.line + 4),
              (std::vector<double>{0.5, -100, 3, 1504.25}));
    EXPECT_EQ(line.output, "o.csv");
    // Region coordinates take the whole int32 range. INT32_MIN as x and INT32_MAX as width are
    // accepted, because width and height are positive.
    const char* const stats[] = {"dental-raw-viewer", "--stats", "--region",
                                 "-2147483648,7,2147483647,1", "a"};
    const CommandLineOptions region = ParseCommandLine(5, stats);
    ASSERT_EQ(region.action, Action::kStats) << region.error;
    EXPECT_TRUE(region.regionGiven);
    EXPECT_EQ(region.region, (ImageRegion{INT32_MIN, 7, INT32_MAX, 1}));
}

// Every malformed value is refused before a file is read, and the message
// names the option it came with.
TEST(CommandLine, BadNumbersAreUsageErrorsNamingTheOption) {
    // Region values must be exactly four comma-separated plain decimal integers within int32, with
    // width and height above zero. Profile values must be rows, columns (lower case only) or four
    // finite numbers, and a coordinate of 1e8 is refused.
    const struct {
        const char* option;
        const char* value;
    } cases[] = {
        {"--region", "1,2,3"},
        {"--region", "1,2,3,4,5"},
        {"--region", "1,2,-3,4"},
        {"--region", "1,2,3,0"},
        {"--region", "1,2,2147483648,4"},
        {"--region", "-2147483649,2,3,4"},
        {"--region", "a,b,c,d"},
        {"--region", "1,2,3,4x"},
        {"--region", "1,2,3,4,"},
        {"--region", " 1,2,3,4"},
        {"--region", "+1,2,3,4"},
        {"--region", "1,,3,4"},
        {"--region", "1.5,2,3,4"},
        {"--region", "nan,2,3,4"},
        {"--region", ""},
        {"--profile", "1,2,3"},
        {"--profile", "row"},
        {"--profile", "nan,0,1,1"},
        {"--profile", "0,0,inf,1"},
        {"--profile", "0,0,1,1junk"},
        {"--profile", "1e999,0,0,0"},
        {"--profile", "0,0,1e8,0"},
        {"--profile", "0,0,1,"},
        {"--profile", "Columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::vector<std::string> args = {c.option, c.value, "a.raw"};
        // Each value gets what makes the rest of the command valid: --stats for a region, --output
        // for a profile. That leaves the value as the only fault.
        if (std::string(c.option) == "--region")
            args.push_back("--stats");
        else
            args.insert(args.end(), {"--output", "o.csv"});
        const Outcome o = RunProgram(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        // Only the start of the message is compared: the program name, the word "option" and the
        // option's name.
        EXPECT_EQ(o.err.rfind("dental-raw-viewer: option " + std::string(c.option), 0), 0u)
            << o.err.substr(0, o.err.find('\n'));
    }
    // With the option last and nothing after it, the message must say that the option needs a
    // value.
    for (const char* option : {"--region", "--profile", "--output"}) {
        const Outcome o = RunProgram({"--stats", "a.raw", option});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind("dental-raw-viewer: option " + std::string(option) + " needs", 0), 0u)
            << o.err.substr(0, o.err.find('\n'));
    }
}

// Neighbouring pixels differ in both directions and no two rows or columns
// have the same mean, so a profile or region shifted by one pixel fails.
std::vector<uint16_t> Ramp(int32_t width) {
    // The image has 1504 rows of `width` columns, the same height as every image in these tests.
    std::vector<uint16_t> levels(static_cast<size_t>(width) * 1504);
    // Each level is (37x + 11y + (xy mod 7)) mod 4000 + 100, so levels stay within 100..4099. For
    // example, x 1 and y 1 give 37 + 11 + 1 = 49, which is level 149.
    for (int32_t y = 0; y < 1504; ++y)
        for (int32_t x = 0; x < width; ++x)
            levels[static_cast<size_t>(y) * width + x] =
                static_cast<uint16_t>((x * 37 + y * 11 + (x * y) % 7) % 4000 + 100);
    // One pixel, at column 3 and row 5, is raised to 65535, far above the ramp's 4099. A maximum
    // or median taken over the wrong pixels then shows.
    levels[5 * width + 3] = 65535;
    return levels;
}

// Splits at every comma and keeps empty fields: "a,,b" gives three fields and "" gives one empty
// field. A record's field count is therefore its comma count plus one.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        // With no comma left, `comma` is npos and `comma - start` is huge, so substr takes the
        // rest of the line.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// Only newline-terminated lines are returned. Text after the last newline is dropped, and an empty
// string gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The text must read back, whole, to exactly the double computed.
void ExpectFigure(const std::string& text, double want, const std::string& what) {
    char* end = nullptr;
    const double got = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text, ending at the terminator, and give exactly `want`. A
    // figure printed with too few digits, such as a rounded mean, fails.
    EXPECT_TRUE(!text.empty() && *end == 0 && got == want)
        << what << ": '" << text << "', want " << std::to_string(want);
}

// The whole image's mean and SD follow the fields that were there before;
// the region's fields follow them, the region clipped to each file.
TEST(BatchStatistics, MeanSdAndARegionClippedToEachFile) {
    TempDir dir;
    const std::string wide = dir.writeLevels("wide.raw", Ramp(40));
    const std::string narrow = dir.writeLevels("narrow.raw", Ramp(20));
    const std::string tiny = dir.writeLevels("tiny.raw", Ramp(8));
    // The asked region starts at x 10, y 1400 and is 25 wide and 300 high. On the 40-wide ramp it
    // is clipped to rows 1400..1503, height 104. On the 20-wide ramp it is also clipped to columns
    // 10..19, width 10. The 8-wide image ends before column 10, so the region misses it.
    const ImageRegion asked{10, 1400, 25, 300};
    const Outcome o =
        RunProgram({"--stats", "--region", "10,1400,25,300", "-j", "2", wide, narrow, tiny});
    // The status is 1 because one record is an error, although the other two files are measured.
    EXPECT_EQ(o.status, 1) << "the region misses tiny.raw";
    const std::vector<std::string> lines = Lines(o.out);
    // The output is a header and one record per file, in the order the files were given, even with
    // two worker threads.
    ASSERT_EQ(lines.size(), 4u) << o.out;
    EXPECT_EQ(lines[0], "path,pixels,width,height,min,mid,max,threshold_min,threshold_max,"
                        "threshold_wide,zero_pixels,saturated_pixels,error,mean,sd,region_x,"
                        "region_y,region_width,region_height,region_n,region_mean,region_sd,"
                        "region_min,region_max,region_median,region_snr");
    const struct {
        const std::string& file;
        int32_t width;
        ImageRegion measured;
    } files[] = {{wide, 40, {10, 1400, 25, 104}}, {narrow, 20, {10, 1400, 10, 104}}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i].file);
        const std::vector<uint16_t> levels = Ramp(files[i].width);
        const PixelSpan image{levels.data(), files[i].width, 1504};
        // The expected figures come from RegionStatistics run in this process on the same Ramp
        // levels, once for the whole image and once for the asked region.
        const RegionStatistics whole =
            RegionStatistics::Of(image, ImageRegion{0, 0, files[i].width, 1504});
        const RegionStatistics region = RegionStatistics::Of(image, asked);
        // The test's own clipping expectation is checked before the CSV, so a wrong table entry is
        // reported as such.
        ASSERT_EQ(region.region, files[i].measured);
        const std::vector<std::string> f = Fields(lines[i + 1]);
        ASSERT_EQ(f.size(), 26u) << lines[i + 1];
        EXPECT_EQ(f[0], files[i].file);
        EXPECT_EQ(f[12], "") << "no error";
        ExpectFigure(f[13], whole.mean, "mean");
        ExpectFigure(f[14], whole.sd, "sd");
        // Fields 15 to 19 are the measured region's x, y, width, height and pixel count, all
        // printed as integers.
        const std::vector<std::string> integers(f.begin() + 15, f.begin() + 20);
        EXPECT_EQ(integers, (std::vector<std::string>{std::to_string(files[i].measured.x),
                                                      std::to_string(files[i].measured.y),
                                                      std::to_string(files[i].measured.width),
                                                      std::to_string(files[i].measured.height),
                                                      std::to_string(region.n)}));
        ExpectFigure(f[20], region.mean, "region mean");
        ExpectFigure(f[21], region.sd, "region sd");
        EXPECT_EQ(f[22], std::to_string(region.min));
        EXPECT_EQ(f[23], std::to_string(region.max));
        EXPECT_EQ(f[24], std::to_string(region.median));
        // The region SNR must be present for these regions, and its CSV field must read back to
        // exactly that double.
        ASSERT_TRUE(region.snr);
        ExpectFigure(f[25], *region.snr, "region snr");
    }
    const std::vector<std::string> missed = Fields(lines[3]);
    ASSERT_EQ(missed.size(), 26u) << lines[3];
    // The missed file still reports its path, its pixel count of 8 x 1504 = 12032, its width 8 and
    // its height 1504.
    EXPECT_EQ(std::vector<std::string>(missed.begin(), missed.begin() + 4),
              (std::vector<std::string>{tiny, "12032", "8", "1504"}))
        << "the file's own facts stay";
    EXPECT_EQ(missed[12], "the region lies outside the image");
    // The whole-image mean is still given for the missed file, while every region field from 15 on
    // is empty.
    EXPECT_NE(missed[13], "");
    EXPECT_EQ(std::vector<std::string>(missed.begin() + 15, missed.end()),
              std::vector<std::string>(11, ""));

    // Without --region the records have 15 fields and the status is 0.
    const Outcome alone = RunProgram({"--stats", wide, narrow});
    EXPECT_EQ(alone.status, 0);
    const std::vector<std::string> plain = Lines(alone.out);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(Fields(plain[0]).size(), 15u);
    // The appended comma makes the check fail if the region record merely extends the plain
    // record's last field instead of starting a new field after it.
    EXPECT_EQ(plain[1] + ",", lines[1].substr(0, plain[1].size() + 1))
        << "a region adds fields and changes none";
}

// The profile read back from the CSV, each value as exactly the double.
std::vector<double> ReadProfile(const std::string& path) {
    // The header must be exactly "index,value"; anything else gives an empty result.
    const std::vector<std::string> lines = Lines(FileContents(path));
    if (lines.empty() || lines[0] != "index,value")
        return {};
    std::vector<double> values;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        char* end = nullptr;
        // strtod runs only when there are two fields, so f[1] is never read out of range.
        const double v = f.size() == 2 ? std::strtod(f[1].c_str(), &end) : 0;
        // Any malformed line makes the whole result empty, and an empty result never equals an
        // expected profile. Malformed means not two fields, an index out of sequence from 0, an
        // empty value, or text after the number.
        if (f.size() != 2 || f[0] != std::to_string(i - 1) || f[1].empty() || *end != 0)
            return {};
        values.push_back(v);
    }
    return values;
}

TEST(ProfileExport, WritesTheProfileThatProfilesGives) {
    TempDir dir;
    const std::vector<uint16_t> levels = Ramp(40);
    // The expected profiles come from Profiles, run in this process on the same levels the program
    // reads from in.raw.
    const PixelSpan image{levels.data(), 40, 1504};
    const std::string input = dir.writeLevels("in.raw", levels);
    const std::string out = dir.file("out.csv");
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<double> want;
    } cases[] = {
        {"columns of a region",
         {"--profile", "columns", "--region", "5,10,12,30"},
         Profiles::ColumnProfile(image, {5, 10, 12, 30})},
        {"rows of the whole image",
         {"--profile", "rows"},
         Profiles::RowProfile(image, {0, 0, 40, 1504})},
        {"columns clipped at the corner",
         {"--profile", "columns", "--region", "-5,1500,20,10"},
         Profiles::ColumnProfile(image, {0, 1500, 15, 4})},
        {"a line with fractional ends",
         {"--profile", "0.5,3.25,30.75,200.5"},
         Profiles::LineProfile(image, 0.5, 3.25, 30.75, 200.5)},
        {"a whole row, as long as the width: one sample short, as in ImageJ",
         {"--profile", "0,10,40,10"},
         std::vector<double>(levels.begin() + 10 * 40, levels.begin() + 11 * 40)},
        {"a whole column, 1504 long: likewise",
         {"--profile", "3,0,3,1504"},
         Profiles::RowProfile(image, {3, 0, 1, 1504})},
        {"a line as long as the diagonal, corner to corner",
         {"--profile", "-0.5,-0.5,39.5,1503.5"},
         Profiles::LineProfile(image, -0.5, -0.5, 39.5, 1503.5)},
        {"a line running off the image",
         {"--profile", "35,1490,45.5,1510"},
         Profiles::LineProfile(image, 35, 1490, 45.5, 1510)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.want.empty());
        std::vector<std::string> args = c.options;
        // Every case writes to the same output name, so each run replaces the profile written by
        // the one before.
        args.insert(args.end(), {"--output", out, input});
        const Outcome o = RunProgram(args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out + o.err, "");
        // Values are compared as exact doubles, so any rounding in the CSV shows.
        EXPECT_EQ(ReadProfile(out), c.want);
    }
    // `out` now holds the last case's profile. That line runs 10.5 pixels across and 20 down, and
    // sqrt(110.25 + 400) gives its length.
    EXPECT_EQ(ReadProfile(out).size(), 24u) << "the last line, 22.59 long: 23 steps, 24 samples";
}

// A command that must be refused: a name for the trace, its arguments, the
// reason it prints, and whether the disk fills up while it writes.
struct Refusal {
    // The expected stderr text after the "dental-raw-viewer: " prefix, without the trailing
    // newline.
    const char* name;
    std::vector<std::string> args;
    std::string message;
    bool injectFullDisk;
};

// Runs each refusal with `earlier` at `out` first, the disk filling up after
// `fullDiskAfter` bytes where the case says so: each exits 1, prints nothing
// on stdout and its reason on stderr, and leaves `out` as it was; `check`
// adds what else must hold after each.
void ExpectRefusals(
    const std::vector<Refusal>& cases, const std::string& out, const std::string& earlier,
    size_t fullDiskAfter, const std::function<void()>& check = [] {}) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier contents are written again before each case, so damage left by one case
        // cannot be hidden by the next.
        std::ofstream(out) << earlier;
        std::unique_ptr<FailingWrites> failing;
        if (c.injectFullDisk)
            failing = std::make_unique<FailingWrites>(fullDiskAfter, ENOSPC);
        const Outcome o = RunProgram(c.args);
        // The injector is dropped right after the run, so the test's own file reads below are not
        // disturbed.
        failing.reset();
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "dental-raw-viewer: " + c.message + "\n");
        // The output must still hold exactly the earlier bytes after the refusal.
        EXPECT_EQ(FileContents(out), earlier);
        check();
    }
}

// Counts the direct entries of the folder, files and directories alike, without descending into
// them.
size_t EntriesIn(const std::string& folder) {
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        (void)e;
        ++entries;
    }
    return entries;
}

// Every failure says which file and why, exits 1 and leaves the earlier
// profile as it was, with no temporary file beside it.
TEST(ProfileExport, FailuresLeaveTheEarlierFile) {
    TempDir dir;
    const std::string input = dir.writeLevels("in.raw", Ramp(40));
    // The capture's bytes are kept so the test can confirm that no refusal, above all the one
    // naming the input as output, touched it.
    const std::string capture = FileContents(input);
    const std::string other = dir.writeLevels("other.raw", Ramp(8));
    const std::string out = dir.file("out.csv");
    const std::string earlier = "index,value\n0,1\n";
    // The 40 x 1504 image's diagonal is sqrt(1600 + 2262016), about 1504.5, far below 67108000.
    // The message prints the diagonal through MeasurementRow::Figure, as the program does.
    const std::vector<Refusal> cases = {
        {"region outside",
         {"--profile", "rows", "--region", "40,0,5,5", "--output", out, input},
         input + ": the region lies outside the image (40 x 1504)",
         false},
        {"missing input",
         {"--profile", "rows", "--output", out, dir.file("missing.raw")},
         dir.file("missing.raw") + ": cannot open: No such file or directory",
         false},
        {"disk full midway",
         {"--profile", "0,0,30,1500", "--output", out, input},
         "cannot write " + out + ": No space left on device",
         true},
        {"the input in the output's place",
         {"--profile", "rows", "--output", input, input},
         "refusing to replace " + input + ": it is the FILE being measured",
         false},
        {"a line longer than the image's diagonal",
         {"--profile", "0,0,67108000,0", "--output", out, input},
         input + ": the line is 67108000 pixels long, longer than the image's diagonal (" +
             MeasurementRow::Figure(std::sqrt(40.0 * 40.0 + 1504.0 * 1504.0)) + ")",
         false},
        {"a file that is no profile",
         {"--profile", "rows", "--output", other, input},
         "refusing to replace " + other +
             ": it is not a profile (its first line is not index,value)",
         false},
    };
    // With a limit of 1000 bytes, the roughly 1500-sample line profile starts to be written before
    // the disk is full.
    ExpectRefusals(cases, out, earlier, /*fullDiskAfter=*/1000);
    EXPECT_EQ(FileContents(input), capture);
    // Exactly three entries remain: missing.raw was never created and no temporary file is left.
    EXPECT_EQ(EntriesIn(dir.path()), 3u) << "in.raw, other.raw and out.csv, nothing more";
    // After the refusals, a valid run still replaces the earlier profile. Rows of the 40 x 1504
    // image give 1504 values.
    EXPECT_EQ(RunProgram({"--profile", "rows", "--output", out, input}).status, 0)
        << "an earlier profile is replaced";
    EXPECT_EQ(ReadProfile(out).size(), 1504u);
    // One saved again by a Windows editor, with CRLF line ends, is one too.
    std::ofstream(out, std::ios::binary | std::ios::trunc) << "index,value\r\n0,1\r\n";
    const Outcome crlf = RunProgram({"--profile", "columns", "--output", out, input});
    EXPECT_EQ(crlf.status, 0) << crlf.err;
    // The columns profile of the 40-wide image has 40 values, which shows the CRLF file was
    // replaced.
    EXPECT_EQ(ReadProfile(out).size(), 40u);
}

// Two whole rows more than the picture's and 5 pixels beyond the last row,
// which the picture leaves out as the window does.
class ExportTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string input;
    DentalRAWReader reader;
    // The image width; SetUp checks that the reader sees 150 x 1504 pixels plus the 5 appended
    // ones.
    static constexpr int kWidth = 150;

    void SetUp() override {
        SyntheticRadiographOptions options;
        options.width = kWidth;
        options.seed = 4;
        input = dir.file("in.raw");
        ASSERT_TRUE(SyntheticRadiograph(options).Write(input));
        {
            std::ofstream extra(input, std::ios::binary | std::ios::app);
            // Ten extra bytes are five 16-bit pixels past the last whole row, so PixelCount is 150
            // x 1504 + 5 = 225605.
            extra.write("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);
        }
        // Load takes a wide-character path, so each byte of the name is widened into one wide
        // character.
        const std::wstring wide(input.begin(), input.end());
        ASSERT_TRUE(reader.Load(wide.c_str()));
        ASSERT_EQ(reader.PixelCount(), kWidth * 1504 + 5);
    }

    // Keeps the first kWidth x 1504 values, dropping the 5 trailing pixels that the PNG leaves
    // out.
    template <class T> static std::vector<T> WholeRows(const std::vector<T>& v) {
        return std::vector<T>(v.begin(), v.begin() + kWidth * 1504);
    }
};

TEST_F(ExportTest, FullRangeAndThresholdRendersReadBackByteForByte) {
    ThresholdInfo window;
    // The synthetic capture must have a threshold window, or the --threshold case would have
    // nothing to compare with.
    ASSERT_TRUE(reader.DetectThreshold(window));
    std::vector<uint8_t> full, windowed;
    ASSERT_TRUE(reader.Get8bitImage(full, 1));
    ASSERT_TRUE(reader.GetThresholded8bit(window, windowed));
    // The two in-process renders must differ, or the two cases could not tell the options apart.
    ASSERT_NE(full, windowed);

    const struct {
        const char* option;
        const std::vector<uint8_t>& want;
    } cases[] = {{nullptr, full}, {"--threshold", windowed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "full range");
        std::vector<std::string> args = {"--export", dir.file("out.png"), input};
        if (c.option)
            args.push_back(c.option);
        const Outcome o = RunProgram(args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out + o.err, "");
        PngReadBack png;
        ASSERT_TRUE(png.Read(dir.file("out.png")));
        EXPECT_EQ(png.width, kWidth);
        EXPECT_EQ(png.height, 1504);
        EXPECT_EQ(png.depth, 8);
        EXPECT_EQ(png.channels, "gray");
        // The pixels are compared with == inside EXPECT_TRUE, so a mismatch is reported once
        // rather than pixel by pixel.
        EXPECT_TRUE(png.grey8 == WholeRows(c.want));
    }
}

TEST_F(ExportTest, SixteenBitKeepsTheLevels) {
    const Outcome o = RunProgram({"--export", dir.file("levels.png"), "--16bit", input});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<uint16_t> levels;
    // The reference levels come from the reader loaded in SetUp, and WholeRows drops the 5
    // trailing pixels.
    ASSERT_TRUE(reader.GetPixels(levels));
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("levels.png")));
    EXPECT_EQ(png.depth, 16);
    EXPECT_EQ(png.channels, "gray");
    EXPECT_TRUE(png.grey16 == WholeRows(levels));
}

// An earlier export: only a file that starts as a PNG may be replaced.
const std::string kEarlierPng = "\x89PNG\r\n\x1a\nearlier";

// Every failure says which file and why, exits 1 and leaves what was at the
// output name as it was.
TEST_F(ExportTest, FailuresLeaveTheEarlierFile) {
    const std::string out = dir.file("out.png");
    // A flat image of 2 x 1504 pixels, all 700, in which no threshold window can be found.
    std::vector<uint16_t> flat(1504 * 2, 700);
    const std::string flatFile = dir.writeLevels("flat.raw", flat);
    // Three pixels are fewer than 1504, so the file holds no whole row: its width works out to 0.
    const std::string tiny = dir.writeLevels("tiny.raw", {1, 2, 3});
    // A directory stands at an output name, so the program has to fail when it tries to write
    // there.
    fs::create_directory(dir.file("dir.png"));
    const std::vector<Refusal> cases = {
        {"missing input",
         {"--export", out, dir.file("missing.raw")},
         dir.file("missing.raw") + ": cannot open: No such file or directory",
         false},
        {"no whole row",
         {"--export", out, tiny},
         tiny + ": no whole row of pixels (an image has 1504 rows)",
         false},
        {"no window",
         {"--export", out, "--threshold", flatFile},
         flatFile + ": no threshold window found",
         false},
        {"directory in the way",
         {"--export", dir.file("dir.png"), input},
         "cannot write " + dir.file("dir.png") + ": Is a directory",
         false},
        {"vanished folder",
         {"--export", dir.file("gone/out.png"), input},
         "cannot write " + dir.file("gone/out.png") + ": No such file or directory",
         false},
        {"disk full midway",
         {"--export", out, "--16bit", input},
         "cannot write " + out + ": No space left on device",
         true},
    };
    // With the 16-bit export, 20000 bytes are written before the disk is full. The check confirms
    // that nothing was ever written inside dir.png.
    ExpectRefusals(cases, out, kEarlierPng, /*fullDiskAfter=*/20000,
                   [&] { EXPECT_TRUE(fs::is_empty(dir.file("dir.png"))); });
    // Five entries remain: the missing folder "gone" was not created and no temporary file is
    // left.
    EXPECT_EQ(EntriesIn(dir.path()), 5u)
        << "in.raw, flat.raw, tiny.raw, dir.png and out.png, nothing more";
}

// With the two names swapped, or one name given twice, the export would
// replace the capture itself.
TEST_F(ExportTest, ReplacesNeitherTheFileReadNorAFileThatIsNotAPng) {
    const std::string capture = FileContents(input);
    const std::string png = dir.file("earlier.png");
    // A real export gives an earlier PNG that later runs may replace.
    ASSERT_EQ(RunProgram({"--export", png, input}).status, 0);
    const std::string earlier = FileContents(png);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string refusal;
    } cases[] = {
        {"names swapped", {"--export", input, png}, input + ": it is not a PNG file"},
        {"the capture twice",
         {"--export", input, input},
         input + ": it is the FILE being exported"},
        {"a PNG twice", {"--export", png, png}, png + ": it is the FILE being exported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "dental-raw-viewer: refusing to replace " + c.refusal + "\n");
        EXPECT_EQ(FileContents(input), capture);
        EXPECT_EQ(FileContents(png), earlier);
    }
    // After the refusals, a threshold export over the earlier PNG succeeds and changes its bytes.
    ASSERT_EQ(RunProgram({"--export", png, "--threshold", input}).status, 0);
    EXPECT_NE(FileContents(png), earlier);
}

// The export in a child process stalls in its first write (so the kill
// lands mid-file) after telling the test through a pipe.
int stallNotice = -1;

// Replaces AtomicFile's writes in the child. Each call first signals the test through the pipe,
// then sleeps 30 seconds, longer than the parent's 20-second wait, so the kill lands while the
// first write is pending. Exit code 20 means the notice could not be sent.
ssize_t StallingWrite(int fd, const void* data, size_t size) {
    const char ready = 1;
    if (write(stallNotice, &ready, 1) != 1)
        _exit(20);
    sleep(30);
    return write(fd, data, size);
}

// Collects only the names of the folder's entries, so sets taken at different times can be
// compared.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Killed in the middle of an export, the program leaves the earlier file as
// it was and no temporary file: an unnamed one (O_TMPFILE) dies with the
// process, a named one is removed on SIGINT, SIGTERM and SIGHUP (SIGKILL
// cannot be caught, and can leave it: not tried).
TEST_F(ExportTest, KilledMidExportLeavesNoTemporaryFile) {
    const std::string out = dir.file("out.png");
    // The loops give seven runs: named and unnamed temporaries under SIGINT, SIGTERM and SIGHUP,
    // plus SIGKILL only for unnamed ones.
    for (const bool unnamed : {true, false}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            if (!unnamed && signal == SIGKILL)
                continue;
            SCOPED_TRACE(std::string(unnamed ? "unnamed, " : "named, ") + strsignal(signal));
            std::ofstream(out) << kEarlierPng;
            int notice[2];
            ASSERT_EQ(pipe(notice), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(notice[0]);
                stallNotice = notice[1];
                // These settings change only the child's memory after the fork, so the parent
                // keeps its own AtomicFile behaviour.
                AtomicFile::SetUnnamedTemporaries(unnamed);
                AtomicFile::SetWriteFunction(StallingWrite);
                RunProgram({"--export", out, "--16bit", input});
                // _exit(21) is reached only if the export returns. It skips the test framework's
                // teardown in the child, and the signal check below then fails.
                _exit(21);
            }
            // The parent closes its copy of the write end, so poll sees the pipe close if the
            // child exits without writing.
            close(notice[1]);
            pollfd ready = {notice[0], POLLIN, 0};
            // `stalled` is true only if the notice byte arrived within 20 seconds.
            const bool stalled = poll(&ready, 1, /*ms=*/20000) == 1 && (ready.revents & POLLIN);
            close(notice[0]);
            // The names are taken while the child sleeps in its write. An unnamed temporary has no
            // directory entry, giving 2 entries, and a named one adds a third.
            const std::set<std::string> during = Names(dir.path());
            kill(child, signal);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // This is asserted only after waitpid, so the child is killed and reaped even when it
            // never wrote.
            ASSERT_TRUE(stalled) << "the export never wrote";
            EXPECT_EQ(during.size(), unnamed ? 2u : 3u) << "in.raw, out.png and a named temporary";
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            // The process must end by the signal itself rather than by exit, even where a handler
            // first removes the temporary.
            EXPECT_EQ(WTERMSIG(status), signal) << "the signal's own action ends the process";
            EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"in.raw", "out.png"}));
            EXPECT_EQ(FileContents(out), kEarlierPng);
        }
    }
}

// A name is bytes and need not be UTF-8. CSV keeps them; JSON shows such a
// byte as U+FFFD and keeps the bytes in "path_bytes", so two names that
// differ only there stay two.
TEST(CommandLine, NameThatIsNotUtf8) {
    TempDir dir;
    // Both files are 2 x 1504 pixels of 900, so their records differ only in the name.
    const std::string ff = dir.writeLevels("\xff.raw", std::vector<uint16_t>(1504 * 2, 900));
    const std::string fe = dir.writeLevels("\xfe.raw", std::vector<uint16_t>(1504 * 2, 900));
    const Outcome stats = RunProgram({"--stats", "--json", ff, fe});
    EXPECT_EQ(stats.status, 0) << stats.err;
    // Both JSON records are expected to show this same path, with the byte that is not UTF-8
    // replaced.
    const std::string shown = dir.file("\xEF\xBF\xBD.raw");
    // Renders a string's bytes as a JSON array of decimal numbers, such as "[47, 116]", over the
    // whole path.
    auto bytesOf = [](const std::string& name) {
        std::string list;
        for (unsigned char c : name)
            list += (list.empty() ? "" : ", ") + std::to_string(c);
        return "[" + list + "]";
    };
    const std::string tail = "\"error\": null, \"mean\": 900, \"sd\": 0, \"path_bytes\": ";
    EXPECT_EQ(stats.out, "{\"path\": \"" + shown +
                             "\", \"pixels\": 3008, \"width\": 2, \"height\": 1504, \"min\": 900, "
                             "\"mid\": 900, \"max\": 900, \"threshold_min\": null, "
                             "\"threshold_max\": null, \"threshold_wide\": null, "
                             "\"zero_pixels\": 0, \"saturated_pixels\": 0, " +
                             tail + bytesOf(ff) + "}\n" + "{\"path\": \"" + shown +
                             "\", \"pixels\": 3008, \"width\": 2, \"height\": 1504, \"min\": 900, "
                             "\"mid\": 900, \"max\": 900, \"threshold_min\": null, "
                             "\"threshold_max\": null, \"threshold_wide\": null, "
                             "\"zero_pixels\": 0, \"saturated_pixels\": 0, " +
                             tail + bytesOf(fe) + "}\n");
    const Outcome csv = RunProgram({"--stats", ff});
    // The CSV record starts at a line break with the raw name, followed by the pixel count 3008.
    EXPECT_NE(csv.out.find("\n" + ff + ",3008,"), std::string::npos) << csv.out;
    // The output name is not valid UTF-8 either, and the PNG must still be written under it.
    const Outcome exported = RunProgram({"--export", dir.file("caf\xe9.png"), ff});
    EXPECT_EQ(exported.status, 0) << exported.err;
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("caf\xe9.png")));
    EXPECT_EQ(png.width, 2);
}

// A stdout that takes nothing (closed, or a full disk) is a failure the
// user hears of, for the help and the version as for the records.
TEST(CommandLine, HelpAndVersionToAnUnwritableOutput) {
    TempDir dir;
    // Creates an empty file, which later serves as the file to reopen read-only.
    const std::string name = dir.write("read-only", {});
    for (const char* option : {"--help", "--version", "--stats"}) {
        SCOPED_TRACE(option);
        // Writes to a descriptor open for reading fail (EBADF), as to a
        // closed stdout.
        std::FILE* out = std::fopen(name.c_str(), "w");
        ASSERT_NE(out, nullptr);
        const int readOnly = open(name.c_str(), O_RDONLY);
        ASSERT_EQ(dup2(readOnly, fileno(out)), fileno(out));
        close(readOnly);
        std::FILE* err = std::tmpfile();
        // Help and version ignore missing.raw. With --stats, the records for it are the output
        // that cannot be written.
        const std::vector<const char*> argv = {"dental-raw-viewer", option, "missing.raw"};
        // Run is called in process with chosen streams, instead of RunProgram, so the test
        // controls what stands in for stdout.
        const int status = CommandLine::Run(ParseCommandLine(3, argv.data()), out, err);
        std::fclose(out);
        // The status must be 1 even for help and version, which otherwise exit 0.
        EXPECT_EQ(status, 1);
        const std::string what = std::string(option) == "--help"      ? "help"
                                 : std::string(option) == "--version" ? "version"
                                                                      : "records";
        EXPECT_EQ(Drain(err), "dental-raw-viewer: cannot write the " + what + "\n");
    }
}

// The file is cut under the reader: its first read is the last. The record
// is an error and no picture is written, where the pixels would be zeros.
TEST(CommandLine, FileThatEndsBeforeItsSize) {
    TempDir dir;
    // The file holds 3008 pixels, which is 6016 bytes.
    const std::string file = dir.writeLevels("cut.raw", std::vector<uint16_t>(1504 * 2, 900));
    const std::string message = "the file ended 2008 pixels before its size";
    {
        // The first read returns 2000 bytes, 1000 pixels, then end of file, which leaves 3008 -
        // 1000 = 2008 pixels missing.
        ScriptedReads reads({2000, ScriptedReads::kEndOfFile});
        const Outcome o = RunProgram({"--stats", file});
        EXPECT_EQ(o.status, 1);
        // The record is the path, 11 empty fields, the message and empty mean and SD fields, 15
        // fields in all.
        EXPECT_EQ(o.out.substr(o.out.find('\n') + 1), file + ",,,,,,,,,,,," + message + ",,\n");
    }
    {
        // Here the read returns 2001 bytes, half a pixel more, and the message is the same, so
        // only whole pixels are counted.
        ScriptedReads reads({2001, ScriptedReads::kEndOfFile});
        const Outcome o = RunProgram({"--export", dir.file("cut.png"), "--16bit", file});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "dental-raw-viewer: " + file + ": " + message + "\n");
    }
    EXPECT_FALSE(fs::exists(dir.file("cut.png")));
    // With ScriptedReads gone, the same file reads whole and its stats succeed.
    const Outcome whole = RunProgram({"--stats", file});
    EXPECT_EQ(whole.status, 0) << whole.out;
}

// Allocations that a file can make large fail: the reader of each worker
// (65535 bins), or only the pixels of a large file. Each such file's record
// says so, the others are read, and the status is 1.
TEST(BatchStatistics, OutOfMemoryIsThatFilesRecord) {
    TempDir dir;
    const std::string small = dir.writeLevels("small.raw", std::vector<uint16_t>(1504 * 2, 900));
    const std::string large = dir.file("large.raw");
    // 60 MB of pixels that take no disk: a sparse file.
    std::FILE* sparse = std::fopen(large.c_str(), "w");
    ASSERT_NE(sparse, nullptr);
    // ftruncate extends the file to 1504 x 20000 x 2 = 60,160,000 bytes, that is 30,080,000 16-bit
    // pixels and a width of 20000, without writing data blocks.
    ASSERT_EQ(ftruncate(fileno(sparse), off_t{1504} * 20000 * 2), 0);
    std::fclose(sparse);
    // The small file's expected record: a 2 x 1504 image of 900, with no threshold window, no zero
    // or saturated pixels, mean 900 and SD 0.
    const std::string goodRecord = small + ",3008,2,1504,900,900,900,,,,0,0,,900,0\n";
    const std::string noMemory = ",,,,,,,,,,,,out of memory,,\n";
    const struct {
        const char* name;
        size_t limit;
        std::string records;
    } cases[] = {
        {"no reader can be made", 200000, small + noMemory + large + noMemory + small + noMemory},
        {"no room for a large image", 50000000, goodRecord + large + noMemory + goodRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One and two workers must give the same records, in input order.
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(jobs);
            Outcome o;
            {
                // The limit holds only while the program runs, and ends before the records are
                // compared.
                AllocationLimit limit(c.limit);
                o = RunProgram({"--stats", "-j", jobs, small, large, small});
            }
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out.substr(o.out.find('\n') + 1), c.records);
        }
    }
}

// Under a limit on processes (ulimit -u) not one worker thread starts; the
// records come all the same, from the calling thread.
TEST(BatchStatistics, RecordsWhenNoThreadCanStart) {
    TempDir dir;
    // The directory is made readable and searchable by all, so the child can still reach the files
    // after leaving root.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::vector<std::string> files = {
        dir.writeLevels("a.raw", std::vector<uint16_t>(1504 * 2, 900)),
        dir.file("missing.raw"),
        dir.writeLevels("b.raw", std::vector<uint16_t>(1504 * 3, 40)),
    };
    std::FILE* unlimited = std::tmpfile();
    // Without a limit, Run returns false because missing.raw cannot be opened. Its output is the
    // reference for the limited run.
    EXPECT_FALSE(BatchStatistics::Run(files, ImageFacts::Format::kCsv, 4, unlimited));
    // This file is created before the fork, so what the child writes and flushes can be read back
    // by the parent.
    std::FILE* limited = std::tmpfile();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit does not hold for root.
        if (getuid() == 0 && setuid(65534) != 0)
            _exit(10);
        const rlimit one = {1, 1};
        // With RLIMIT_NPROC at 1, creating a thread is expected to fail, and the probe below
        // confirms it. Exit code 11 means the limit could not be set.
        if (setrlimit(RLIMIT_NPROC, &one) != 0)
            _exit(11);
        try {
            std::thread probe([] {});
            probe.join();
            // If a thread still starts, the test would prove nothing, so exit code 12 reports it.
            _exit(12);
        } catch (const std::system_error&) {
        }
        try {
            const bool good = BatchStatistics::Run(files, ImageFacts::Format::kCsv, 4, limited);
            // Exit code 13 means the flush failed and 14 means Run reported success despite
            // missing.raw; 0 means as expected.
            _exit(std::fflush(limited) != 0 ? 13 : good ? 14 : 0);
        } catch (...) {
            // Any exception escaping Run, for instance from a thread that could not start, gives
            // exit code 15.
            _exit(15);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The records written with no worker thread must match the unlimited run byte for byte.
    EXPECT_EQ(Drain(limited), Drain(unlimited));
}

} // namespace
