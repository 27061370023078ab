#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "CommandLine.h"
#include "CommandLineOptions.h"
#include "OptionTable.h"
#include "WindowsArguments.h"

namespace {

constexpr const char* kProgram = "dental-raw-viewer-cli";

// The console tool's own word for a line it cannot run: the reason, then
// where to read more, as the window's program gives them, but naming itself.
int UsageError(const std::string& reason) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 reason.c_str(), kProgram);
    return CommandLine::kUsage;
}

} // namespace

// dental-raw-viewer-cli.exe: the command line of the program as a console
// program, for cmd.exe and PowerShell. A GUI program has no console of its
// own, so its output would not reach the shell and the shell would not wait
// for it; this one is the same front end in the console subsystem.
int main() {
    // The records are the same bytes as on Linux: no CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // File names in records and messages are UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    WindowsArguments arguments;
    arguments.ExpandWildcards();
    const CommandLineOptions options = ParseCommandLine(arguments.Count(), arguments.Values());
    using Action = CommandLineOptions::Action;
    switch (options.action) {
    case Action::kWindow:
        return UsageError("the window is dental-raw-viewer.exe; this program takes " +
                          OptionTable::CommandNames() + ", or --help or --version");
    case Action::kUsageError:
        return UsageError(options.error);
    case Action::kHelp: {
        const std::string usage = OptionTable::Usage(kProgram, OptionTable::Front::kConsoleTool);
        const bool written = std::fwrite(usage.data(), 1, usage.size(), stdout) == usage.size() &&
                             std::fflush(stdout) == 0;
        return written ? CommandLine::kSuccess : CommandLine::kFailure;
    }
    default:
        return CommandLine::Run(options, stdout, stderr);
    }
}
