#pragma once

#include <string>

// The parts of a file name the window works with. Names are the system's
// bytes as the chooser, a drop or the command line give them. On Windows
// both '\\' and '/' separate folders ("C:\scans\a.raw" and "C:/scans/a.raw"
// are the same file, as Explorer and a file:/// URI give it); elsewhere only
// '/' does.

// True for a character that separates folders here.
bool IsPathSeparator(char c);

// The folder part of `path`, without its last separator: "/data/jaw.raw"
// gives "/data", "C:\scans\a.raw" on Windows "C:\scans"; "" when `path`
// names no folder ("jaw.raw") and "" for a file at the root ("/jaw.raw").
std::string FolderOf(const std::string& path);

// The name after the last separator: "/data/jaw.raw" gives "jaw.raw".
std::string NameOf(const std::string& path);

// The name of `path` without its extension, followed by `ending`:
// "/data/jaw.raw" with "-counts.csv" gives "jaw-counts.csv"; a name that is
// all extension, or none, gives "image" and the ending.
std::string NameBeside(const std::string& path, const char* ending);

// The folder a chooser opens on for the image `path`: its folder, or
// `fallback` (the start directory) when it names none.
std::string ChooserFolder(const std::string& path, const std::string& fallback);

// `name` as text to show: its bytes where they are UTF-8, each byte that does
// not begin a valid sequence as U+FFFD, as the records' JSON shows it:
// "\xff.raw" gives "\xEF\xBF\xBD.raw".
std::string ShownName(const std::string& name);
