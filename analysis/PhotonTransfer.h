#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageRegion.h"
#include "PixelSpan.h"

// The photon transfer of a sensor from pairs of frames A, B taken at one
// exposure each, as EMVA 1288 (release 4) computes it. The first pair is
// dark; the others rise in exposure.
namespace PhotonTransfer {

// What one pair gives, over its N pixels (the region measured).
struct Pair {
    ImageRegion region; // what was measured, clipped to the frames
    int64_t n = 0;
    double meanA = 0;
    double meanB = 0;
    // mu = (sum A + sum B) / (2 N): of A = {10, 12}, B = {11, 13}, 11.5.
    double mean = 0;
    // The temporal variance, sigma^2 = sum (A - B)^2 / (2 N) - (mu_A - mu_B)^2 / 2:
    // the example's differences are -1, -1, so 2 / 4 - 1 / 2 = 0.
    double variance = 0;
    // The spatial variance of the mean frame (A + B) / 2 with divisor N - 1,
    // less sigma^2 / 2, the part of the temporal noise two frames leave in
    // their mean: of the example's mean frame {10.5, 12.5}, 2 - 0 = 2.
    double spatialVariance = 0;
    // Pixels at or above the maximum level in A or in B (each counted once
    // per frame).
    uint64_t saturatedPixels = 0;
};

// Measures the pair `a`, `b` over `region` (clipped to them; the whole
// frames when null). False, with `reason` set and `out` untouched, when the
// frames are empty or differ in size, or the region misses them.
bool MeasurePair(const PixelSpan& a, const PixelSpan& b, const ImageRegion* region,
                 uint16_t maxLevel, Pair& out, std::string& reason);

// The linearity of the response against the exposures given for the pairs:
// y = mu - mu_dark against E, a least-squares straight line (with offset)
// through the pairs whose y lies within 5 .. 95 % of the saturation's; the
// deviations 100 (y - fit) / fit at those pairs. For y = {10, 21, 30} at
// E = {1, 2, 3} the line is 10 E + 1/3, the deviations -3.23, 3.28, -1.10 %.
struct Linearity {
    int32_t points = 0;
    double slope = 0;  // DN per unit of exposure
    double offset = 0; // DN
    double minDeviationPercent = 0;
    double maxDeviationPercent = 0;
    // (max - min) / 2 of the deviations: 3.25 in the example.
    double errorPercent = 0;
};

struct Result {
    int32_t pairs = 0;           // all pairs, the dark one included
    int32_t saturationPair = 0;  // the pair of greatest variance
    int32_t gainPairs = 0;       // the pairs the gain is fitted over
    int32_t prnuPair = 0;        // the pair nearest half the saturation
    std::vector<bool> inGainFit; // per pair: whether the gain is fitted over it
    // K in DN per electron: the slope through the origin of sigma^2 - sigma^2_dark
    // against mu - mu_dark, sum(x y) / sum(x^2), over the pairs with
    // 0 < mu - mu_dark <= 0.7 (mu_sat - mu_dark). Points (100, 25) and
    // (200, 50) give 0.25.
    double gain = 0;
    double readNoiseDn = 0; // sqrt(sigma^2_dark): 3.0138 for 9 + 1/12
    // sqrt(sigma^2_dark - 1/12) / K, the quantisation's 1/12 DN^2 taken out:
    // 12 for sigma^2_dark = 9 + 1/12 and K = 0.25. Absent when sigma^2_dark is
    // at most 1/12.
    std::optional<double> readNoiseElectrons;
    // sqrt(s^2_dark), the spatial spread of the dark mean frame: 2 for 4.
    double dsnuDn = 0;
    // 100 sqrt(s^2_50 - s^2_dark) / (mu_50 - mu_dark) at the PRNU pair: 1 for
    // s^2_50 = 104, s^2_dark = 4 and a signal of 1000 DN. Absent when s^2_50
    // is below s^2_dark.
    std::optional<double> prnuPercent;
    // (mu_sat - mu_dark) / K: 16000 for 4000 DN at K = 0.25.
    double fullWellElectrons = 0;
    // 20 log10(full well / read noise in electrons): 62.5 for 16000 / 12.
    // Absent without the read noise in electrons.
    std::optional<double> dynamicRangeDb;
    // Only when exposures are given and two pairs lie in the 5 .. 95 % range.
    std::optional<Linearity> linearity;
};

// The figures of `pairs` (the first dark), with `exposures` one per pair or
// empty. False, with `reason` set and `out` untouched, when there are fewer
// than two pairs, when the exposures are not one per pair, when no pair is
// above dark and within 70 % of the saturation, or when the fitted gain is
// not positive.
bool Analyse(const std::vector<Pair>& pairs, const std::vector<double>& exposures, Result& out,
             std::string& reason);

} // namespace PhotonTransfer
