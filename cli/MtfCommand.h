#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "EdgeMtf.h"
#include "ImageFacts.h"
#include "ImageRegion.h"

class Calibration;

// --mtf: the presampled MTF of a slanted edge in one file (EdgeMtf),
// corrected first when references are held.
namespace MtfCommand {

// The table's first line.
extern const char kCsvHeader[]; // "cycles_per_pixel,cycles_per_mm,mtf\n"

struct Request {
    std::string input;
    std::string output;                // the table
    std::optional<ImageRegion> region; // the whole image without one
    std::optional<double> pitch;       // mm per pixel: adds cycles_per_mm
    EdgeMtf::Settings settings;
};

// Writes the MTF from 0 to 1 cycle per pixel (EdgeMtf's samples, 1/128
// apart) to `request.output` whole (AtomicFile), and the summary record,
// with its CSV header, to `out`: path, x, y, width, height (the region
// measured), edge (vertical or horizontal: the edge's own direction),
// angle_degrees, mtf50_cycles_per_pixel, mtf10_cycles_per_pixel,
// mtf_at_nyquist, the same in cycles per mm, then every setting of the
// method, then the correction's fields. False, with `error` naming the file
// and the output as it was, when the file does not load whole or fit the
// references, when its region holds no edge the method can measure (the
// reason said), when the output is the input or not such a table, when it
// cannot be written, or when memory runs out.
bool Run(const Request& request, const Calibration& calibration, ImageFacts::Format format,
         std::FILE* out, std::string& error);

// The table Run writes: kCsvHeader, then a row per frequency of `mtf`,
// cycles_per_mm empty without `pitch`.
std::string Table(const EdgeMtf& mtf, std::optional<double> pitch);

// The fields every record of an edge begins with, after its path (shared
// with --dqe): x, y, width, height, edge, angle_degrees and the MTF's
// figures; then, from SettingsFields, the method's settings.
std::vector<ImageFacts::Field> EdgeFields(const EdgeMtf& mtf, std::optional<double> pitch);
std::vector<ImageFacts::Field> SettingsFields(const EdgeMtf::Settings& settings);

} // namespace MtfCommand
