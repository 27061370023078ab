/*
 * Lists a histogram's bins whose count is above 0, lowest level first, in three textual forms. The
 * count list is built with ListLine under three heading lines; the clipboard and CSV forms are
 * built by AppendEach with their own line formats.
 */
#include "NonZeroCounts.h"

#include <cstdio>
#include <iterator>

namespace {

const char kListLine[] = "%05d: %d";
const char* const kListHeading[] = {"weights list", "(idx: counts)", "-------------"};
const char kCsvHeader[] = "level,count\n";

// `format` applied to every bin above 0, lowest level first, appended to `text`.
void AppendEach(const std::vector<int32_t>& bins, const char* format, std::string& text) {
    // 40 bytes hold the longest line, a five-digit level, a ten-digit count, the separator and
    // newline.
    char line[40];
    for (size_t level = 0; level < bins.size(); ++level) {
        if (bins[level] <= 0)
            continue;
        const int n =
            std::snprintf(line, sizeof line, format, static_cast<int>(level), bins[level]);
        // A failed snprintf returns a negative value, and its line is then skipped.
        if (n > 0)
            text.append(line, static_cast<size_t>(n));
    }
}

} // namespace

namespace NonZeroCounts {

std::string ListLine(size_t level, int32_t count) {
    char line[40];
    std::snprintf(line, sizeof line, kListLine, static_cast<int>(level), count);
    return line;
}

std::vector<std::string> ListLines(const std::vector<int32_t>& histogram) {
    // The three heading lines always come first, even when no bin is above 0.
    std::vector<std::string> lines(std::begin(kListHeading), std::end(kListHeading));
    for (size_t level = 0; level < histogram.size(); ++level)
        if (histogram[level] > 0)
            lines.push_back(ListLine(level, histogram[level]));
    return lines;
}

std::string TabSeparated(const std::vector<int32_t>& histogram) {
    std::string text;
    AppendEach(histogram, "%d\t%d\n", text);
    return text;
}

std::string Csv(const std::vector<int32_t>& histogram) {
    std::string text = kCsvHeader;
    AppendEach(histogram, "%d,%d\n", text);
    return text;
}

} // namespace NonZeroCounts
