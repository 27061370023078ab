#pragma once

#include <string>

// What the commands that write a file ask of the one already at its name
// before they replace it, the same on Linux and Windows (where stat() knows
// no inode numbers and takes names in the ANSI code page).
namespace OutputTarget {

// True when `output` is a regular file; `same` then says whether it is
// `input` itself (the same file under either name).
bool IsRegularOutput(const std::string& input, const std::string& output, bool& same);

// A descriptor for reading the first bytes of `path` (read() and close()
// it), -1 when it cannot be opened; a FIFO does not block the open.
int OpenForReading(const std::string& path);

} // namespace OutputTarget
