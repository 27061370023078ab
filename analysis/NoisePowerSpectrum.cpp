/*
 * Estimates the two-dimensional noise power spectrum of same-sized flat frames, and its
 * one-dimensional cuts. Measure checks the settings and frames and clips the area. For each frame
 * and each overlapping ROI it detrends the pixels, either over the whole area once per frame or
 * over each ROI, then adds to the level, variance and mean-square sums. AddPower adds each ROI's
 * squared DFT magnitude to a shared N x N accumulator. The summed power is divided by M N^2 and
 * read through a wrapping index to build the horizontal and vertical cuts beside the axes and a
 * radially binned mean.
 */
#include "NoisePowerSpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>

#include <unsupported/Eigen/FFT>

#include "PolynomialSurface.h"

namespace {

using Complex = std::complex<double>;

// Adds |DFT(block)|^2 of an N x N block to `power`: the rows' transforms,
// then the columns'.
void AddPower(const std::vector<double>& block, int32_t n, Eigen::FFT<double>& fft,
              std::vector<Complex>& rows, std::vector<double>& power) {
    // `rows` is caller-owned scratch of N^2 complex values that holds each row's transform for the
    // column pass; `power` is only added to, so the caller zeroes it once and it sums over every
    // ROI.
    const size_t size = static_cast<size_t>(n);
    std::vector<double> line(size);
    std::vector<Complex> spectrum, column(size), columnSpectrum;
    for (size_t y = 0; y < size; ++y) {
        std::copy(block.begin() + static_cast<std::ptrdiff_t>(y * size),
                  block.begin() + static_cast<std::ptrdiff_t>((y + 1) * size), line.begin());
        // Without Eigen's HalfSpectrum flag the real-input transform returns all N bins, which the
        // copy into a full row of `rows` relies on.
        fft.fwd(spectrum, line);
        std::copy(spectrum.begin(), spectrum.end(),
                  rows.begin() + static_cast<std::ptrdiff_t>(y * size));
    }
    for (size_t x = 0; x < size; ++x) {
        for (size_t y = 0; y < size; ++y)
            column[y] = rows[y * size + x];
        fft.fwd(columnSpectrum, column);
        for (size_t y = 0; y < size; ++y)
            power[y * size + x] += std::norm(columnSpectrum[y]);
    }
}

} // namespace

const char* NoisePowerSpectrum::DetrendName(Detrend detrend) {
    return detrend == Detrend::kArea ? "area" : "roi";
}

int32_t NoisePowerSpectrum::Step(const Settings& settings) {
    // E.g. N 256 and overlap 0.5 give a step of 128; the floor of 1 stops a step that rounds to 0
    // from never advancing.
    const double step = std::round(settings.roiSize * (1.0 - settings.overlap));
    return step < 1 ? 1 : static_cast<int32_t>(step);
}

int32_t NoisePowerSpectrum::RoisAlong(int32_t length, const Settings& settings) {
    if (settings.roiSize < 1 || length < settings.roiSize)
        return 0;
    // E.g. length 1000, N 256, step 128: 744 / 128 = 5, plus 1 gives 6 ROIs starting at 0 .. 640,
    // the last ending at 896.
    return (length - settings.roiSize) / Step(settings) + 1;
}

bool NoisePowerSpectrum::Measure(const std::vector<PixelSpan>& frames, const ImageRegion& area,
                                 const Settings& settings, NoisePowerSpectrum& out,
                                 std::string& reason) {
    const Settings& s = settings;
    const int32_t n = s.roiSize;
    // An even N keeps N / 2 an integer frequency index, the Nyquist bin of the cuts and the radial
    // range.
    if (n < kMinRoiSize || n > kMaxRoiSize || n % 2 != 0) {
        reason = "the ROI size must be even and from " + std::to_string(kMinRoiSize) + " to " +
                 std::to_string(kMaxRoiSize);
        return false;
    }
    // A cut half width below N / 2 keeps the offsets +o and -o on distinct rows after wrapping; at
    // o = N / 2 they would land on the same row.
    if (!(s.overlap >= 0 && s.overlap <= kMaxOverlap) || s.cutHalfWidth < 1 ||
        s.cutHalfWidth >= n / 2 || s.fitOrder < 0 || s.fitOrder > PolynomialSurface::kMaxOrder) {
        reason = "a setting of the noise power spectrum lies outside its range";
        return false;
    }
    if (frames.empty()) {
        reason = "no frame";
        return false;
    }
    for (const PixelSpan& f : frames)
        if (f.empty() || f.width != frames[0].width || f.height != frames[0].height) {
            reason = "the frames differ in size";
            return false;
        }
    try {
        NoisePowerSpectrum r;
        r.settings = s;
        // ClipTo writes the clipped area into r.area, which every later index is taken relative
        // to.
        if (!area.ClipTo(frames[0].width, frames[0].height, r.area)) {
            reason = "the region lies outside the image";
            return false;
        }
        const int32_t nx = RoisAlong(r.area.width, s), ny = RoisAlong(r.area.height, s);
        if (nx < 1 || ny < 1) {
            reason = "the region (" + std::to_string(r.area.width) + " x " +
                     std::to_string(r.area.height) + ") holds no ROI of " + std::to_string(n) +
                     " x " + std::to_string(n);
            return false;
        }
        const int32_t step = Step(s);
        const size_t size = static_cast<size_t>(n);
        const size_t w = static_cast<size_t>(r.area.width), h = static_cast<size_t>(r.area.height);
        std::vector<double> power(size * size, 0.0);
        std::vector<double> values, residual, block(size * size), roiValues(size * size);
        std::vector<Complex> rows(size * size);
        Eigen::FFT<double> fft;
        double levelSum = 0, varianceSum = 0, squareSum = 0;
        for (const PixelSpan& frame : frames) {
            // The area fit runs once per frame; `residual` is then indexed in the area's own w x h
            // coordinates.
            if (s.detrend == Detrend::kArea) {
                values.resize(w * h);
                for (size_t y = 0; y < h; ++y)
                    for (size_t x = 0; x < w; ++x)
                        values[y * w + x] = frame.At(r.area.x + static_cast<int32_t>(x),
                                                     r.area.y + static_cast<int32_t>(y));
                if (!PolynomialSurface::Remove(values, r.area.width, r.area.height, s.fitOrder,
                                               residual)) {
                    reason = "the trend cannot be fitted over the region";
                    return false;
                }
            }
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i) {
                    const size_t x0 = static_cast<size_t>(i * step),
                                 y0 = static_cast<size_t>(j * step);
                    double roiSum = 0;
                    for (size_t y = 0; y < size; ++y) {
                        // Points at the ROI's row inside the frame (area origin plus ROI offset);
                        // the raw levels feed roiSum, the mean before detrending, and under kRoi
                        // the per-ROI fit.
                        const uint16_t* levels = frame.levels +
                                                 (static_cast<size_t>(r.area.y) + y0 + y) *
                                                     static_cast<size_t>(frame.width) +
                                                 static_cast<size_t>(r.area.x) + x0;
                        double* roiRow = roiValues.data() + y * size;
                        for (size_t x = 0; x < size; ++x) {
                            roiRow[x] = levels[x];
                            roiSum += levels[x];
                        }
                        // Under kArea the block is this ROI's slice of the frame's residual; under
                        // kRoi the fit below fills it instead.
                        if (s.detrend == Detrend::kArea)
                            std::copy_n(residual.data() + (y0 + y) * w + x0, size,
                                        block.data() + y * size);
                    }
                    if (s.detrend == Detrend::kRoi &&
                        !PolynomialSurface::Remove(roiValues, n, n, s.fitOrder, block)) {
                        reason = "the trend cannot be fitted over an ROI";
                        return false;
                    }
                    // The mean square goes to `integral`; subtracting each block's own squared
                    // mean gives `variance`, so the two differ by what the fit left in the ROI
                    // means.
                    double blockSum = 0, blockSquares = 0;
                    for (double b : block) {
                        blockSum += b;
                        blockSquares += b * b;
                    }
                    const double count = double(n) * n;
                    const double blockMean = blockSum / count;
                    levelSum += roiSum / count;
                    squareSum += blockSquares / count;
                    varianceSum += blockSquares / count - blockMean * blockMean;
                    AddPower(block, n, fft, rows, power);
                    ++r.rois;
                }
        }
        r.frames = static_cast<int32_t>(frames.size());
        const double m = r.rois;
        // rois is at least 1 here, since there is a frame and nx, ny are both at least 1.
        r.mean = levelSum / m;
        r.variance = varianceSum / m;
        r.integral = squareSum / m;
        r.spectrum.resize(size * size);
        // By Parseval the sum of |DFT|^2 is N^2 times the sum of squares, so summing this spectrum
        // over all N^2 bins and multiplying by du dv = 1 / N^2 gives `integral`.
        for (size_t i = 0; i < size * size; ++i)
            r.spectrum[i] = power[i] / (m * double(n) * n);

        // Wraps signed indices into 0 .. N-1, e.g. k = -1 reads column N-1; the double modulo is
        // needed because % keeps the sign of a negative k.
        const auto at = [&](int32_t k, int32_t l) {
            const size_t u = static_cast<size_t>((k % n + n) % n);
            const size_t v = static_cast<size_t>((l % n + n) % n);
            return r.spectrum[v * size + u];
        };
        const int32_t half = n / 2;
        const int32_t c = s.cutHalfWidth;
        std::vector<double> radialSum(static_cast<size_t>(half) + 1, 0.0);
        std::vector<int64_t> radialCount(static_cast<size_t>(half) + 1, 0);
        // Each bin with k, l in -N/2 .. N/2-1 goes to its rounded radius, e.g. (3, 4) to bin 5;
        // the corner bins with radius beyond N/2 are dropped.
        for (int32_t l = -half; l < half; ++l)
            for (int32_t k = -half; k < half; ++k) {
                const int64_t bin = std::lround(std::sqrt(double(k) * k + double(l) * l));
                if (bin <= half) {
                    radialSum[static_cast<size_t>(bin)] += at(k, l);
                    ++radialCount[static_cast<size_t>(bin)];
                }
            }
        for (int32_t k = 0; k <= half; ++k) {
            double across = 0, down = 0;
            // The axis itself (o = 0) is skipped. Offsets 1 .. c on both sides give 2c samples per
            // point, e.g. 14 for c = 7.
            for (int32_t o = 1; o <= c; ++o) {
                across += at(k, o) + at(k, -o);
                down += at(o, k) + at(-o, k);
            }
            r.frequencies.push_back(double(k) / n);
            r.horizontal.push_back(across / (2 * c));
            r.vertical.push_back(down / (2 * c));
            const size_t b = static_cast<size_t>(k);
            r.radial.push_back(radialCount[b] > 0 ? radialSum[b] / double(radialCount[b]) : 0.0);
        }
        out = std::move(r);
        return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
}
