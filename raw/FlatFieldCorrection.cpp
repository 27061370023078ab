#include "FlatFieldCorrection.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "CalibrationReference.h"
#include "FrameShape.h"
#include "SimdClones.h"

// The correction loop is cloned (SimdClones.h): the wider sets round and
// divide whole vectors, where plain x86-64 calls floor() and divides one
// pixel at a time.

namespace {

constexpr double kTopLevel = 65535;

struct ClampCounts {
    uint32_t low = 0;
    uint32_t high = 0;
};

// A pixel without flat response is given the gain m / (F - D) = 1 / 1,
// which leaves R - D exactly as it is, so one loop without branches serves
// every pixel. Rounding takes the floor and adds one from a fraction of 0.5
// up: 2.5 gives 3 and -0.5 gives 0, which is no clamp; -0.6 gives -1, which
// is. (floor(v + 0.5) would round 0.49999999999999994 up, since the sum
// rounds to 1.)
template <bool kDark, bool kFlat>
DRV_WIDE_VECTOR_TEMPLATES ClampCounts Correct(const uint16_t* __restrict raw,
                                              const double* __restrict dark,
                                              const double* __restrict response, double flatMean,
                                              size_t n, uint16_t* __restrict out) {
    uint32_t low = 0;
    uint32_t high = 0;
    for (size_t i = 0; i < n; ++i) {
        double v = static_cast<double>(raw[i]);
        if (kDark)
            v -= dark[i];
        if (kFlat) {
            const bool responds = response[i] > 0;
            v = v * (responds ? flatMean : 1.0) / (responds ? response[i] : 1.0);
        }
        double level = std::floor(v);
        level += v - level >= 0.5 ? 1.0 : 0.0;
        low += level < 0;
        high += level > kTopLevel;
        level = level < 0 ? 0 : level;
        level = level > kTopLevel ? kTopLevel : level;
        out[i] = static_cast<uint16_t>(level);
    }
    return ClampCounts{low, high};
}

} // namespace

bool FlatFieldCorrection::Prepare(const CalibrationReference& dark,
                                  const CalibrationReference& flat, std::string& reason) {
    const bool hasDark = dark.FrameCount() > 0;
    const bool hasFlat = flat.FrameCount() > 0;
    if (hasDark && hasFlat && dark.Width() != flat.Width()) {
        reason = "the dark reference is " + std::to_string(dark.Width()) +
                 " pixels wide, the flat reference " + std::to_string(flat.Width());
        return false;
    }
    const int32_t width = hasDark ? dark.Width() : hasFlat ? flat.Width() : 0;
    const size_t n = static_cast<size_t>(width) * FrameShape::kHeight;
    std::vector<double> darkMeans;
    std::vector<double> response;
    std::vector<uint32_t> noResponse;
    double flatMean = 0;
    try {
        if (hasDark) {
            darkMeans.resize(n);
            const double frames = dark.FrameCount();
            for (size_t i = 0; i < n; ++i)
                darkMeans[i] = dark.Sums()[i] / frames;
        }
        if (hasFlat) {
            response.resize(n);
            const double frames = flat.FrameCount();
            for (size_t i = 0; i < n; ++i)
                response[i] = flat.Sums()[i] / frames - (hasDark ? darkMeans[i] : 0.0);
            // Summed in raster order, one pixel after another.
            double sum = 0;
            size_t responding = 0;
            for (size_t i = 0; i < n; ++i) {
                if (response[i] > 0) {
                    sum += response[i];
                    ++responding;
                } else {
                    noResponse.push_back(static_cast<uint32_t>(i));
                }
            }
            flatMean = responding > 0 ? sum / static_cast<double>(responding) : 0.0;
        }
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
    dark_.swap(darkMeans);
    response_.swap(response);
    noResponse_.swap(noResponse);
    flatMean_ = flatMean;
    width_ = width;
    return true;
}

bool FlatFieldCorrection::Apply(const std::vector<uint16_t>& raw, CorrectedFrame& out,
                                std::string& reason) const {
    int32_t width = 0;
    if (!FrameShape::WidthOf(raw, width, reason))
        return false;
    if (width_ != 0 && width != width_) {
        reason = FrameShape::WidthMismatch(width, "references", width_);
        return false;
    }
    // A frame corrected into the same CorrectedFrame as the one before
    // reuses its store; a store that must grow is a fresh one, so that a
    // failed allocation leaves `out` as it was.
    const size_t n = static_cast<size_t>(width) * FrameShape::kHeight;
    std::vector<uint16_t> pixels;
    if (out.pixels.capacity() >= n) {
        pixels.swap(out.pixels);
        pixels.resize(n);
    } else {
        try {
            pixels.resize(n);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
            return false;
        }
    }
    const auto correct = HasDark()   ? HasFlat() ? Correct<true, true> : Correct<true, false>
                           : HasFlat() ? Correct<false, true>
                                     : Correct<false, false>;
    const ClampCounts clamped =
        correct(raw.data(), dark_.data(), response_.data(), flatMean_, n, pixels.data());
    out.pixels.swap(pixels);
    out.width = width;
    out.clampedLow = clamped.low;
    out.clampedHigh = clamped.high;
    out.saturatedAsRead = static_cast<uint32_t>(
        std::count(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(n), uint16_t{65535}));
    return true;
}
