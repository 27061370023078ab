#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "EdgeMtf.h"
#include "ImageFacts.h"
#include "ImageRegion.h"
#include "NoisePowerSpectrum.h"

class Calibration;

// --dqe: the detective quantum efficiency from an edge and flat frames
// (DetectiveQuantumEfficiency), all corrected first when references are held.
namespace DqeCommand {

extern const char kCsvHeader[]; // "cycles_per_pixel,cycles_per_mm,mtf,nnps,dqe\n"

struct Request {
    std::string edge;
    std::optional<ImageRegion> edgeRegion; // the whole edge image without one
    std::vector<std::string> flats;
    std::optional<ImageRegion> region; // the flats' area
    double q = 0;                      // incident quanta per mm^2
    double pitch = 0;                  // mm per pixel
    std::string output;
    EdgeMtf::Settings mtfSettings;
    NoisePowerSpectrum::Settings npsSettings;
};

// Writes MTF, NNPS (mm^2, the cut along the edge's normal) and DQE on the
// spectrum's frequencies k / N to `request.output` whole (AtomicFile), and
// the summary record to `out`: edge_path, the edge's fields (as --mtf's
// record, x .. height its region), the spectrum's (as --nps's, its area as
// area_x .. area_height), q_per_mm2, nnps_cut (horizontal or vertical), the
// MTF's settings, then the correction's fields. False, with `error` naming
// the file and the output as it was, when --mtf or --nps would fail on its
// part, when the output is an input or not such a table, or when it cannot
// be written.
bool Run(const Request& request, const Calibration& calibration, ImageFacts::Format format,
         std::FILE* out, std::string& error);

} // namespace DqeCommand
