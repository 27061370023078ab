#pragma once

#include <string>
#include <vector>

// --average OUT.raw FILE...: the master frame of FILEs (FrameAverage), the
// per-pixel mean rounded half up, written as a RAW file of their size, so
// that --dark and --flat can take one file in place of many.
namespace AverageCommand {

// Reads every file whole and writes the mean to `output` through
// AtomicFile. False, with `error` naming the file and the reason, when a
// file does not load whole, holds another number of pixels than the first
// ("b.raw: the frame has 6016 pixels (4 x 1504), the first 7520 (5 x
// 1504)"), or the output cannot be written; the output is then as it was.
// An existing output is never replaced when it is one of the FILEs, nor
// when it holds anything (a RAW file cannot be told from a capture): only a
// missing or empty OUT is written.
bool Run(const std::string& output, const std::vector<std::string>& files, std::string& error);

} // namespace AverageCommand
