#pragma once

#include <chrono>
#include <string>

#include "ScriptedPrompts.h"
#include "XConnect.h"

// What the main window's benchmarks share: a draw that ends on the server,
// a millisecond clock, and prompts that never block (the tests' scripted
// ones, which cancel every chooser, with alerts echoed); the X connection is
// the tests' ConnectToX().

using BenchClock = std::chrono::steady_clock;

double msSince(BenchClock::time_point t0);

// Drawn and on the server: every redraw served, then a round trip.
void drawNow();

struct SilentPrompts : ScriptedPrompts {
    SilentPrompts() { echoAlerts = true; }
};
