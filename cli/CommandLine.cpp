#include "CommandLine.h"

#include <string>

#include "BatchStatistics.h"
#include "Calibration.h"
#include "CommandLineOptions.h"
#include "DefectsCommand.h"
#include "ImageExport.h"
#include "ProfileExport.h"
#include "NoiseCommand.h"
#include "Version.h"

namespace {

const char kUsageText[] =
    "Usage: " DRV_PROGRAM_NAME " [FILE]\n"
    "       " DRV_PROGRAM_NAME " --stats [--json] [-j N] [--region X,Y,W,H] FILE...\n"
    "       " DRV_PROGRAM_NAME " --export OUT.png [--threshold | --16bit] FILE\n"
    "       " DRV_PROGRAM_NAME " --profile rows|columns|X0,Y0,X1,Y1 [--region X,Y,W,H]\n"
    "                         --output OUT.csv FILE\n"
    "       " DRV_PROGRAM_NAME " --noise [--json] A B\n"
    "       " DRV_PROGRAM_NAME " --defects OUT.csv [--json] [--kernel K] [--over F]\n"
    "                 [--under F] [--deviation L] [--max-level L] FILE\n"
    "       (--stats, --export, --noise, --defects take --dark FILE, --flat FILE)\n"
    "\n"
    "Shows a 16-bit dental RAW image (1504 rows, little-endian levels) in a window,\n"
    "or, with an option, works without a display:\n"
    "\n"
    "  --stats        one record per FILE, in the order given, as CSV with a header:\n"
    "                 path,pixels,width,height,min,mid,max,threshold_min,\n"
    "                 threshold_max,threshold_wide,zero_pixels,saturated_pixels,error,\n"
    "                 mean,sd (of the whole rows; sd with divisor n - 1)\n"
    "  --region X,Y,W,H  with --stats: measure the W x H pixels from column X, row Y\n"
    "                 (0-based, clipped to each FILE) as well, in the fields\n"
    "                 region_x,region_y,region_width,region_height,region_n,\n"
    "                 region_mean,region_sd,region_min,region_max,region_median,\n"
    "                 region_snr; a region outside a FILE is its error. With\n"
    "                 --profile rows or columns: the rectangle profiled\n"
    "  --json         the records as JSON Lines instead\n"
    "  -j, --jobs N   read N files at a time (default and most: one per core)\n"
    "  --export OUT   write FILE as an 8-bit greyscale PNG at full resolution,\n"
    "                 levels 0 .. maximum spread over black .. white\n"
    "  --threshold    through the detected threshold window instead\n"
    "  --16bit        the levels themselves, as a 16-bit greyscale PNG\n"
    "  --profile P    write a profile of FILE as CSV (index,value): columns, the\n"
    "                 mean of each column over the rows of the region (or of the\n"
    "                 whole image); rows, the mean of each row over its columns;\n"
    "                 X0,Y0,X1,Y1, the levels along that line, interpolated\n"
    "  --output OUT   the CSV file --profile writes\n"
    "  --dark FILE    a dark (offset) frame, subtracted from every FILE first;\n"
    "                 repeated: the frames are averaged\n"
    "  --flat FILE    a flat (gain) frame: C = (R - D) * m / (F - D), m the mean\n"
    "                 of F - D; repeated: averaged. Records of corrected frames\n"
    "                 end with dark_frames,flat_frames,clamped_low,clamped_high\n"
    "  --noise        temporal noise of frames A and B of one exposure:\n"
    "                 path_a,path_b,x,y,width,height,n,mean,sigma_temporal,\n"
    "                 mean_difference (sigma_temporal = SD(A - B) / sqrt 2)\n"
    "  --defects OUT  write each defect pixel of FILE to OUT as CSV,\n"
    "                 x,y,level,reference,class,cluster, and print a summary:\n"
    "                 counts per class, clusters, bad rows and columns\n"
    "  --kernel K     the reference is the median of the K x K window around a\n"
    "                 pixel; odd, 3 .. 255 (default 21)\n"
    "  --over F       over-responding above F x reference (default 1.3)\n"
    "  --under F      under-responding below F x reference (default 0.6)\n"
    "  --deviation L  instead of the factors: |level - reference| > L (dark frames)\n"
    "  --max-level L  the sensor maximum: saturated at or above L (default 65535)\n"
    "                 (with --stats, the defect options add defect_pixels,clusters)\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 when all went well, 1 when a file failed, 2 for a wrong\n"
    "command line.\n";

// Help and version go to stdout like records: a closed or full stdout is a
// failure the user is told of, not a silent success.
int WriteText(const char* text, const char* what, std::FILE* out, std::FILE* err) {
    std::fputs(text, out);
    if (std::fflush(out) == 0 && !std::ferror(out))
        return CommandLine::kSuccess;
    std::fprintf(err, "%s: cannot write the %s\n", DRV_PROGRAM_NAME, what);
    return CommandLine::kFailure;
}

} // namespace

bool CommandLine::Wanted(const CommandLineOptions& options) {
    return options.action != CommandLineOptions::Action::kWindow;
}

bool CommandLine::WindowFile(const CommandLineOptions& options, std::string& file) {
    if (options.action != CommandLineOptions::Action::kWindow || options.files.empty())
        return false;
    file = options.files[0];
    return true;
}

int CommandLine::Run(const CommandLineOptions& options, std::FILE* out, std::FILE* err) {
    using Action = CommandLineOptions::Action;
    Calibration calibration;
    const bool calibrated = !options.darks.empty() || !options.flats.empty();
    const bool works = options.action == Action::kStats || options.action == Action::kExport ||
                       options.action == Action::kNoise || options.action == Action::kDefects;
    if (calibrated && works) {
        std::string error;
        const Calibration::Outcome outcome = calibration.Build(options.darks, options.flats, error);
        if (outcome != Calibration::Outcome::kReady) {
            std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
            return outcome == Calibration::Outcome::kMismatch ? kUsage : kFailure;
        }
    }
    const auto format = options.json ? ImageFacts::Format::kJson : ImageFacts::Format::kCsv;
    switch (options.action) {
    case Action::kWindow:
    case Action::kUsageError:
        if (!options.error.empty())
            std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, options.error.c_str());
        std::fputs(kUsageText, err);
        return kUsage;
    case Action::kHelp:
        return WriteText(kUsageText, "help", out, err);
    case Action::kVersion:
        return WriteText(DRV_PROGRAM_NAME " " DRV_VERSION "\n", "version", out, err);
    case Action::kStats: {
        BatchStatistics::Extras extras;
        if (calibrated)
            extras.calibration = &calibration;
        if (options.defectOptionsGiven)
            extras.defects = &options.defectOptions;
        if (options.regionGiven)
            extras.region = &options.region;
        const bool good = BatchStatistics::Run(options.files, format, options.threads, extras, out);
        if (std::ferror(out))
            std::fprintf(err, "%s: cannot write the records\n", DRV_PROGRAM_NAME);
        return good ? kSuccess : kFailure;
    }
    case Action::kExport: {
        const auto picture = options.sixteenBit  ? ImageExport::Picture::kLevels
                             : options.threshold ? ImageExport::Picture::kThreshold
                                                 : ImageExport::Picture::kFullRange;
        std::string error;
        if (ImageExport::Run(options.files[0], options.output, picture, &calibration, error))
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    case Action::kNoise:
    case Action::kDefects: {
        std::string error;
        const bool good =
            options.action == Action::kNoise
                ? NoiseCommand::Run(options.files[0], options.files[1],
                                    options.regionGiven ? std::optional<ImageRegion>(options.region)
                                                        : std::nullopt,
                                    calibration, format, out, error)
                : DefectsCommand::Run(options.files[0], options.defectsOutput,
                                      options.defectOptions, calibration, format, out, error);
        if (good)
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    case Action::kProfile: {
        std::string error;
        if (ProfileExport::Run(options, error))
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    }
    return kUsage;
}
