#pragma once

#include <string>

// The floor the file benchmarks are measured against: open(), one read() of
// the whole file into a new buffer, close(), in milliseconds. The buffer is
// left as the allocator gives it, or zero-filled first as a std::vector is.
double TimedRead(const std::string& path, bool zeroFilled = false);
