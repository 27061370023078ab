#include "CommandLineOptions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <getopt.h>

#include "Profiles.h"

namespace {

enum LongOnly {
    kStats = 256,
    kJson,
    kExport,
    kThreshold,
    kSixteenBit,
    kVersion,
    kRegion,
    kProfile,
    kOutput
};
enum CalibrationOption {
    kDark = 300,
    kFlat,
    kNoise,
    kDefects,
    kKernel,
    kOver,
    kUnder,
    kDeviation,
    kMaxLevel
};

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"stats", no_argument, nullptr, kStats},
    {"json", no_argument, nullptr, kJson},
    {"jobs", required_argument, nullptr, 'j'},
    {"export", required_argument, nullptr, kExport},
    {"threshold", no_argument, nullptr, kThreshold},
    {"16bit", no_argument, nullptr, kSixteenBit},
    {"region", required_argument, nullptr, kRegion},
    {"profile", required_argument, nullptr, kProfile},
    {"output", required_argument, nullptr, kOutput},
    {"dark", required_argument, nullptr, kDark},
    {"flat", required_argument, nullptr, kFlat},
    {"noise", no_argument, nullptr, kNoise},
    {"defects", required_argument, nullptr, kDefects},
    {"kernel", required_argument, nullptr, kKernel},
    {"over", required_argument, nullptr, kOver},
    {"under", required_argument, nullptr, kUnder},
    {"deviation", required_argument, nullptr, kDeviation},
    {"max-level", required_argument, nullptr, kMaxLevel},
    {nullptr, 0, nullptr, 0},
};

// A leading '-' hands every file name back in place (code 1), so the files
// keep the order given and "--" ends the options; ':' reports a missing
// value apart from an unknown option.
const char kShortOptions[] = "-:hj:";

const char kRegionNeeds[] =
    "option --region needs X,Y,W,H: four whole numbers, the width and height from 1";
const char kProfileNeeds[] =
    "option --profile needs rows, columns or X0,Y0,X1,Y1 (four finite numbers)";

// A whole positive decimal number that fits an int: "08" is 8, "+8", " 8"
// and "8x" are no number.
bool ParseCount(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    int n = 0;
    const auto [stop, error] = std::from_chars(text, end, n);
    if (text == end || error != std::errc() || stop != end || n < 1)
        return false;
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
        const auto [stop, error] = std::from_chars(p, end, values[i]);
        if (stop == p || error != std::errc())
            return false;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(values[i]))
                return false;
        }
        p = stop;
        if (i < 3) {
            if (p == end || *p != ',')
                return false;
            ++p;
        }
    }
    return p == end;
}

// X and Y as int32 (negative ones are clipped away later), W and H from 1:
// a region of no pixel measures nothing.
bool ParseRegion(const char* text, ImageRegion& region) {
    int32_t v[4];
    if (!ParseFour(text, v) || v[2] < 1 || v[3] < 1)
        return false;
    region = ImageRegion{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseProfile(const char* text, CommandLineOptions& o) {
    using Profile = CommandLineOptions::Profile;
    if (std::strcmp(text, "columns") == 0) {
        o.profile = Profile::kColumns;
        return true;
    }
    if (std::strcmp(text, "rows") == 0) {
        o.profile = Profile::kRows;
        return true;
    }
    double v[4];
    if (!ParseFour(text, v))
        return false;
    o.profile = Profile::kLine;
    for (int i = 0; i < 4; ++i)
        o.line[i] = v[i];
    return true;
}

// A whole finite decimal number, as from_chars reads it: "1.5" and "2e-1"
// are numbers, "nan", "inf", "0x1p3", " 1" and "1.5x" are not.
bool ParseReal(const char* text, double& value) {
    const char* end = text + std::strlen(text);
    double v = 0;
    const auto [stop, error] = std::from_chars(text, end, v);
    if (text == end || error != std::errc() || stop != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The value of one of the defect options into `o`; "" when it is good,
// else the message naming the option.
std::string TakeDefectOption(int code, const char* text, DefectMapOptions& o) {
    const std::string given = std::string("'") + text + "'";
    int whole = 0;
    double real = 0;
    switch (code) {
    case kKernel:
        if (!ParseCount(text, whole) || whole < 3 || whole > 255 || whole % 2 == 0)
            return "--kernel must be an odd whole number from 3 to 255: " + given;
        o.window = whole;
        return "";
    case kOver:
    case kUnder:
        if (!ParseReal(text, real) || !(real > 0))
            return std::string(code == kOver ? "--over" : "--under") +
                   " must be a positive number: " + given;
        (code == kOver ? o.overFactor : o.underFactor) = real;
        return "";
    case kDeviation:
        if (!ParseReal(text, real) || real < 0)
            return "--deviation must be a number of levels from 0: " + given;
        o.deviation = real;
        return "";
    default:
        if (!ParseCount(text, whole) || whole > 65535)
            return "--max-level must be a whole number from 1 to 65535: " + given;
        o.maxLevel = static_cast<uint16_t>(whole);
        return "";
    }
}

CommandLineOptions UsageError(const std::string& error) {
    CommandLineOptions o;
    o.action = CommandLineOptions::Action::kUsageError;
    o.error = error;
    return o;
}

// "--jobs" or "--jobs=4" for "jobs".
bool IsWholeName(const char* arg, const char* name) {
    const size_t length = std::strlen(name);
    return std::strncmp(arg + 2, name, length) == 0 &&
           (arg[2 + length] == 0 || arg[2 + length] == '=');
}

bool LooksLikeOption(const char* arg) {
    return arg[0] == '-' && arg[1] != 0;
}

} // namespace

// The options are taken in order, as GNU tools take them: the first of
// --help, --version and a mistake in a single option decides, so
// "--help --bogus" shows the help and "--bogus --help" is a usage error.
// Mistakes in how the options combine are found after the whole line.
// "--" alone is no option: with nothing else it opens the window.
CommandLineOptions ParseCommandLine(int argc, const char* const* argv) {
    using Action = CommandLineOptions::Action;
    CommandLineOptions o;
    // getopt_long reorders the array it is given, never the strings.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);

    bool anyOption = false;
    bool stats = false, exportImage = false, jobs = false, profile = false, output = false;
    bool noise = false, defects = false;
    // 0, not 1: glibc then forgets the scan of an earlier call as well.
    optind = 0;
    opterr = 0;
    for (;;) {
        // Nothing is reordered, so the option read is in the element where
        // getopt_long starts (a cluster such as "-hj2" is one element).
        const int at = optind == 0 ? 1 : optind;
        int longIndex = -1;
        const int code = getopt_long(argc, args.data(), kShortOptions, kLongOptions, &longIndex);
        if (code == -1)
            break;
        if (code == 1) {
            o.files.push_back(optarg);
            continue;
        }
        anyOption = true;
        const std::string given = args[at];
        const bool longForm = given.compare(0, 2, "--") == 0;
        // getopt_long takes "--stat" for --stats; the program never has.
        if (longIndex >= 0 && !IsWholeName(args[at], kLongOptions[longIndex].name))
            return UsageError("unknown option '" + given + "'");
        switch (code) {
        case 'h':
            o.action = Action::kHelp;
            return o;
        case kVersion:
            o.action = Action::kVersion;
            return o;
        case kStats:
            stats = true;
            break;
        case kJson:
            o.json = true;
            break;
        case kThreshold:
            o.threshold = true;
            break;
        case kSixteenBit:
            o.sixteenBit = true;
            break;
        case 'j':
            if (!ParseCount(optarg, o.threads))
                return UsageError("the number of threads must be a whole number from 1: '" +
                                  std::string(optarg) + "'");
            jobs = true;
            break;
        case kExport:
            if (exportImage)
                return UsageError("--export is given twice: which PNG file should be written?");
            // "--export --threshold in.raw" would write a PNG named
            // "--threshold"; such a name can still be given as --export=NAME.
            if (*optarg == 0 || (optarg == args[optind - 1] && LooksLikeOption(optarg)))
                return UsageError("option --export needs the name of the PNG file to write");
            o.output = optarg;
            exportImage = true;
            break;
        case kRegion:
            if (o.regionGiven)
                return UsageError("--region is given twice: which region should be measured?");
            if (!ParseRegion(optarg, o.region))
                return UsageError(kRegionNeeds + (": '" + std::string(optarg) + "'"));
            o.regionGiven = true;
            break;
        case kProfile:
            if (profile)
                return UsageError("--profile is given twice: which profile should be written?");
            if (!ParseProfile(optarg, o))
                return UsageError(kProfileNeeds + (": '" + std::string(optarg) + "'"));
            if (o.profile == CommandLineOptions::Profile::kLine &&
                !(std::hypot(o.line[2] - o.line[0], o.line[3] - o.line[1]) <=
                  Profiles::kMaxLineLength))
                return UsageError("option --profile: the line is longer than " +
                                  std::to_string(static_cast<long long>(Profiles::kMaxLineLength)) +
                                  " pixels: '" + std::string(optarg) + "'");
            profile = true;
            break;
        case kOutput:
            if (output)
                return UsageError("--output is given twice: which CSV file should be written?");
            if (*optarg == 0 || (optarg == args[optind - 1] && LooksLikeOption(optarg)))
                return UsageError("option --output needs the name of the CSV file to write");
            o.output = optarg;
            output = true;
            break;
        case kDark:
        case kFlat:
            if (*optarg == 0 || (optarg == args[optind - 1] && LooksLikeOption(optarg)))
                return UsageError(std::string("option ") + (code == kDark ? "--dark" : "--flat") +
                                  " needs the name of a RAW file");
            (code == kDark ? o.darks : o.flats).push_back(optarg);
            break;
        case kNoise:
            noise = true;
            break;
        case kDefects:
            if (defects)
                return UsageError("--defects is given twice: which CSV file should be written?");
            if (*optarg == 0 || (optarg == args[optind - 1] && LooksLikeOption(optarg)))
                return UsageError("option --defects needs the name of the CSV file to write");
            o.defectsOutput = optarg;
            defects = true;
            break;
        case kKernel:
        case kOver:
        case kUnder:
        case kDeviation:
        case kMaxLevel: {
            const std::string error = TakeDefectOption(code, optarg, o.defectOptions);
            if (!error.empty())
                return UsageError(error);
            o.defectOptionsGiven = true;
            break;
        }
        case ':':
            // getopt_long names a long option that lacks its value by its code.
            for (const option& known : kLongOptions)
                if (known.name && known.val == optopt && optopt >= kDark)
                    return UsageError("option --" + std::string(known.name) + " needs a value");
            if (optopt == 'j')
                return UsageError("option " + given + " needs a number of threads");
            if (optopt == kRegion)
                return UsageError(kRegionNeeds);
            if (optopt == kProfile)
                return UsageError(kProfileNeeds);
            if (optopt == kOutput)
                return UsageError("option --output needs the name of the CSV file to write");
            return UsageError("option --export needs the name of the PNG file to write");
        default:
            // "--json=1" is a long option that takes no value; "-x" may be
            // one letter of a cluster.
            if (longForm || optopt <= 0 || optopt > 127)
                return UsageError("unknown option '" + given + "'");
            return UsageError("unknown option '-" + std::string(1, static_cast<char>(optopt)) +
                              "'");
        }
    }
    for (int i = optind; i < argc; ++i)
        o.files.push_back(args[i]);

    if (!anyOption)
        return o;
    if (int(stats) + int(exportImage) + int(profile) + int(noise) + int(defects) > 1)
        return UsageError(
            "only one of --stats, --export, --profile, --noise and --defects can be given");
    const bool calibrated = !o.darks.empty() || !o.flats.empty();
    if (o.defectOptionsGiven && !stats && !defects)
        return UsageError("--kernel, --over, --under, --deviation and --max-level belong to "
                          "--defects and --stats");
    if (noise || defects) {
        if (jobs || o.threshold || o.sixteenBit)
            return UsageError("-j, --threshold and --16bit do not belong to --noise or --defects");
        if (output)
            return UsageError("--output belongs to --profile");
        if (defects && o.regionGiven)
            return UsageError("--region belongs to --stats, --noise and --profile");
        if (noise && o.files.size() != 2)
            return UsageError("--noise needs exactly two FILEs, A and B");
        if (defects && o.files.size() != 1)
            return UsageError("--defects needs exactly one FILE");
        o.action = noise ? Action::kNoise : Action::kDefects;
        return o;
    }
    if (stats) {
        if (o.threshold || o.sixteenBit)
            return UsageError("--threshold and --16bit belong to --export");
        if (output)
            return UsageError("--output belongs to --profile; --stats writes to stdout");
        if (o.files.empty())
            return UsageError("--stats needs at least one FILE");
        o.action = Action::kStats;
        return o;
    }
    if (exportImage) {
        if (o.json || jobs)
            return UsageError("--json and -j belong to --stats");
        if (o.regionGiven || output)
            return UsageError("--region belongs to --stats and --profile, --output to --profile");
        if (o.threshold && o.sixteenBit)
            return UsageError("--16bit writes the levels themselves and takes no --threshold");
        if (o.files.size() != 1)
            return UsageError("--export needs exactly one FILE");
        o.action = Action::kExport;
        return o;
    }
    if (profile) {
        if (o.json || jobs)
            return UsageError("--json and -j belong to --stats");
        if (o.threshold || o.sixteenBit)
            return UsageError("--threshold and --16bit belong to --export");
        if (calibrated)
            return UsageError(
                "--dark and --flat belong to --stats, --export, --noise and --defects");
        if (o.regionGiven && o.profile == CommandLineOptions::Profile::kLine)
            return UsageError("a line profile takes no --region: its ends say where it runs");
        if (!output)
            return UsageError("--profile needs --output OUT.csv");
        if (o.files.size() != 1)
            return UsageError("--profile needs exactly one FILE");
        o.action = Action::kProfile;
        return o;
    }
    if (calibrated)
        return UsageError("--dark and --flat belong to --stats, --export, --noise and --defects");
    return UsageError("--stats, --export or --profile is needed with these options");
}
