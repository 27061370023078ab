#include "PhotonTransfer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimulatedSensor.h"

namespace {

PixelSpan Span(const std::vector<uint16_t>& levels, int32_t width) {
    return PixelSpan{levels.data(), width, static_cast<int32_t>(levels.size()) / width};
}

// Frames whose sums are worked by hand: A - B is -1, +3, -1, -1, so
// sum (A - B)^2 = 12, mu_A - mu_B = 0, sigma^2 = 12 / 8 = 1.5; the mean
// frame is {10.5, 11.5, 12.5, 13.5}, mu = 12, s^2 = 5 / 3, less 0.75.
TEST(PhotonTransfer, PairFollowsTheFormulas) {
    const std::vector<uint16_t> a = {10, 13, 12, 13};
    const std::vector<uint16_t> b = {11, 10, 13, 14};
    PhotonTransfer::Pair p;
    std::string reason;
    ASSERT_TRUE(
        PhotonTransfer::MeasurePair(Span(a, 2), Span(b, 2), nullptr, /*maxLevel=*/13, p, reason))
        << reason;
    EXPECT_EQ(p.n, 4);
    EXPECT_DOUBLE_EQ(p.meanA, 12.0);
    EXPECT_DOUBLE_EQ(p.meanB, 12.0);
    EXPECT_DOUBLE_EQ(p.mean, 12.0);
    EXPECT_DOUBLE_EQ(p.variance, 1.5);
    EXPECT_DOUBLE_EQ(p.spatialVariance, 5.0 / 3 - 0.75);
    EXPECT_EQ(p.saturatedPixels, 4u); // 13, 13 in A; 13, 14 in B

    // A drift between the frames is taken out: B one level higher
    // everywhere leaves the variance as it was.
    std::vector<uint16_t> raised = b;
    for (uint16_t& v : raised)
        ++v;
    PhotonTransfer::Pair drifted;
    ASSERT_TRUE(
        PhotonTransfer::MeasurePair(Span(a, 2), Span(raised, 2), nullptr, 65535, drifted, reason));
    // sum (A - B)^2 = 4 + 4 + 4 + 4 = 16 (d = -2, 2, -2, -2), drift -1:
    // 16 / 8 - 1 / 2 = 1.5.
    EXPECT_DOUBLE_EQ(drifted.variance, 1.5);
    EXPECT_DOUBLE_EQ(drifted.mean, 12.5);
}

TEST(PhotonTransfer, PairOverARegionAndItsRefusals) {
    // Only the right column differs between the frames.
    const std::vector<uint16_t> a = {5, 7, 5, 9, 5, 7};
    const std::vector<uint16_t> b = {5, 9, 5, 7, 5, 9};
    PhotonTransfer::Pair p;
    std::string reason;
    const ImageRegion left{0, 0, 1, 3};
    ASSERT_TRUE(PhotonTransfer::MeasurePair(Span(a, 2), Span(b, 2), &left, 65535, p, reason));
    EXPECT_EQ(p.n, 3);
    EXPECT_EQ(p.variance, 0.0);
    const ImageRegion clipped{1, -5, 10, 10};
    ASSERT_TRUE(PhotonTransfer::MeasurePair(Span(a, 2), Span(b, 2), &clipped, 65535, p, reason));
    EXPECT_EQ(p.region, (ImageRegion{1, 0, 1, 3}));
    // d = -2, 2, -2: 12 / 6 - (-2/3)^2 / 2 = 2 - 2 / 9.
    EXPECT_DOUBLE_EQ(p.variance, 2.0 - 2.0 / 9);

    const std::vector<uint16_t> wider = {5, 7, 5, 9, 5, 7};
    const ImageRegion outside{5, 0, 1, 1};
    struct Case {
        const char* what;
        PixelSpan b;
        const ImageRegion* region;
        const char* reason;
    } cases[] = {
        {"sizes", Span(wider, 3), nullptr, "the frames differ in size: 2 x 3 and 3 x 2"},
        {"outside", Span(b, 2), &outside, "the region lies outside the image"},
        {"empty", PixelSpan{}, nullptr, "no image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhotonTransfer::Pair untouched;
        untouched.n = 99;
        EXPECT_FALSE(
            PhotonTransfer::MeasurePair(Span(a, 2), c.b, c.region, 65535, untouched, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(untouched.n, 99);
    }
}

PhotonTransfer::Pair Planted(double mean, double variance, double spatialVariance) {
    PhotonTransfer::Pair p;
    p.n = 100;
    p.mean = p.meanA = p.meanB = mean;
    p.variance = variance;
    p.spatialVariance = spatialVariance;
    return p;
}

// Pairs whose figures are chosen so that each result is a closed form: the
// dark pair at 100 DN, sigma^2 = 9 + 1/12, s^2 = 4; the variance rises by
// 0.25 per DN up to pair 4 (the saturation, 4000 DN above dark), then
// falls. 70 % of 4000 is 2800, so pairs 1 .. 3 (1000, 2000, 2700 above
// dark) fit the gain; the last (3000 above dark) is past the saturation.
TEST(PhotonTransfer, FiguresFromPlantedPairs) {
    const double dark = 9.0 + 1.0 / 12;
    std::vector<PhotonTransfer::Pair> pairs = {
        Planted(100, dark, 4),
        Planted(1100, dark + 250, 4 + 100),
        Planted(2100, dark + 500, 4 + 400),
        Planted(2800, dark + 675, 4 + 729),
        Planted(4100, dark + 1000, 4 + 1600),
        Planted(3100, dark + 20, 4 + 900),
    };
    // A point off the line at 3500 DN above dark, beyond 70 %, changes nothing.
    pairs.insert(pairs.begin() + 4, Planted(3600, dark + 600, 4));
    PhotonTransfer::Result r;
    std::string reason;
    ASSERT_TRUE(PhotonTransfer::Analyse(pairs, {}, r, reason)) << reason;
    EXPECT_EQ(r.pairs, 7);
    EXPECT_EQ(r.saturationPair, 5);
    EXPECT_EQ(r.gainPairs, 3);
    EXPECT_EQ(r.inGainFit, (std::vector<bool>{false, true, true, true, false, false, false}));
    EXPECT_DOUBLE_EQ(r.gain, 0.25);
    EXPECT_DOUBLE_EQ(r.readNoiseDn, std::sqrt(dark));
    ASSERT_TRUE(r.readNoiseElectrons);
    EXPECT_NEAR(*r.readNoiseElectrons, 12.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.dsnuDn, 2.0);
    // Half of 4000 is 2000: pair 2, s^2 = 404, so sqrt(400) / 2000 = 1 %.
    EXPECT_EQ(r.prnuPair, 2);
    ASSERT_TRUE(r.prnuPercent);
    EXPECT_NEAR(*r.prnuPercent, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.fullWellElectrons, 16000.0);
    ASSERT_TRUE(r.dynamicRangeDb);
    EXPECT_NEAR(*r.dynamicRangeDb, 20 * std::log10(16000.0 / 12), 1e-9);
    EXPECT_FALSE(r.linearity);

    // Exposures: all lit pairs but the saturation (4000, above 95 %) lie
    // within 5 .. 95 % of 4000 DN. They lie on y = 1000 E but for pair 2
    // (2000 DN at E = 2.1); the deviations are worked out below from the
    // least-squares line through those five points.
    const std::vector<double> exposures = {0, 1, 2.1, 2.7, 3.5, 4.0, 3.0};
    ASSERT_TRUE(PhotonTransfer::Analyse(pairs, exposures, r, reason)) << reason;
    ASSERT_TRUE(r.linearity);
    const double xs[] = {1, 2.1, 2.7, 3.5, 3.0};
    const double ys[] = {1000, 2000, 2700, 3500, 3000};
    double mx = 0, my = 0;
    for (int i = 0; i < 5; ++i) {
        mx += xs[i] / 5;
        my += ys[i] / 5;
    }
    double sxy = 0, sxx = 0;
    for (int i = 0; i < 5; ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
    }
    const double slope = sxy / sxx;
    const double offset = my - slope * mx;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 5; ++i) {
        const double d = 100 * (ys[i] - (offset + slope * xs[i])) / (offset + slope * xs[i]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_EQ(r.linearity->points, 5);
    EXPECT_NEAR(r.linearity->slope, slope, 1e-9);
    EXPECT_NEAR(r.linearity->offset, offset, 1e-9);
    EXPECT_NEAR(r.linearity->errorPercent, (hi - lo) / 2, 1e-12);
    EXPECT_GT(r.linearity->errorPercent, 0.5);
}

TEST(PhotonTransfer, RefusesWhatGivesNoGain) {
    const double dark = 9;
    struct Case {
        const char* what;
        std::vector<PhotonTransfer::Pair> pairs;
        std::vector<double> exposures;
        const char* reasonStart;
    } cases[] = {
        {"dark only", {Planted(100, dark, 4)}, {}, "no pair above dark"},
        {"none above dark",
         {Planted(100, dark, 4), Planted(100, dark + 5, 4), Planted(90, dark + 9, 4)},
         {},
         "no pair above dark"},
        {"one lit pair, which is the saturation",
         {Planted(100, dark, 4), Planted(1100, dark + 250, 4)},
         {},
         "no pair above dark lies within 70 %"},
        {"variance falls with the mean",
         {Planted(100, dark, 4), Planted(1100, dark - 5, 4), Planted(2100, dark + 1, 4)},
         {},
         "the temporal variance does not rise"},
        {"exposures not one per pair",
         {Planted(100, dark, 4), Planted(1100, dark + 250, 4), Planted(2100, dark + 500, 4)},
         {0, 1},
         "the exposures are 2 for 3 pairs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhotonTransfer::Result r;
        r.pairs = -1;
        std::string reason;
        EXPECT_FALSE(PhotonTransfer::Analyse(c.pairs, c.exposures, r, reason));
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
        EXPECT_EQ(r.pairs, -1);
    }
}

// The sensor a datasheet would give: 12 bits, K = 0.25 DN/e-, read noise
// 3 DN, DSNU 2 DN, PRNU 1 %, clipping at 4095 from a dark level of 100 DN,
// so the clip lies 3995 DN = 15980 e- above dark. The exposures rise past
// it, so that the variance peaks and falls as the clip cuts the noise.
TEST(PhotonTransfer, RecoversASimulatedSensor) {
    SimulatedSensor::Figures f;
    SimulatedSensor sensor(f, /*seed=*/20261217);
    std::vector<PhotonTransfer::Pair> pairs;
    std::vector<double> exposures;
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const double electrons = 18000.0 * i / steps;
        const std::vector<uint16_t> a = sensor.Frame(electrons);
        const std::vector<uint16_t> b = sensor.Frame(electrons);
        PhotonTransfer::Pair p;
        std::string reason;
        ASSERT_TRUE(PhotonTransfer::MeasurePair(Span(a, f.width), Span(b, f.width), nullptr, f.clip,
                                                p, reason))
            << reason;
        pairs.push_back(p);
        exposures.push_back(electrons);
    }
    PhotonTransfer::Result r;
    std::string reason;
    ASSERT_TRUE(PhotonTransfer::Analyse(pairs, exposures, r, reason)) << reason;
    const double clipElectrons = (f.clip - f.offset) / f.gain;
    std::printf("gain %.5f read %.4f DN %.3f e- dsnu %.4f prnu %.4f %% full well %.1f (clip %.1f) "
                "DR %.2f dB linearity %.3f %% over %d, gain pairs %d\n",
                r.gain, r.readNoiseDn, r.readNoiseElectrons.value_or(-1), r.dsnuDn,
                r.prnuPercent.value_or(-1), r.fullWellElectrons, clipElectrons,
                r.dynamicRangeDb.value_or(-1), r.linearity ? r.linearity->errorPercent : -1,
                r.linearity ? r.linearity->points : 0, r.gainPairs);
    EXPECT_NEAR(r.gain, f.gain, 0.02 * f.gain);
    // The quantisation's 1/12 DN^2 stays in the figure in DN.
    EXPECT_NEAR(r.readNoiseDn, std::sqrt(f.readNoise * f.readNoise + 1.0 / 12), 0.03 * f.readNoise);
    ASSERT_TRUE(r.readNoiseElectrons);
    EXPECT_NEAR(*r.readNoiseElectrons, f.readNoise / f.gain, 0.03 * f.readNoise / f.gain);
    EXPECT_NEAR(r.dsnuDn, f.dsnu, 0.05 * f.dsnu);
    ASSERT_TRUE(r.prnuPercent);
    EXPECT_NEAR(*r.prnuPercent, 100 * f.prnu, 0.1);
    EXPECT_LE(r.fullWellElectrons, clipElectrons);
    EXPECT_GE(r.fullWellElectrons, 0.85 * clipElectrons);
    ASSERT_TRUE(r.linearity);
    EXPECT_LT(r.linearity->errorPercent, 1.0);
}

} // namespace
