#pragma once

#include <string>
#include <vector>

// The program's command line as Windows keeps it, in UTF-16, split by the
// system's own rules (CommandLineToArgvW) and converted to UTF-8, the
// program's text for file names: "Zähne_ü.raw" arrives whole, where the
// C library's narrow argv would hold it in the ANSI code page or with '?'.
class WindowsArguments {
public:
    // Reads the process's command line. An argument that is no valid UTF-16
    // (a lone surrogate) is left empty, which no file is named.
    WindowsArguments();

    // Replaces each operand that is a pattern (*.raw) by the files it
    // matches, as a Unix shell would have (see Wildcards.h); for the console
    // tool, whose cmd.exe leaves patterns to the program.
    void ExpandWildcards();

    int Count() const { return static_cast<int>(pointers_.size()) - 1; }
    // Count() pointers and a null one after them, as main()'s argv.
    // Writable, as main()'s argv is, for calls that take char**.
    char** Values() { return pointers_.data(); }

private:
    void Point();

    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};
