/*
 * Stores 16-bit levels as raw bytes, low byte first, through AtomicFile, converting kChunkLevels
 * at a time into a 16 KiB array.
 */
#include "RawWriter.h"

#include "AtomicFile.h"

namespace {

// Levels turned into bytes this many at a time, whatever the host's order.
constexpr size_t kChunkLevels = size_t{1} << 13;

} // namespace

bool RawWriter::Write(const std::string& path, const std::vector<uint16_t>& levels,
                      std::string& error) {
    if (levels.empty()) {
        error = "no pixels to write";
        return false;
    }
    AtomicFile file(path);
    if (!file.Open()) {
        error = file.Error();
        return false;
    }
    unsigned char bytes[2 * kChunkLevels];
    for (size_t first = 0; first < levels.size(); first += kChunkLevels) {
        // For 10000 levels the chunks hold 8192 and then 1808.
        const size_t count =
            levels.size() - first < kChunkLevels ? levels.size() - first : kChunkLevels;
        for (size_t i = 0; i < count; ++i) {
            bytes[2 * i] = static_cast<unsigned char>(levels[first + i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(levels[first + i] >> 8);
        }
        // After a failed Write, Commit fails with that first error and removes the temporary file.
        if (!file.Write(bytes, 2 * count))
            break;
    }
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}
