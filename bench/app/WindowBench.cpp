/*
 * Times in milliseconds and draws pending redraws, returning only once the X server has processed
 * them.
 */
#include "WindowBench.h"

#include <FL/Fl.H>
#include <FL/x.H>

double msSince(BenchClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
}

void drawNow() {
    Fl::flush();
    // The round trip keeps the server's drawing inside the measured time; False keeps queued
    // events.
    XSync(fl_display, False);
}
