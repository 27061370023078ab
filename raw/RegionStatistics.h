#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ImageRegion.h"
#include "PixelSpan.h"

class DentalRAWReader;

// The level statistics of a rectangle of whole pixels, as ImageJ 1.53's
// Analyze > Measure gives them for a 16-bit image. Every figure comes from
// exact integer sums, so none depends on the region's size or on the order
// of its pixels. Level 65535 counts like any other level. (ImageJ works the
// SD out in doubles; on a large, bright, nearly flat region its figure
// drifts from the exact one in the seventh decimal.)
class RegionStatistics {
public:
    // What was measured: the region asked for, clipped to the image (as asked
    // when the result is empty).
    ImageRegion region;
    int64_t n = 0; // pixels measured; 0 for an empty result, whose `failure` says why
    double mean = 0;
    double sd = 0; // the sample standard deviation (divisor n - 1); 0 for a single pixel
    uint16_t min = 0;
    uint16_t max = 0;
    // The lowest level whose cumulative count exceeds n / 2: for an even n
    // the upper of the two middle levels (of 10 and 20 it is 20).
    uint16_t median = 0;
    std::optional<double> snr; // mean / sd; absent when sd is 0
    // Why the result is empty, for the user: "no image", "the region lies
    // outside the image", "out of memory". Empty otherwise.
    std::string failure;

    // The statistics of `region` of the image `reader` holds, clipped to its
    // Width() x 1504 pixels. Empty without a loaded image (or one without a
    // whole row) and for a region that shares no pixel with it. The whole
    // image is answered from the reader's histogram, which counts the same
    // pixels exactly.
    static RegionStatistics Of(const DentalRAWReader& reader, const ImageRegion& region);
    // The same for the pixels of `image`, clipped to its width x height.
    static RegionStatistics Of(const PixelSpan& image, const ImageRegion& region);

    bool empty() const { return n == 0; }
};
