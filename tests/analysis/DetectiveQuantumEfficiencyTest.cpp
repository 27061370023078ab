#include "DetectiveQuantumEfficiency.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EdgeMtf.h"
#include "NoisePowerSpectrum.h"
#include "QualityTargets.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
    return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
}

// An ideal counting detector: every pixel counts the Poisson quanta that
// reach its square, q p^2 on average, so NNPS = 1 / q and the DQE is the
// squared MTF of the pixel aperture, for both directions of the edge. The
// spectrum of one frequency is a mean of exponentially distributed values,
// so many small ROIs (1922 of 64 x 64) keep each within a few per cent.
TEST(DetectiveQuantumEfficiency, IdealCountingDetectorKeepsEverything) {
    const double pitch = 0.05; // mm
    const double q = 4e6;      // quanta per mm^2: 10000 per pixel
    const double perPixel = q * pitch * pitch;
    FlatTarget flat;
    flat.width = flat.height = 1024;
    flat.mean = perPixel;
    flat.poisson = true;
    std::vector<std::vector<uint16_t>> levels;
    std::vector<PixelSpan> spans;
    for (int i = 0; i < 2; ++i) {
        flat.seed = 2400 + i;
        levels.push_back(QualityTargets::Flat(flat));
    }
    for (const auto& l : levels)
        spans.push_back(PixelSpan{l.data(), flat.width, flat.height});
    NoisePowerSpectrum::Settings settings;
    settings.roiSize = 64;
    NoisePowerSpectrum nps;
    std::string reason;
    ASSERT_TRUE(
        NoisePowerSpectrum::Measure(spans, ImageRegion{0, 0, 1024, 1024}, settings, nps, reason))
        << reason;

    for (const bool vertical : {true, false}) {
        EdgeTarget target;
        target.vertical = vertical;
        target.width = vertical ? 200 : 600;
        target.height = vertical ? 600 : 200;
        target.angleDegrees = 3;
        target.sigma = 0.01;
        target.low = 0.2 * perPixel;
        target.high = perPixel;
        target.poisson = true;
        target.seed = 24;
        const std::vector<uint16_t> edgeLevels = QualityTargets::Edge(target);
        EdgeMtf mtf;
        ASSERT_TRUE(EdgeMtf::Measure(PixelSpan{edgeLevels.data(), target.width, target.height},
                                     ImageRegion{0, 0, target.width, target.height}, {}, mtf,
                                     reason))
            << reason;
        DetectiveQuantumEfficiency dqe;
        ASSERT_TRUE(DetectiveQuantumEfficiency::Compute(mtf, nps, q, pitch, dqe, reason)) << reason;
        ASSERT_EQ(dqe.frequencies.size(), 33u);
        double worstDqe = 0, worstNnps = 0;
        const double a = 3 * kPi / 180;
        for (size_t k = 0; k < dqe.frequencies.size(); ++k) {
            const double f = dqe.frequencies[k];
            const double aperture = Sinc(f * std::cos(a)) * Sinc(f * std::sin(a)) *
                                    std::exp(-2 * kPi * kPi * 1e-4 * f * f);
            worstDqe = std::max(worstDqe, std::abs(dqe.dqe[k] - aperture * aperture));
            if (k > 0)
                worstNnps = std::max(worstNnps, std::abs(dqe.nnps[k] * q - 1));
        }
        EXPECT_LE(worstDqe, 0.04);
        EXPECT_LE(worstNnps, 0.06); // each frequency alone
        double meanNnps = 0;
        for (size_t k = 1; k < dqe.nnps.size(); ++k)
            meanNnps += dqe.nnps[k] * q / (dqe.nnps.size() - 1);
        EXPECT_NEAR(meanNnps, 1, 0.03);
        std::printf("%s: worst DQE error %.4f, NNPS q mean %.4f, worst %.4f\n",
                    vertical ? "vertical" : "horizontal", worstDqe, meanNnps, worstNnps);
    }
    DetectiveQuantumEfficiency dqe;
    EdgeMtf none;
    for (const double bad : std::vector<double>{0.0, -1.0, std::nan(""), INFINITY})
        EXPECT_FALSE(DetectiveQuantumEfficiency::Compute(none, nps, bad, pitch, dqe, reason));
    EXPECT_FALSE(DetectiveQuantumEfficiency::Compute(none, nps, q, 0.0, dqe, reason));
    EXPECT_TRUE(dqe.dqe.empty());
}

} // namespace
