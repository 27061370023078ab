/*
 * Writes CSV text through one AtomicFile; Open, Write and Commit stop at the first false, and that
 * failure's message is given back in `error`.
 */
#include "CsvWriter.h"

#include "AtomicFile.h"
#include "NonZeroCounts.h"

namespace CsvWriter {

bool WriteCounts(const std::string& path, const std::vector<int32_t>& histogram,
                 std::string& error) {
    return WriteText(path, NonZeroCounts::Csv(histogram), error);
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    AtomicFile file(path);
    if (file.Open() && file.Write(text) && file.Commit())
        return true;
    error = file.Error();
    return false;
}

} // namespace CsvWriter
