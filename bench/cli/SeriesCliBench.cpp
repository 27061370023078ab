// The series report beside the batch statistics with the defect map that
// it computes for every frame too, measured in the same run, interleaved.
// No display needed.
//
//   series_cli_bench [benchmark options]
//
// BM_Report: the report of 60 frames of 2000 x 1504 (every frame's record,
// defect map with k = 21, uniformity tiles and histogram, the page with its
// plots and pictures written whole) on every core, beside the --stats
// records of the same frames with the defect options (k = 21) on every
// core. Counters: report_ms, stats_kernel_ms and report_vs_stats.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BatchStatistics.h"
#include "BenchFolder.h"
#include "DefectMap.h"
#include "Platform.h"
#include "ReportCommand.h"
#include "SyntheticRadiograph.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 60;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_Report(benchmark::State& state) {
    const std::string folder = BenchFolder("series_cli_bench");
    std::vector<std::string> files;
    for (int i = 0; i < kFrames; ++i) {
        SyntheticRadiographOptions options;
        options.seed = static_cast<uint64_t>(i % 6 + 1);
        files.push_back(folder + "/frame-" + std::to_string(100 + i) + ".raw");
        if (!SyntheticRadiograph(options).Write(files.back())) {
            state.SkipWithError("cannot write the frames");
            return;
        }
    }
    ReportCommand::Options report;
    report.files = files;
    report.output = folder + "/report.html";
    DefectMapOptions defects;
    BatchStatistics::Extras extras;
    extras.defects = &defects;
    double reportSum = 0, statsSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        std::FILE* out = std::tmpfile();
        auto t0 = Clock::now();
        const bool stats = BatchStatistics::Run(files, ImageFacts::Format::kJson, 0, extras, out);
        statsSum += msSince(t0);
        std::fclose(out);
        std::string error;
        t0 = Clock::now();
        const ReportCommand::Outcome outcome = ReportCommand::Run(report, nullptr, error);
        const double ms = msSince(t0);
        if (!stats || outcome != ReportCommand::Outcome::kDone)
            state.SkipWithError(("a run failed: " + error).c_str());
        reportSum += ms;
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
    if (n > 0) {
        state.counters["report_ms"] = reportSum / static_cast<double>(n);
        state.counters["stats_kernel_ms"] = statsSum / static_cast<double>(n);
        state.counters["report_vs_stats"] = reportSum / statsSum;
    }
    for (const std::string& f : files)
        std::remove(f.c_str());
    std::remove(report.output.c_str());
}
BENCHMARK(BM_Report)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

int main(int argc, char** argv) {
    // As the program does at start.
    KeepFrameMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
