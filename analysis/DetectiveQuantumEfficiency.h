#pragma once

#include <string>
#include <vector>

class EdgeMtf;
class NoisePowerSpectrum;

// DQE(f) = MTF(f)^2 / (q * NNPS(f)), on the noise power spectrum's
// frequencies: q the incident quanta per mm^2, NNPS = NPS / mean^2 in mm^2.
// The edge's direction picks the cut of the spectrum along its normal: a
// vertical edge's MTF runs along the rows, so it meets the horizontal cut.
// An ideal counting detector (Poisson counts, NNPS = 1 / q) has DQE = MTF^2.
class DetectiveQuantumEfficiency {
public:
    double q = 0;                    // incident quanta per mm^2
    double pitch = 0;                // mm per pixel
    std::vector<double> frequencies; // cycles per pixel, k / N
    std::vector<double> mtf;         // the edge's MTF there
    std::vector<double> nnps;        // mm^2
    std::vector<double> dqe;

    // From the edge's MTF and the flats' spectrum. False, with `reason` set
    // and `out` untouched, when q or the pitch is not a positive finite
    // number, or the spectrum's mean level is not positive.
    static bool Compute(const EdgeMtf& edge, const NoisePowerSpectrum& nps, double q, double pitch,
                        DetectiveQuantumEfficiency& out, std::string& reason);
};
