#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CSV files, written through AtomicFile: either the whole new file is at the
// target or the target is as it was.
namespace CsvWriter {

// Writes the non-zero counts of `histogram` as NonZeroCounts::Csv gives them.
// False with `error` set (the system's message) when the file cannot be
// written.
bool WriteCounts(const std::string& path, const std::vector<int32_t>& histogram,
                 std::string& error);

// Writes `text` as it is; the same contract.
bool WriteText(const std::string& path, const std::string& text, std::string& error);

} // namespace CsvWriter
