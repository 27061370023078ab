/*
 * Turns an edge's MTF and a flat-field noise power spectrum into DQE samples on the spectrum's
 * frequency grid. Compute first checks q, the pitch and the spectrum's mean level. Then, at each
 * spectrum frequency, it reads the MTF by interpolation, scales the matching one-dimensional cut
 * to NNPS and forms the ratio.
 */
#include "DetectiveQuantumEfficiency.h"

#include <cmath>
#include <new>

#include "EdgeMtf.h"
#include "NoisePowerSpectrum.h"

bool DetectiveQuantumEfficiency::Compute(const EdgeMtf& edge, const NoisePowerSpectrum& nps,
                                         double q, double pitch, DetectiveQuantumEfficiency& out,
                                         std::string& reason) {
    if (!(q > 0 && std::isfinite(q)) || !(pitch > 0 && std::isfinite(pitch))) {
        reason = "q and the pixel pitch must be positive numbers";
        return false;
    }
    if (!(nps.mean > 0)) {
        reason = "the flat frames' mean level is not positive";
        return false;
    }
    try {
        DetectiveQuantumEfficiency d;
        d.q = q;
        d.pitch = pitch;
        const std::vector<double>& cut = edge.edge.direction == SlantedEdge::Direction::kVertical
                                             ? nps.horizontal
                                             : nps.vertical;
        // NPS per pixel times pitch^2 gives mm^2, and dividing by mean^2 normalises it; e.g. a
        // pitch of 0.1 mm and a mean of 1000 give a scale of 0.01 / 1e6 = 1e-8.
        const double scale = pitch * pitch / (nps.mean * nps.mean);
        for (size_t k = 0; k < nps.frequencies.size(); ++k) {
            const double f = nps.frequencies[k];
            const double m = edge.At(f);
            const double nn = cut[k] * scale;
            d.frequencies.push_back(f);
            d.mtf.push_back(m);
            d.nnps.push_back(nn);
            // A zero or negative NNPS gives DQE 0 rather than a division by zero or a negative
            // value.
            d.dqe.push_back(nn > 0 ? m * m / (q * nn) : 0.0);
        }
        out = std::move(d);
        return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
}
