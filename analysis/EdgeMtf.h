#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageRegion.h"
#include "PixelSpan.h"
#include "SlantedEdge.h"

// The presampled modulation transfer function from a slanted edge, as the
// slanted-edge method of IEC 62220-1-1 and ISO 12233 measures it: every
// pixel's distance to the edge's line along its normal, binned into the
// oversampled edge spread function (ESF), its central difference (the line
// spread function, LSF), a window, and the magnitude of its Fourier
// transform, normalised to 1 at 0 and divided by the transfers of the
// difference and of the bin. Frequencies are in cycles per pixel along the
// edge's normal.
class EdgeMtf {
public:
    enum class Window { kNone, kHamming, kTukey };

    // Every choice the method makes, with its default; each is written with
    // the results.
    struct Settings {
        // The ESF's bin along the normal, in pixels. A quarter pixel puts the
        // oversampled Nyquist frequency at 2 cycles per pixel.
        double binWidth = 0.25;
        // The ESF spans this many pixels either side of the edge, or less
        // where the region ends sooner on half of its lines.
        double esfHalfWidth = 32;
        // The window over the LSF, centred on the edge, zero beyond its half
        // width: windowRises times the ESF's 10-90 % rise (at least
        // kMinWindowHalfWidth, at most the ESF's span; 0: the whole span).
        // Noise in the LSF's tails is what a wide window lets into the MTF.
        // A Gaussian blur of sigma rises over 2.56 sigma, so four rises put
        // the window's end at 10 sigma and the end of a Tukey window's flat
        // half at 5 sigma, beyond which such an LSF holds nothing; an LSF
        // with long tails (scatter) needs more rises.
        Window window = Window::kTukey;
        double windowRises = 4;
        // The tapered fraction of a Tukey window (0: none, 1: a Hann window).
        double tukeyAlpha = 0.5;
        // The pixels either side of the edge whose differences give its
        // position on a line.
        double centroidHalfWidth = 8;
        // Divide by the central difference's transfer, sin(2 pi f d) / (2 pi f d)
        // for the bin d, and by the bin's own, sinc(f d). Without either a
        // 3-degree edge blurred by a Gaussian of 0.5 px reads 12 % low at the
        // Nyquist frequency.
        bool derivativeCorrection = true;
        bool binCorrection = true;
    };

    // The narrowest bin and the widest: the derivative's transfer falls to
    // 0.41 at 1 cycle per pixel for a third of a pixel, and to 0 at a half.
    static constexpr double kMinBinWidth = 1.0 / 64;
    static constexpr double kMaxBinWidth = 1.0 / 3;
    // The narrowest window, in pixels either side of the edge.
    static constexpr double kMinWindowHalfWidth = 6;
    // The ESF must reach this far on both sides of the edge.
    static constexpr double kMinHalfWidth = 4;
    // The transform is padded to span at least this many pixels, so that the
    // MTF's samples lie at most 1/128 cycle per pixel apart.
    static constexpr double kMinTransformSpan = 128;
    // The MTF is given up to this frequency, in cycles per pixel.
    static constexpr double kMaxFrequency = 1.0;

    Settings settings;
    SlantedEdge edge;
    double halfWidth = 0;            // the ESF's span either side of the edge, in pixels
    double rise = 0;                 // the ESF's 10-90 % rise, in pixels
    double windowHalfWidth = 0;      // the window's, in pixels
    std::vector<double> distances;   // the middle of each ESF bin, in pixels from the edge
    std::vector<double> esf;         // the mean level of each bin, rising across the edge
    std::vector<double> lsf;         // the ESF's central difference per pixel, at the same places
    int32_t emptyBins = 0;           // bins no pixel fell in, interpolated from their neighbours
    std::vector<double> frequencies; // cycles per pixel, from 0 to kMaxFrequency at most
    std::vector<double> mtf;         // at each frequency
    std::optional<double> mtf50;     // the first frequency where the MTF falls to 0.5
    std::optional<double> mtf10;     // and to 0.1; absent when not reached by kMaxFrequency
    double mtfAtNyquist = 0;         // the MTF at 0.5 cycle per pixel

    // Measures the edge in `region` of `image`. False, with `reason` set for
    // the user and `out` untouched, when SlantedEdge::Find refuses the region,
    // when a setting is out of its range, when the edge lies closer than
    // kMinHalfWidth to the region's side on half of its lines, and when
    // memory runs out.
    static bool Measure(const PixelSpan& image, const ImageRegion& region, const Settings& settings,
                        EdgeMtf& out, std::string& reason);

    // The MTF at `cyclesPerPixel`, interpolated linearly between the samples;
    // 0 beyond the last one.
    double At(double cyclesPerPixel) const;

    // The names of the windows as the outputs give them: "none", "hamming", "tukey".
    static const char* WindowName(Window window);
};
