// The C key on a 2000 x 1504 radiograph in the main window with a dark and a
// flat reference held: from SwitchCorrection to the corrected picture on the
// (virtual) X server, beside floors taken in the same run. Needs DISPLAY.
//
//   BM_CorrectionOn  C switched on: the frame corrected, measured, its
//                    histogram, count list and picture made and drawn.
//                    Floors: C switched off again, the same flow for the file
//                    as read (off_floor_ms), and a read() of the file
//                    (read_ms).
//
// Target: within 30 ms. The counters are means in milliseconds; on_vs_off is
// the ratio of means.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <benchmark/benchmark.h>

#include "DialogMain.h"
#include "WindowFeatures.h"
#include "ImageSession.h"
#include "Platform.h"
#include "ReadFloor.h"
#include "SyntheticRadiograph.h"
#include "WindowBench.h"

namespace {

using Clock = BenchClock;

const int kWidth = 2000;
const int kRows = 1504;

// A dark of 100 .. 149 and a flat some 20000 above it, falling off towards
// the sides, so that every pixel gets a gain of its own.
bool writeReference(const std::string& path, bool flat) {
    std::vector<uint16_t> levels(static_cast<size_t>(kWidth) * kRows);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dark = 100 + (x * 7 + y * 13) % 50;
            const int d = x - kWidth / 2;
            levels[static_cast<size_t>(y) * kWidth + x] =
                static_cast<uint16_t>(flat ? dark + 20000 - d * d / 200 : dark);
        }
    std::ofstream out(path, std::ios::binary);
    for (uint16_t v : levels) {
        const char bytes[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
        out.write(bytes, 2);
    }
    return static_cast<bool>(out);
}

// Chooses `path` as the reference of `kind` through the window's own
// command and waits for its worker.
bool holdReference(DialogMain& dialog, SilentPrompts& prompts, int kind, const std::string& path) {
    prompts.multiAnswers.push_back(ScriptedPrompts::Choice{0, {path}});
    CalibrationFeature::ChooseReference(dialog.Features(), kind);
    for (int i = 0; i < 1000 && dialog.Features().calibration.Reading(); ++i)
        Fl::wait(0.01);
    return !dialog.Features().calibration.Reading();
}

void BM_CorrectionOn(benchmark::State& state) {
    const std::string stem = "/tmp/correction_bench_" + std::to_string(getpid());
    const std::string image = stem + ".raw", dark = stem + "-dark.raw", flat = stem + "-flat.raw";
    SyntheticRadiographOptions options;
    options.width = kWidth;
    if (!SyntheticRadiograph(options).Write(image) || !writeReference(dark, false) ||
        !writeReference(flat, true)) {
        state.SkipWithError("cannot write the frames");
        return;
    }
    SilentPrompts prompts;
    static char argv0[] = "/tmp/correction_bench";
    static char* argv[] = {argv0, nullptr};
    auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
    Fl_Double_Window* win = dialog->Window();
    dialog->LoadChosen(image);
    if (!holdReference(*dialog, prompts, CalibrationFeature::kDarkReference, dark) ||
        !holdReference(*dialog, prompts, CalibrationFeature::kFlatReference, flat)) {
        state.SkipWithError("the references were not read");
        return;
    }
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    drawNow();

    double onSum = 0, offSum = 0, readSum = 0;
    long n = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        CalibrationFeature::SwitchCorrection(dialog->Features(), 0);
        drawNow();
        const double on = msSince(t);
        if (!dialog->Session().Corrected()) {
            state.SkipWithError("C did not correct the frame");
            break;
        }

        t = Clock::now();
        CalibrationFeature::SwitchCorrection(dialog->Features(), 0);
        drawNow();
        offSum += msSince(t);
        readSum += TimedRead(image);
        onSum += on;
        state.SetIterationTime(on / 1000.0);
        ++n;
    }
    dialog.reset();
    delete win;
    std::remove(image.c_str());
    std::remove(dark.c_str());
    std::remove(flat.c_str());
    if (n == 0)
        return;
    state.counters["on_ms"] = benchmark::Counter(onSum / n);
    state.counters["off_floor_ms"] = benchmark::Counter(offSum / n);
    state.counters["read_ms"] = benchmark::Counter(readSum / n);
    state.counters["on_vs_off"] = benchmark::Counter(onSum / offSum);
}
BENCHMARK(BM_CorrectionOn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    KeepFrameMemoryForReuse();
    if (!ConnectToX()) {
        std::fprintf(stderr, "correction_bench: no X server at DISPLAY\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
