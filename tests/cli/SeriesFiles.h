#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimulatedSensor.h"
#include "TempDir.h"

// Frames of a simulated 12-bit sensor written as RAW files (1504 rows) for
// the series commands: a pair per exposure, the dark pair first.
struct SeriesFiles {
    // The pairs' files in order, A then B: `pairs` exposures from 0 up to
    // `topElectrons`, evenly spaced.
    static std::vector<std::string> Pairs(const TempDir& dir, SimulatedSensor& sensor, int pairs,
                                          double topElectrons, const std::string& prefix = "p");
    // The whole file at `path` split into its lines, without their ends.
    static std::vector<std::string> Lines(const std::string& text);
};
