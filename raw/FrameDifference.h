#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageRegion.h"
#include "PixelSpan.h"

// A - B, pixel by pixel, of two frames of one size: signed, -65535 .. 65535.
// Nothing is kept; each function reads the two spans, which must have the
// same width and height (SameSize says why not).
class FrameDifference {
public:
    // Added to A - B for a 16-bit picture, so that no difference is 32768;
    // a difference below -32768 is written 0, one above 32767 written 65535.
    static constexpr int32_t kLevelOffset = 32768;

    // The statistics of A - B over a rectangle, its figures from exact
    // integer sums.
    struct Statistics {
        ImageRegion region; // as clipped to the frames
        int64_t n = 0;      // 0 for an empty result, whose `failure` says why
        double mean = 0;
        double sd = 0; // the sample one (divisor n - 1); 0 for a single pixel
        int32_t min = 0;
        int32_t max = 0;
        // "no image", "the region lies outside the image", or SameSize's
        // reason; empty otherwise.
        std::string failure;

        bool empty() const { return n == 0; }
    };

    // True when `a` and `b` have one width and height; else false with
    // `reason` ("the frame is 5 pixels wide, the difference frame 4").
    static bool SameSize(const PixelSpan& a, const PixelSpan& b, std::string& reason);

    // The statistics of A - B over `region` clipped to the frames.
    static Statistics Of(const PixelSpan& a, const PixelSpan& b, const ImageRegion& region);

    // How many pixels of A - B hold each value, counts[i] those of i - 65535
    // (131071 counters), counted in `bands` bands of PixelBands at once (1
    // or 0: on the calling thread alone); the counts are the same for every
    // count of bands. False, `counts` untouched, for frames of two sizes,
    // a band of 2^31 pixels or more, or when memory runs out.
    static bool Count(const PixelSpan& a, const PixelSpan& b, unsigned bands,
                      std::vector<uint64_t>& counts);

    // The statistics of the differences counted in `counts`, counts[i]
    // of the value i - 65535 (131071 counters), as Of gives them for the
    // pixels counted; `region` is recorded as measured. Empty ("no pixel")
    // when nothing is counted or `counts` is not 131071 long.
    static Statistics OfCounts(const std::vector<uint64_t>& counts, const ImageRegion& region);

    // The median of A - B over `region` clipped to the frames, as
    // RegionStatistics takes a frame's: the value at 0-based place n / 2 of
    // the n differences sorted (of -1, 3 the 3). False, `median` untouched,
    // where Of gives an empty result or memory runs out.
    static bool Median(const PixelSpan& a, const PixelSpan& b, const ImageRegion& region,
                       int32_t& median);

    // A - B + kLevelOffset held to 0 .. 65535, per pixel in span order, into
    // `out`. False, `out` untouched, for frames of two sizes or when memory
    // runs out.
    static bool ToLevels(const PixelSpan& a, const PixelSpan& b, std::vector<uint16_t>& out);

    // The mean of A - B in each column (ColumnProfile) or row (RowProfile)
    // of `region`, as Profiles gives them of one frame, from exact integer
    // sums; LineProfile is the profile of A less that of B along the line
    // (the bilinear samples are linear in the levels). Empty where Profiles
    // gives nothing, and for frames of two sizes.
    static std::vector<double> ColumnProfile(const PixelSpan& a, const PixelSpan& b,
                                             const ImageRegion& region);
    static std::vector<double> RowProfile(const PixelSpan& a, const PixelSpan& b,
                                          const ImageRegion& region);
    static std::vector<double> LineProfile(const PixelSpan& a, const PixelSpan& b, double x1,
                                           double y1, double x2, double y2);
};
