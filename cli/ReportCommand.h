#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "DefectMap.h"
#include "ImageRegion.h"
#include "Uniformity.h"

class Calibration;

// --report: one self-contained HTML page about a series of frames, for a
// person to read and for a program to read back. It holds what was
// measured and how (version, command line, every parameter), a summary,
// the per-frame table (the --stats figures, the saturated and defect
// counts, the uniformity), inline SVG plots of the mean and noise over the
// series and of the histogram of all frames, the photon transfer curve
// where the frames allow, and the uniformity map and the defect map of the
// first frame read as PNG data URIs; and, in
// <script type="application/json" id="report-data">, the figures as data:
// "frames" holds each frame's --stats --json record exactly, in order.
// Asked for, an MTF of an edge file and an NPS of the frames join them,
// each as a plot and as its command's summary record under "mtf" and "nps".
namespace ReportCommand {

struct Options {
    std::string output; // OUT.html
    // The frames, in order. Without any, the --stats records of `records`,
    // in the order of their paths' bytes.
    std::vector<std::string> files;
    // JSON Lines of --stats --json and --ptc --json records made elsewhere,
    // in any order, keyed by path: a FILE with a --stats record there is
    // not read again, and --ptc rows give the photon transfer.
    std::vector<std::string> records;
    std::vector<std::string> darks; // shown among the parameters; `calibration` holds them
    std::vector<std::string> flats;
    const Calibration* calibration = nullptr; // corrects every frame read when not null
    DefectMapOptions defects;                 // maxLevel: --max-level
    int32_t tile = Uniformity::kDefaultTile;
    int32_t border = Uniformity::kDefaultBorder;
    std::optional<double> pixelPitch;   // mm, shown with the sizes
    int threads = 0;                    // frames read at a time; below 1, one per core
    std::vector<std::string> arguments; // the command line as given, shown in the page
    // --edge: an MTF section of this file's slanted edge (in `edgeRegion`,
    // else the whole frame), its figures as --mtf's summary record; none
    // when empty.
    std::string edge;
    std::optional<ImageRegion> edgeRegion;
    // --roi: an NPS section of the FILEs, in ROIs of this side, its figures
    // as --nps's summary record; 0: none.
    int32_t npsRoi = 0;
};

enum class Outcome {
    kDone,
    // The page was written, but a frame did not load whole (its row says
    // why), or the MTF or NPS asked for could not be measured.
    kFailed,
    // Nothing written, `error` says why: a records file that cannot be read
    // or holds a line that is no JSON object, no frame at all, OUT one of
    // the inputs, or OUT not written.
    kNotWritten,
};

// Reads the frames on every core (a line of progress on `progress` while
// that is a terminal; none when null), writes the page whole (AtomicFile).
Outcome Run(const Options& options, std::FILE* progress, std::string& error);

// The text of the report-data block of the page `html`, "" when it has
// none: what a program reading the page back parses.
std::string DataBlock(const std::string& html);

// `bytes` in base64 (RFC 4648, with padding): "Man" gives "TWFu", "M" "TQ==".
std::string Base64(const std::string& bytes);

} // namespace ReportCommand
