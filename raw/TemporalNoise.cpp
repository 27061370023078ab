/*
 * Measures the temporal noise between two frames of equal width over a region clipped to width x
 * FrameShape::kHeight. It reports the mean level of both frames, their mean difference, and a
 * per-frame sigma taken from the SD of the differences. The second overload measures the whole
 * frame. Nothing is written to out unless the call succeeds.
 */
#include "TemporalNoise.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "FrameShape.h"

// Two passes: the sums of the levels and of the differences are exact
// integers, and the squared deviations are summed about the mean of the
// differences, so a large mean difference (a drift between the frames)
// costs the SD no precision, as sum(d^2) - n * mean^2 would.
bool TemporalNoise::Measure(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                            int32_t x, int32_t y, int32_t w, int32_t h, Result& out,
                            std::string& reason) {
    int32_t width = 0;
    int32_t otherWidth = 0;
    if (!FrameShape::WidthOf(a, width, reason) || !FrameShape::WidthOf(b, otherWidth, reason))
        return false;
    if (width != otherWidth) {
        reason = FrameShape::WidthMismatch(otherWidth, "first", width);
        return false;
    }
    // An empty region is rejected before clipping, so a clipped result is never empty for that
    // reason.
    if (w < 1 || h < 1) {
        reason = "the region is empty";
        return false;
    }
    // Clipping runs in 64 bits, so x + w cannot overflow. For example, x = -5 and w = 10 become
    // columns 0 .. 5.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, FrameShape::kHeight);
    if (left >= right || top >= bottom) {
        reason = "the region lies outside the image";
        return false;
    }

    const size_t stride = static_cast<size_t>(width);
    const size_t columns = static_cast<size_t>(right - left);
    uint64_t sumA = 0;
    uint64_t sumB = 0;
    // The sum is signed because each difference ranges from -65535 to 65535.
    int64_t sumDifference = 0;
    for (int64_t row = top; row < bottom; ++row) {
        const uint16_t* pa = a.data() + static_cast<size_t>(row) * stride + left;
        const uint16_t* pb = b.data() + static_cast<size_t>(row) * stride + left;
        for (size_t i = 0; i < columns; ++i) {
            sumA += pa[i];
            sumB += pb[i];
            sumDifference += int32_t{pa[i]} - int32_t{pb[i]};
        }
    }
    const uint64_t n = columns * static_cast<uint64_t>(bottom - top);
    const double count = static_cast<double>(n);
    // count is at least 1, since the clipping check has already rejected an empty overlap.
    const double meanDifference = static_cast<double>(sumDifference) / count;
    double squares = 0;
    for (int64_t row = top; row < bottom; ++row) {
        const uint16_t* pa = a.data() + static_cast<size_t>(row) * stride + left;
        const uint16_t* pb = b.data() + static_cast<size_t>(row) * stride + left;
        for (size_t i = 0; i < columns; ++i) {
            const double deviation = (int32_t{pa[i]} - int32_t{pb[i]}) - meanDifference;
            squares += deviation * deviation;
        }
    }

    Result result;
    result.x = static_cast<int32_t>(left);
    result.y = static_cast<int32_t>(top);
    result.w = static_cast<int32_t>(columns);
    result.h = static_cast<int32_t>(bottom - top);
    result.n = static_cast<uint32_t>(n);
    // Both means cover the same number of pixels, so their average equals the mean of all the
    // pixels in both frames.
    result.mean = (static_cast<double>(sumA) / count + static_cast<double>(sumB) / count) / 2;
    result.meanDifference = meanDifference;
    // With one pixel the n - 1 divisor is 0, so sigmaTemporal keeps the value Result starts with.
    if (n > 1)
        result.sigmaTemporal = std::sqrt(squares / (count - 1)) / std::sqrt(2.0);
    out = result;
    return true;
}

bool TemporalNoise::Measure(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                            Result& out, std::string& reason) {
    // The INT32_MAX width is clipped to the frame's own width.
    return Measure(a, b, 0, 0, std::numeric_limits<int32_t>::max(), FrameShape::kHeight, out,
                   reason);
}
