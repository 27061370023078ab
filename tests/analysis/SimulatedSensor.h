#pragma once

#include <cstdint>
#include <random>
#include <vector>

// A linear sensor of known figures, for the photon transfer tests: per
// pixel a fixed offset (DSNU) and a fixed gain error (PRNU), Poisson
// electrons, Gaussian read noise, then rounding and clipping to the levels
// 0 .. clip. The same seed gives the same sensor and frames.
class SimulatedSensor {
public:
    struct Figures {
        int32_t width = 256;
        int32_t height = 256;
        double gain = 0.25;   // DN per electron
        double readNoise = 3; // DN, temporal
        double offset = 100;  // DN, the mean dark level
        double dsnu = 2;      // DN, the spread of the offsets
        double prnu = 0.01;   // the relative spread of the pixel gains
        uint16_t clip = 4095; // the largest level
    };

    SimulatedSensor(const Figures& figures, uint64_t seed);

    // A frame of `electrons` mean electrons per pixel (0: dark); each call
    // draws new temporal noise.
    std::vector<uint16_t> Frame(double electrons);

    const Figures& figures() const { return figures_; }

private:
    Figures figures_;
    std::mt19937_64 random_;
    std::vector<double> offsets_;
    std::vector<double> gains_;
};
