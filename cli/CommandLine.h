#pragma once

#include <cstdio>
#include <string>

// The program's command-line front end: batch statistics and PNG export,
// with no display. It uses the toolkit-free libraries only.
class CommandLine {
public:
    // Exit statuses, as Unix tools use them.
    static constexpr int kSuccess = 0;
    static constexpr int kFailure = 1; // some file did not load or write
    static constexpr int kUsage = 2;   // the command line itself is wrong

    // True when the arguments ask for the command line rather than the
    // window: any option at all. A lone file name opens the window.
    static bool Wanted(int argc, const char* const* argv);
    // The file the window opens at start: the first file name of a line
    // that does not want the command line ("--" may come before it). False
    // when there is none.
    static bool WindowFile(int argc, const char* const* argv, std::string& file);
    // Runs what the arguments ask for and returns the exit status. Records
    // and help go to `out`; messages, and usage after a mistake, to `err`.
    static int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
};
