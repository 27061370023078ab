// Times the reader's loading, rendering and detection on synthetic 12-bit
// radiographs, each beside the floor it is bounded by: a plain read of the
// same file, a plain copy of the output's size, or the load itself. Work and
// floor alternate round by round (and swap order each round), so the drift of
// a busy machine falls on both alike; the counters give their ratio.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "ColourTable.h"
#include "DentalRAWReader.h"
#include "DisplayWindow.h"
#include "Interleaved.h"
#include "LevelColours.h"
#include "RenderKernels.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"
#include "TextConversion.h"

namespace {

struct Image {
    std::string path;
    std::wstring widePath;
};

TempDir& Files() {
    static TempDir dir;
    return dir;
}

const Image& ImageOfWidth(int32_t width) {
    static std::map<int32_t, Image> images;
    auto found = images.find(width);
    if (found != images.end())
        return found->second;
    SyntheticRadiographOptions options;
    options.width = width;
    options.bits = 12;
    options.seed = 1;
    Image image;
    image.path = Files().file("synthetic-" + std::to_string(width) + ".raw");
    if (!SyntheticRadiograph(options).Write(image.path))
        std::abort();
    image.widePath = ToWideChar(image.path.c_str());
    return images.emplace(width, image).first->second;
}

// What any program must do to have the file in memory: open, learn the size,
// allocate, read, close.
size_t PlainRead(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    struct stat info;
    fstat(fd, &info);
    std::vector<uint8_t> buffer(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < buffer.size()) {
        ssize_t r = read(fd, buffer.data() + got, buffer.size() - got);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    return got;
}

struct Ratio {
    double work = 0;
    double floor = 0;
    double target = 0;
    const char* floorName = "";
};
std::map<std::string, Ratio> ratios;

template <class Work, class Floor>
void Interleaved(benchmark::State& state, const char* name, const char* floorName, double target,
                 Work work, Floor floor) {
    const InterleavedTimes t = TimeInterleaved(state, work, floor);
    state.counters["target"] = target;
    ratios[std::string(name) + "/" + std::to_string(state.range(0))] =
        Ratio{t.workMs / 1e3, t.floorMs / 1e3, target, floorName};
}

void BM_Load(benchmark::State& state) {
    const Image& image = ImageOfWidth(static_cast<int32_t>(state.range(0)));
    DentalRAWReader reader;
    Interleaved(
        state, "Load", "plain read", 3.0,
        [&] {
            if (!reader.Load(image.widePath.c_str()))
                std::abort();
        },
        [&] { PlainRead(image.path); });
}

// The output vector is kept from call to call, as a caller that renders one
// image after another keeps its buffer; the copy's buffers are kept likewise.
template <class Render>
void RenderBeside(benchmark::State& state, const char* name, Render render) {
    const Image& image = ImageOfWidth(static_cast<int32_t>(state.range(0)));
    DentalRAWReader reader;
    if (!reader.Load(image.widePath.c_str()))
        std::abort();
    ThresholdInfo info;
    if (!reader.DetectThreshold(info))
        std::abort();
    const size_t n = static_cast<size_t>(reader.PixelCount());
    std::vector<uint8_t> out;
    std::vector<uint8_t> from(n, 1);
    std::vector<uint8_t> to(n, 2);
    Interleaved(
        state, name, "plain copy of the output", 2.0,
        [&] {
            if (!render(reader, info, out))
                std::abort();
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(to.data(), from.data(), n);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        });
}

void BM_Get8bitImageMode1(benchmark::State& state) {
    RenderBeside(state, "Get8bitImage mode 1",
                 [](DentalRAWReader& r, const ThresholdInfo&, std::vector<uint8_t>& out) {
                     return r.Get8bitImage(out, 1);
                 });
}

void BM_GetThresholded8bit(benchmark::State& state) {
    RenderBeside(state, "GetThresholded8bit",
                 [](DentalRAWReader& r, const ThresholdInfo& info, std::vector<uint8_t>& out) {
                     return r.GetThresholded8bit(info, out);
                 });
}

// The picture the window shows, 16-bit levels to RGB: the auto window (a
// pass to count the levels, then the render through it) and a colour table
// through a window, each beside the plain grey render and its expansion to
// RGB, the picture the window makes today. Buffers are kept from round to
// round, as the window keeps its own.
template <class Picture>
void PictureBeside(benchmark::State& state, const char* name, Picture picture) {
    const Image& image = ImageOfWidth(static_cast<int32_t>(state.range(0)));
    DentalRAWReader reader;
    if (!reader.Load(image.widePath.c_str()))
        std::abort();
    const size_t n = static_cast<size_t>(reader.PixelCount());
    std::vector<uint8_t> grey;
    std::vector<uint8_t> rgb(3 * n);
    std::vector<uint8_t> floorGrey;
    std::vector<uint8_t> floorRgb(3 * n);
    Interleaved(
        state, name, "Get8bitImage + ExpandGreyToRgb", 1.3,
        [&] {
            if (!picture(reader.Pixels().data(), n, grey, rgb))
                std::abort();
            benchmark::DoNotOptimize(rgb.data());
            benchmark::ClobberMemory();
        },
        [&] {
            if (!reader.Get8bitImage(floorGrey, 1))
                std::abort();
            ExpandGreyToRgb(floorGrey.data(), n, floorRgb.data());
            benchmark::DoNotOptimize(floorRgb.data());
            benchmark::ClobberMemory();
        });
}

// The window holds the reader, whose histogram the auto window reads; a
// frame without one (a difference) counts its levels first.
void BM_AutoContrast(benchmark::State& state) {
    std::vector<int32_t> bins;
    PictureBeside(state, "auto window (histogram) + render + ExpandGreyToRgb",
                  [&](const uint16_t* levels, size_t n, std::vector<uint8_t>& grey,
                      std::vector<uint8_t>& rgb) {
                      if (bins.empty()) {
                          std::vector<uint32_t> counts(65535, 0);
                          for (size_t i = 0; i < n; ++i)
                              counts[levels[i] < 65535 ? levels[i] : 0] += levels[i] < 65535;
                          bins.assign(counts.begin(), counts.end());
                      }
                      DisplayWindow w;
                      if (!DisplayWindow::AutoOfHistogram(bins, n, w) || !w.Render(levels, n, grey))
                          return false;
                      ExpandGreyToRgb(grey.data(), n, rgb.data());
                      return true;
                  });
}

// The same picture made in one pass: the grey table through the auto
// window, straight to RGB.
void BM_AutoContrastRgb(benchmark::State& state) {
    std::vector<int32_t> bins;
    const ColourTable grey;
    LevelColours colours;
    PictureBeside(
        state, "auto window (histogram) + grey table to RGB",
        [&](const uint16_t* levels, size_t n, std::vector<uint8_t>&, std::vector<uint8_t>& rgb) {
            if (bins.empty()) {
                std::vector<uint32_t> counts(65535, 0);
                for (size_t i = 0; i < n; ++i)
                    counts[levels[i] < 65535 ? levels[i] : 0] += levels[i] < 65535;
                bins.assign(counts.begin(), counts.end());
            }
            DisplayWindow w;
            return DisplayWindow::AutoOfHistogram(bins, n, w) && colours.Set(grey, w) &&
                   colours.Render(levels, n, rgb);
        });
}

void BM_AutoContrastCounting(benchmark::State& state) {
    PictureBeside(state, "auto window (counting) + render + ExpandGreyToRgb",
                  [](const uint16_t* levels, size_t n, std::vector<uint8_t>& grey,
                     std::vector<uint8_t>& rgb) {
                      DisplayWindow w;
                      if (!DisplayWindow::Auto(levels, n, w) || !w.Render(levels, n, grey))
                          return false;
                      ExpandGreyToRgb(grey.data(), n, rgb.data());
                      return true;
                  });
}

void BM_ColourTable(benchmark::State& state) {
    ColourTable viridis;
    if (!ColourTable::Named("viridis", viridis))
        std::abort();
    LevelColours colours;
    PictureBeside(
        state, "viridis through [500, 2500], table set each round",
        [&](const uint16_t* levels, size_t n, std::vector<uint8_t>&, std::vector<uint8_t>& rgb) {
            DisplayWindow w;
            return DisplayWindow::Make(500, 2500, w) && colours.Set(viridis, w) &&
                   colours.Render(levels, n, rgb);
        });
}

void BM_DetectThreshold(benchmark::State& state) {
    const Image& image = ImageOfWidth(static_cast<int32_t>(state.range(0)));
    DentalRAWReader reader;
    if (!reader.Load(image.widePath.c_str()))
        std::abort();
    DentalRAWReader loader;
    Interleaved(
        state, "DetectThreshold", "Load", 0.01,
        [&] {
            ThresholdInfo info;
            if (!reader.DetectThreshold(info))
                std::abort();
            benchmark::DoNotOptimize(info);
        },
        [&] {
            if (!loader.Load(image.widePath.c_str()))
                std::abort();
        });
}

} // namespace

BENCHMARK(BM_Load)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Get8bitImageMode1)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_GetThresholded8bit)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_AutoContrast)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_AutoContrastRgb)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_AutoContrastCounting)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_ColourTable)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
// Each round also runs a Load, about a hundred times longer than the work
// timed, so the round count is fixed rather than found from the work time.
BENCHMARK(BM_DetectThreshold)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-34s %10s %10s %8s %8s  floor\n", "benchmark", "work ms", "floor ms", "ratio",
                "target");
    bool allMet = true;
    for (const auto& [name, r] : ratios) {
        double ratio = r.work / r.floor;
        bool met = r.target >= 1.0 ? ratio <= r.target : ratio < r.target;
        allMet = allMet && met;
        std::printf("%-34s %10.3f %10.3f %8.4f %8.2f  %s%s\n", name.c_str(), r.work * 1e3,
                    r.floor * 1e3, ratio, r.target, r.floorName, met ? "" : "  (missed)");
    }
    std::printf("%s\n", allMet ? "all ratios within their targets" : "some ratios missed");
    return 0;
}
