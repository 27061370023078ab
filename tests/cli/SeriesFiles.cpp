/*
 * Writes each exposure of a simulated sensor as an A and a B RAW file named by prefix, two-digit
 * index and side, and splits text into lines.
 */
#include "SeriesFiles.h"

#include <cstdio>
#include <sstream>

std::vector<std::string> SeriesFiles::Pairs(const TempDir& dir, SimulatedSensor& sensor, int pairs,
                                            double topElectrons, const std::string& prefix) {
    std::vector<std::string> files;
    for (int i = 0; i < pairs; ++i) {
        // Exposures are evenly spaced, so the first pair is dark and the last gets topElectrons: 3
        // pairs of 1000 give 0, 500 and 1000, and a single pair is dark.
        const double electrons = pairs > 1 ? topElectrons * i / (pairs - 1) : 0;
        for (const char* side : {"a", "b"}) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%02d%s.raw", prefix.c_str(), i, side);
            files.push_back(dir.writeLevels(name, sensor.Frame(electrons)));
        }
    }
    return files;
}

std::vector<std::string> SeriesFiles::Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
