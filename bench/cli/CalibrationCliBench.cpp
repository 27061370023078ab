// The command line's calibration and defect commands beside the floors
// measured in the same run, interleaved. No display needed.
//
//   calibration_cli_bench [benchmark options]
//
// BM_Defects: --defects of one 2000 x 1504 radiograph with k = 21 (the
// whole command as the program runs it: load, the map on every core, the
// CSV written whole, the summary record), beside a read() of the file.
// Counters: defects_ms, read_ms (means) and defects_vs_read.
//
// BM_StatsCorrected: --stats -j 1 of 20 such files with one --dark and one
// --flat frame (the references read and prepared in each run), beside
// --stats -j 1 of the same files alone. Counters: ms per file of each and
// corrected_vs_plain.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "CommandLine.h"
#include "CommandLineOptions.h"
#include "Platform.h"
#include "ReadFloor.h"
#include "BenchFolder.h"
#include "ProgramRun.h"
#include "SyntheticRadiograph.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 2000;
constexpr int kFiles = 20;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string folder() {
    return BenchFolder("calibration_cli_bench");
}

bool writeRadiograph(const std::string& path, uint64_t seed, int bits) {
    SyntheticRadiographOptions options;
    options.width = kWidth;
    options.seed = seed;
    options.bits = bits;
    return SyntheticRadiograph(options).Write(path);
}

// The program's own path from the arguments to the exit status.
double timedRun(std::vector<std::string> args, int& status) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const auto t0 = Clock::now();
    status = RunCommandLine(std::move(args), out, err);
    const double ms = msSince(t0);
    std::fclose(out);
    std::fclose(err);
    return ms;
}

void BM_Defects(benchmark::State& state) {
    const std::string input = folder() + "/frame.raw";
    const std::string output = folder() + "/defects.csv";
    if (!writeRadiograph(input, 1, 16)) {
        state.SkipWithError("cannot write the radiograph");
        return;
    }
    TimedRead(input);
    double readSum = 0, runSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        readSum += TimedRead(input);
        int status = 0;
        const double ms = timedRun({"--defects", output, "--kernel", "21", input}, status);
        if (status != 0)
            state.SkipWithError("--defects failed");
        runSum += ms;
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
    if (n == 0)
        return;
    state.counters["defects_ms"] = runSum / static_cast<double>(n);
    state.counters["read_ms"] = readSum / static_cast<double>(n);
    state.counters["defects_vs_read"] = runSum / readSum;
    std::remove(input.c_str());
    std::remove(output.c_str());
}
BENCHMARK(BM_Defects)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_StatsCorrected(benchmark::State& state) {
    std::vector<std::string> files;
    const std::string dark = folder() + "/dark.raw";
    const std::string flat = folder() + "/flat.raw";
    bool written = writeRadiograph(dark, 101, 10) && writeRadiograph(flat, 102, 16);
    for (int i = 0; i < kFiles && written; ++i) {
        files.push_back(folder() + "/capture-" + std::to_string(i) + ".raw");
        written = writeRadiograph(files.back(), static_cast<uint64_t>(i % 4 + 1), 16);
    }
    if (!written) {
        state.SkipWithError("cannot write the radiographs");
        return;
    }
    std::vector<std::string> plain = {"--stats", "-j", "1"};
    plain.insert(plain.end(), files.begin(), files.end());
    std::vector<std::string> corrected = {"--stats", "-j", "1", "--dark", dark, "--flat", flat};
    corrected.insert(corrected.end(), files.begin(), files.end());
    double plainSum = 0, correctedSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        int status = 0;
        plainSum += timedRun(plain, status);
        // A flat drawn as a radiograph has pixels without response: the
        // records are written all the same.
        const double ms = timedRun(corrected, status);
        if (status != 0)
            state.SkipWithError("--stats with --dark and --flat failed");
        correctedSum += ms;
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
    if (n == 0)
        return;
    const double perFile = static_cast<double>(n) * kFiles;
    state.counters["plain_ms_per_file"] = plainSum / perFile;
    state.counters["corrected_ms_per_file"] = correctedSum / perFile;
    state.counters["corrected_vs_plain"] = correctedSum / plainSum;
    for (const std::string& f : files)
        std::remove(f.c_str());
    std::remove(dark.c_str());
    std::remove(flat.c_str());
}
BENCHMARK(BM_StatsCorrected)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

int main(int argc, char** argv) {
    // As the program does at start.
    KeepFrameMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rmdir(folder().c_str());
    return 0;
}
