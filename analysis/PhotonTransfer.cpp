/*
 * Measures pairs of flat frames and derives photon-transfer figures from them. MeasurePair reduces
 * two same-sized frames over a clipped region to means, a temporal variance from their difference,
 * a spatial variance from their sum, and a count of saturated pixels. Analyse takes the pairs in
 * order, the first being the dark one. It picks the pair of greatest variance as saturation and
 * fits a slope through the origin on pairs up to 70 % of it. From these it derives read noise,
 * DSNU, PRNU, full well, dynamic range and, when exposures are given, linearity through
 * LinearityOf.
 */
#include "PhotonTransfer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::string SizeText(const PixelSpan& s) {
    return std::to_string(s.width) + " x " + std::to_string(s.height);
}

} // namespace

// The level and difference sums are exact integers (2^31 pixels of
// differences up to 65535 square to less than 2^63); the spatial variance
// is summed about the mean in a second pass, so a bright flat frame keeps
// its small spread.
bool PhotonTransfer::MeasurePair(const PixelSpan& a, const PixelSpan& b, const ImageRegion* region,
                                 uint16_t maxLevel, Pair& out, std::string& reason) {
    if (a.empty() || b.empty()) {
        reason = "no image";
        return false;
    }
    if (a.width != b.width || a.height != b.height) {
        reason = "the frames differ in size: " + SizeText(a) + " and " + SizeText(b);
        return false;
    }
    // With no region the whole frame is measured; otherwise the clipped region replaces it.
    ImageRegion area{0, 0, a.width, a.height};
    if (region && !region->ClipTo(a.width, a.height, area)) {
        reason = "the region lies outside the image";
        return false;
    }
    uint64_t sumA = 0;
    uint64_t sumB = 0;
    uint64_t sumSquaredDifferences = 0;
    uint64_t saturated = 0;
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        const uint16_t* pa = &a.levels[static_cast<size_t>(y) * a.width + area.x];
        const uint16_t* pb = &b.levels[static_cast<size_t>(y) * b.width + area.x];
        for (int32_t i = 0; i < area.width; ++i) {
            sumA += pa[i];
            sumB += pb[i];
            // d lies in -65535 .. 65535, so d * d fits in int64 and is never negative before the
            // cast.
            const int64_t d = int32_t{pa[i]} - int32_t{pb[i]};
            sumSquaredDifferences += static_cast<uint64_t>(d * d);
            // Counts each frame separately, so a pixel at or above maxLevel in both frames counts
            // twice.
            saturated += (pa[i] >= maxLevel) + (pb[i] >= maxLevel);
        }
    }
    // The product is taken in 64 bits, so a large width times height does not overflow int32.
    const int64_t n = int64_t{area.width} * area.height;
    const double count = static_cast<double>(n);
    Pair pair;
    pair.region = area;
    pair.n = n;
    pair.meanA = static_cast<double>(sumA) / count;
    pair.meanB = static_cast<double>(sumB) / count;
    pair.mean = static_cast<double>(sumA + sumB) / (2 * count);
    const double drift = pair.meanA - pair.meanB;
    // For independent frames Var(A - B) = 2 sigma^2. The mean of d^2 minus drift^2 is the
    // difference's variance (divisor n), which is then halved; e.g. a mean d^2 of 20 and a drift
    // of 2 give (20 - 4) / 2 = 8.
    pair.variance = static_cast<double>(sumSquaredDifferences) / (2 * count) - drift * drift / 2;
    // Twice the mean frame, A + B, is an integer; its deviation from 2 mu
    // halved is the mean frame's.
    double squares = 0;
    const double twiceMean = 2 * pair.mean;
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        const uint16_t* pa = &a.levels[static_cast<size_t>(y) * a.width + area.x];
        const uint16_t* pb = &b.levels[static_cast<size_t>(y) * b.width + area.x];
        for (int32_t i = 0; i < area.width; ++i) {
            const double deviation = (int32_t{pa[i]} + int32_t{pb[i]}) - twiceMean;
            squares += deviation * deviation;
        }
    }
    // The sample variance (divisor n - 1) of the mean frame; its deviations are half those of A +
    // B, hence the division by 4. The mean frame keeps half the temporal variance, which the next
    // line removes.
    const double spatial = n > 1 ? squares / 4 / (count - 1) : 0.0;
    pair.spatialVariance = spatial - pair.variance / 2;
    pair.saturatedPixels = saturated;
    out = pair;
    return true;
}

namespace {

// Fits the dark-subtracted mean against exposure by least squares, over pairs whose signal lies
// within 5 .. 95 % of saturation, and reports each point's percent deviation from the fit;
// errorPercent is half the spread of those deviations. It returns none when fewer than two points
// qualify, all their exposures are equal, or a fitted value is 0.
std::optional<PhotonTransfer::Linearity> LinearityOf(const std::vector<PhotonTransfer::Pair>& pairs,
                                                     const std::vector<double>& exposures,
                                                     double saturationSignal) {
    std::vector<double> xs;
    std::vector<double> ys;
    // The dark pair's own signal is 0, below 5 % of the positive saturation signal, so it never
    // enters the fit.
    const double dark = pairs[0].mean;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const double y = pairs[i].mean - dark;
        if (y >= 0.05 * saturationSignal && y <= 0.95 * saturationSignal) {
            xs.push_back(exposures[i]);
            ys.push_back(y);
        }
    }
    if (xs.size() < 2)
        return std::nullopt;
    const double count = static_cast<double>(xs.size());
    double meanX = 0;
    double meanY = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        meanX += xs[i] / count;
        meanY += ys[i] / count;
    }
    double sxy = 0;
    double sxx = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - meanX) * (ys[i] - meanY);
        sxx += (xs[i] - meanX) * (xs[i] - meanX);
    }
    if (!(sxx > 0))
        return std::nullopt;
    PhotonTransfer::Linearity l;
    l.points = static_cast<int32_t>(xs.size());
    l.slope = sxy / sxx;
    l.offset = meanY - l.slope * meanX;
    l.minDeviationPercent = std::numeric_limits<double>::infinity();
    l.maxDeviationPercent = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < xs.size(); ++i) {
        const double fit = l.offset + l.slope * xs[i];
        if (fit == 0)
            return std::nullopt;
        const double deviation = 100 * (ys[i] - fit) / fit;
        l.minDeviationPercent = std::min(l.minDeviationPercent, deviation);
        l.maxDeviationPercent = std::max(l.maxDeviationPercent, deviation);
    }
    l.errorPercent = (l.maxDeviationPercent - l.minDeviationPercent) / 2;
    return l;
}

} // namespace

bool PhotonTransfer::Analyse(const std::vector<Pair>& pairs, const std::vector<double>& exposures,
                             Result& out, std::string& reason) {
    if (pairs.size() < 2) {
        reason = "no pair above dark: the first pair is the dark one, and a lit pair must follow";
        return false;
    }
    // Exposures are optional: an empty vector skips the linearity fit, and any other length must
    // match the pairs.
    if (!exposures.empty() && exposures.size() != pairs.size()) {
        reason = "the exposures are " + std::to_string(exposures.size()) + " for " +
                 std::to_string(pairs.size()) + " pairs";
        return false;
    }
    const Pair& dark = pairs[0];
    Result r;
    r.pairs = static_cast<int32_t>(pairs.size());
    bool anyAbove = false;
    for (size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].mean <= dark.mean)
            continue;
        // While no brighter pair has been seen, the first one is taken whatever saturationPair
        // held; after that, only a strictly greater variance replaces it, so ties keep the earlier
        // pair.
        if (!anyAbove || pairs[i].variance > pairs[r.saturationPair].variance)
            r.saturationPair = static_cast<int32_t>(i);
        anyAbove = true;
    }
    if (!anyAbove) {
        reason = "no pair above dark: no pair's mean exceeds the dark pair's " +
                 std::to_string(dark.mean);
        return false;
    }
    const double saturationSignal = pairs[r.saturationPair].mean - dark.mean;
    double sxy = 0;
    double sxx = 0;
    r.inGainFit.assign(pairs.size(), false);
    for (size_t i = 1; i < pairs.size(); ++i) {
        const double x = pairs[i].mean - dark.mean;
        // Only pairs above dark and up to 70 % of the saturation signal enter the gain fit, which
        // inGainFit records.
        if (x <= 0 || x > 0.7 * saturationSignal)
            continue;
        r.inGainFit[i] = true;
        const double y = pairs[i].variance - dark.variance;
        sxy += x * y;
        sxx += x * x;
        ++r.gainPairs;
    }
    if (r.gainPairs == 0) {
        reason = "no pair above dark lies within 70 % of the saturation (the pair of greatest "
                 "variance, pair " +
                 std::to_string(r.saturationPair) + ")";
        return false;
    }
    // A least-squares slope through the origin; e.g. signals 100 and 200 with variances 50 and 100
    // give (5000 + 20000) / (10000 + 40000) = 0.5. sxx is positive here because at least one x > 0
    // entered.
    r.gain = sxy / sxx;
    if (!(r.gain > 0) || !std::isfinite(r.gain)) {
        reason = "the temporal variance does not rise with the mean: the gain is not positive";
        return false;
    }
    r.readNoiseDn = std::sqrt(std::max(dark.variance, 0.0));
    // Uniform quantisation by one DN has variance 1/12. It is removed before converting to
    // electrons, and readNoiseElectrons is assigned only when the dark variance exceeds it.
    const double quantisation = 1.0 / 12;
    if (dark.variance > quantisation)
        r.readNoiseElectrons = std::sqrt(dark.variance - quantisation) / r.gain;
    r.dsnuDn = std::sqrt(std::max(dark.spatialVariance, 0.0));
    double nearest = std::numeric_limits<double>::infinity();
    // The PRNU pair is the one above dark whose signal lies nearest half the saturation signal,
    // ties keeping the earlier. The saturation pair itself qualifies, so prnuPair is always set.
    for (size_t i = 1; i < pairs.size(); ++i) {
        const double x = pairs[i].mean - dark.mean;
        if (x <= 0)
            continue;
        const double distance = std::fabs(x - saturationSignal / 2);
        if (distance < nearest) {
            nearest = distance;
            r.prnuPair = static_cast<int32_t>(i);
        }
    }
    const Pair& half = pairs[r.prnuPair];
    // PRNU is the spatial spread above dark's relative to the signal; e.g. a spatial variance of
    // 400 over a dark of 0, at a signal of 1000, gives 2 %.
    if (half.spatialVariance >= dark.spatialVariance)
        r.prnuPercent =
            100 * std::sqrt(half.spatialVariance - dark.spatialVariance) / (half.mean - dark.mean);
    r.fullWellElectrons = saturationSignal / r.gain;
    // E.g. a full well of 10000 e and a read noise of 10 e give 20 log10(1000) = 60 dB.
    if (r.readNoiseElectrons && *r.readNoiseElectrons > 0)
        r.dynamicRangeDb = 20 * std::log10(r.fullWellElectrons / *r.readNoiseElectrons);
    if (!exposures.empty())
        r.linearity = LinearityOf(pairs, exposures, saturationSignal);
    out = r;
    return true;
}
