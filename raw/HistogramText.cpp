/*
 * Lists the non-zero histogram bins as tab-separated lines of level and count.
 */
#include "HistogramText.h"

#include <cstdio>

std::string TabSeparatedCounts(const std::vector<int32_t>& bins) {
    std::string text;
    char line[32];
    for (size_t level = 0; level < bins.size(); ++level) {
        if (bins[level] <= 0)
            continue;
        const int n =
            std::snprintf(line, sizeof line, "%zu\t%d\n", level, static_cast<int>(bins[level]));
        // A failed snprintf returns a negative n, and that line is then left out.
        if (n > 0)
            text.append(line, static_cast<size_t>(n));
    }
    return text;
}
