// Times region statistics and profiles on a synthetic 12-bit radiograph,
// each beside the floor it is bounded by: one pass that sums the same pixels
// into a 64-bit total, compiled as the library is. Work and floor alternate
// round by round (and swap order each round), so the drift of a busy machine
// falls on both alike; the counters give their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "DentalRAWReader.h"
#include "Interleaved.h"
#include "PixelSpan.h"
#include "Profiles.h"
#include "RegionStatistics.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"

namespace {

const ImageRegion kWholeFrame{0, 0, 8000, DentalRAWReader::kHeight};
// A region as an engineer draws one. It has no target of its own: ImageJ
// 1.53's Measure of a region this size takes 3 to 9 ms warm on these
// machines, which the work time can be read against.
const ImageRegion kInspected{1000, 300, 1000, 800};
// The target of a benchmark that has none.
constexpr double kNoTarget = 0;

const DentalRAWReader& Reader() {
    static DentalRAWReader reader;
    static bool loaded = [] {
        TempDir dir;
        SyntheticRadiographOptions options;
        options.width = kWholeFrame.width;
        options.bits = 12;
        options.seed = 1;
        const std::string path = dir.file("synthetic.raw");
        return SyntheticRadiograph(options).Write(path) && reader.Load(path);
    }();
    if (!loaded)
        std::abort();
    return reader;
}

uint64_t SumPixels(const PixelSpan& image, const ImageRegion& r) {
    uint64_t sum = 0;
    for (int32_t row = r.y; row < r.y + r.height; ++row) {
        const uint16_t* p = image.levels + static_cast<size_t>(row) * image.width + r.x;
        for (int32_t i = 0; i < r.width; ++i)
            sum += p[i];
    }
    return sum;
}

struct Ratio {
    double work = 0;
    double floor = 0;
    double target = 0;
};
std::map<std::string, Ratio> ratios;

template <class Work>
void BesideSum(benchmark::State& state, const char* name, const ImageRegion& region, double target,
               Work work) {
    const PixelSpan image = PixelSpan::Of(Reader());
    const InterleavedTimes t = TimeInterleaved(
        state, [&] { work(region); }, [&] { benchmark::DoNotOptimize(SumPixels(image, region)); });
    state.counters["target"] = target;
    ratios[name] = Ratio{t.workMs / 1e3, t.floorMs / 1e3, target};
}

void Statistics(const RegionStatistics& s) {
    if (s.empty())
        std::abort();
    benchmark::DoNotOptimize(s.sd);
}

void Profile(const std::vector<double>& p) {
    if (p.empty())
        std::abort();
    benchmark::DoNotOptimize(p.data());
}

// The whole frame through the reader comes from its bins.
void BM_WholeFrameFromReader(benchmark::State& state) {
    BesideSum(state, "whole frame, reader", kWholeFrame, 2.0,
              [](const ImageRegion& r) { Statistics(RegionStatistics::Of(Reader(), r)); });
}

// The same frame as a bare span: every pixel counted into a histogram.
void BM_WholeFrameFromPixels(benchmark::State& state) {
    BesideSum(state, "whole frame, pixels", kWholeFrame, 2.0, [](const ImageRegion& r) {
        Statistics(RegionStatistics::Of(PixelSpan::Of(Reader()), r));
    });
}

void BM_InspectedRegion(benchmark::State& state) {
    BesideSum(state, "1000 x 800 region", kInspected, kNoTarget,
              [](const ImageRegion& r) { Statistics(RegionStatistics::Of(Reader(), r)); });
}

void BM_WholeFrameColumnProfile(benchmark::State& state) {
    BesideSum(state, "column profile, whole frame", kWholeFrame, 2.0, [](const ImageRegion& r) {
        Profile(Profiles::ColumnProfile(PixelSpan::Of(Reader()), r));
    });
}

void BM_WholeFrameRowProfile(benchmark::State& state) {
    BesideSum(state, "row profile, whole frame", kWholeFrame, 2.0, [](const ImageRegion& r) {
        Profile(Profiles::RowProfile(PixelSpan::Of(Reader()), r));
    });
}

void BM_InspectedColumnProfile(benchmark::State& state) {
    BesideSum(state, "column profile, 1000 x 800", kInspected, kNoTarget, [](const ImageRegion& r) {
        Profile(Profiles::ColumnProfile(PixelSpan::Of(Reader()), r));
    });
}

} // namespace

BENCHMARK(BM_WholeFrameFromReader)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WholeFrameFromPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InspectedRegion)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WholeFrameColumnProfile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WholeFrameRowProfile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InspectedColumnProfile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-30s %10s %10s %8s %8s  floor: sum of the same pixels\n", "benchmark",
                "work ms", "floor ms", "ratio", "target");
    bool allMet = true;
    for (const auto& [name, r] : ratios) {
        const double ratio = r.work / r.floor;
        const bool met = r.target == kNoTarget || ratio <= r.target;
        allMet = allMet && met;
        char target[16] = "-";
        if (r.target != kNoTarget)
            std::snprintf(target, sizeof target, "%.2f", r.target);
        std::printf("%-30s %10.3f %10.3f %8.3f %8s%s\n", name.c_str(), r.work * 1e3, r.floor * 1e3,
                    ratio, target, met ? "" : "  (missed)");
    }
    std::printf("%s\n", allMet ? "all ratios within their targets" : "some ratios missed");
    return 0;
}
