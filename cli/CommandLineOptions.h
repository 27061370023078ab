#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DefectMap.h"
#include "ImageRegion.h"
#include "Uniformity.h"

// What the command line asks for. Options and file names may come in any
// order; "--" ends the options, so that a file whose name starts with '-'
// can be named.
struct CommandLineOptions {
    enum class Action {
        kWindow,  // no option at all: the window, with the first file if any
        kHelp,    // --help: usage on stdout
        kVersion, // --version
        // The commands; OptionTable says which options and files each takes.
        kStats,
        kExport,
        kProfile,
        kNoise,
        kDefects,
        kPtc,
        kUniformity,
        kReport,
        kUsageError, // anything else: `error` says what, naming the option
    };

    Action action = Action::kWindow;
    bool json = false;
    int threads = 0; // 0: one per core
    std::string output;
    bool threshold = false;
    bool sixteenBit = false;
    // --region X,Y,W,H: the rectangle --stats measures and --profile spans;
    // W and H are at least 1, X and Y may lie outside (it is clipped).
    bool regionGiven = false;
    ImageRegion region;
    enum class Profile {
        kColumns, // the mean of each column over the region's rows
        kRows,    // the mean of each row over the region's columns
        kLine,    // the levels along the line from (line[0], line[1]) to (line[2], line[3])
    };
    Profile profile = Profile::kColumns;
    double line[4] = {}; // finite, and no longer than Profiles::kMaxLineLength
    // Calibration and defects: the frames each reference averages, in the
    // order given; the CSV of --defects; the defect options, which --stats
    // takes as well (defectOptionsGiven: one of them was given).
    std::vector<std::string> darks;
    std::vector<std::string> flats;
    std::string defectsOutput;
    DefectMapOptions defectOptions;
    bool defectOptionsGiven = false;
    // --ptc OUT.csv and the exposures of its pairs (none when not given).
    std::string ptcOutput;
    std::vector<double> exposures;
    // The tiles of --uniformity and --report, in pixels, and --map's CSV.
    int32_t tile = Uniformity::kDefaultTile;
    int32_t border = Uniformity::kDefaultBorder;
    std::string uniformityMap;
    // --report OUT.html, the records files it reads back, the pixel pitch in mm.
    std::string reportOutput;
    std::vector<std::string> records;
    std::optional<double> pixelPitch;
    std::vector<std::string> files; // in the order given
    // argv[1 ..] as given, for a report that says how it was made.
    std::vector<std::string> arguments;
    std::string error;
};

// Parses argv[1 .. argc-1] once, for both front ends. Never fails: a wrong
// line gives Action::kUsageError with `error` set. Leaves argv as it was
// and may be called any number of times in one process, from one thread at
// a time (getopt_long keeps its state in globals).
CommandLineOptions ParseCommandLine(int argc, const char* const* argv);
