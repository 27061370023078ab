#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "FlatFieldCorrection.h"
#include "ImageFacts.h"
#include "ImageRegion.h"
#include "NoisePowerSpectrum.h"

class Calibration;

// --nps: the noise power spectrum of flat frames (NoisePowerSpectrum),
// corrected first when references are held.
namespace NpsCommand {

// "cycles_per_pixel,cycles_per_mm,nps_horizontal,nps_vertical,nps_radial,
// nnps_horizontal,nnps_vertical,nnps_radial\n"
extern const char kCsvHeader[];

// The ROI sizes of the standard, IEC 62220-1-1: 256 pixels, overlapping by
// half, within an area of 125 x 125 mm; what differs is written with the
// results.
constexpr int32_t kStandardRoiSize = 256;
constexpr double kStandardAreaMm = 125;

struct Request {
    std::vector<std::string> flats;
    std::string output;
    std::optional<ImageRegion> region; // the area; the whole frame without one
    std::optional<double> pitch;       // mm per pixel
    NoisePowerSpectrum::Settings settings;
};

// Loads every flat through the references and measures the spectrum of the
// area. `clamped` sums the frames' clamped pixels. False, with `error`
// naming the file, as Run says.
bool Measure(const std::vector<std::string>& flats, const std::optional<ImageRegion>& region,
             const NoisePowerSpectrum::Settings& settings, const Calibration& calibration,
             NoisePowerSpectrum& out, CorrectedFrame& clamped, std::string& error);

// frames, rois, roi_size, mean, variance, nps_integral (both in DN^2),
// the area (x, y, width, height, or area_x ... with `prefix` "area_"), the
// pitch, the NPS's unit, the settings (overlap, fit_order, detrend,
// cut_half_width, window: none) and `departures`: every way the measurement
// differs from the standard's, "; " between them, empty for none.
std::vector<ImageFacts::Field> SpectrumFields(const NoisePowerSpectrum& nps,
                                              std::optional<double> pitch, const char* prefix);

// The table Run writes, from kCsvHeader on (see Run for its units).
std::string Table(const NoisePowerSpectrum& nps, std::optional<double> pitch);

// Writes the cuts and the radial average at k = 0 .. N / 2 to
// `request.output` whole (AtomicFile): NPS in DN^2 mm^2 with a pitch (and
// the frequencies per mm), DN^2 pixel^2 without; NNPS = NPS / mean^2. Then the
// summary record (SpectrumFields, then the correction's fields) to `out`.
// False, with `error` naming the file and the output as it was, when a
// frame does not load whole or fit the references or the other frames, when
// the area holds no ROI, when the output is an input or not such a table,
// when it cannot be written, or when memory runs out.
bool Run(const Request& request, const Calibration& calibration, ImageFacts::Format format,
         std::FILE* out, std::string& error);

} // namespace NpsCommand
