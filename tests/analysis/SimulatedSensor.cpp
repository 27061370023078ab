/*
 * Builds a simulated sensor with fixed per-pixel offset and gain maps, drawn once in the
 * constructor from the seeded generator. Frame then draws Poisson electrons scaled by each pixel's
 * gain, converts them at the DN-per-electron gain, adds Gaussian read noise, rounds, and clamps to
 * 0 .. clip. The constructor and every Frame call draw from the same random_, so frames depend on
 * the order of calls.
 */
#include "SimulatedSensor.h"

#include <algorithm>
#include <cmath>

SimulatedSensor::SimulatedSensor(const Figures& figures, uint64_t seed)
    : figures_(figures), random_(seed) {
    const size_t n = static_cast<size_t>(figures.width) * static_cast<size_t>(figures.height);
    // The dark offsets spread around the mean dark level by dsnu, and the gain factors spread
    // around 1 by prnu.
    std::normal_distribution<double> offset(figures.offset, figures.dsnu);
    std::normal_distribution<double> gain(1.0, figures.prnu);
    offsets_.resize(n);
    gains_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        offsets_[i] = offset(random_);
        gains_[i] = gain(random_);
    }
}

std::vector<uint16_t> SimulatedSensor::Frame(double electrons) {
    std::vector<uint16_t> frame(offsets_.size());
    std::normal_distribution<double> read(0.0, figures_.readNoise);
    for (size_t i = 0; i < frame.size(); ++i) {
        double e = 0;
        // std::poisson_distribution needs a positive mean, so a dark frame skips it and gets only
        // the offset plus read noise.
        if (electrons > 0) {
            std::poisson_distribution<int64_t> photons(electrons * gains_[i]);
            e = static_cast<double>(photons(random_));
        }
        // For example, offset 100, gain 0.25 and 1000 electrons give a level of 350 before read
        // noise.
        const double level = std::round(offsets_[i] + figures_.gain * e + read(random_));
        // Clamping pins bright pixels at clip, which is how saturation appears in the frames.
        frame[i] =
            static_cast<uint16_t>(std::clamp(level, 0.0, static_cast<double>(figures_.clip)));
    }
    return frame;
}
