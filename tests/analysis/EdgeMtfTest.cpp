#include "EdgeMtf.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QualityTargets.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
    return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
}

// The presampled MTF of a Gaussian blur of sigma integrated over square
// pixels, along the normal of an edge at angle a.
double TrueMtf(double f, double sigma, double degrees) {
    const double a = degrees * kPi / 180;
    return std::exp(-2 * kPi * kPi * sigma * sigma * f * f) * Sinc(f * std::cos(a)) *
           Sinc(f * std::sin(a));
}

// Where the true MTF falls to `level`, by bisection (it falls monotonically
// below 1 cycle per pixel).
double TrueCrossing(double level, double sigma, double degrees) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (TrueMtf(mid, sigma, degrees) >= level ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

EdgeMtf MeasureTarget(const EdgeTarget& target, const EdgeMtf::Settings& settings = {}) {
    const std::vector<uint16_t> levels = QualityTargets::Edge(target);
    const PixelSpan image{levels.data(), target.width, target.height};
    EdgeMtf m;
    std::string reason;
    EXPECT_TRUE(EdgeMtf::Measure(image, ImageRegion{0, 0, target.width, target.height}, settings, m,
                                 reason))
        << reason;
    return m;
}

// The largest |measured - true| up to the Nyquist frequency.
double WorstError(const EdgeMtf& m, double sigma, double degrees) {
    double worst = 0;
    for (size_t k = 0; k < m.frequencies.size() && m.frequencies[k] <= 0.5; ++k)
        worst = std::max(worst, std::abs(m.mtf[k] - TrueMtf(m.frequencies[k], sigma, degrees)));
    return worst;
}

struct EdgeCase {
    const char* name;
    bool vertical;
    bool rising;
    double degrees;
    double sigma;
    double noiseSd; // on a contrast of 4000 levels
    double tolerance;
};

class EdgeMtfAgainstClosedForm : public testing::TestWithParam<EdgeCase> {};

// The MTF up to Nyquist, the angle and MTF50 against the closed form, over
// angles from 2 to 8 degrees, both directions and both polarities, blurs of
// 0.5 and 1 px, with and without noise.
TEST_P(EdgeMtfAgainstClosedForm, MatchesTheTrueMtf) {
    const EdgeCase& c = GetParam();
    EdgeTarget target;
    target.vertical = c.vertical;
    target.rising = c.rising;
    target.angleDegrees = c.degrees;
    target.sigma = c.sigma;
    target.noiseSd = c.noiseSd;
    target.width = c.vertical ? 200 : 600;
    target.height = c.vertical ? 600 : 200;
    target.seed = 24;
    const EdgeMtf m = MeasureTarget(target);
    ASSERT_FALSE(m.mtf.empty());
    EXPECT_EQ(m.edge.direction,
              c.vertical ? SlantedEdge::Direction::kVertical : SlantedEdge::Direction::kHorizontal);
    EXPECT_EQ(m.edge.polarity, c.rising ? 1 : -1);
    EXPECT_NEAR(m.edge.angleDegrees, c.degrees, 0.1);
    EXPECT_NEAR(m.frequencies.back(), 1.0, 1e-12);
    EXPECT_LE(m.frequencies[1] - m.frequencies[0], 0.02);
    const double worst = WorstError(m, c.sigma, c.degrees);
    EXPECT_LE(worst, c.tolerance);
    const double mtf50 = TrueCrossing(0.5, c.sigma, c.degrees);
    ASSERT_TRUE(m.mtf50.has_value());
    EXPECT_NEAR(*m.mtf50, mtf50, 0.03 * mtf50);
    EXPECT_NEAR(m.mtfAtNyquist, TrueMtf(0.5, c.sigma, c.degrees), c.tolerance);
    std::printf("%s: worst MTF error %.4f, angle error %.4f deg, MTF50 error %.2f %%\n", c.name,
                worst, m.edge.angleDegrees - c.degrees, 100 * (*m.mtf50 - mtf50) / mtf50);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeMtfAgainstClosedForm,
    testing::Values(EdgeCase{"vertical_rising_2deg", true, true, 2, 0.5, 0, 0.01},
                    EdgeCase{"vertical_falling_3deg", true, false, 3, 0.5, 0, 0.01},
                    EdgeCase{"vertical_rising_5deg_wide", true, true, 5, 1.0, 0, 0.01},
                    EdgeCase{"vertical_falling_8deg", true, false, 8, 0.7, 0, 0.01},
                    EdgeCase{"vertical_negative_4deg", true, true, -4, 0.5, 0, 0.01},
                    EdgeCase{"horizontal_rising_2deg", false, true, 2, 0.8, 0, 0.01},
                    EdgeCase{"horizontal_falling_6deg", false, false, 6, 0.5, 0, 0.01},
                    EdgeCase{"horizontal_rising_8deg_wide", false, true, 8, 1.0, 0, 0.01},
                    EdgeCase{"vertical_noisy_3deg", true, true, 3, 0.5, 40, 0.035},
                    EdgeCase{"vertical_noisy_falling_7deg", true, false, 7, 1.0, 40, 0.035},
                    EdgeCase{"horizontal_noisy_5deg", false, true, 5, 0.6, 40, 0.035},
                    EdgeCase{"horizontal_noisy_falling_2deg", false, false, 2, 0.9, 40, 0.035}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// The corrections are what keep the MTF at Nyquist: on a 3-degree edge of
// sigma 0.5 px, leaving both out reads some 12 % low, keeping both within
// 1 %. Each alone lies between.
TEST(EdgeMtf, CorrectionsRestoreTheTransferAtNyquist) {
    EdgeTarget target;
    target.sigma = 0.5;
    target.angleDegrees = 3;
    const double truth = TrueMtf(0.5, 0.5, 3);
    EdgeMtf::Settings none;
    none.derivativeCorrection = false;
    none.binCorrection = false;
    EdgeMtf::Settings derivativeOnly = none;
    derivativeOnly.derivativeCorrection = true;
    const double withBoth = MeasureTarget(target).mtfAtNyquist;
    const double withNone = MeasureTarget(target, none).mtfAtNyquist;
    const double withDerivative = MeasureTarget(target, derivativeOnly).mtfAtNyquist;
    EXPECT_NEAR(withNone / truth - 1, -0.123, 0.01);
    EXPECT_NEAR(withBoth / truth - 1, 0, 0.01);
    EXPECT_LT(withNone, withDerivative);
    EXPECT_LT(withDerivative, withBoth);
    std::printf("at Nyquist: no corrections %.2f %%, both %.2f %%\n", 100 * (withNone / truth - 1),
                100 * (withBoth / truth - 1));
}

// ISO 12233's Hamming window over the whole ESF and a finer bin without a
// window measure the same MTF on a clean edge; on a noisy one the default
// window, four rises of the ESF wide, lets the least noise in.
TEST(EdgeMtf, SettingsChangeTheMethodNotTheAnswer) {
    EdgeTarget target;
    target.sigma = 0.6;
    target.angleDegrees = 4;
    EdgeMtf::Settings hamming;
    hamming.window = EdgeMtf::Window::kHamming;
    hamming.windowRises = 0;
    EdgeMtf::Settings fine;
    fine.binWidth = 0.125;
    fine.window = EdgeMtf::Window::kNone;
    fine.windowRises = 0;
    for (const EdgeMtf::Settings& s : {hamming, fine}) {
        const EdgeMtf m = MeasureTarget(target, s);
        EXPECT_LE(WorstError(m, 0.6, 4), 0.01) << EdgeMtf::WindowName(s.window);
        EXPECT_EQ(m.windowHalfWidth, m.halfWidth);
    }
    target.noiseSd = 120;
    const EdgeMtf narrow = MeasureTarget(target);
    const EdgeMtf wide = MeasureTarget(target, hamming);
    EXPECT_NEAR(narrow.windowHalfWidth, 4 * narrow.rise, 1e-9);
    EXPECT_LT(WorstError(narrow, 0.6, 4), WorstError(wide, 0.6, 4));
    EXPECT_LE(WorstError(narrow, 0.6, 4), 0.02);
    std::printf("noise 120 on 4000: worst %.4f with the default window, %.4f with Hamming over "
                "the span\n",
                WorstError(narrow, 0.6, 4), WorstError(wide, 0.6, 4));
}

TEST(EdgeMtf, RefusesSettingsOutOfRangeAndRegionsWithoutRoom) {
    EdgeTarget target;
    const std::vector<uint16_t> levels = QualityTargets::Edge(target);
    const PixelSpan image{levels.data(), target.width, target.height};
    EdgeMtf m;
    std::string reason;
    EdgeMtf::Settings halfPixel;
    halfPixel.binWidth = 0.5;
    EXPECT_FALSE(EdgeMtf::Measure(image, ImageRegion{0, 0, 200, 600}, halfPixel, m, reason));
    EdgeMtf::Settings nan;
    nan.esfHalfWidth = std::nan("");
    EXPECT_FALSE(EdgeMtf::Measure(image, ImageRegion{0, 0, 200, 600}, nan, m, reason));
    // The edge runs about column 100: a region whose side lies 2 px from it
    // leaves neither the centroid nor the ESF room.
    reason.clear();
    EXPECT_FALSE(EdgeMtf::Measure(image, ImageRegion{0, 250, 102, 100}, {}, m, reason));
    EXPECT_NE(reason.find("edge"), std::string::npos) << reason;
    EXPECT_TRUE(m.mtf.empty());

    // A 5-degree edge crosses a 64-pixel-wide frame of 1504 rows: most lines
    // do not hold it, which once sized the ESF from a negative reach.
    EdgeTarget steep;
    steep.width = 64;
    steep.height = 1504;
    steep.angleDegrees = 5;
    const std::vector<uint16_t> crossing = QualityTargets::Edge(steep);
    EXPECT_FALSE(EdgeMtf::Measure(PixelSpan{crossing.data(), 64, 1504}, ImageRegion{0, 0, 64, 1504},
                                  {}, m, reason));
    EXPECT_NE(reason.find("leaves it"), std::string::npos) << reason;
}

} // namespace
