// Times the slanted-edge MTF of a 200 x 600 region and the noise power
// spectrum of two 1024 x 1024 flats (ROIs of 256 overlapping by half, 49 a
// frame), each beside a floor taken in the same run: one pass summing the
// region's pixels into a 64-bit total, and the two-dimensional FFTs of the
// same 98 ROIs, without the trend's fit or the sums. Work and floor
// alternate round by round, so the drift of a busy machine falls on both.
// The MTF has a goal of its own: the window redraws it as a region is
// dragged, within a 60 Hz frame (16 ms).
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unsupported/Eigen/FFT>

#include "EdgeMtf.h"
#include "Interleaved.h"
#include "NoisePowerSpectrum.h"
#include "QualityTargets.h"

namespace {

constexpr double kMtfGoalMs = 16;
constexpr int32_t kFlatSize = 1024;

struct Figure {
    double workMs = 0;
    double floorMs = 0;
    const char* floor = "";
};
std::map<std::string, Figure> figures;

const std::vector<uint16_t>& Edge() {
    static const std::vector<uint16_t> levels = [] {
        EdgeTarget t;
        t.width = 200;
        t.height = 600;
        t.angleDegrees = 5;
        t.sigma = 0.7;
        t.noiseSd = 20;
        return QualityTargets::Edge(t);
    }();
    return levels;
}

const std::vector<std::vector<uint16_t>>& Flats() {
    static const std::vector<std::vector<uint16_t>> flats = [] {
        std::vector<std::vector<uint16_t>> f;
        FlatTarget t;
        t.width = t.height = kFlatSize;
        t.trend[2] = 0.001;
        for (int i = 0; i < 2; ++i) {
            t.seed = 1 + i;
            f.push_back(QualityTargets::Flat(t));
        }
        return f;
    }();
    return flats;
}

uint64_t SumPixels(const std::vector<uint16_t>& levels) {
    uint64_t sum = 0;
    for (uint16_t v : levels)
        sum += v;
    return sum;
}

// The 2-D FFTs of the ROIs NoisePowerSpectrum takes, rows then columns.
double RoiTransforms(const std::vector<std::vector<uint16_t>>& flats, int32_t n, int32_t step) {
    Eigen::FFT<double> fft;
    const size_t size = static_cast<size_t>(n);
    std::vector<double> line(size);
    std::vector<std::complex<double>> spectrum, rows(size * size), column(size), out;
    double total = 0;
    for (const auto& flat : flats)
        for (int32_t y0 = 0; y0 + n <= kFlatSize; y0 += step)
            for (int32_t x0 = 0; x0 + n <= kFlatSize; x0 += step) {
                for (size_t y = 0; y < size; ++y) {
                    for (size_t x = 0; x < size; ++x)
                        line[x] = flat[(y0 + y) * kFlatSize + x0 + x];
                    fft.fwd(spectrum, line);
                    std::copy(spectrum.begin(), spectrum.end(), rows.begin() + y * size);
                }
                for (size_t x = 0; x < size; ++x) {
                    for (size_t y = 0; y < size; ++y)
                        column[y] = rows[y * size + x];
                    fft.fwd(out, column);
                    total += std::norm(out[1]);
                }
            }
    return total;
}

void BM_EdgeMtf(benchmark::State& state) {
    const PixelSpan image{Edge().data(), 200, 600};
    const InterleavedTimes t = TimeInterleaved(
        state,
        [&] {
            EdgeMtf m;
            std::string reason;
            if (!EdgeMtf::Measure(image, ImageRegion{0, 0, 200, 600}, {}, m, reason))
                std::abort();
            benchmark::DoNotOptimize(m.mtf50);
        },
        [&] { benchmark::DoNotOptimize(SumPixels(Edge())); });
    figures["MTF, 200 x 600 edge"] = Figure{t.workMs, t.floorMs, "sum of the pixels"};
}

void BM_NoisePowerSpectrum(benchmark::State& state) {
    std::vector<PixelSpan> spans;
    for (const auto& f : Flats())
        spans.push_back(PixelSpan{f.data(), kFlatSize, kFlatSize});
    const NoisePowerSpectrum::Settings settings;
    const InterleavedTimes t = TimeInterleaved(
        state,
        [&] {
            NoisePowerSpectrum nps;
            std::string reason;
            if (!NoisePowerSpectrum::Measure(spans, ImageRegion{0, 0, kFlatSize, kFlatSize},
                                             settings, nps, reason))
                std::abort();
            benchmark::DoNotOptimize(nps.integral);
        },
        [&] {
            benchmark::DoNotOptimize(
                RoiTransforms(Flats(), settings.roiSize, NoisePowerSpectrum::Step(settings)));
        });
    figures["NPS, 2 flats 1024 x 1024"] = Figure{t.workMs, t.floorMs, "FFTs of the 98 ROIs"};
}

} // namespace

BENCHMARK(BM_EdgeMtf)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_NoisePowerSpectrum)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-26s %10s %10s %8s  floor\n", "benchmark", "work ms", "floor ms", "ratio");
    for (const auto& [name, f] : figures)
        std::printf("%-26s %10.3f %10.3f %8.2f  %s\n", name.c_str(), f.workMs, f.floorMs,
                    f.workMs / f.floorMs, f.floor);
    const auto mtf = figures.find("MTF, 200 x 600 edge");
    if (mtf != figures.end())
        std::printf("MTF %s the %.0f ms goal of a dragged region\n",
                    mtf->second.workMs <= kMtfGoalMs ? "within" : "beyond", kMtfGoalMs);
    return 0;
}
