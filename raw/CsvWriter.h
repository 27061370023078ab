#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Comma-separated text as RFC 4180 quotes it, and the histogram counts as a
// CSV file. Rows end in a bare line feed, as Unix tools expect; CSV readers
// take either ending.
class CsvWriter {
public:
    // `text` as one field: as it is, or in double quotes with every quote
    // doubled when it holds a comma, a quote, a CR or a LF
    // (a"b,c gives "a""b,c").
    static std::string Field(const std::string& text);
    // The fields joined by commas, quoted where needed, ending in "\n".
    static std::string Row(const std::vector<std::string>& fields);

    // Writes "level,count" and one row for every level whose count is above
    // 0, lowest first: the histogram's bins, then level 65535 with
    // `topLevelCount` when that is above 0 (the histogram has no bin for
    // it). False with `error` set when the file cannot be written; the target
    // is then as it was.
    static bool WriteCounts(const std::string& path, const std::vector<int32_t>& histogram,
                            uint32_t topLevelCount, std::string& error);
};
