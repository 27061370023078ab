/*
 * Writes the level histogram as CSV through an AtomicFile, committed only after every row was
 * written; Field and Row quote and join fields as CsvText's functions do with a comma.
 */
#include "CsvWriter.h"

#include <cstdio>

#include "AtomicFile.h"

std::string CsvWriter::Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvWriter::Row(const std::vector<std::string>& fields) {
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += Field(fields[i]);
    }
    row += '\n';
    return row;
}

bool CsvWriter::WriteCounts(const std::string& path, const std::vector<int32_t>& histogram,
                            uint32_t topLevelCount, std::string& error) {
    AtomicFile file(path);
    bool good = file.Open() && file.Write("level,count\n");
    char line[32];
    for (size_t level = 0; good && level < histogram.size(); ++level) {
        // Bins at 0 or below get no row, so only levels that occur are listed.
        if (histogram[level] <= 0)
            continue;
        const int n = std::snprintf(line, sizeof line, "%zu,%d\n", level, histogram[level]);
        good = file.Write(line, static_cast<size_t>(n));
    }
    // Level 65535 has no bin; its count comes separately and goes last, keeping rows in ascending
    // order.
    if (good && topLevelCount > 0) {
        const int n = std::snprintf(line, sizeof line, "65535,%u\n", topLevelCount);
        good = file.Write(line, static_cast<size_t>(n));
    }
    if (good && file.Commit())
        return true;
    error = file.Error();
    return false;
}
