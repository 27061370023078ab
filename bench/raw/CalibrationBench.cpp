// Times the defect map and the flat-field correction on a synthetic 12-bit
// radiograph 2000 pixels wide, each beside a floor taken in the same run:
// the plain read of the frame's file, or of the three files a correction
// reads. Work and floor alternate round by round (and swap order each
// round), so the drift of a busy machine falls on both alike. ImageJ's
// median filter on the same file is the peer figure for the defect map's
// windowed median; it needs java, Debian's imagej and an X server in
// DISPLAY, and is left out, with a message, without them (or with
// --no-imagej).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CalibrationReference.h"
#include "DefectMap.h"
#include "DentalRAWReader.h"
#include "Interleaved.h"
#include "FlatFieldCorrection.h"
#include "ReadFloor.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"

namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1504;
constexpr int32_t kWindow = 21;
constexpr double kDefectMapGoalMs = 150; // one thread
constexpr double kCorrectionTarget = 3.0;
const char* const kImageJJar = "/usr/share/java/ij.jar";

struct Files {
    TempDir dir;
    std::string raw;
    std::string dark;
    std::string flat;
    std::vector<uint16_t> rawLevels;
};

// The radiograph itself is the raw frame; the dark is a small offset with
// a fixed pattern, and the flat a bright field whose gain varies by a few
// percent across the sensor.
void Write(Files& f) {
    SyntheticRadiographOptions options;
    options.width = kWidth;
    options.bits = 12;
    options.seed = 1;
    f.rawLevels = SyntheticRadiograph(options).Levels();
    std::vector<uint16_t> dark(f.rawLevels.size()), flat(f.rawLevels.size());
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            dark[i] = static_cast<uint16_t>(90 + (7 * x + 3 * y) % 20);
            flat[i] = static_cast<uint16_t>(dark[i] + 3000 + (13 * x + 5 * y) % 200);
        }
    }
    f.raw = f.dir.writeLevels("raw.raw", f.rawLevels);
    f.dark = f.dir.writeLevels("dark.raw", dark);
    f.flat = f.dir.writeLevels("flat.raw", flat);
}

const Files& Inputs() {
    static Files files;
    static const bool written = (Write(files), true);
    (void)written;
    return files;
}

struct Figure {
    double workMs = 0;
    double floorMs = 0;
    double target = 0; // the most the ratio may be; 0: none
    double goalMs = 0; // the most the work may take; 0: none
    const char* floorName = "";
};
std::map<std::string, Figure> figures;

template <class Work, class Floor>
void Interleaved(benchmark::State& state, const std::string& name, const char* floorName,
                 double target, double goalMs, Work work, Floor floor) {
    const InterleavedTimes t = TimeInterleaved(state, work, floor);
    figures[name] = Figure{t.workMs, t.floorMs, target, goalMs, floorName};
}

void BM_DefectMap(benchmark::State& state) {
    const Files& files = Inputs();
    const int32_t threads = static_cast<int32_t>(state.range(0));
    DefectMapOptions options;
    options.window = kWindow;
    options.maxLevel = 4095;
    options.threads = threads;
    DefectMap map;
    Interleaved(
        state, "DefectMap k21/threads:" + std::to_string(threads), "read of the frame", 0,
        threads == 1 ? kDefectMapGoalMs : 0,
        [&] {
            std::string reason;
            if (!map.Build(files.rawLevels, options, reason))
                std::abort();
            benchmark::DoNotOptimize(map.Classes().data());
        },
        [&] { TimedRead(files.raw); });
}

void ReadThree(const Files& files) {
    TimedRead(files.raw);
    TimedRead(files.dark);
    TimedRead(files.flat);
}

bool LoadReference(const std::string& path, CalibrationReference& reference) {
    DentalRAWReader reader;
    std::string reason;
    return reader.Load(path) && reference.Add(reader.Pixels(), reason);
}

// The references are prepared once, as for a series of frames; the output
// frame is made afresh each time, as Apply makes it.
void BM_Correct(benchmark::State& state) {
    const Files& files = Inputs();
    CalibrationReference dark, flat;
    FlatFieldCorrection correction;
    std::string reason;
    if (!LoadReference(files.dark, dark) || !LoadReference(files.flat, flat) ||
        !correction.Prepare(dark, flat, reason))
        std::abort();
    CorrectedFrame out;
    Interleaved(
        state, "Correct one frame", "read of its three files", kCorrectionTarget, 0,
        [&] {
            if (!correction.Apply(files.rawLevels, out, reason))
                std::abort();
            benchmark::DoNotOptimize(out.pixels.data());
        },
        [&] { ReadThree(files); });
}

// Everything from the three file names to the corrected frame.
void BM_LoadAndCorrect(benchmark::State& state) {
    const Files& files = Inputs();
    Interleaved(
        state, "Load three files and correct", "read of the three files", 0, 0,
        [&] {
            CalibrationReference dark, flat;
            FlatFieldCorrection correction;
            DentalRAWReader raw;
            CorrectedFrame out;
            std::string reason;
            if (!LoadReference(files.dark, dark) || !LoadReference(files.flat, flat) ||
                !correction.Prepare(dark, flat, reason) || !raw.Load(files.raw) ||
                !correction.Apply(raw.Pixels(), out, reason))
                std::abort();
            benchmark::DoNotOptimize(out.pixels.data());
        },
        [&] { ReadThree(files); });
}

// ImageJ's Median (radius 10: a circle of 317 pixels, against the map's
// square of 441) on the same file, timed inside the macro with getTime()
// around the filter alone, so the start of the JVM and the open are not
// counted. The first round warms the JIT; the fastest of the rest counts.
// Returns milliseconds per thread count, empty when ImageJ could not run.
std::map<int, double> ImageJMedian(const std::string& raw, std::string& why) {
    if (!std::getenv("DISPLAY")) {
        why = "no DISPLAY (ImageJ needs an X server)";
        return {};
    }
    if (system("command -v java >/dev/null 2>&1") != 0 || access(kImageJJar, R_OK) != 0) {
        why = std::string("java or ") + kImageJJar + " is missing (Debian package imagej)";
        return {};
    }
    const std::string macro = Inputs().dir.file("median.ijm");
    FILE* m = std::fopen(macro.c_str(), "w");
    if (!m) {
        why = "cannot write the macro";
        return {};
    }
    std::fprintf(m,
                 "run(\"Raw...\", \"open=[%s] image=[16-bit Unsigned] width=%d height=%d "
                 "little-endian\");\n"
                 "id = getImageID();\n"
                 "for (t = 1; t <= 2; t++) {\n"
                 "  call(\"ij.Prefs.setThreads\", \"\" + t);\n"
                 "  for (i = 0; i < 3; i++) {\n"
                 "    selectImage(id);\n"
                 "    run(\"Duplicate...\", \"title=copy\");\n"
                 "    t0 = getTime();\n"
                 "    run(\"Median...\", \"radius=10\");\n"
                 "    t1 = getTime();\n"
                 "    if (i > 0) print(\"threads \" + t + \" ms \" + (t1 - t0));\n"
                 "    close();\n"
                 "  }\n"
                 "}\n",
                 raw.c_str(), kWidth, kHeight);
    std::fclose(m);
    const std::string command =
        std::string("timeout 600 java -jar ") + kImageJJar + " -batch '" + macro + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        why = "cannot start java";
        return {};
    }
    std::map<int, double> best;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        int threads = 0;
        double ms = 0;
        if (std::sscanf(line, "threads %d ms %lf", &threads, &ms) == 2 &&
            (best.count(threads) == 0 || ms < best[threads]))
            best[threads] = ms;
    }
    if (pclose(out) != 0 || best.size() != 2) {
        why = "ImageJ did not report its times";
        return {};
    }
    return best;
}

} // namespace

BENCHMARK(BM_DefectMap)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_Correct)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadAndCorrect)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    bool imageJ = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-imagej") == 0) {
            imageJ = false;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-30s %9s %9s %8s %7s %8s  floor\n", "benchmark", "work ms", "floor ms", "ratio",
                "target", "goal ms");
    bool allMet = true;
    for (const auto& [name, f] : figures) {
        const double ratio = f.workMs / f.floorMs;
        const bool met =
            (f.target == 0 || ratio <= f.target) && (f.goalMs == 0 || f.workMs <= f.goalMs);
        allMet = allMet && met;
        std::printf("%-30s %9.2f %9.2f %8.2f %7s %8s  %s%s\n", name.c_str(), f.workMs, f.floorMs,
                    ratio, f.target ? std::to_string(f.target).substr(0, 4).c_str() : "-",
                    f.goalMs ? std::to_string(static_cast<int>(f.goalMs)).c_str() : "-",
                    f.floorName, met ? "" : "  (missed)");
    }
    std::printf("%s\n", allMet ? "all figures within their targets" : "some figures missed");

    if (!imageJ)
        return 0;
    std::string why;
    const std::map<int, double> peer = ImageJMedian(Inputs().raw, why);
    if (peer.empty()) {
        std::printf("\nImageJ's median left out: %s\n", why.c_str());
        return 0;
    }
    std::printf("\nPeer: ImageJ 1.x Median radius 10 on the same frame (filter alone)\n");
    for (const auto& [threads, ms] : peer) {
        const auto ours = figures.find("DefectMap k21/threads:" + std::to_string(threads));
        std::printf("  %d thread%s: ImageJ %9.1f ms", threads, threads == 1 ? " " : "s", ms);
        if (ours != figures.end())
            std::printf("   defect map %7.1f ms   ImageJ / map %6.1f", ours->second.workMs,
                        ms / ours->second.workMs);
        std::printf("\n");
    }
    return 0;
}
