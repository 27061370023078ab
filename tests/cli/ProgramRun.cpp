/*
 * Runs the parsed command line in process, as main would, and catches standard output and error in
 * temporary files.
 */
#include "ProgramRun.h"

#include <utility>

#include "CommandLine.h"
#include "CommandLineOptions.h"

// The writes leave the position at the end, so the file is rewound before reading. Closing it here
// means each stream can be drained only once.
std::string Drain(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

int RunCommandLine(std::vector<std::string> args, std::FILE* out, std::FILE* err) {
    // The program name goes first, as argv[0] does for main.
    args.insert(args.begin(), "dental-raw-viewer");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return CommandLine::Run(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), out, err);
}

Outcome RunProgram(std::vector<std::string> args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunCommandLine(std::move(args), out, err);
    return Outcome{status, Drain(out), Drain(err)};
}
