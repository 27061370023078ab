// Costs of the viewer's copies, of drawing its view and of one histogram
// draw. Each copy is beside a plain memcpy of the same number of bytes, and
// the zoom also beside a first write of its bytes into fresh memory (what any
// new buffer of that size costs here); the toolkit's own copy is kept for
// comparison. The runs are interleaved and repeated by default, so a floor
// and its work share the machine's load.
//   DISPLAY=:N widgets_bench [Google Benchmark flags]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/x.H>

#include "Fl_Direct_RGB_Image.h"
#include "Fl_HistogramDrawer.h"
#include "Fl_ImageViewer.h"

namespace {

// One of the main window's frames: 2000 columns of the fixed 1504 rows.
const int kFrameW = 2000;
const int kFrameH = 1504;
const int kViewerW = 690; // the main window's viewer
const int kViewerH = 400;
const int kDrawerW = 740; // and its histogram drawer
const int kDrawerH = 100;

// Wrapped as the main window wraps its frames.
struct Frame {
    std::vector<uchar> bytes;
    std::unique_ptr<Fl_RGB_Image> img;
    Frame() : bytes(static_cast<size_t>(kFrameW) * kFrameH * 3) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uchar>(i * 7 + i / 4093);
        img.reset(new Fl_Direct_RGB_Image(bytes.data(), kFrameW, kFrameH, 3));
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

void memcpyOf(benchmark::State& state, size_t bytes) {
    std::vector<uchar> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

size_t frameBytes() {
    return static_cast<size_t>(kFrameW) * kFrameH * 3;
}

// 690 / 2000 as a float times the frame: 690 x 518.
size_t fittedBytes() {
    Fl_ImageViewer viewer(0, 0, kViewerW, kViewerH);
    viewer.image(frame().img.get());
    viewer.fitwidth();
    return static_cast<size_t>(viewer.imgw()) * viewer.imgh() * 3;
}

size_t zoomedBytes() {
    return frameBytes() * 9;
}

void BM_ImageCopy_Memcpy(benchmark::State& state) {
    memcpyOf(state, frameBytes());
}

void BM_ImageCopy_Viewer(benchmark::State& state) {
    Fl_ImageViewer viewer(0, 0, kViewerW, kViewerH);
    for (auto _ : state)
        viewer.image(frame().img.get());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frameBytes());
}

void BM_FitWidth_Memcpy(benchmark::State& state) {
    memcpyOf(state, fittedBytes());
}

// The viewer keeps no zoomed copy: a fit or a zoom only sizes its box, and
// the bytes counted are those the copy it once made held, for comparison;
// the scaling is paid in each draw, for the part that shows (BM_ViewDraw_*).
void BM_FitWidth_Viewer(benchmark::State& state) {
    Fl_ImageViewer viewer(0, 0, kViewerW, kViewerH);
    viewer.image(frame().img.get());
    for (auto _ : state)
        viewer.fitwidth();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fittedBytes());
}

// What the fit cost with the toolkit's own copy.
void BM_FitWidth_ToolkitCopy(benchmark::State& state) {
    Fl_RGB_Image plain(frame().bytes.data(), kFrameW, kFrameH, 3);
    const int w = static_cast<int>(static_cast<float>(kFrameW) *
                                   (static_cast<float>(kViewerW) / static_cast<float>(kFrameW)));
    const int h = static_cast<int>(static_cast<float>(kFrameH) *
                                   (static_cast<float>(kViewerW) / static_cast<float>(kFrameW)));
    for (auto _ : state) {
        std::unique_ptr<Fl_Image> fitted(plain.copy(w, h));
        benchmark::DoNotOptimize(fitted.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fittedBytes());
}

void BM_Zoom3_Memcpy(benchmark::State& state) {
    memcpyOf(state, zoomedBytes());
}

// A buffer of the zoomed size taken, written once and given back, as every
// zoom's new copy is.
void BM_Zoom3_FreshMemory(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<uchar[]> fresh(new uchar[zoomedBytes()]);
        std::memset(fresh.get(), 1, zoomedBytes());
        benchmark::DoNotOptimize(fresh.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * zoomedBytes());
}

void BM_Zoom3_Viewer(benchmark::State& state) {
    Fl_ImageViewer viewer(0, 0, kViewerW, kViewerH);
    viewer.image(frame().img.get());
    for (auto _ : state)
        viewer.multiplyratio(3.0f);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * zoomedBytes());
}

// What the same zoom cost with the toolkit's own copy.
void BM_Zoom3_ToolkitCopy(benchmark::State& state) {
    Fl_RGB_Image plain(frame().bytes.data(), kFrameW, kFrameH, 3);
    for (auto _ : state) {
        std::unique_ptr<Fl_Image> zoomed(plain.copy(kFrameW * 3, kFrameH * 3));
        benchmark::DoNotOptimize(zoomed.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * zoomedBytes());
}

// The main window's viewer at 3.0, shown; the argument is how far each draw
// scrolls first (0: a full redraw of the view in place). A scroll makes the
// toolkit move what is on screen and draw only the strip it opens, and the
// scrolls go back and forth so the view stays inside the picture.
void BM_ViewDraw_Zoom3(benchmark::State& state) {
    const int step = static_cast<int>(state.range(0));
    Fl_Double_Window win(0, 0, kViewerW + 10, kViewerH + 10);
    auto* viewer = new Fl_ImageViewer(5, 5, kViewerW, kViewerH);
    win.end();
    viewer->image(frame().img.get());
    viewer->multiplyratio(3.0f);
    win.show();
    while (!win.shown())
        Fl::wait(0.01);
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    viewer->scroll_to(2000, 2000);
    Fl::flush();
    XSync(fl_display, False);
    int n = 0;
    for (auto _ : state) {
        if (step == 0)
            viewer->redraw();
        else {
            const int off = n++ % 2 ? 0 : step;
            viewer->scroll_to(2000 + off, 2000 + off);
        }
        Fl::flush();
        XSync(fl_display, False);
    }
    win.hide();
    Fl::check();
}

// The main window's viewer fitted to the width and shown: one full redraw
// of the view, which scales the 690 x 400 that show from the 2000-wide frame.
void BM_ViewDraw_Fit(benchmark::State& state) {
    Fl_Double_Window win(0, 0, kViewerW + 10, kViewerH + 10);
    auto* viewer = new Fl_ImageViewer(5, 5, kViewerW, kViewerH);
    win.end();
    viewer->image(frame().img.get());
    viewer->fitwidth();
    win.show();
    while (!win.shown())
        Fl::wait(0.01);
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    Fl::flush();
    XSync(fl_display, False);
    for (auto _ : state) {
        viewer->redraw();
        Fl::flush();
        XSync(fl_display, False);
    }
    win.hide();
    Fl::check();
}

class ExposedDrawer : public Fl_HistogramDrawer {
public:
    using Fl_HistogramDrawer::draw;
    using Fl_HistogramDrawer::Fl_HistogramDrawer;
};

// One full draw into the shown window, waited for until the server has
// drawn it; the argument is the number of bins held.
void BM_HistogramDraw(benchmark::State& state) {
    const int bins = static_cast<int>(state.range(0));
    Fl_Double_Window win(0, 0, kDrawerW + 20, kDrawerH + 20);
    ExposedDrawer* drawer = new ExposedDrawer(10, 10, kDrawerW, kDrawerH);
    win.end();
    win.show();
    while (!win.shown())
        Fl::wait(0.01);
    Fl::check();
    std::vector<int> counts(bins);
    for (int i = 0; i < bins; ++i)
        counts[i] = (i * 37) % 1000;
    drawer->data(counts);
    drawer->highlight(bins / 3, bins / 2);
    drawer->showhighlight(true);
    Fl::flush();
    win.make_current();
    for (auto _ : state) {
        drawer->draw();
        XSync(fl_display, False);
    }
    win.hide();
    Fl::check();
}

BENCHMARK(BM_ImageCopy_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageCopy_Viewer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitWidth_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitWidth_Viewer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitWidth_ToolkitCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zoom3_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom3_FreshMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom3_Viewer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom3_ToolkitCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewDraw_Zoom3)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewDraw_Fit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramDraw)->Arg(65535)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "widgets_bench needs an X server: set DISPLAY\n");
        return 2;
    }
    fl_open_display();
    // Defaults first: flags given on the command line come later and win.
    std::vector<std::string> defaults = {
        "--benchmark_enable_random_interleaving=true", "--benchmark_repetitions=5",
        "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"};
    std::vector<char*> args = {argv[0]};
    for (std::string& d : defaults)
        args.push_back(&d[0]);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
