#include <string>

#include "CommandLine.h"
#include "DialogMain.h"
#include "Platform.h"
#ifdef _WIN32
#include "WindowsArguments.h"
#endif

int main(int argc, char** argv) {
    KeepFrameMemoryForReuse();
#ifdef _WIN32
    // The narrow argv of Windows is in the ANSI code page; names come from
    // the wide command line instead.
    static WindowsArguments arguments;
    argc = arguments.Count();
    argv = arguments.Values();
#endif
    const CommandLineOptions options = ParseCommandLine(argc, argv);
    // Any option means the command line, which never touches the toolkit, so
    // it runs with no display.
    if (CommandLine::Wanted(options))
        return CommandLine::Run(options, stdout, stderr);
    // Kept in static storage and never destroyed: the window and everything
    // it shows live until the process ends.
    static DialogMain* dialog = new DialogMain(argc, argv);
    // A file named on the command line is opened as if it had been chosen.
    std::string file;
    if (CommandLine::WindowFile(options, file))
        dialog->LoadChosen(file);
    return dialog->Run();
}
