#include "EdgeMtf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <new>

#include <unsupported/Eigen/FFT>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A figure for a message, to four significant digits: 2.5, 0.0349, 1234.
std::string Shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

double Sinc(double x) {
    return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
}

// The window's weight at `x` pixels from the edge, the ESF spanning
// `half` pixels either side.
double WindowWeight(const EdgeMtf::Settings& s, double x, double half) {
    if (std::abs(x) > half)
        return 0.0;
    const double r = std::abs(x) / half;
    switch (s.window) {
    case EdgeMtf::Window::kNone:
        return 1.0;
    case EdgeMtf::Window::kHamming:
        return 0.54 + 0.46 * std::cos(kPi * r);
    case EdgeMtf::Window::kTukey: {
        const double flat = 1.0 - s.tukeyAlpha;
        if (r <= flat || s.tukeyAlpha <= 0)
            return 1.0;
        return 0.5 * (1.0 + std::cos(kPi * (r - flat) / s.tukeyAlpha));
    }
    }
    return 1.0;
}

// The first frequency where the MTF falls below `level`, between the two
// samples about it; absent when it does not.
std::optional<double> Crossing(const std::vector<double>& f, const std::vector<double>& m,
                               double level) {
    for (size_t k = 1; k < m.size(); ++k)
        if (m[k] < level && m[k - 1] >= level)
            return f[k - 1] + (f[k] - f[k - 1]) * (m[k - 1] - level) / (m[k - 1] - m[k]);
    return std::nullopt;
}

// The distance over which the ESF rises from 10 % to 90 % of its step, from
// the bin at the edge outwards, the step taken between the means of its
// outer eighths; 0 when it does not rise.
double Rise(const std::vector<double>& esf, double binWidth) {
    const size_t n = esf.size(), eighth = std::max<size_t>(1, n / 8);
    double low = 0, high = 0;
    for (size_t i = 0; i < eighth; ++i) {
        low += esf[i] / double(eighth);
        high += esf[n - 1 - i] / double(eighth);
    }
    if (!(high > low))
        return 0;
    const double ten = low + 0.1 * (high - low), ninety = low + 0.9 * (high - low);
    size_t left = n / 2, right = n / 2;
    while (left > 0 && esf[left] > ten)
        --left;
    while (right + 1 < n && esf[right] < ninety)
        ++right;
    return double(right - left) * binWidth;
}

size_t PowerOfTwoAtLeast(size_t n) {
    size_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

const char* EdgeMtf::WindowName(Window window) {
    switch (window) {
    case Window::kNone:
        return "none";
    case Window::kHamming:
        return "hamming";
    case Window::kTukey:
        return "tukey";
    }
    return "none";
}

double EdgeMtf::At(double cyclesPerPixel) const {
    if (frequencies.empty() || cyclesPerPixel < 0 || cyclesPerPixel > frequencies.back())
        return 0;
    const auto above = std::lower_bound(frequencies.begin(), frequencies.end(), cyclesPerPixel);
    const size_t k = static_cast<size_t>(above - frequencies.begin());
    if (k == 0)
        return mtf[0];
    const double t = (cyclesPerPixel - frequencies[k - 1]) / (frequencies[k] - frequencies[k - 1]);
    return mtf[k - 1] + t * (mtf[k] - mtf[k - 1]);
}

bool EdgeMtf::Measure(const PixelSpan& image, const ImageRegion& region, const Settings& settings,
                      EdgeMtf& out, std::string& reason) {
    const Settings& s = settings;
    if (!(s.binWidth >= kMinBinWidth && s.binWidth <= kMaxBinWidth) ||
        !(s.esfHalfWidth >= kMinHalfWidth && s.esfHalfWidth <= 1e6) ||
        !(s.tukeyAlpha >= 0 && s.tukeyAlpha <= 1) ||
        !(s.windowRises >= 0 && s.windowRises <= 1e6) ||
        !(s.centroidHalfWidth >= 1 && s.centroidHalfWidth <= 1e6)) {
        reason = "a setting of the MTF lies outside its range";
        return false;
    }
    try {
        EdgeMtf m;
        m.settings = s;
        if (!SlantedEdge::Find(image, region, s.centroidHalfWidth, m.edge, reason))
            return false;
        const SlantedEdge& e = m.edge;
        const double normal = 1.0 / std::sqrt(1.0 + e.slope * e.slope); // cos of the angle

        // How far each line reaches on its nearer side, along the normal; the
        // ESF spans what half of the lines reach, so that every bin gathers
        // pixels from many sub-pixel phases.
        std::vector<double> reach(static_cast<size_t>(e.along));
        for (int32_t v = 0; v < e.along; ++v) {
            const double c = e.PositionAt(v);
            reach[static_cast<size_t>(v)] = std::min(c, e.across - 1 - c) * normal;
        }
        std::nth_element(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(e.along / 2),
                         reach.end());
        const double available = reach[static_cast<size_t>(e.along / 2)];
        const double d = s.binWidth;
        // An edge that leaves the region on most lines reaches a negative
        // distance: refused before it sizes anything.
        const double usable = std::min(s.esfHalfWidth, available);
        if (!(usable >= kMinHalfWidth)) {
            reason = "the edge lies too close to the region's side or leaves it (" +
                     Shown(std::max(0.0, available)) + " pixels; at least " + Shown(kMinHalfWidth) +
                     " needed)";
            return false;
        }
        const size_t halfBins = static_cast<size_t>(std::floor(usable / d));
        m.halfWidth = static_cast<double>(halfBins) * d;

        // Bin i holds the distances [-halfWidth + i d, -halfWidth + (i + 1) d).
        const size_t bins = 2 * halfBins;
        std::vector<double> sum(bins, 0.0);
        std::vector<int64_t> count(bins, 0);
        for (int32_t v = 0; v < e.along; ++v) {
            const double c = e.PositionAt(v);
            for (int32_t u = 0; u < e.across; ++u) {
                const double x = (u - c) * normal + m.halfWidth;
                if (x < 0)
                    continue;
                const size_t i = static_cast<size_t>(x / d);
                if (i >= bins)
                    break;
                sum[i] += e.polarity * e.Level(u, v);
                ++count[i];
            }
        }
        m.esf.assign(bins, 0.0);
        m.distances.resize(bins);
        for (size_t i = 0; i < bins; ++i) {
            m.distances[i] = -m.halfWidth + (static_cast<double>(i) + 0.5) * d;
            if (count[i] > 0)
                m.esf[i] = sum[i] / static_cast<double>(count[i]);
        }
        // An empty bin takes the straight line between its filled neighbours
        // (or the nearer one's level at an end).
        for (size_t i = 0; i < bins; ++i) {
            if (count[i] > 0)
                continue;
            ++m.emptyBins;
            size_t lo = i, hi = i;
            while (lo > 0 && count[lo] == 0)
                --lo;
            while (hi + 1 < bins && count[hi] == 0)
                ++hi;
            const bool hasLo = count[lo] > 0, hasHi = count[hi] > 0;
            if (hasLo && hasHi)
                m.esf[i] = m.esf[lo] + (m.esf[hi] - m.esf[lo]) * double(i - lo) / double(hi - lo);
            else if (hasLo || hasHi)
                m.esf[i] = m.esf[hasLo ? lo : hi];
        }
        if (m.emptyBins * 4 > static_cast<int32_t>(bins)) {
            reason = "too few pixels for the edge spread function (" + std::to_string(m.emptyBins) +
                     " of " + std::to_string(bins) + " bins empty)";
            return false;
        }

        // The LSF at bin i is the central difference (esf[i + 1] - esf[i - 1]) / 2d;
        // the end bins have no neighbour on one side and are left at 0.
        m.lsf.assign(bins, 0.0);
        for (size_t i = 1; i + 1 < bins; ++i)
            m.lsf[i] = (m.esf[i + 1] - m.esf[i - 1]) / (2 * d);

        m.rise = Rise(m.esf, d);
        m.windowHalfWidth = m.halfWidth;
        if (s.windowRises > 0)
            m.windowHalfWidth = std::clamp(s.windowRises * m.rise,
                                           std::min(kMinWindowHalfWidth, m.halfWidth), m.halfWidth);
        const size_t length = PowerOfTwoAtLeast(
            std::max(bins, static_cast<size_t>(std::ceil(kMinTransformSpan / d))));
        std::vector<double> windowed(length, 0.0);
        for (size_t i = 0; i < bins; ++i)
            windowed[i] = m.lsf[i] * WindowWeight(s, m.distances[i], m.windowHalfWidth);
        Eigen::FFT<double> fft;
        std::vector<std::complex<double>> spectrum;
        fft.fwd(spectrum, windowed);
        const double zero = std::abs(spectrum[0]);
        if (!(zero > 0)) {
            reason = "the region holds no edge (its line spread function sums to 0)";
            return false;
        }
        const double step = 1.0 / (static_cast<double>(length) * d);
        for (size_t k = 0; k < length / 2; ++k) {
            const double f = static_cast<double>(k) * step;
            if (f > kMaxFrequency + 1e-12)
                break;
            double value = std::abs(spectrum[k]) / zero;
            if (s.derivativeCorrection && f > 0)
                value /= std::sin(2 * kPi * f * d) / (2 * kPi * f * d);
            if (s.binCorrection)
                value /= Sinc(f * d);
            m.frequencies.push_back(f);
            m.mtf.push_back(value);
        }
        m.mtf50 = Crossing(m.frequencies, m.mtf, 0.5);
        m.mtf10 = Crossing(m.frequencies, m.mtf, 0.1);
        m.mtfAtNyquist = m.At(0.5);
        out = std::move(m);
        return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
}
