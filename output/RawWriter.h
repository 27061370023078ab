#pragma once

#include <cstdint>
#include <string>
#include <vector>

// RAW files as the reader reads them: the levels as unsigned 16-bit
// little-endian pairs, in store order, no header. Written through
// AtomicFile: either the whole new file is at the target or the target is as
// it was.
namespace RawWriter {

// False with `error` set (the system's message) when the file cannot be
// written, or "no pixels to write" for an empty `levels`.
bool Write(const std::string& path, const std::vector<uint16_t>& levels, std::string& error);

} // namespace RawWriter
