// The load flow of the main window, from a chosen file to the picture on the
// (virtual) X server, against a plain read() of the same file; and the zoom
// slider's release to the zoomed picture on the server. Needs DISPLAY.
//
//   load_flow_bench [benchmark options]   stage and whole-flow timings, zooms
//   load_flow_bench --peak-rss=WIDTH      runs the flow once on a WIDTH x 1504
//                                         file and prints the peak RSS
//   (--fresh-memory=BYTES, --zoom-child=FILE: the zoom benchmark's own runs)
//
// Every load-flow iteration times, in this order: a read() of the file into
// a new buffer; the flow stage by stage with the same calls the window makes;
// and DialogMain's own load flow up to Fl::flush(). The counters are means
// over the iterations, in milliseconds; whole_vs_read is the ratio of the
// means.
//
// Every zoom iteration starts this program twice afresh, one after the other: one
// takes a new buffer of the 3.0 copy's size and writes it once (what fresh
// memory costs a first zoom), the other opens the main window on the file and
// drags the zoom slider to 3.0, to 0.2 and to 3.0 again, timing the first and
// the last drag from the release to the picture drawn on the server.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/x.H>
#include <benchmark/benchmark.h>

#include "DentalRAWReader.h"
#include "DialogMain.h"
#include "Platform.h"
#include "Fl_Direct_RGB_Image.h"
#include "Fl_HistogramDrawer.h"
#include "Fl_ImageViewer.h"
#include "ImageFacts.h"
#include "NonZeroCounts.h"
#include "ReadFloor.h"
#include "RenderKernels.h"
#include "SyntheticRadiograph.h"
#include "UserPrompts.h"
#include "WindowBench.h"

namespace {

using Clock = BenchClock;

// Written by a child process, so that making the picture counts neither in
// the timings nor in this process's peak memory.
std::string radiographFile(int width) {
    const std::string path =
        "/tmp/load_flow_bench_" + std::to_string(width) + "_" + std::to_string(getpid()) + ".raw";
    const pid_t child = fork();
    if (child == 0) {
        SyntheticRadiographOptions options;
        options.width = width;
        _exit(SyntheticRadiograph(options).Write(path) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::string();
    return path;
}

double plainRead(const std::string& path) {
    return TimedRead(path);
}

struct Stages {
    double load = 0, detect = 0, statistics = 0, countList = 0, histogram = 0, render = 0,
           expand = 0, viewerCopy = 0, fit = 0, firstDraw = 0;
};

// The flow with the window's own calls, one stage at a time, on a window of
// the same layout.
Stages stagedFlow(const std::string& path, Fl_Double_Window& win, Fl_ImageViewer& viewer,
                  Fl_Hold_Browser& list, Fl_HistogramDrawer& drawer) {
    Stages s;
    auto t = Clock::now();
    DentalRAWReader reader;
    const std::wstring wide(path.begin(), path.end());
    if (!reader.Load(wide.c_str()))
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
    s.load = msSince(t);

    t = Clock::now();
    ThresholdInfo threshold;
    if (!reader.DetectThreshold(threshold))
        threshold = ThresholdInfo();
    s.detect = msSince(t);

    t = Clock::now();
    std::string text = ImageFacts::Of(reader, threshold).StatisticsText();
    benchmark::DoNotOptimize(text.data());
    s.statistics = msSince(t);

    t = Clock::now();
    list.clear();
    std::vector<int32_t> counts;
    reader.GetHistogram(counts);
    for (const std::string& line : NonZeroCounts::ListLines(counts))
        list.add(line.c_str());
    s.countList = msSince(t);

    t = Clock::now();
    reader.GetHistogram(counts);
    drawer.data(counts);
    drawer.showhighlight(threshold.time != 0);
    drawer.highlight(threshold.min, threshold.max);
    drawer.levels(reader.MaxLevel());
    drawer.redraw();
    s.histogram = msSince(t);

    t = Clock::now();
    std::vector<uint8_t> grey;
    reader.Get8bitImage(grey, 1);
    s.render = msSince(t);

    t = Clock::now();
    std::unique_ptr<unsigned char[]> rgb(new unsigned char[grey.size() * 3]);
    ExpandGreyToRgb(grey.data(), grey.size(), rgb.get());
    Fl_Direct_RGB_Image image(rgb.get(), reader.Width(), reader.Height(), 3);
    s.expand = msSince(t);

    t = Clock::now();
    viewer.image(&image);
    s.viewerCopy = msSince(t);

    t = Clock::now();
    viewer.fitwidth();
    s.fit = msSince(t);

    t = Clock::now();
    win.redraw();
    drawNow();
    s.firstDraw = msSince(t);
    return s;
}

void BM_LoadFlow(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const std::string path = radiographFile(width);
    if (path.empty()) {
        state.SkipWithError("cannot write the radiograph");
        return;
    }

    Fl_Double_Window stageWindow(800, 700);
    auto* viewer = new Fl_ImageViewer(5, 5, 690, 400);
    auto* list = new Fl_Hold_Browser(700, 5, 95, 420);
    auto* drawer = new Fl_HistogramDrawer(50, 485, 740, 100);
    stageWindow.end();
    stageWindow.show();
    drawNow();

    SilentPrompts prompts;
    char argv0[] = "/tmp/load_flow_bench";
    char* argv[] = {argv0, nullptr};
    Stages sum;
    double readSum = 0, wholeSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        readSum += plainRead(path);

        const Stages s = stagedFlow(path, stageWindow, *viewer, *list, *drawer);
        sum.load += s.load;
        sum.detect += s.detect;
        sum.statistics += s.statistics;
        sum.countList += s.countList;
        sum.histogram += s.histogram;
        sum.render += s.render;
        sum.expand += s.expand;
        sum.viewerCopy += s.viewerCopy;
        sum.fit += s.fit;
        sum.firstDraw += s.firstDraw;

        // A fresh window each time, so the reader and the first draw are the
        // first ones, as for a user's first file.
        state.PauseTiming();
        auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
        drawNow();
        state.ResumeTiming();
        const auto t = Clock::now();
        dialog->LoadChosen(path);
        drawNow();
        const double whole = msSince(t);
        wholeSum += whole;
        state.SetIterationTime(whole / 1000.0);
        state.PauseTiming();
        Fl_Double_Window* win = dialog->Window();
        dialog.reset();
        delete win;
        state.ResumeTiming();
        ++n;
    }
    if (n == 0)
        return;
    auto mean = [n](double total) { return benchmark::Counter(total / static_cast<double>(n)); };
    state.counters["read_ms"] = mean(readSum);
    state.counters["whole_ms"] = mean(wholeSum);
    state.counters["whole_vs_read"] = benchmark::Counter(wholeSum / readSum);
    state.counters["1_load_ms"] = mean(sum.load);
    state.counters["2_detect_ms"] = mean(sum.detect);
    state.counters["3_statistics_ms"] = mean(sum.statistics);
    state.counters["4_countlist_ms"] = mean(sum.countList);
    state.counters["5_histogram_ms"] = mean(sum.histogram);
    state.counters["6_render_ms"] = mean(sum.render);
    state.counters["7_rgb_ms"] = mean(sum.expand);
    state.counters["8_viewercopy_ms"] = mean(sum.viewerCopy);
    state.counters["9_fit_ms"] = mean(sum.fit);
    state.counters["10_firstdraw_ms"] = mean(sum.firstDraw);
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadFlow)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The zoom slider dragged as the pointer drags it, in window coordinates:
// pressed where the tests press it, let go at toX. Returns the milliseconds
// from the release to the picture drawn on the server.
double dragZoom(DialogMain& dialog, int toX) {
    Fl_Value_Slider* slider = dialog.ZoomSlider();
    const int y = slider->y() + slider->h() / 2;
    auto pointer = [&](int event, int x) {
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_state = event == FL_RELEASE ? 0 : FL_BUTTON1;
        slider->handle(event);
    };
    pointer(FL_PUSH, 300);
    pointer(FL_DRAG, (300 + toX) / 2);
    pointer(FL_DRAG, toX);
    drawNow();
    const auto t = Clock::now();
    pointer(FL_RELEASE, toX);
    drawNow();
    return msSince(t);
}

// What one fresh process prints for the zoom benchmark, run as
// `load_flow_bench --fresh-memory=BYTES` or `--zoom-child=FILE`.
std::vector<double> runFresh(const std::string& option) {
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return {};
    self[len] = 0;
    const std::string command = std::string("'") + self + "' " + option;
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return {};
    std::vector<double> got;
    double v = 0;
    while (std::fscanf(out, "%lf", &v) == 1)
        got.push_back(v);
    return pclose(out) == 0 ? got : std::vector<double>();
}

int freshMemory(size_t bytes) {
    KeepFrameMemoryForReuse();
    const auto t = Clock::now();
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
    std::memset(buffer.get(), 1, bytes);
    benchmark::DoNotOptimize(buffer.get());
    std::printf("%f\n", msSince(t));
    return 0;
}

int zoomChild(const std::string& path) {
    KeepFrameMemoryForReuse();
    if (!ConnectToX())
        return 1;
    SilentPrompts prompts;
    char argv0[] = "/tmp/load_flow_bench";
    char* argv[] = {argv0, nullptr};
    auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
    dialog->Window()->show();
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    dialog->LoadChosen(path);
    drawNow();
    // Each drag must have zoomed, or its time would be of nothing.
    const double first = dragZoom(*dialog, 790);
    const bool firstZoomed = dialog->Viewer()->imgw() == 3 * dialog->RgbImage()->w();
    dragZoom(*dialog, 0);
    const bool outZoomed = dialog->Viewer()->multiplyratio() == 0.2f;
    const double repeat = dragZoom(*dialog, 790);
    if (!firstZoomed || !outZoomed || dialog->Viewer()->imgw() != 3 * dialog->RgbImage()->w())
        return 1;
    std::printf("%f %f\n", first, repeat);
    return 0;
}

// A 1504 x 1504 frame at 3.0 is 4512 x 4512 x 3 bytes, 58 MiB.
void BM_ZoomAfterRelease(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const std::string path = radiographFile(width);
    if (path.empty()) {
        state.SkipWithError("cannot write the radiograph");
        return;
    }
    const size_t zoomedBytes = static_cast<size_t>(width) * 3 * 1504 * 3 * 3;
    double freshSum = 0, firstSum = 0, repeatSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const std::vector<double> fresh = runFresh("--fresh-memory=" + std::to_string(zoomedBytes));
        const std::vector<double> zooms = runFresh("--zoom-child=" + path);
        if (fresh.size() != 1 || zooms.size() != 2) {
            state.SkipWithError("a child process failed");
            break;
        }
        freshSum += fresh[0];
        firstSum += zooms[0];
        repeatSum += zooms[1];
        state.SetIterationTime(zooms[1] / 1000.0);
        ++n;
    }
    std::remove(path.c_str());
    if (n == 0)
        return;
    auto mean = [n](double total) { return benchmark::Counter(total / static_cast<double>(n)); };
    state.counters["fresh_memory_ms"] = mean(freshSum);
    state.counters["first_zoom_ms"] = mean(firstSum);
    state.counters["first_minus_fresh_ms"] = mean(firstSum - freshSum);
    state.counters["repeated_zoom_ms"] = mean(repeatSum);
}
BENCHMARK(BM_ZoomAfterRelease)
    ->Arg(1504)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// One flow in a process of its own: what a user's first file costs in memory.
int peakRss(int width) {
    const std::string path = radiographFile(width);
    if (path.empty())
        return 1;
    SilentPrompts prompts;
    char argv0[] = "/tmp/load_flow_bench";
    char* argv[] = {argv0, nullptr};
    auto* dialog = new DialogMain(1, argv, &prompts);
    drawNow();
    dialog->LoadChosen(path);
    drawNow();
    std::remove(path.c_str());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS after the load flow of a %d x 1504 file: %.1f MB\n", width,
                usage.ru_maxrss / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fresh-memory=", 15) == 0)
            return freshMemory(std::strtoull(argv[i] + 15, nullptr, 10));
        if (std::strncmp(argv[i], "--zoom-child=", 13) == 0)
            return zoomChild(argv[i] + 13);
    }
    // As the program itself does at start.
    KeepFrameMemoryForReuse();
    if (!ConnectToX()) {
        std::fprintf(stderr, "load_flow_bench: no X server at DISPLAY\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--peak-rss=", 11) == 0)
            return peakRss(std::atoi(argv[i] + 11));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
