/*
 * Runs a parsed command line and returns its exit code. Run first builds the calibration
 * references and loads B of --difference, but only for actions that work on files. It then
 * switches on the action, turns the options into that command's request, and calls the command.
 * Failures print the program name and the reason to `err`. A reference mismatch gives the usage
 * code; other failures give the failure code. Wanted and WindowFile tell the caller whether to
 * open the window instead, and with which file.
 */
#include "CommandLine.h"

#include <optional>
#include <string>

#include "AverageCommand.h"
#include "BatchStatistics.h"
#include "Calibration.h"
#include "CommandLineOptions.h"
#include "DefectsCommand.h"
#include "DifferenceFrame.h"
#include "DqeCommand.h"
#include "MtfCommand.h"
#include "ImageExport.h"
#include "ProfileExport.h"
#include "PtcCommand.h"
#include "ReportCommand.h"
#include "UniformityCommand.h"
#include "NoiseCommand.h"
#include "NpsCommand.h"
#include "OptionTable.h"
#include "Version.h"

namespace {

// Help and version go to stdout like records: a closed or full stdout is a
// failure the user is told of, not a silent success.
int WriteText(const std::string& text, const char* what, std::FILE* out, std::FILE* err) {
    // Success only when the flush works and the stream has no error flag, since fputs alone may
    // buffer the failure away.
    std::fputs(text.c_str(), out);
    if (std::fflush(out) == 0 && !std::ferror(out))
        return CommandLine::kSuccess;
    std::fprintf(err, "%s: cannot write the %s\n", DRV_PROGRAM_NAME, what);
    return CommandLine::kFailure;
}

// --mtf, --nps and --dqe: the options handed on as each command's request.
bool RunQuality(const CommandLineOptions& o, const Calibration& calibration,
                ImageFacts::Format format, std::FILE* out, std::string& error) {
    using Action = CommandLineOptions::Action;
    // Absent unless --region was given, so the command measures its default area.
    const std::optional<ImageRegion> region =
        o.regionGiven ? std::optional<ImageRegion>(o.region) : std::nullopt;
    // A pitch of zero or below is treated as not given.
    const std::optional<double> pitch =
        o.pixelPitch > 0 ? std::optional<double>(o.pixelPitch) : std::nullopt;
    // Shared by NPS and DQE; only the ROI size comes from the options.
    NoisePowerSpectrum::Settings spectrum;
    spectrum.roiSize = o.roiSize;
    if (o.action == Action::kMtf) {
        MtfCommand::Request request;
        // MTF takes only the first of the files.
        request.input = o.files[0];
        request.output = o.qualityOutput;
        request.region = region;
        request.pitch = pitch;
        return MtfCommand::Run(request, calibration, format, out, error);
    }
    if (o.action == Action::kNps) {
        NpsCommand::Request request;
        request.flats = o.files;
        request.output = o.qualityOutput;
        request.region = region;
        request.pitch = pitch;
        request.settings = spectrum;
        return NpsCommand::Run(request, calibration, format, out, error);
    }
    // Run calls this function only for --mtf, --nps and --dqe, so the remaining case is DQE. It
    // takes the pitch as given rather than as an optional, and the edge region only when one was
    // given.
    DqeCommand::Request request;
    request.edge = o.edgeFile;
    if (o.edgeRegionGiven)
        request.edgeRegion = o.edgeRegion;
    request.flats = o.files;
    request.region = region;
    request.q = o.quanta;
    request.pitch = o.pixelPitch;
    request.output = o.qualityOutput;
    request.npsSettings = spectrum;
    return DqeCommand::Run(request, calibration, format, out, error);
}

} // namespace

// Every action except the window is handled by Run.
bool CommandLine::Wanted(const CommandLineOptions& options) {
    return options.action != CommandLineOptions::Action::kWindow;
}

// False for any other action, or for a window with no file; `file` is then left as it was.
bool CommandLine::WindowFile(const CommandLineOptions& options, std::string& file) {
    if (options.action != CommandLineOptions::Action::kWindow || options.files.empty())
        return false;
    file = options.files[0];
    return true;
}

int CommandLine::Run(const CommandLineOptions& options, std::FILE* out, std::FILE* err) {
    using Action = CommandLineOptions::Action;
    Calibration calibration;
    // Calibrated when either list holds a file.
    const bool calibrated = !options.darks.empty() || !options.flats.empty();
    // The parser keeps references only for a command that takes them; --help
    // and --version read none.
    const bool works = options.action != Action::kWindow && options.action != Action::kHelp &&
                       options.action != Action::kVersion && options.action != Action::kUsageError;
    // References are built only for working actions, so --help and --version never fail on a bad
    // reference.
    if (calibrated && works) {
        std::string error;
        const Calibration::Outcome outcome = calibration.Build(options.darks, options.flats, error);
        if (outcome != Calibration::Outcome::kReady) {
            std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
            // References that differ in size count as a wrong command line; a file that fails to
            // load counts as a failure.
            return outcome == Calibration::Outcome::kMismatch ? kUsage : kFailure;
        }
    }
    // B of --difference is read once, corrected as every FILE is.
    DifferenceFrame difference;
    // Loaded after the references were built, so B is corrected as each FILE is.
    const bool subtracting = !options.difference.empty() && works;
    if (subtracting) {
        std::string error;
        if (!difference.Load(options.difference, calibration, error)) {
            std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
            return kFailure;
        }
    }
    // JSON with --json, else CSV.
    const auto format = options.json ? ImageFacts::Format::kJson : ImageFacts::Format::kCsv;
    switch (options.action) {
    // Reaching Run with the window action is reported like a usage error; the reason is printed
    // only when the parser set one.
    case Action::kWindow:
    case Action::kUsageError:
        // The reason and where to read more, as GNU tools give them: the
        // whole help would scroll the reason away.
        if (!options.error.empty())
            std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, options.error.c_str());
        std::fputs("Try '" DRV_PROGRAM_NAME " --help' for more information.\n", err);
        return kUsage;
    case Action::kHelp:
        return WriteText(OptionTable::Usage(DRV_PROGRAM_NAME), "help", out, err);
    case Action::kVersion:
        return WriteText(DRV_PROGRAM_NAME " " DRV_VERSION "\n", "version", out, err);
    case Action::kStats: {
        BatchStatistics::Extras extras;
        if (calibrated)
            extras.calibration = &calibration;
        if (options.defectOptionsGiven)
            extras.defects = &options.defectOptions;
        extras.regions = options.regions;
        // The sensor maximum comes from the defect options even when no defect option was given.
        extras.maxLevel = options.defectOptions.maxLevel;
        if (subtracting)
            extras.difference = &difference;
        const bool good = BatchStatistics::Run(options.files, format, options.threads, extras, out);
        if (std::ferror(out))
            std::fprintf(err, "%s: cannot write the records\n", DRV_PROGRAM_NAME);
        return good ? kSuccess : kFailure;
    }
    case Action::kExport: {
        // --sixteen-bit wins over the threshold option; with neither, the full range is exported.
        const auto picture = options.sixteenBit  ? ImageExport::Picture::kLevels
                             : options.threshold ? ImageExport::Picture::kThreshold
                                                 : ImageExport::Picture::kFullRange;
        ImageExport::Rendering rendering;
        rendering.picture = picture;
        // Passed even when inactive, so the export corrects only when a reference is held.
        rendering.calibration = &calibration;
        rendering.windowGiven = options.windowGiven;
        if (options.windowGiven)
            DisplayWindow::Make(options.window[0], options.window[1], rendering.window);
        rendering.autoWindow = options.autoWindow;
        rendering.table = options.lut;
        if (subtracting)
            rendering.difference = &difference;
        std::string error;
        if (ImageExport::Run(options.files[0], options.output, rendering, error))
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    case Action::kNoise:
    case Action::kDefects: {
        std::string error;
        // Noise takes the first two files as its pair; Defects takes them all.
        const bool good =
            options.action == Action::kNoise
                ? NoiseCommand::Run(options.files[0], options.files[1],
                                    options.regionGiven ? std::optional<ImageRegion>(options.region)
                                                        : std::nullopt,
                                    calibration, format, out, error)
                : DefectsCommand::Run(options.files, options.defectsOutput, options.defectOptions,
                                      calibration, format, out, error);
        if (good)
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    case Action::kMtf:
    case Action::kNps:
    case Action::kDqe: {
        std::string error;
        if (RunQuality(options, calibration, format, out, error))
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    case Action::kPtc: {
        PtcCommand::Options ptc;
        ptc.output = options.ptcOutput;
        ptc.frames = options.files;
        // Null when no region was given.
        ptc.region = options.regionGiven ? &options.region : nullptr;
        ptc.maxLevel = options.defectOptions.maxLevel;
        ptc.exposures = options.exposures;
        ptc.format = format;
        ptc.threads = options.threads;
        std::string error;
        const PtcCommand::Outcome outcome = PtcCommand::Run(ptc, out, error);
        if (outcome == PtcCommand::Outcome::kDone)
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        // A PTC usage outcome maps to the usage exit code; any other failure maps to the failure
        // code.
        return outcome == PtcCommand::Outcome::kUsage ? kUsage : kFailure;
    }
    case Action::kUniformity: {
        UniformityCommand::Options uniformity;
        uniformity.files = options.files;
        uniformity.tile = options.tile;
        uniformity.border = options.border;
        uniformity.region = options.regionGiven ? &options.region : nullptr;
        uniformity.map = options.uniformityMap;
        uniformity.format = format;
        uniformity.threads = options.threads;
        uniformity.calibration = calibrated ? &calibration : nullptr;
        std::string error;
        const bool good = UniformityCommand::Run(uniformity, out, error);
        // Printed whenever the command left text, even on success.
        if (!error.empty())
            std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return good ? kSuccess : kFailure;
    }
    case Action::kReport: {
        ReportCommand::Options report;
        report.output = options.reportOutput;
        report.files = options.files;
        report.records = options.records;
        report.darks = options.darks;
        report.flats = options.flats;
        report.calibration = calibrated ? &calibration : nullptr;
        report.defects = options.defectOptions;
        report.tile = options.tile;
        report.border = options.border;
        if (options.pixelPitch > 0)
            report.pixelPitch = options.pixelPitch;
        report.threads = options.threads;
        report.arguments = options.arguments;
        report.edge = options.edgeFile;
        if (options.edgeRegionGiven)
            report.edgeRegion = options.edgeRegion;
        // Every option of the synopsis stands alone, so a region without its
        // edge is taken, and the user told it measures nothing.
        if (options.edgeRegionGiven && options.edgeFile.empty())
            std::fprintf(err, "%s: --edge-region without --edge: no MTF is measured\n",
                         DRV_PROGRAM_NAME);
        if (options.roiGiven)
            report.npsRoi = options.roiSize;
        std::string error;
        // The report is given `err` as its stream and writes its own output file.
        const ReportCommand::Outcome outcome = ReportCommand::Run(report, err, error);
        if (outcome == ReportCommand::Outcome::kDone)
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    case Action::kProfile: {
        std::string error;
        // The difference is passed only when --difference applies to this action.
        if (ProfileExport::Run(options, &calibration, subtracting ? &difference : nullptr, error))
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    case Action::kAverage: {
        std::string error;
        if (AverageCommand::Run(options.output, options.files, error))
            return kSuccess;
        std::fprintf(err, "%s: %s\n", DRV_PROGRAM_NAME, error.c_str());
        return kFailure;
    }
    }
    // Reached only for an action no case covers.
    return kUsage;
}
