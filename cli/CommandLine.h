#pragma once

#include <cstdio>
#include <string>

#include "CommandLineOptions.h"

// The program's command-line front end: the commands of OptionTable
// (statistics, export, profiles, noise, defects), with no display. It uses the toolkit-free
// libraries only.
namespace CommandLine {

// Exit statuses, as Unix tools use them.
constexpr int kSuccess = 0;
constexpr int kFailure = 1; // some file did not load or write, or the output did not take it
constexpr int kUsage = 2;   // the command line itself is wrong

// True when the line asks for the command line rather than the window:
// any option at all. A lone file name opens the window.
bool Wanted(const CommandLineOptions& options);
// The file the window opens at start: the first file name of a line that
// does not want the command line ("--" may come before it). False when
// there is none.
bool WindowFile(const CommandLineOptions& options, std::string& file);
// Does what the options ask for and returns the exit status. Records and
// help go to `out`; messages, and usage after a mistake, to `err`.
int Run(const CommandLineOptions& options, std::FILE* out, std::FILE* err);

} // namespace CommandLine
