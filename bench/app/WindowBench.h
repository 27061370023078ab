#pragma once

#include <chrono>
#include <string>

#include "UserPrompts.h"

// What the main window's benchmarks share: the X connection, a draw that
// ends on the server, a millisecond clock, and prompts that never block.

using BenchClock = std::chrono::steady_clock;

double msSince(BenchClock::time_point t0);

// The virtual X server here refuses some connections made right after
// another client closed one, and fl_open_display() would end the process;
// this tries again for ten seconds. True when connected.
bool connectToX();

// Drawn and on the server: every redraw served, then a round trip.
void drawNow();

// Cancels every chooser; alerts go to stderr.
class SilentPrompts : public UserPrompts {
public:
    int ChooseFile(const char*, const char*, const char*, std::string&) override { return 1; }
    void Alert(const std::string& text) override;
};
