#pragma once

#include <string>

// A fresh folder under /tmp for a benchmark's files, named after `prefix`
// ("/tmp/cli_bench_Xa9Q2z"); made on the first call, the same path after.
// Empty when it cannot be made.
std::string BenchFolder(const char* prefix);
