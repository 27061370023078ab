// The defect map as the user runs it, a whole process from start to exit
// (`dental-raw-viewer --defects OUT.csv --kernel 21 FRAME`), beside a floor
// run in the same way and in alternation: the same program's --stats of the
// same frame, which starts the same process, reads every pixel once and
// prints one record. `--stats --kernel 21` of eight frames beside --stats
// of the same eight: the defect counts of a batch, whose files share the
// cores. Beside them, in process, DefectMap::Build on every
// usable core beside a pass that reads every pixel of the frame once. The
// peer is ImageJ's Median (radius 10) of the same file on every core, timed
// inside its macro around the filter alone (the JVM's start and the open are
// not counted; the first run warms the JIT). Each figure is the median of
// its repetitions. ImageJ needs java, Debian's imagej and an X server in
// DISPLAY and is left out, with a message, without them.
//   DISPLAY=:N DefectProcessBench [Google Benchmark flags]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "DefectMap.h"
#include "Interleaved.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"

extern char** environ;

namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1504;
constexpr double kGoalVsImageJ = 20;
const char* const kImageJJar = "/usr/share/java/ij.jar";

// A batch for --stats with the defect options: this many frames of their own.
constexpr int kBatchFiles = 8;

struct Files {
    TempDir dir;
    std::string raw;
    std::string csv;
    std::vector<uint16_t> levels;
    std::vector<std::string> batch;
};

const Files& Inputs() {
    static Files f;
    static const bool written = [] {
        SyntheticRadiographOptions options;
        options.width = kWidth;
        options.bits = 12;
        options.seed = 1;
        f.levels = SyntheticRadiograph(options).Levels();
        f.raw = f.dir.writeLevels("frame.raw", f.levels);
        f.csv = f.dir.file("defects.csv");
        for (int i = 0; i < kBatchFiles; ++i) {
            options.seed = static_cast<uint64_t>(2 + i);
            f.batch.push_back(f.dir.writeLevels("batch" + std::to_string(i) + ".raw",
                                                SyntheticRadiograph(options).Levels()));
        }
        return true;
    }();
    (void)written;
    return f;
}

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Runs the program to its exit with its output thrown away and without a
// display (the command line never needs one); aborts the benchmark when it
// fails, as a figure of a failed run would mean nothing.
void RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string program = DRV_PROGRAM;
    argv.push_back(program.data());
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", DRV_PROGRAM);
        std::abort();
    }
}

// The library calls each benchmark with fewer iterations first, to find how
// many fill its minimum time; those runs start cold and are not among the
// repetitions, which all run the count it found, the largest.
struct Figure {
    std::vector<double> work, floor;
    std::vector<int64_t> iterations;
    const char* floorName = "";
    std::vector<double> Repetitions(const std::vector<double>& of) const {
        const int64_t most = *std::max_element(iterations.begin(), iterations.end());
        std::vector<double> kept;
        for (size_t i = 0; i < of.size(); ++i)
            if (iterations[i] == most)
                kept.push_back(of[i]);
        return kept;
    }
};
std::map<std::string, Figure> figures;

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Record(const std::string& name, const char* floorName, const benchmark::State& state,
            const InterleavedTimes& t) {
    Figure& f = figures[name];
    f.work.push_back(t.workMs);
    f.floor.push_back(t.floorMs);
    f.iterations.push_back(static_cast<int64_t>(state.iterations()));
    f.floorName = floorName;
}

void BM_DefectsProcess(benchmark::State& state) {
    const Files& f = Inputs();
    Record("--defects, whole process", "--stats of the frame, whole process", state,
           TimeInterleaved(
               state,
               [&] {
                   RunProgram({"--defects", f.csv, "--kernel", "21", f.raw});
               },
               [&] {
                   RunProgram({"--stats", f.raw});
               }));
}

// --stats of a batch with the defect options: one record per file with its
// defect count, the files on the batch's workers and the medians of each on
// the cores the others leave. The floor is --stats of the same files.
void BM_StatsDefectsBatch(benchmark::State& state) {
    const Files& f = Inputs();
    std::vector<std::string> withDefects = {"--stats", "--kernel", "21"};
    withDefects.insert(withDefects.end(), f.batch.begin(), f.batch.end());
    std::vector<std::string> plain = {"--stats"};
    plain.insert(plain.end(), f.batch.begin(), f.batch.end());
    Record("--stats --kernel 21, 8 files", "--stats of the 8 files, whole process", state,
           TimeInterleaved(
               state, [&] { RunProgram(withDefects); }, [&] { RunProgram(plain); }));
}

void BM_DefectMapAllCores(benchmark::State& state) {
    const Files& f = Inputs();
    DefectMapOptions options;
    options.window = 21;
    options.maxLevel = 4095;
    options.threads = UsableCores();
    DefectMap map;
    Record("DefectMap::Build, every core", "one pass over every pixel", state,
           TimeInterleaved(
               state,
               [&] {
                   std::string reason;
                   if (!map.Build(f.levels, options, reason))
                       std::abort();
                   benchmark::DoNotOptimize(map.Classes().data());
               },
               [&] {
                   uint64_t sum = 0;
                   for (uint16_t v : f.levels)
                       sum += v;
                   benchmark::DoNotOptimize(sum);
               }));
}

// Milliseconds of each of ImageJ's timed runs; empty, with `why`, when it
// could not run.
std::vector<double> ImageJMedian(int threads, int runs, std::string& why) {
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
                 "call(\"ij.Prefs.setThreads\", \"%d\");\n"
                 "for (i = 0; i <= %d; i++) {\n"
                 "  selectImage(id);\n"
                 "  run(\"Duplicate...\", \"title=copy\");\n"
                 "  t0 = getTime();\n"
                 "  run(\"Median...\", \"radius=10\");\n"
                 "  t1 = getTime();\n"
                 "  if (i > 0) print(\"ms \" + (t1 - t0));\n"
                 "  close();\n"
                 "}\n",
                 Inputs().raw.c_str(), kWidth, kHeight, threads, runs);
    std::fclose(m);
    const std::string command =
        std::string("timeout 600 java -jar ") + kImageJJar + " -batch '" + macro + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        why = "cannot start java";
        return {};
    }
    std::vector<double> times;
    char line[256];
    double ms = 0;
    while (std::fgets(line, sizeof line, out))
        if (std::sscanf(line, "ms %lf", &ms) == 1)
            times.push_back(ms);
    if (pclose(out) != 0 || times.empty()) {
        why = "ImageJ did not report its times";
        return {};
    }
    return times;
}

} // namespace

BENCHMARK(BM_DefectsProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);
BENCHMARK(BM_StatsDefectsBatch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);
BENCHMARK(BM_DefectMapAllCores)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int cores = UsableCores();
    std::printf("\n%-30s %9s %9s %7s  floor (medians of %s)\n", "figure", "work ms", "floor ms",
                "ratio", "the repetitions");
    for (const auto& [name, f] : figures) {
        const double work = Median(f.Repetitions(f.work)), floor = Median(f.Repetitions(f.floor));
        std::printf("%-30s %9.1f %9.1f %7.2f  %s\n", name.c_str(), work, floor, work / floor,
                    f.floorName);
    }
    std::string why;
    const std::vector<double> peer = ImageJMedian(cores, 5, why);
    if (peer.empty()) {
        std::printf("\nImageJ's median left out: %s\n", why.c_str());
        return 0;
    }
    const double imageJ = Median(peer);
    std::printf("\nImageJ Median radius 10, %d threads, filter alone: %.1f ms (median of %zu)\n",
                cores, imageJ, peer.size());
    const auto process = figures.find("--defects, whole process");
    if (process == figures.end())
        return 0;
    const double ours = Median(process->second.Repetitions(process->second.work));
    const double times = imageJ / ours;
    std::printf("ImageJ / whole --defects process: %.1f (goal %.0f)%s\n", times, kGoalVsImageJ,
                times >= kGoalVsImageJ ? "" : "  (missed)");
    return 0;
}
