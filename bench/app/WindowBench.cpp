#include "WindowBench.h"

#include <cstdio>
#include <thread>

#include <FL/Fl.H>
#include <FL/x.H>

double msSince(BenchClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
}

bool connectToX() {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) {
            fl_open_display(d);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void drawNow() {
    Fl::flush();
    XSync(fl_display, False);
}

void SilentPrompts::Alert(const std::string& text) {
    std::fprintf(stderr, "alert: %s\n", text.c_str());
}
