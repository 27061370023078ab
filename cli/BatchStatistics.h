#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ImageFacts.h"

// The statistics of many files, one record each, in the order given, worked
// out on several threads. Each thread holds one image at a time, and the
// records wait for their turn in a window of a few per thread, so memory
// stays bounded however many files there are.
class BatchStatistics {
public:
    // Writes the header (CSV) and one record per file to `out`. Returns
    // true when every file loaded and `out` took every byte; a file that
    // does not load gives a record with its error and the others still run.
    // `threads` below 1 means one per core.
    static bool Run(const std::vector<std::string>& files, ImageFacts::Format format, int threads,
                    std::FILE* out);

    // The record of one file, as Run writes it; `failed` tells whether it
    // loaded. Uses `reader`'s memory again and again, so a worker needs only
    // one.
    static std::string RecordOf(const std::string& path, ImageFacts::Format format,
                                class DentalRAWReader& reader, bool& failed);
};
