/*
 * Polls XOpenDisplay every 20 ms until a display opens or the deadline passes, then hands that
 * display to the toolkit through fl_open_display(d).
 */
#include "XConnect.h"

#include <chrono>
#include <thread>

#include <FL/Fl.H>
#include <FL/x.H>

bool ConnectToX(double timeoutSeconds) {
    if (fl_display != nullptr)
        return true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (Display* d = XOpenDisplay(nullptr)) {
            fl_open_display(d);
            return true;
        }
        // Checked after each attempt, so a timeout of 0 or less still tries once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
