/*
 * Describes the command line as two tables and derives everything else from them. kCommands names
 * each command with its operands and an optional check over the whole line. kOptions gives each
 * option its spelling, the commands it belongs to or is required by, its display group and the
 * Take function that parses its value into CommandLineOptions. Takes and Checks return an empty
 * string on success and the message to print otherwise. From the tables come getopt_long's long
 * and short option lists, the file-count errors, the synopsis and the help text. The order of
 * kOptions matters: letterless options get codes of 256 plus their index, group brackets join
 * neighbouring entries, and help follows that order.
 */
#include "OptionTable.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

#include <getopt.h>

#include "ColourTable.h"
#include "NoisePowerSpectrum.h"
#include "Profiles.h"

namespace {

using Action = CommandLineOptions::Action;
using OptionTable::Value;

// A whole positive decimal number that fits an int: "08" is 8, "+8", " 8"
// and "8x" are no number.
bool ParseCount(const char* text, int& value) {
    // The end is found first because from_chars reads a range. An empty text gives text == end and
    // is refused.
    const char* end = text + std::strlen(text);
    int n = 0;
    // from_chars reads an optional minus sign but no plus or space. "-3" parses and is then
    // refused by n < 1, and a number past the int range reports result_out_of_range.
    const auto [stop, error] = std::from_chars(text, end, n);
    if (text == end || error != std::errc() || stop != end || n < 1)
        return false;
    // `value` is written only on success, so a refused text leaves the caller's field as it was.
    value = n;
    return true;
}

// Four numbers of type T separated by commas, each read whole by
// from_chars: "1,2,3,4" is four, "1,2,3", "1,2,3,4," and "1, 2,3,4" are no
// such list. A double must be finite ("nan", "inf" are refused).
template <class T> bool ParseFour(const char* text, T (&values)[4]) {
    const char* end = text + std::strlen(text);
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        // Each number starts where the previous comma ended. stop == p means no digits were read,
        // as in ",2,3,4".
        const auto [stop, error] = std::from_chars(p, end, values[i]);
        if (stop == p || error != std::errc())
            return false;
        if constexpr (std::is_floating_point_v<T>) {
            // For floating types, from_chars reads "inf" and "nan" as values, so finiteness needs
            // its own test.
            if (!std::isfinite(values[i]))
                return false;
        }
        p = stop;
        // A comma must follow each of the first three numbers and none the fourth. The final test
        // then refuses anything left after the fourth.
        if (i < 3) {
            if (p == end || *p != ',')
                return false;
            ++p;
        }
    }
    return p == end;
}

// A whole finite decimal number, as from_chars reads it: "1.5" and "2e-1"
// are numbers, "nan", "inf", "0x1p3", " 1" and "1.5x" are not.
bool ParseReal(const char* text, double& value) {
    const char* end = text + std::strlen(text);
    double v = 0;
    // For doubles from_chars uses the general format, decimal or exponent. "1e999" gives
    // result_out_of_range and is refused too.
    const auto [stop, error] = std::from_chars(text, end, v);
    if (text == end || error != std::errc() || stop != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::string Quoted(const Value& v) {
    // Error messages show the value in single quotes, so an empty or space-padded value stays
    // visible.
    return std::string("'") + v.text + "'";
}

const char kRegionNeeds[] = "X,Y,W,H: four whole numbers, the width and height from 1";
const char kProfileNeeds[] = "rows, columns or X0,Y0,X1,Y1 (four finite numbers)";

// A file name: "--export --threshold in.raw" would write a PNG named
// "--threshold"; such a name can still be given as --export=NAME.
bool IsName(const Value& v) {
    // Empty text is never a name. A detached value is refused when it starts with '-' and has more
    // characters after it; a lone "-" and a value joined by '=' pass.
    return *v.text != 0 && !(v.detached && v.text[0] == '-' && v.text[1] != 0);
}

std::string TakeJobs(CommandLineOptions& o, const Value& v) {
    // ParseCount fills o.threads only on success. 0, "-1" and "two" all give the error, which uses
    // the option as spelled, -j or --jobs.
    if (!ParseCount(v.text, o.threads))
        return v.spelled + " must be a whole number of threads from 1: " + Quoted(v);
    return "";
}

std::string TakeRegion(CommandLineOptions& o, const Value& v) {
    // X and Y as int32 (negative ones are clipped away later), W and H from
    // 1: a region of no pixel measures nothing.
    int32_t r[4];
    if (!ParseFour(v.text, r) || r[2] < 1 || r[3] < 1)
        return std::string("option --region needs ") + kRegionNeeds + ": " + Quoted(v);
    // o.region keeps the last --region, while o.regions keeps each one in order. --stats measures
    // them all, and CheckOneRegion refuses more than one for the other commands.
    o.region = ImageRegion{r[0], r[1], r[2], r[3]};
    o.regionGiven = true;
    o.regions.push_back(o.region);
    return "";
}

std::string TakeProfile(CommandLineOptions& o, const Value& v) {
    using Profile = CommandLineOptions::Profile;
    // The words rows and columns are checked before numbers, so any other text must be four finite
    // numbers.
    if (std::strcmp(v.text, "columns") == 0) {
        o.profile = Profile::kColumns;
        return "";
    }
    if (std::strcmp(v.text, "rows") == 0) {
        o.profile = Profile::kRows;
        return "";
    }
    double line[4];
    if (!ParseFour(v.text, line))
        return std::string("option --profile needs ") + kProfileNeeds + ": " + Quoted(v);
    // The line length is the distance between its ends: 0,0,300,400 is 500 pixels. The test is
    // negated so that an overflowing hypot, which yields infinity, fails it as well.
    if (!(std::hypot(line[2] - line[0], line[3] - line[1]) <= Profiles::kMaxLineLength))
        return "option --profile: the line is longer than " +
               std::to_string(static_cast<long long>(Profiles::kMaxLineLength)) +
               " pixels: " + Quoted(v);
    o.profile = Profile::kLine;
    // The ends are copied only after both checks pass.
    std::copy(line, line + 4, o.line);
    return "";
}

std::string TakeExport(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --export needs the name of the PNG file to write";
    // --export shares o.output with --output and --average. In kOptions each of them belongs to a
    // different command.
    o.output = v.text;
    return "";
}

std::string TakeOutput(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --output needs the name of the CSV file to write";
    o.output = v.text;
    return "";
}

std::string TakeDefects(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --defects needs the name of the CSV file to write";
    o.defectsOutput = v.text;
    return "";
}

std::string TakeReference(std::vector<std::string>& frames, const Value& v) {
    if (!IsName(v))
        return "option " + v.spelled + " needs the name of a RAW file";
    // Darks and flats are appended, so repeating the option adds a frame rather than replacing
    // one.
    frames.push_back(v.text);
    return "";
}

std::string TakeKernel(CommandLineOptions& o, const Value& v) {
    int k = 0;
    // K must be odd, so the K x K window has a centre pixel: 21 passes, while 20 and 257 are
    // refused.
    if (!ParseCount(v.text, k) || k < 3 || k > 255 || k % 2 == 0)
        return "--kernel must be an odd whole number from 3 to 255: " + Quoted(v);
    o.defectOptions.window = k;
    // Setting defectOptionsGiven makes CheckFactors compare the under and over factors.
    o.defectOptionsGiven = true;
    return "";
}

std::string TakeFactor(double& factor, CommandLineOptions& o, const Value& v) {
    double f = 0;
    // !(f > 0) refuses 0 and negatives; ParseReal has already refused non-finite values.
    if (!ParseReal(v.text, f) || !(f > 0))
        return v.spelled + " must be a positive number: " + Quoted(v);
    // `factor` is either the over or the under field, chosen by the option's lambda in kOptions.
    factor = f;
    o.defectOptionsGiven = true;
    return "";
}

std::string TakeDeviation(CommandLineOptions& o, const Value& v) {
    double levels = 0;
    // Zero levels is accepted, unlike a zero factor.
    if (!ParseReal(v.text, levels) || levels < 0)
        return "--deviation must be a number of levels from 0: " + Quoted(v);
    o.defectOptions.deviation = levels;
    o.defectOptionsGiven = true;
    return "";
}

std::string TakeMaxLevel(CommandLineOptions& o, const Value& v) {
    int level = 0;
    if (!ParseCount(v.text, level) || level > 65535)
        return "--max-level must be a whole number from 1 to 65535: " + Quoted(v);
    // ParseCount and the bound keep level within 1 .. 65535, so the cast to uint16_t keeps its
    // value.
    o.defectOptions.maxLevel = static_cast<uint16_t>(level);
    return "";
}

// Two whole levels "LO,HI", LO below HI; a difference's window may be
// negative (--window=-200,200).
std::string TakeWindow(CommandLineOptions& o, const Value& v) {
    const char* end = v.text + std::strlen(v.text);
    int32_t lo = 0;
    int32_t hi = 0;
    // LO may carry a minus sign and is read on its own: "-200,200" gives lo = -200 and hi = 200.
    const auto first = std::from_chars(v.text, end, lo);
    // The first number must be non-empty and followed by a comma with more text after it, so "5,"
    // and ",5" are refused.
    bool good =
        first.ec == std::errc() && first.ptr != v.text && first.ptr < end && *first.ptr == ',';
    if (good) {
        const auto second = std::from_chars(first.ptr + 1, end, hi);
        // The second number must be non-empty and reach the end, so "1,2,3" and "1,2x" are
        // refused.
        good = second.ec == std::errc() && second.ptr == end && second.ptr != first.ptr + 1;
    }
    // Only lo's lower bound and hi's upper bound are tested, since lo < hi keeps each inside the
    // other's limit. "-70000,0" and "0,70000" are refused.
    if (!good || lo < -65535 || hi > 65535 || !(lo < hi))
        return "option --window needs LO,HI: two whole levels from -65535 to 65535, LO below "
               "HI: " +
               Quoted(v);
    o.window[0] = lo;
    o.window[1] = hi;
    // windowGiven is one of the render choices CheckExport counts.
    o.windowGiven = true;
    return "";
}

std::string TakeLut(CommandLineOptions& o, const Value& v) {
    ColourTable table;
    // An unknown name is answered with every name ColourTable::Names gives, joined by commas.
    if (!ColourTable::Named(v.text, table)) {
        std::string names;
        for (const std::string& name : ColourTable::Names())
            names += (names.empty() ? "" : ", ") + name;
        return "--lut must be one of " + names + ": " + Quoted(v);
    }
    // Only the name is kept; the table looked up here is discarded.
    o.lut = v.text;
    return "";
}

std::string TakeDifference(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --difference needs the name of a RAW file";
    o.difference = v.text;
    return "";
}

std::string TakeAverage(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --average needs the name of the RAW file to write";
    o.output = v.text;
    return "";
}

// --mtf, --nps and --dqe all write o.qualityOutput; `command` only names the option in the
// message.
std::string TakeTable(std::string& output, const char* command, const Value& v) {
    if (!IsName(v))
        return std::string("option --") + command + " needs the name of the CSV file to write";
    output = v.text;
    return "";
}

std::string TakeEdgeRegion(CommandLineOptions& o, const Value& v) {
    int32_t r[4];
    // It is parsed as --region is but kept in edgeRegion, apart from the flats' region.
    if (!ParseFour(v.text, r) || r[2] < 1 || r[3] < 1)
        return std::string("option --edge-region needs ") + kRegionNeeds + ": " + Quoted(v);
    o.edgeRegion = ImageRegion{r[0], r[1], r[2], r[3]};
    o.edgeRegionGiven = true;
    return "";
}

std::string TakePositive(double& value, const char* unit, const Value& v) {
    double x = 0;
    if (!ParseReal(v.text, x) || !(x > 0))
        return v.spelled + " must be a positive number of " + unit + ": " + Quoted(v);
    value = x;
    return "";
}

std::string TakeRoi(CommandLineOptions& o, const Value& v) {
    int n = 0;
    // The ROI size must be even and within NoisePowerSpectrum's bounds, so an odd value is refused
    // even when it lies between them.
    if (!ParseCount(v.text, n) || n % 2 != 0 || n < NoisePowerSpectrum::kMinRoiSize ||
        n > NoisePowerSpectrum::kMaxRoiSize)
        return "--roi must be an even whole number of pixels from " +
               std::to_string(NoisePowerSpectrum::kMinRoiSize) + " to " +
               std::to_string(NoisePowerSpectrum::kMaxRoiSize) + ": " + Quoted(v);
    o.roiSize = n;
    o.roiGiven = true;
    return "";
}

std::string Figure(double v) {
    char text[32];
    // %g prints at most six significant digits, so a factor shows as "1.3" rather than "1.300000".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Under-responding must lie below over-responding, or a pixel could be
// both: --under 2 --over 1.1 calls a pixel at 1.5 x the median each.
std::string CheckFactors(const CommandLineOptions& o) {
    const DefectMapOptions& d = o.defectOptions;
    // The check runs only when a defect option was given; otherwise the defaults stand unchecked.
    // The test is strict, so equal factors fail too.
    if (o.defectOptionsGiven && !(d.underFactor < d.overFactor))
        return "--under must be below --over: " + Figure(d.underFactor) + " is not below " +
               Figure(d.overFactor);
    return "";
}

std::string CheckExport(const CommandLineOptions& o) {
    // This message comes before the general count, so --threshold with --16bit gets its own
    // explanation.
    if (o.threshold && o.sixteenBit)
        return "--16bit writes the levels themselves and takes no --threshold";
    // The four flags add up as integers: --window with --auto makes 2 and is refused.
    if (o.threshold + o.sixteenBit + o.windowGiven + o.autoWindow > 1)
        return "only one of --threshold, --16bit, --window, --auto can be given";
    // The message names whichever of the two was given; both together were already refused above.
    if (!o.lut.empty() && (o.threshold || o.sixteenBit))
        return "--lut colours the picture through a display window and takes no " +
               std::string(o.threshold ? "--threshold" : "--16bit");
    if (!o.difference.empty() && o.threshold)
        return "--difference takes no --threshold: a difference has no threshold window";
    return "";
}

// The commands that measure one rectangle take one --region.
std::string CheckOneRegion(const CommandLineOptions& o) {
    // regions holds every --region given, so a second one is refused even when it repeats the
    // first.
    if (o.regions.size() > 1)
        return "--region is given twice: which region should be measured?";
    return "";
}

std::string CheckProfile(const CommandLineOptions& o) {
    // A line profile is placed by its ends. Rows and columns profiles go on to the one-region
    // check.
    if (o.regionGiven && o.profile == CommandLineOptions::Profile::kLine)
        return "a line profile takes no --region: its ends say where it runs";
    return CheckOneRegion(o);
}

// The area must hold one ROI at least: --region 0,0,300,200 leaves none
// of 256 x 256. Without --region the frame's width decides, once it is read.
std::string CheckSpectrum(const CommandLineOptions& o) {
    if (const std::string once = CheckOneRegion(o); !once.empty())
        return once;
    // Both sides must reach the ROI size: with --roi 128 a 300 x 200 region passes.
    if (o.regionGiven && (o.region.width < o.roiSize || o.region.height < o.roiSize))
        return "--region " + std::to_string(o.region.width) + " x " +
               std::to_string(o.region.height) + " leaves no ROI of " + std::to_string(o.roiSize) +
               " x " + std::to_string(o.roiSize) + " (--roi)";
    return "";
}

std::string TakePtc(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --ptc needs the name of the CSV file to write";
    o.ptcOutput = v.text;
    return "";
}

// Finite numbers separated by commas, one per pair: "0,1.5,3".
std::string TakeExposures(CommandLineOptions& o, const Value& v) {
    std::vector<double> values;
    const char* end = v.text + std::strlen(v.text);
    // Each pass reads one number and then needs either the end or a comma. In "1,2," a comma is
    // read and then no number follows, and an empty text fails at once.
    for (const char* p = v.text;;) {
        double e = 0;
        const auto [stop, error] = std::from_chars(p, end, e);
        if (stop == p || error != std::errc() || !std::isfinite(e))
            return "--exposures needs finite numbers separated by commas, one per pair: " +
                   Quoted(v);
        values.push_back(e);
        if (stop == end)
            break;
        if (*stop != ',')
            return "--exposures needs finite numbers separated by commas, one per pair: " +
                   Quoted(v);
        p = stop + 1;
    }
    // The list replaces any earlier --exposures whole, and only once every number has been read.
    o.exposures = values;
    return "";
}

std::string TakeTile(CommandLineOptions& o, const Value& v) {
    int n = 0;
    if (!ParseCount(v.text, n))
        return "--tile must be a whole number of pixels from 1: " + Quoted(v);
    // Any whole number from 1 is taken as the tile side.
    o.tile = n;
    return "";
}

// "0" is a border too: the whole area is tiled.
std::string TakeBorder(CommandLineOptions& o, const Value& v) {
    int n = 0;
    // ParseCount refuses zero, so "0" is matched as text first and leaves n at 0. "00" is still
    // refused.
    if (std::strcmp(v.text, "0") != 0 && !ParseCount(v.text, n))
        return "--border must be a whole number of pixels from 0: " + Quoted(v);
    o.border = n;
    return "";
}

std::string TakeMap(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --map needs the name of the CSV file to write";
    o.uniformityMap = v.text;
    return "";
}

std::string TakeReport(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --report needs the name of the HTML file to write";
    o.reportOutput = v.text;
    return "";
}

std::string TakeRecords(CommandLineOptions& o, const Value& v) {
    if (!IsName(v))
        return "option --records needs the name of a file of JSON Lines records";
    // Each --records adds a file, so several files may be read back.
    o.records.push_back(v.text);
    return "";
}

// Adding a command, as --mtf FILE came with its own --pixel-pitch MM and the
// existing --json and --dark:
// - a line here: {"mtf", Action::kMtf, "FILE", nullptr} (or a Check for a
//   rule over the whole line);
// - in kOptions, a line for --mtf itself and one for --pixel-pitch (with
//   "mtf" in their `commands`), and "mtf" added to the `commands` of --json
//   and --dark;
// - Action::kMtf and the fields the Takes fill in CommandLineOptions;
// - its case in CommandLine::Run.
// getopt_long's tables, the "belongs to" and file-count errors and --help
// follow from the tables. OptionDocumentsTest then fails until the README's
// and the man page's synopsis and the man page's OPTIONS show the same.
const std::vector<OptionTable::Command> kCommands = {
    {"stats", Action::kStats, "FILE...", CheckFactors},
    {"export", Action::kExport, "FILE", CheckExport},
    {"profile", Action::kProfile, "FILE", CheckProfile},
    {"noise", Action::kNoise, "A B", CheckOneRegion},
    {"defects", Action::kDefects, "FILE...", CheckFactors},
    {"mtf", Action::kMtf, "FILE", CheckOneRegion},
    {"nps", Action::kNps, "FLAT...", CheckSpectrum},
    {"dqe", Action::kDqe, "FLAT...", CheckSpectrum},
    {"average", Action::kAverage, "FILE...", nullptr},
    {"ptc", Action::kPtc, "DARK_A DARK_B A1 B1...", CheckOneRegion},
    {"uniformity", Action::kUniformity, "FILE...", CheckOneRegion},
    {"report", Action::kReport, "FILE...", CheckFactors},
};

// {name, letter, argument, commands, requiredBy, group, twice, missing, take, help}
const std::vector<OptionTable::Option> kOptions = {
    {"stats", 0, nullptr, "stats", "", "", nullptr, nullptr, nullptr,
     "one record per FILE, in the order given, as CSV with a header:\n"
     "path,pixels,width,height,min,mid,max,threshold_min,\n"
     "threshold_max,threshold_wide,zero_pixels,saturated_pixels,error,\n"
     "mean,sd (of the whole rows; sd with divisor n - 1)"},
    {"region", 0, "X,Y,W,H", "stats profile noise mtf nps dqe ptc uniformity", "", "", nullptr,
     kRegionNeeds, TakeRegion,
     "with --stats: measure the W x H pixels from column X, row Y\n"
     "(0-based, clipped to each FILE) as well, in the fields\n"
     "region_x,region_y,region_width,region_height,region_n,\n"
     "region_mean,region_sd,region_min,region_max,region_median,\n"
     "region_snr; a region outside a FILE is its error; repeated:\n"
     "one record per FILE and region, in the order given. With\n"
     "--profile rows or columns: the rectangle profiled. With\n"
     "--noise and --mtf: the rectangle measured (default: the whole\n"
     "frame); --ptc and --uniformity too. With --nps and --dqe: the flats' area cut into ROIs"},
    {"json", 0, nullptr, "stats noise defects mtf nps dqe ptc uniformity", "", "", nullptr, nullptr,
     [](CommandLineOptions& o, const Value&) {
         // Flags without a value ignore `v` and only set their field; the empty string means
         // accepted.
         o.json = true;
         return std::string();
     },
     "the records as JSON Lines instead"},
    {"jobs", 'j', "N", "stats ptc uniformity report", "", "", nullptr, "a number of threads",
     TakeJobs, "read N files at a time (default and most: one per core)"},
    {"export", 0, "OUT.png", "export", "", "", "which PNG file should be written?",
     "the name of the PNG file to write", TakeExport,
     "write FILE as an 8-bit greyscale PNG at full resolution,\n"
     "levels 0 .. maximum spread over black .. white"},
    {"threshold", 0, nullptr, "export", "", "render", nullptr, nullptr,
     [](CommandLineOptions& o, const Value&) {
         o.threshold = true;
         return std::string();
     },
     "through the detected threshold window instead"},
    {"16bit", 0, nullptr, "export", "", "render", nullptr, nullptr,
     [](CommandLineOptions& o, const Value&) {
         o.sixteenBit = true;
         return std::string();
     },
     "the levels themselves, as a 16-bit greyscale PNG"},
    {"window", 0, "LO,HI", "export", "", "render", nullptr, "LO,HI", TakeWindow,
     "through the display window LO .. HI instead: black at or\n"
     "below LO, white at or above HI, 255 (v - LO) / (HI - LO)\n"
     "rounded (halves up) in between"},
    {"auto", 0, nullptr, "export", "", "render", nullptr, nullptr,
     [](CommandLineOptions& o, const Value&) {
         o.autoWindow = true;
         return std::string();
     },
     "through the display window that leaves 0.35 % of the pixels\n"
     "outside, half at each end (ImageJ's Enhance Contrast)"},
    {"lut", 0, "NAME", "export", "", "", nullptr, "grey, viridis, hotcold or diverging", TakeLut,
     "an RGB PNG through the colour table NAME: grey, viridis,\n"
     "hotcold (blue below the window, red above) or diverging\n"
     "(blue, white at the middle, red)"},
    {"difference", 0, "B", "stats export profile", "", "", nullptr, "the name of a RAW file",
     TakeDifference,
     "work on A - B, each FILE less the frame B: --stats adds\n"
     "difference_n,difference_mean,difference_sd,difference_min,\n"
     "difference_max; --export --16bit writes A - B + 32768 (held\n"
     "to 0 .. 65535), the 8-bit picture is painted diverging"},
    {"profile", 0, "rows|columns|X0,Y0,X1,Y1", "profile", "", "",
     "which profile should be written?", kProfileNeeds, TakeProfile,
     "write a profile of FILE as CSV (index,value): columns, the\n"
     "mean of each column over the rows of the region (or of the\n"
     "whole image); rows, the mean of each row over its columns;\n"
     "X0,Y0,X1,Y1, the levels along that line, interpolated"},
    {"output", 0, "OUT.csv", "profile", "profile", "", "which CSV file should be written?",
     "the name of the CSV file to write", TakeOutput, "the CSV file --profile writes"},
    {"dark", 0, "FILE", "stats export profile noise defects mtf nps dqe uniformity report", "", "",
     nullptr, nullptr,
     [](CommandLineOptions& o, const Value& v) { return TakeReference(o.darks, v); },
     "a dark (offset) frame, subtracted from every FILE first;\n"
     "repeated: the frames are averaged"},
    {"flat", 0, "FILE", "stats export profile noise defects mtf nps dqe uniformity report", "", "",
     nullptr, nullptr,
     [](CommandLineOptions& o, const Value& v) { return TakeReference(o.flats, v); },
     "a flat (gain) frame: C = (R - D) * m / (F - D), m the mean\n"
     "of F - D; repeated: averaged. Records of corrected frames\n"
     "end with dark_frames,flat_frames,clamped_low,clamped_high"},
    {"noise", 0, nullptr, "noise", "", "", nullptr, nullptr, nullptr,
     "temporal noise of frames A and B of one exposure:\n"
     "path_a,path_b,x,y,width,height,n,mean,sigma_temporal,\n"
     "mean_difference (sigma_temporal = SD(A - B) / sqrt 2)"},
    {"defects", 0, "OUT.csv", "defects", "", "", "which CSV file should be written?", nullptr,
     TakeDefects,
     "write each defect pixel of FILE to OUT.csv as CSV,\n"
     "x,y,level,reference,class,cluster, and print a summary:\n"
     "counts per class, clusters, bad rows and columns; several\n"
     "FILEs: one CSV with a path column first, a summary each"},
    {"kernel", 0, "K", "stats defects report", "", "", nullptr, nullptr, TakeKernel,
     "the reference is the median of the K x K window around a\n"
     "pixel; odd, 3 .. 255 (default 21)"},
    {"over", 0, "F", "stats defects report", "", "", nullptr, nullptr,
     [](CommandLineOptions& o, const Value& v) {
         // --over and --under share TakeFactor, each passing its own field of defectOptions.
         return TakeFactor(o.defectOptions.overFactor, o, v);
     },
     "over-responding above F x reference (default 1.3)"},
    {"under", 0, "F", "stats defects report", "", "", nullptr, nullptr,
     [](CommandLineOptions& o, const Value& v) {
         return TakeFactor(o.defectOptions.underFactor, o, v);
     },
     "under-responding below F x reference (default 0.6), below\n"
     "the --over factor"},
    {"deviation", 0, "L", "stats defects report", "", "", nullptr, nullptr, TakeDeviation,
     "instead of the factors: |level - reference| > L (dark frames)"},
    {"max-level", 0, "L", "stats defects ptc report", "", "", nullptr, nullptr, TakeMaxLevel,
     "the sensor maximum: saturated_pixels and the defect class\n"
     "saturated count the levels at or above L (default 65535);\n"
     "with --stats the other defect options add defect_pixels,clusters"},
    {"mtf", 0, "OUT.csv", "mtf", "", "", "which CSV file should be written?",
     "the name of the CSV file to write",
     [](CommandLineOptions& o, const Value& v) { return TakeTable(o.qualityOutput, "mtf", v); },
     "write the presampled MTF of the slanted edge in FILE to\n"
     "OUT.csv (cycles_per_pixel,cycles_per_mm,mtf, 0 to 1 cycle per\n"
     "pixel) and print a summary: the edge, its angle, MTF50, MTF10,\n"
     "the MTF at Nyquist and every setting of the method"},
    {"nps", 0, "OUT.csv", "nps", "", "", "which CSV file should be written?",
     "the name of the CSV file to write",
     [](CommandLineOptions& o, const Value& v) { return TakeTable(o.qualityOutput, "nps", v); },
     "write the noise power spectrum of the flat frames to OUT.csv:\n"
     "its horizontal and vertical cuts and radial average, NPS and\n"
     "NNPS = NPS / mean^2, k = 0 .. N/2; print a summary: frames,\n"
     "rois,roi_size,mean,variance,nps_integral, the settings and the\n"
     "departures from IEC 62220-1-1"},
    {"dqe", 0, "OUT.csv", "dqe", "", "", "which CSV file should be written?",
     "the name of the CSV file to write",
     [](CommandLineOptions& o, const Value& v) { return TakeTable(o.qualityOutput, "dqe", v); },
     "write DQE = MTF^2 / (q NNPS) of the --edge and the flat frames\n"
     "to OUT.csv (cycles_per_pixel,cycles_per_mm,mtf,nnps,dqe), on\n"
     "the spectrum's frequencies, the cut along the edge's normal"},
    {"edge", 0, "EDGE", "dqe report", "dqe", "", "which edge should be measured?",
     "the name of the edge's RAW file",
     [](CommandLineOptions& o, const Value& v) {
         // This follows the same name rule as the other file options, so a detached "-x" is
         // refused.
         if (!IsName(v))
             return std::string("option --edge needs the name of the edge's RAW file");
         o.edgeFile = v.text;
         return std::string();
     },
     "the RAW file of the slanted edge whose MTF --dqe uses; with\n"
     "--report, an MTF section of it as --mtf measures it"},
    {"edge-region", 0, "X,Y,W,H", "dqe report", "", "",
     "which region of the edge should be measured?", kRegionNeeds, TakeEdgeRegion,
     "the edge's region (default: the whole EDGE frame)"},
    {"q", 0, "Q", "dqe", "dqe", "", "which q should be used?", "a number of quanta per mm^2",
     [](CommandLineOptions& o, const Value& v) {
         // --q and --pixel-pitch share TakePositive; `unit` only words the error.
         return TakePositive(o.quanta, "quanta per mm^2", v);
     },
     "the incident quanta per mm^2 of the flats' exposure (air\n"
     "kerma x SNR^2 in)"},
    {"pixel-pitch", 0, "MM", "mtf nps dqe report", "dqe", "", "which pixel pitch should be used?",
     "a pixel pitch in mm",
     [](CommandLineOptions& o, const Value& v) { return TakePositive(o.pixelPitch, "mm", v); },
     "the pixel pitch in mm: frequencies per mm as well, the NPS in\n"
     "DN^2 mm^2 (without: per pixel); the report shows the tile size\n"
     "in mm"},
    {"roi", 0, "N", "nps dqe report", "", "", "which ROI size should be used?",
     "an even number of pixels", TakeRoi,
     "the spectrum's square ROIs, N x N pixels overlapping by half;\n"
     "even, 16 .. 4096 (default 256); with --report, an NPS section\n"
     "of the FILEs as --nps --roi N measures them"},
    {"average", 0, "OUT.raw", "average", "", "", nullptr, "the name of the RAW file to write",
     TakeAverage,
     "write the per-pixel mean of the FILEs (rounded, halves up) to\n"
     "OUT.raw, a RAW file of their size: a master dark or flat"},
    {"ptc", 0, "OUT.csv", "ptc", "", "", "which CSV file should be written?",
     "the name of the CSV file to write", TakePtc,
     "the photon transfer (EMVA 1288) of pairs of frames, the dark\n"
     "pair first: one row per pair to OUT.csv (pair,mean,variance,\n"
     "...), and the summary: pairs,gain_dn_per_electron,\n"
     "read_noise_dn,read_noise_electrons,dsnu_dn,prnu_percent,\n"
     "full_well_electrons,dynamic_range_db,linearity_..."},
    {"exposures", 0, "E1,E2,...", "ptc", "", "", nullptr, "the exposure of each pair",
     TakeExposures, "the exposure of each pair, for the linearity"},
    {"uniformity", 0, nullptr, "uniformity", "", "", nullptr, nullptr, nullptr,
     "the tiled uniformity of flat fields (AAPM TG-150), one record\n"
     "per FILE: path,tiles_x,tiles_y,signal_mean,signal_global,\n"
     "signal_local,noise_...,snr_...,error"},
    {"tile", 0, "N", "uniformity report", "", "", nullptr, "a number of pixels", TakeTile,
     "the side of a uniformity tile in pixels (default 64)"},
    {"border", 0, "N", "uniformity report", "", "", nullptr, "a number of pixels", TakeBorder,
     "the pixels left out at each edge before tiling (default 16)"},
    {"map", 0, "OUT.csv", "uniformity", "", "", "which CSV file should be written?",
     "the name of the CSV file to write", TakeMap, "write every tile to OUT.csv"},
    {"report", 0, "OUT.html", "report", "", "", "which HTML file should be written?",
     "the name of the HTML file to write", TakeReport,
     "one self-contained HTML page about the frames: parameters,\n"
     "summary, per-frame table, plots, uniformity and defect maps,\n"
     "the photon transfer of a series of pairs, and the --stats\n"
     "records as data"},
    {"records", 0, "FILE.jsonl", "report", "", "", nullptr, "the name of a records file",
     TakeRecords,
     "--stats --json and --ptc --json records made elsewhere, read\n"
     "back by path (a series split across machines); repeatable"},
    {"help", 'h', nullptr, "", "", "", nullptr, nullptr,
     [](CommandLineOptions& o, const Value&) {
         // --help and --version have empty `commands`, so they belong to no command and Synopsis
         // lists them on their own last line.
         o.action = Action::kHelp;
         return std::string();
     },
     "show this help"},
    {"version", 0, nullptr, "", "", "", nullptr, nullptr,
     [](CommandLineOptions& o, const Value&) {
         o.action = Action::kVersion;
         return std::string();
     },
     "show the version"},
};

// Whether the space-separated `names` hold `name`: "stats noise" holds "noise".
bool Holds(const char* names, const char* name) {
    const size_t length = std::strlen(name);
    // Words are split at single spaces, and a match needs the same length. So "dq" is not held by
    // "dqe", and an empty `names`, as in an option required by no command, holds nothing.
    for (const char* p = names; *p;) {
        const char* end = std::strchr(p, ' ');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n == length && std::strncmp(p, name, n) == 0)
            return true;
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

std::string Spelled(const OptionTable::Option& option) {
    std::string s = OptionTable::Shown(option);
    // An option with a letter shows it: --jobs appears as "-j N", and --region as "--region
    // X,Y,W,H".
    if (option.argument)
        s += std::string(" ") + option.argument;
    return s;
}

// Words joined into lines of at most 80 columns, the first after `lead`,
// the others indented to `indent` columns.
std::string Wrapped(const std::string& lead, const std::vector<std::string>& words, size_t indent) {
    constexpr size_t kWidth = 80;
    std::string text = lead;
    size_t column = lead.size();
    bool first = true;
    for (const std::string& word : words) {
        // A word moves to a new line when it would pass column 80 after a space. The first word
        // stays after `lead` whatever its length, and words are never split, so one long word can
        // pass column 80.
        if (!first && column + 1 + word.size() > kWidth) {
            text += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        first = false;
    }
    return text + "\n";
}

} // namespace

const std::vector<OptionTable::Option>& OptionTable::Options() {
    return kOptions;
}

const std::vector<OptionTable::Command>& OptionTable::Commands() {
    return kCommands;
}

// A linear search by name. The pointer points into the static kOptions and stays valid.
const OptionTable::Option* OptionTable::FindOption(const char* name) {
    for (const Option& option : kOptions)
        if (std::strcmp(option.name, name) == 0)
            return &option;
    return nullptr;
}

std::string OptionTable::FilesNeeded(const Command& command, size_t count) {
    std::vector<std::string> names;
    std::string list;
    for (const char* p = command.operands; *p;) {
        // Operands are split at single spaces; the added 1 skips the space but never the
        // terminating zero.
        const size_t n = std::strcspn(p, " ");
        names.emplace_back(p, n);
        p += n + (p[n] == ' ');
    }
    // A last operand ending in "..." means at least as many files as names: "DARK_A DARK_B A1
    // B1..." needs four or more, "A B" exactly two.
    const bool more =
        names.back().size() > 3 && names.back().compare(names.back().size() - 3, 3, "...") == 0;
    if (more ? count >= names.size() : count == names.size())
        return "";
    const char* const words[] = {"zero", "one", "two", "three", "four"};
    // Counts up to four are spelled as words, larger ones as digits.
    const std::string number =
        names.size() < std::size(words) ? words[names.size()] : std::to_string(names.size());
    std::string need =
        std::string("--") + command.name + " needs " + (more ? "at least " : "exactly ") + number;
    // One name reads "--stats needs at least one FILE". Several are listed: "--ptc needs at least
    // four FILEs, DARK_A, DARK_B, A1 and B1...".
    if (names.size() == 1)
        return need + " FILE";
    // "A B": exactly two FILEs, A and B.
    need += " FILEs, ";
    for (size_t i = 0; i < names.size(); ++i)
        need += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return need;
}

std::string OptionTable::Shown(const Option& option) {
    if (option.letter)
        return std::string("-") + option.letter;
    return std::string("--") + option.name;
}

bool OptionTable::BelongsTo(const Option& option, const Command& command) {
    return Holds(option.commands, command.name);
}

bool OptionTable::RequiredBy(const Option& option, const Command& command) {
    return Holds(option.requiredBy, command.name);
}

std::vector<option> OptionTable::LongOptions() {
    std::vector<option> table;
    for (size_t i = 0; i < kOptions.size(); ++i) {
        const Option& o = kOptions[i];
        // Letterless options get 256 plus their index, above any char value, so such a code minus
        // 256 is the option's place in kOptions.
        table.push_back({o.name, o.argument ? required_argument : no_argument, nullptr,
                         o.letter ? o.letter : static_cast<int>(256 + i)});
    }
    // getopt_long needs an all-zero entry to end the table.
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// A leading '-' hands every file name back in place (code 1), so the files
// keep the order given and "--" ends the options; ':' reports a missing
// value apart from an unknown option.
std::string OptionTable::ShortOptions() {
    std::string letters = "-:";
    for (const Option& o : kOptions) {
        if (!o.letter)
            continue;
        letters += o.letter;
        // A ':' after a letter marks a required value. With --jobs before --help the result is
        // "-:j:h".
        if (o.argument)
            letters += ':';
    }
    return letters;
}

// A command's line: its option and value, then each option that belongs to
// it in the order of the table, in brackets unless the command needs it,
// options of one group in one bracket, then its files.
std::string OptionTable::Synopsis(const char* program, Front front) {
    const std::string name = program;
    const std::string usage = "Usage: ";
    const std::string margin(usage.size(), ' ');
    const size_t indent = usage.size() + name.size() + 1;
    std::string text;
    // The window program's line comes first, with only an optional FILE.
    if (front == Front::kWindowProgram)
        text = usage + name + " [FILE]\n";
    for (const Command& command : kCommands) {
        // Every command in kCommands has an option of the same name, and that option leads its
        // line.
        const Option* own = FindOption(command.name);
        std::vector<std::string> words = {Spelled(*own)};
        for (size_t i = 0; i < kOptions.size(); ++i) {
            const Option& o = kOptions[i];
            if (&o == own || !BelongsTo(o, command))
                continue;
            // Options the command requires go unbracketed: --dqe shows --edge, --q and
            // --pixel-pitch plainly.
            if (RequiredBy(o, command)) {
                words.push_back(Spelled(o));
                continue;
            }
            std::string word = "[" + Spelled(o);
            // Neighbouring options of one non-empty group that also belong to the command share a
            // bracket, as in --export's [--threshold | --16bit | --window LO,HI | --auto]. The
            // index advances past each joined option, so it is not listed again.
            while (*o.group && i + 1 < kOptions.size() &&
                   std::strcmp(kOptions[i + 1].group, o.group) == 0 &&
                   BelongsTo(kOptions[i + 1], command))
                word += " | " + Spelled(kOptions[++i]);
            words.push_back(word + "]");
        }
        words.push_back(command.operands);
        // The first line starts with "Usage: " and later ones with as many spaces. Wrapped parts
        // are indented past the program name.
        text += Wrapped((text.empty() ? usage : margin) + name + " ", words, indent);
    }
    std::vector<std::string> alone;
    // Options of no command form the last line as "--help | --version". The "| " rides on each
    // later word because Wrapped joins words with spaces.
    for (const Option& o : kOptions)
        if (!*o.commands)
            alone.push_back((alone.empty() ? "" : "| ") + std::string("--") + o.name);
    return text + Wrapped(margin + name + " ", alone, indent);
}

std::string OptionTable::Usage(const char* program, Front front) {
    constexpr size_t kHelpColumn = 17;
    std::string text =
        Synopsis(program, front) + "\n" +
        (front == Front::kWindowProgram
             ? "Shows a 16-bit dental RAW image (1504 rows, little-endian levels) in a "
               "window,\nor, with an option, works without a display:\n\n"
             : "Works on 16-bit dental RAW images (1504 rows, little-endian levels) "
               "without a\nwindow; the window is dental-raw-viewer.exe:\n\n");
    for (const Option& o : kOptions) {
        std::string lead = "  ";
        if (o.letter)
            lead += std::string("-") + o.letter + ", ";
        lead += std::string("--") + o.name;
        if (o.argument)
            lead += std::string(" ") + o.argument;
        // A long lead gets its help on the next line.
        lead += lead.size() + 2 > kHelpColumn ? "\n" + std::string(kHelpColumn, ' ')
                                              : std::string(kHelpColumn - lead.size(), ' ');
        text += lead;
        // Help is copied character by character so that each embedded newline is followed by the
        // indent to column 17.
        for (const char* p = o.help; *p; ++p) {
            text += *p;
            if (*p == '\n')
                text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    return text + "\n"
                  "Exit status: 0 when all went well, 1 when a file failed, 2 for a wrong\n"
                  "command line.\n";
}

std::string OptionTable::CommandNames() {
    std::string names;
    for (size_t i = 0; i < kCommands.size(); ++i) {
        // Names are joined with commas and " or " before the last, with no comma before it:
        // "--stats, --export, ..., --uniformity or --report".
        if (i > 0)
            names += i + 1 == kCommands.size() ? " or " : ", ";
        names += std::string("--") + kCommands[i].name;
    }
    return names;
}
