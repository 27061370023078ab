// The command line's work against the floors it cannot beat, measured in the
// same run and interleaved. No display needed.
//
//   cli_bench [benchmark options]
//
// BM_Stats: --stats over 200 files of 2000 x 1504 in one process (the same
// BatchStatistics::Run the program calls), on 1 and on 2 threads, beside a
// plain read() of each file into a new buffer on one thread. Counters are
// milliseconds per file (means over the iterations); j1_vs_read and
// j1_vs_j2 are the ratios of the means. j1_vs_zeroed_read compares with the
// floor RawReaderBench uses for Load, a read into a new zero-filled vector. load_avg is the
// system's one-minute load when the benchmark ended: other work on the machine shows there.
//
// BM_StatsRegion: --stats --region 500,300,1000,800 (a region of 800 000
// pixels, the 1000 x 800) over the same 200 files on one thread,
// beside --stats alone, interleaved. region_vs_stats is the ratio of the
// means (target: at most 1.2).
//
// BM_Export8 / BM_Export16: --export of one 2000 x 1504 file (ImageExport,
// which the program calls; it ends with fsync and rename), beside a read()
// of the file plus zlib's compress2 at the PNG writer's level of the bytes
// the PNG holds (the 8-bit render, or the file's levels).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "BatchStatistics.h"
#include "DentalRAWReader.h"
#include "ImageExport.h"
#include "Platform.h"
#include "PngWriter.h"
#include "ReadFloor.h"
#include "BenchFolder.h"
#include "SyntheticRadiograph.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 200;
constexpr int kWidth = 2000;
// Distinct pictures among the files; each is written to several files.
constexpr int kPictures = 8;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string folder() {
    return BenchFolder("cli_bench");
}

std::vector<char> readAll(const std::string& path) {
    std::vector<char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    std::fclose(f);
    return bytes;
}

// Written by a child process, so that making the pictures counts neither in
// the timings nor in this process's memory.
std::vector<std::string> radiographFiles() {
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back(folder() + "/capture-" + std::to_string(i) + ".raw");
    const pid_t child = fork();
    if (child == 0) {
        for (int p = 0; p < kPictures; ++p) {
            SyntheticRadiographOptions options;
            options.width = kWidth;
            options.seed = static_cast<uint64_t>(p + 1);
            if (!SyntheticRadiograph(options).Write(paths[p]))
                _exit(1);
        }
        for (int i = kPictures; i < kFiles; ++i) {
            const std::vector<char> bytes = readAll(paths[i % kPictures]);
            FILE* f = std::fopen(paths[i].c_str(), "wb");
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
                _exit(1);
            std::fclose(f);
        }
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    return paths;
}

double plainRead(const std::string& path) {
    return TimedRead(path);
}

double stats(const std::vector<std::string>& files, int threads,
             const ImageRegion* region = nullptr) {
    FILE* out = std::tmpfile();
    const auto t0 = Clock::now();
    const bool good = BatchStatistics::Run(files, ImageFacts::Format::kCsv, threads, out, region);
    const double ms = msSince(t0);
    std::fclose(out);
    if (!good)
        std::fprintf(stderr, "a file did not load\n");
    return ms;
}

void BM_Stats(benchmark::State& state) {
    const std::vector<std::string> files = radiographFiles();
    if (files.empty()) {
        state.SkipWithError("cannot write the radiographs");
        return;
    }
    // Into the page cache, as for files just written or read before.
    for (const std::string& f : files)
        plainRead(f);
    double readSum = 0, zeroedSum = 0, j1Sum = 0, j2Sum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        double read = 0;
        for (const std::string& f : files)
            read += plainRead(f);
        readSum += read;
        for (const std::string& f : files)
            zeroedSum += TimedRead(f, /*zeroFilled=*/true);
        const double j1 = stats(files, 1);
        j1Sum += j1;
        j2Sum += stats(files, 2);
        state.SetIterationTime(j1 / 1000.0);
        ++n;
    }
    const double perFile = static_cast<double>(n) * kFiles;
    state.counters["read_ms_per_file"] = readSum / perFile;
    state.counters["j1_ms_per_file"] = j1Sum / perFile;
    state.counters["j2_ms_per_file"] = j2Sum / perFile;
    state.counters["j1_vs_read"] = j1Sum / readSum;
    state.counters["j1_vs_zeroed_read"] = j1Sum / zeroedSum;
    state.counters["j1_vs_j2"] = j1Sum / j2Sum;
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_avg"] = load[0];
    for (const std::string& f : files)
        std::remove(f.c_str());
}
BENCHMARK(BM_Stats)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(10.0);

void BM_StatsRegion(benchmark::State& state) {
    const std::vector<std::string> files = radiographFiles();
    if (files.empty()) {
        state.SkipWithError("cannot write the radiographs");
        return;
    }
    for (const std::string& f : files)
        plainRead(f);
    const ImageRegion region{500, 300, 1000, 800};
    double aloneSum = 0, regionSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        aloneSum += stats(files, 1);
        const double ms = stats(files, 1, &region);
        regionSum += ms;
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
    const double perFile = static_cast<double>(n) * kFiles;
    state.counters["stats_ms_per_file"] = aloneSum / perFile;
    state.counters["region_ms_per_file"] = regionSum / perFile;
    state.counters["region_vs_stats"] = regionSum / aloneSum;
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_avg"] = load[0];
    for (const std::string& f : files)
        std::remove(f.c_str());
}
BENCHMARK(BM_StatsRegion)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The bytes the PNG holds, compressed as the PNG writer does.
double readAndCompress(const std::string& path, bool levels) {
    const auto t0 = Clock::now();
    plainRead(path);
    const double readMs = msSince(t0);
    std::vector<uint8_t> bytes;
    if (levels) {
        const std::vector<char> file = readAll(path);
        bytes.assign(file.begin(), file.end());
    } else {
        DentalRAWReader reader;
        const std::wstring wide(path.begin(), path.end());
        reader.Load(wide.c_str());
        reader.Get8bitImage(bytes, 1);
    }
    uLongf size = compressBound(bytes.size());
    std::vector<Bytef> packed(size);
    const auto t1 = Clock::now();
    compress2(packed.data(), &size, bytes.data(), bytes.size(), PngWriter::kCompressionLevel);
    benchmark::DoNotOptimize(packed.data());
    return readMs + msSince(t1);
}

void exportBench(benchmark::State& state, ImageExport::Picture picture) {
    const std::string input = folder() + "/export.raw";
    const std::string output = folder() + "/export.png";
    {
        SyntheticRadiographOptions options;
        options.width = kWidth;
        if (!SyntheticRadiograph(options).Write(input)) {
            state.SkipWithError("cannot write the radiograph");
            return;
        }
    }
    const bool levels = picture == ImageExport::Picture::kLevels;
    double floorSum = 0, exportSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        floorSum += readAndCompress(input, levels);
        const auto t0 = Clock::now();
        std::string error;
        if (!ImageExport::Run(input, output, picture, error))
            state.SkipWithError(error.c_str());
        const double ms = msSince(t0);
        exportSum += ms;
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
    if (n == 0)
        return;
    state.counters["floor_ms"] = floorSum / static_cast<double>(n);
    state.counters["export_ms"] = exportSum / static_cast<double>(n);
    state.counters["export_vs_floor"] = exportSum / floorSum;
    const std::vector<char> png = readAll(output);
    state.counters["png_bytes"] = static_cast<double>(png.size());
    std::remove(input.c_str());
    std::remove(output.c_str());
}

void BM_Export8(benchmark::State& state) {
    exportBench(state, ImageExport::Picture::kFullRange);
}
BENCHMARK(BM_Export8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Export16(benchmark::State& state) {
    exportBench(state, ImageExport::Picture::kLevels);
}
BENCHMARK(BM_Export16)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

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
