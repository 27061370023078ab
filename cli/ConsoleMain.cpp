#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "CommandLine.h"
#include "CommandLineOptions.h"
#include "WindowsArguments.h"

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
    if (!CommandLine::Wanted(options)) {
        std::fputs("dental-raw-viewer-cli: the window is dental-raw-viewer.exe; "
                   "this program takes --stats, --export, --help or --version\n",
                   stderr);
        return CommandLine::kUsage;
    }
    return CommandLine::Run(options, stdout, stderr);
}
