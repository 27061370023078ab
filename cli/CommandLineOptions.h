#pragma once

#include <string>
#include <vector>

// What the command line asks for, parsed in this one place. Options and file
// names may come in any order; "--" ends the options, so that a file whose
// name starts with '-' can be named.
struct CommandLineOptions {
    enum class Action {
        kWindow,     // no option at all: the window, with the first file if any
        kHelp,       // --help: usage on stdout
        kVersion,    // --version
        kStats,      // --stats [--json] [-j N] FILE...
        kExport,     // --export OUT.png [--threshold] [--16bit] FILE
        kUsageError, // anything else: `error` says what, usage on stderr
    };

    Action action = Action::kWindow;
    bool json = false;
    int threads = 0; // 0: one per core
    std::string output;
    bool threshold = false;
    bool sixteenBit = false;
    std::vector<std::string> files;
    std::string error;

    static CommandLineOptions Parse(int argc, const char* const* argv);
};
