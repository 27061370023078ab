#include "NoisePowerSpectrum.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QualityTargets.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Rounding to whole levels adds a uniform error of variance 1/12 to every pixel.
constexpr double kRounding = 1.0 / 12;

struct Frames {
    std::vector<std::vector<uint16_t>> levels;
    std::vector<PixelSpan> spans;
};

Frames MakeFrames(FlatTarget target, int count) {
    Frames f;
    for (int i = 0; i < count; ++i) {
        target.seed = 240 + i;
        f.levels.push_back(QualityTargets::Flat(target));
    }
    for (const auto& l : f.levels)
        f.spans.push_back(PixelSpan{l.data(), target.width, target.height});
    return f;
}

NoisePowerSpectrum Measure(const Frames& f, const NoisePowerSpectrum::Settings& s) {
    NoisePowerSpectrum nps;
    std::string reason;
    EXPECT_TRUE(
        NoisePowerSpectrum::Measure(f.spans, ImageRegion{0, 0, 100000, 100000}, s, nps, reason))
        << reason;
    return nps;
}

// The largest relative error of the means over bands of `band` frequencies
// (from k = 1; k = 0 alone has the fewest samples) against `truth(k)`.
template <typename Truth> double WorstBand(const std::vector<double>& cut, int band, Truth truth) {
    double worst = 0;
    for (size_t start = 1; start + band <= cut.size(); start += band) {
        double measured = 0, expected = 0;
        for (size_t k = start; k < start + band; ++k) {
            measured += cut[k];
            expected += truth(k);
        }
        worst = std::max(worst, std::abs(measured / expected - 1));
    }
    return worst;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s / v.size();
}

NoisePowerSpectrum::Settings Roi128() {
    NoisePowerSpectrum::Settings s;
    s.roiSize = 128;
    return s;
}

// White noise on a strong quadratic trend: the spectrum is flat at sigma^2
// in every cut, its integral the variance, and the trend leaves nothing
// behind, not even at the lowest frequencies. Fitting only a constant leaves
// the trend in them many times over.
TEST(NoisePowerSpectrum, WhiteNoiseOnATrendIsFlatAtItsVariance) {
    FlatTarget target;
    target.width = target.height = 512;
    target.noiseSd = 10;
    target.trend[0] = 0.8;
    target.trend[1] = -0.5;
    target.trend[2] = 0.004;
    target.trend[3] = -0.003;
    target.trend[4] = 0.005;
    const Frames frames = MakeFrames(target, 2);
    const double variance = 100 + kRounding;
    const NoisePowerSpectrum nps = Measure(frames, Roi128());
    EXPECT_EQ(nps.frames, 2);
    EXPECT_EQ(nps.rois, 2 * 7 * 7);
    ASSERT_EQ(nps.frequencies.size(), 65u);
    EXPECT_DOUBLE_EQ(nps.frequencies[64], 0.5);
    EXPECT_NEAR(Mean(nps.spectrum) / variance, 1, 0.03);
    for (const auto* cut : {&nps.horizontal, &nps.vertical, &nps.radial}) {
        EXPECT_NEAR(Mean(*cut) / variance, 1, 0.03);
        EXPECT_LE(WorstBand(*cut, 8, [&](size_t) { return variance; }), 0.06);
    }
    // The first frequencies alone, where a trend would show.
    EXPECT_NEAR((nps.horizontal[1] + nps.horizontal[2] + nps.vertical[1] + nps.vertical[2]) / 4 /
                    variance,
                1, 0.1);
    EXPECT_NEAR(nps.integral / variance, 1, 0.01);
    EXPECT_NEAR(nps.integral / nps.variance, 1, 0.01);
    // The ROIs overlap, so the middle pixels count twice in the mean.
    double trendMean = 0;
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i)
            for (int y = 64 * j; y < 64 * j + 128; ++y)
                for (int x = 64 * i; x < 64 * i + 128; ++x) {
                    const double dx = x - 255.5, dy = y - 255.5;
                    trendMean += (2000 + 0.8 * dx - 0.5 * dy + 0.004 * dx * dx - 0.003 * dx * dy +
                                  0.005 * dy * dy) /
                                 (49.0 * 128 * 128);
                }
    EXPECT_NEAR(nps.mean, trendMean, 0.1);
    std::printf("white: mean NPS %.4f of sigma^2, integral %.4f of sigma^2\n",
                Mean(nps.spectrum) / variance, nps.integral / variance);

    NoisePowerSpectrum::Settings constantOnly = Roi128();
    constantOnly.fitOrder = 0;
    const NoisePowerSpectrum trended = Measure(frames, constantOnly);
    EXPECT_GT(trended.vertical[1], 10 * variance);

    NoisePowerSpectrum::Settings perRoi = Roi128();
    perRoi.detrend = NoisePowerSpectrum::Detrend::kRoi;
    const NoisePowerSpectrum local = Measure(frames, perRoi);
    EXPECT_NEAR(Mean(local.horizontal) / variance, 1, 0.03);
}

// Noise filtered along the rows by h = {0.7, 0.3}: the horizontal cut follows
// sigma^2 |H(u)|^2 = sigma^2 (0.58 + 0.42 cos 2 pi u), from 1 to 0.16 of
// sigma^2; the vertical cut is flat at the mean of |H|^2 over the columns
// u = 1 .. 7 / N it averages.
TEST(NoisePowerSpectrum, RowFilteredNoiseFollowsTheFilter) {
    FlatTarget target;
    target.width = target.height = 512;
    target.noiseSd = 20;
    target.rowKernel = {0.7, 0.3};
    target.trend[2] = 0.002;
    const Frames frames = MakeFrames(target, 2);
    const NoisePowerSpectrum nps = Measure(frames, Roi128());
    const double s2 = 400;
    const auto filter = [](double u) { return 0.58 + 0.42 * std::cos(2 * kPi * u); };
    const double horizontalBand =
        WorstBand(nps.horizontal, 8, [&](size_t k) { return s2 * filter(k / 128.0) + kRounding; });
    double columns = 0;
    for (int o = 1; o <= 7; ++o)
        columns += filter(o / 128.0) / 7;
    const double verticalBand =
        WorstBand(nps.vertical, 8, [&](size_t) { return s2 * columns + kRounding; });
    EXPECT_LE(horizontalBand, 0.06);
    EXPECT_LE(verticalBand, 0.06);
    EXPECT_NEAR(nps.integral / (s2 * 0.58 + kRounding), 1, 0.01);
    std::printf("filtered: worst band %.4f horizontal, %.4f vertical\n", horizontalBand,
                verticalBand);
}

TEST(NoisePowerSpectrum, RefusesSettingsAndAreasWithoutAnRoi) {
    FlatTarget target;
    target.width = target.height = 64;
    const Frames frames = MakeFrames(target, 1);
    struct Case {
        const char* name;
        int32_t roi;
        ImageRegion area;
        const char* reasonPart;
    } cases[] = {
        {"odd", 33, {0, 0, 64, 64}, "even"},
        {"tiny", 8, {0, 0, 64, 64}, "even"},
        {"larger than the area", 64, {10, 0, 64, 64}, "holds no ROI"},
        {"outside", 32, {100, 0, 10, 10}, "outside"},
    };
    for (const Case& c : cases) {
        NoisePowerSpectrum::Settings s;
        s.roiSize = c.roi;
        NoisePowerSpectrum nps;
        std::string reason;
        EXPECT_FALSE(NoisePowerSpectrum::Measure(frames.spans, c.area, s, nps, reason)) << c.name;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(nps.rois, 0);
    }
    FlatTarget other = target;
    other.width = 32;
    const Frames small = MakeFrames(other, 1);
    std::vector<PixelSpan> mixed = {frames.spans[0], small.spans[0]};
    NoisePowerSpectrum::Settings s;
    s.roiSize = 32;
    NoisePowerSpectrum nps;
    std::string reason;
    EXPECT_FALSE(NoisePowerSpectrum::Measure(mixed, ImageRegion{0, 0, 32, 32}, s, nps, reason));
    EXPECT_NE(reason.find("differ"), std::string::npos) << reason;
}

} // namespace
