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
        kMtf,
        kNps,
        kDqe,
        kAverage,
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
    // Every --region in the order given (`region` is the last): --stats
    // measures each; --profile and --noise take one.
    std::vector<ImageRegion> regions;
    // --window LO,HI (windowGiven; LO below HI, each -65535 .. 65535),
    // --auto and --lut NAME: the display window and colour table of --export.
    bool windowGiven = false;
    int32_t window[2] = {0, 65535};
    bool autoWindow = false;
    std::string lut;
    // --difference B: the frame taken from every FILE (A - B).
    std::string difference;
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
    // Image quality: the table --mtf, --nps or --dqe writes; the pixel
    // pitch in mm and the incident quanta per mm^2 (0: not given; given,
    // positive and finite); the edge of --dqe and its region; the side of
    // the noise power spectrum's ROIs (even, NoisePowerSpectrum's limits;
    // its default, the standard's 256).
    std::string qualityOutput;
    double pixelPitch = 0;
    double quanta = 0;
    std::string edgeFile;
    bool edgeRegionGiven = false;
    ImageRegion edgeRegion;
    int roiSize = 256;
    bool roiGiven = false; // --report measures an NPS only when asked
    // --ptc OUT.csv and the exposures of its pairs (none when not given).
    std::string ptcOutput;
    std::vector<double> exposures;
    // The tiles of --uniformity and --report, in pixels, and --map's CSV.
    int32_t tile = Uniformity::kDefaultTile;
    int32_t border = Uniformity::kDefaultBorder;
    std::string uniformityMap;
    // --report OUT.html and the records files it reads back.
    std::string reportOutput;
    std::vector<std::string> records;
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
