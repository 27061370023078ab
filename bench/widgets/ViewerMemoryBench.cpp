// The viewer's memory against the screen it fills: each case runs in a child
// process of its own (a viewer of the main window's size in a shown window,
// the frame given as the main window gives it, drawn, then scrolled to the
// middle and drawn again) and its peak resident set is read back by the
// parent. The floor is the same child with the same frame at 1:1, so what
// lies above it is what the zoom costs. A one-column frame fitted to the
// width is zoomed 299 times (the largest zoom the viewer allows it); kept
// as a zoomed copy that was 384 MiB.
//   DISPLAY=:N ViewerMemoryBench
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include "Fl_Direct_RGB_Image.h"
#include "Fl_ImageViewer.h"

namespace {

const int kViewerW = 690; // the main window's viewer
const int kViewerH = 400;
const int kRows = 1504;
const double kFitPeakGoalMb = 150;

struct Case {
    const char* name;
    int columns;
    float ratio; // 0: fitted to the width
    const char* floor;
};

const Case kCases[] = {
    {"one column at 1:1", 1, 1.0f, nullptr},
    {"one column fitted", 1, 0.0f, "one column at 1:1"},
    {"three columns fitted", 3, 0.0f, "one column at 1:1"},
    {"8000 columns at 1:1", 8000, 1.0f, nullptr},
    {"8000 columns at 3.0", 8000, 3.0f, "8000 columns at 1:1"},
};

void settle() {
    for (int i = 0; i < 10; ++i)
        Fl::wait(0.01);
    Fl::flush();
    XSync(fl_display, False);
}

// The child: 0 when it drew, else 1.
int Show(const Case& c) {
    if (!fl_display && (fl_open_display(), !fl_display))
        return 1;
    std::vector<uchar> bytes(static_cast<size_t>(c.columns) * kRows * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uchar>(i * 7 + i / 4093);
    Fl_Double_Window win(0, 0, kViewerW + 10, kViewerH + 10);
    auto* viewer = new Fl_ImageViewer(5, 5, kViewerW, kViewerH);
    win.end();
    {
        Fl_Direct_RGB_Image frame(bytes.data(), c.columns, kRows, 3);
        viewer->image(&frame);
    }
    if (c.ratio == 0.0f)
        viewer->fitwidth();
    else
        viewer->multiplyratio(c.ratio);
    win.show();
    for (int i = 0; i < 200 && !win.shown(); ++i)
        Fl::wait(0.01);
    settle();
    viewer->scrollpicture(viewer->imgw() / 2, viewer->imgh() / 2);
    viewer->redraw();
    settle();
    return win.shown() ? 0 : 1;
}

// Peak resident set of the child in MB, or -1 when it failed.
double PeakMb(const Case& c) {
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        _exit(Show(c));
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "ViewerMemoryBench needs an X server in DISPLAY\n");
        return 2;
    }
    std::vector<double> peaks;
    std::printf("%-22s %10s %10s %10s\n", "case", "peak MB", "floor MB", "above");
    bool met = true;
    for (const Case& c : kCases) {
        // The median of three runs of each case.
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(PeakMb(c));
        std::sort(runs.begin(), runs.end());
        const double peak = runs[1];
        peaks.push_back(peak);
        if (peak < 0) {
            std::printf("%-22s failed to draw\n", c.name);
            met = false;
            continue;
        }
        double floor = -1;
        for (size_t i = 0; c.floor && i < peaks.size(); ++i)
            if (std::string(kCases[i].name) == c.floor)
                floor = peaks[i];
        if (floor >= 0)
            std::printf("%-22s %10.1f %10.1f %10.1f\n", c.name, peak, floor, peak - floor);
        else
            std::printf("%-22s %10.1f %10s %10s\n", c.name, peak, "-", "-");
        if (c.columns == 1 && c.ratio == 0.0f && peak >= kFitPeakGoalMb) {
            std::printf("  missed: a fitted one-column frame should peak under %.0f MB\n",
                        kFitPeakGoalMb);
            met = false;
        }
    }
    std::printf("%s\n", met ? "all figures within their goals" : "some figures missed");
    return met ? 0 : 1;
}
