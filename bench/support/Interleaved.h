#pragma once

#include <chrono>

#include <benchmark/benchmark.h>

// Work and its floor, timed in alternation: each iteration runs both, and the
// order swaps from one iteration to the next, so the drift of a busy machine
// falls on both alike. The iteration time reported is the work's alone.
struct InterleavedTimes {
    double workMs = 0;  // mean per iteration
    double floorMs = 0; // mean per iteration
    double Ratio() const { return floorMs > 0 ? workMs / floorMs : 0; }
};

template <class Work, class Floor>
InterleavedTimes TimeInterleaved(benchmark::State& state, Work work, Floor floor) {
    using Clock = std::chrono::steady_clock;
    double workSeconds = 0;
    double floorSeconds = 0;
    bool workFirst = true;
    for (auto _ : state) {
        for (int half = 0; half < 2; ++half) {
            const bool doWork = (half == 0) == workFirst;
            const auto start = Clock::now();
            if (doWork)
                work();
            else
                floor();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (doWork) {
                workSeconds += seconds;
                state.SetIterationTime(seconds);
            } else {
                floorSeconds += seconds;
            }
        }
        workFirst = !workFirst;
    }
    const double rounds = static_cast<double>(state.iterations());
    InterleavedTimes times;
    times.workMs = workSeconds / rounds * 1e3;
    times.floorMs = floorSeconds / rounds * 1e3;
    state.counters["work_ms"] = times.workMs;
    state.counters["floor_ms"] = times.floorMs;
    state.counters["ratio"] = times.Ratio();
    return times;
}
