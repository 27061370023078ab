#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The command line run in process, as main runs it, with its standard output
// and error caught in temporary files.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the program's command line with `args` after the program name,
// writing to `out` and `err`; its exit status.
int RunCommandLine(std::vector<std::string> args, std::FILE* out, std::FILE* err);
// The same with both streams caught.
Outcome RunProgram(std::vector<std::string> args);
// All that was written to `f` since it was opened; closes it.
std::string Drain(std::FILE* f);
