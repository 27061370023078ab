/*
 * Averages RAW captures into one mean frame written to OUT. MayWrite vets the target first. Run
 * then loads each file whole, adds its pixels to FrameAverage, frees the reader and writes the
 * mean.
 */
#include "AverageCommand.h"

#include <cstdint>
#include <new>

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "CalibrationReference.h"
#include "DentalRAWReader.h"
#include "FrameAverage.h"
#include "OutputTarget.h"
#include "RawWriter.h"

namespace {

// A name given twice, or the outputs and inputs swapped, would put the mean
// over a capture; a RAW file has no signature to tell a master frame from
// one, so only a missing or empty OUT is written.
bool MayWrite(const std::string& output, const std::vector<std::string>& files,
              std::string& reason) {
    bool same = false;
    // When IsRegularOutput reports false for the output, no other check runs and the write goes
    // ahead.
    if (!OutputTarget::IsRegularOutput(files.empty() ? output : files[0], output, same))
        return true;
    for (const std::string& file : files) {
        // Any input reported as the same file as the output blocks the write.
        if (OutputTarget::IsRegularOutput(file, output, same) && same) {
            reason = "it is one of the FILEs being averaged";
            return false;
        }
    }
    char byte = 0;
    ssize_t got = -1;
    const int fd = OutputTarget::OpenForReading(output);
    if (fd >= 0) {
        got = read(fd, &byte, 1);
        close(fd);
    }
    // got is 0 only when the file opened and the first read hit end of file at once. An unopenable
    // file (-1) or one holding a byte both refuse.
    if (got != 0) {
        reason = "it is not empty (remove it first: a RAW file cannot be told from a capture)";
        return false;
    }
    return true;
}

} // namespace

bool AverageCommand::Run(const std::string& output, const std::vector<std::string>& files,
                         std::string& error) {
    std::string reason;
    if (!MayWrite(output, files, reason)) {
        error = "refusing to replace " + output + ": " + reason;
        return false;
    }
    try {
        DentalRAWReader reader;
        FrameAverage average;
        for (const std::string& file : files) {
            if (!CalibrationReference::LoadWhole(file, reader, reason) ||
                !average.Add(reader.Pixels(), reason)) {
                error = file + ": " + reason;
                return false;
            }
        }
        // Unloading before Mean frees the last frame's pixels while the mean is built.
        reader.Unload();
        std::vector<uint16_t> mean;
        if (!average.Mean(mean)) {
            // With no FILEs nothing was added. Any other failure of Mean is reported as lack of
            // memory.
            error = files.empty() ? std::string("no FILE to average") : "out of memory";
            return false;
        }
        if (RawWriter::Write(output, mean, reason))
            return true;
        error = "cannot write " + output + ": " + reason;
        return false;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}
