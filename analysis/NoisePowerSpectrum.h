#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageRegion.h"
#include "PixelSpan.h"

// The noise power spectrum of flat frames as IEC 62220-1-1 defines it: the
// area of each frame detrended by a two-dimensional polynomial, cut into
// square regions (ROIs) of N x N pixels overlapping by half, and
// NPS(u, v) = dx dy / (M N^2) * sum over the M ROIs of all frames of
// |DFT(ROI - fit)|^2, at u = k / (N dx), k = 0 .. N / 2. No window is
// applied. Everything here is per pixel (dx = dy = 1, NPS in DN^2 pixel^2);
// with a pitch p in mm the NPS is multiplied by p^2 and the frequencies
// divided by p.
class NoisePowerSpectrum {
public:
    // Where the polynomial is fitted: over the whole area of each frame, as
    // the standard has it, or over each ROI on its own (which also takes out
    // the noise at the lowest frequencies of each ROI).
    enum class Detrend { kArea, kRoi };

    struct Settings {
        int32_t roiSize = 256; // N, even; the standard's 256
        double overlap = 0.5;  // the fraction of an ROI its neighbour shares
        int fitOrder = 2;      // the polynomial's total degree
        Detrend detrend = Detrend::kArea;
        // The one-dimensional cuts average this many rows (or columns) of
        // the spectrum either side of the axis, the axis itself left out.
        int32_t cutHalfWidth = 7;
    };

    static constexpr int32_t kMinRoiSize = 16;
    static constexpr int32_t kMaxRoiSize = 4096;
    static constexpr double kMaxOverlap = 0.875;

    Settings settings;
    ImageRegion area; // the area measured, clipped to the frames
    int32_t frames = 0;
    int32_t rois = 0; // M, over all frames
    double mean = 0;  // the mean level of the ROIs, before detrending
    // The mean over the ROIs of the detrended levels' variance about the
    // ROI's own mean (divisor N^2).
    double variance = 0;
    // The sum of the NPS over all N^2 frequencies times du dv: the mean
    // square of the detrended ROIs (Parseval), the variance plus the square
    // of what the fit left in each ROI's mean.
    double integral = 0;
    std::vector<double> spectrum; // N x N, row v = l, column u = k, index 0 the zero frequency
    // At k = 0 .. N / 2, in cycles per pixel k / N.
    std::vector<double> frequencies;
    std::vector<double> horizontal; // NPS(u, 0) from the rows v = +-1 .. +-cutHalfWidth
    std::vector<double> vertical;   // NPS(0, v) from the columns u = +-1 .. +-cutHalfWidth
    std::vector<double> radial;     // the mean over the frequencies nearest each radius k / N

    // Measures `area` (clipped to the frames, which must all have the same
    // size) of every frame of `frames`. False, with `reason` set for the
    // user and `out` untouched, when there is no frame, the frames differ in
    // size, the area misses them or holds no ROI, a setting is out of its
    // range (an odd ROI size, one below kMinRoiSize or above kMaxRoiSize, a
    // cut as wide as half the ROI, an overlap outside 0 .. kMaxOverlap), or
    // memory runs out.
    static bool Measure(const std::vector<PixelSpan>& frames, const ImageRegion& area,
                        const Settings& settings, NoisePowerSpectrum& out, std::string& reason);

    // The ROIs that fit along `length` pixels, and their step.
    static int32_t RoisAlong(int32_t length, const Settings& settings);
    static int32_t Step(const Settings& settings);

    static const char* DetrendName(Detrend detrend); // "area", "roi"
};
