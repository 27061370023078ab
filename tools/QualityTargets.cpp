/*
 * Builds synthetic 16-bit test images, either a blurred straight edge or a flat field with a trend
 * and correlated noise, and writes them as raw two-byte levels. Edge gets each pixel's noise-free
 * value from EdgeFraction, the exact area integral of a Gaussian-blurred step over that pixel, and
 * then adds Poisson or Gaussian noise. Flat evaluates a quadratic trend around the image centre
 * and adds white noise filtered along each row. Both seed mt19937_64 from the target, so the same
 * target always gives the same levels, and both round and clamp through Level.
 */
#include "QualityTargets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// This is the standard normal distribution function. The erfc form stays accurate far into the
// negative tail.
double Phi(double t) {
    return 0.5 * std::erfc(-t / std::sqrt(2.0));
}
double Density(double t) {
    return std::exp(-0.5 * t * t) / std::sqrt(2 * kPi);
}
// The first and second integrals of the normal distribution function:
// G' = Phi, H' = G.
double G(double t) {
    return t * Phi(t) + Density(t);
}
double H(double t) {
    return 0.5 * ((t * t + 1) * Phi(t) + t * Density(t));
}

// Rounds half up and clamps to the 16-bit range. For example, 1.5 gives 2, and -0.7 floors to -1
// and is clamped to 0.
uint16_t Level(double value) {
    return static_cast<uint16_t>(std::clamp(std::floor(value + 0.5), 0.0, 65535.0));
}

} // namespace

// Over the pixel [x0, x1] x [y0, y1] the blurred step is Phi(A x + B y + C)
// with A = cos a / sigma, B = -sin a / sigma: its integral is the second
// difference of H over the corners divided by A B, or a first difference of
// G when the edge does not tilt.
double QualityTargets::EdgeFraction(const EdgeTarget& t, int32_t x, int32_t y) {
    const double a = t.angleDegrees * kPi / 180;
    // For a vertical edge x runs across the edge and y along it. Otherwise the two are swapped,
    // and the centres are taken from the other dimension.
    int32_t across = x, along = y;
    // This is the centre of the pixel grid: a width of 8 gives 3.5 before the offset is added.
    double centreAcross = (t.width - 1) / 2.0 + t.offset, centreAlong = (t.height - 1) / 2.0;
    if (!t.vertical) {
        std::swap(across, along);
        centreAcross = (t.height - 1) / 2.0 + t.offset;
        centreAlong = (t.width - 1) / 2.0;
    }
    const double A = std::cos(a) / t.sigma, B = -std::sin(a) / t.sigma;
    const double C = -(centreAcross * std::cos(a) - centreAlong * std::sin(a)) / t.sigma;
    const double u0 = across - 0.5, u1 = across + 0.5, v0 = along - 0.5, v1 = along + 0.5;
    double fraction;
    // When the edge does not tilt, dividing by A B would blow up. The integral along the edge is
    // then the pixel height of 1, leaving a single G difference.
    if (std::abs(B) < 1e-9) {
        fraction = (G(A * u1 + C) - G(A * u0 + C)) / A;
    } else {
        fraction = (H(A * u1 + B * v1 + C) - H(A * u1 + B * v0 + C) - H(A * u0 + B * v1 + C) +
                    H(A * u0 + B * v0 + C)) /
                   (A * B);
    }
    // Rounding in the difference of the H terms can land slightly outside 0..1, so the result is
    // clamped.
    fraction = std::clamp(fraction, 0.0, 1.0);
    return t.rising ? fraction : 1 - fraction;
}

std::vector<uint16_t> QualityTargets::Edge(const EdgeTarget& t) {
    if (t.width < 1 || t.height < 1)
        return {};
    std::mt19937_64 random(t.seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<uint16_t> levels(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
    for (int32_t y = 0; y < t.height; ++y)
        for (int32_t x = 0; x < t.width; ++x) {
            // With low 1000, high 3000 and a fraction of 0.25, the value is 1500.
            double value = t.low + (t.high - t.low) * EdgeFraction(t, x, y);
            if (t.poisson)
                value = static_cast<double>(std::poisson_distribution<int64_t>(value)(random));
            else if (t.noiseSd > 0)
                value += t.noiseSd * noise(random);
            levels[static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)] =
                Level(value);
        }
    return levels;
}

std::vector<uint16_t> QualityTargets::Flat(const FlatTarget& t) {
    if (t.width < 1 || t.height < 1)
        return {};
    std::mt19937_64 random(t.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const size_t w = static_cast<size_t>(t.width);
    const size_t taps = t.rowKernel.size();
    // There are taps extra entries, so white[x + taps - k] stays inside the buffer for every k.
    // The buffer is refilled for each row, so the noise is correlated along a row but not between
    // rows.
    std::vector<double> white(w + taps);
    std::vector<uint16_t> levels(w * static_cast<size_t>(t.height));
    for (int32_t y = 0; y < t.height; ++y) {
        for (double& n : white)
            n = normal(random);
        for (size_t x = 0; x < w; ++x) {
            // Offsets are measured from the image centre: with a width of 5, x = 0 gives dx = -2.
            const double dx = double(x) - (t.width - 1) / 2.0;
            const double dy = double(y) - (t.height - 1) / 2.0;
            const double level = t.mean + t.trend[0] * dx + t.trend[1] * dy + t.trend[2] * dx * dx +
                                 t.trend[3] * dx * dy + t.trend[4] * dy * dy;
            double value;
            if (t.poisson) {
                // A trend that dips below zero would be an invalid Poisson mean, so it is raised
                // to 0.
                value = static_cast<double>(
                    std::poisson_distribution<int64_t>(std::max(0.0, level))(random));
            } else {
                double n = white[x + taps];
                if (taps > 0) {
                    n = 0;
                    for (size_t k = 0; k < taps; ++k)
                        n += t.rowKernel[k] * white[x + taps - k];
                }
                value = level + t.noiseSd * n;
            }
            levels[static_cast<size_t>(y) * w + x] = Level(value);
        }
    }
    return levels;
}

bool QualityTargets::Write(const std::string& path, const std::vector<uint16_t>& levels) {
    // fclose is attached as the deleter, so the early return below still closes the file.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    std::vector<unsigned char> bytes(levels.size() * 2);
    for (size_t i = 0; i < levels.size(); ++i) {
        // The low byte is written first.
        bytes[2 * i] = static_cast<unsigned char>(levels[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(levels[i] >> 8);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return false;
    // release hands the file to this single fclose, so a failure to flush on closing is reported
    // instead of being lost in the deleter.
    return std::fclose(file.release()) == 0;
}
