#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// cmd.exe hands a pattern such as *.raw to the program as it was typed, where
// a Unix shell would have expanded it; the console tool expands it itself,
// as Windows' own C runtime does for the programs that ask it to.

// True when `name` matches `pattern`, where '*' stands for any run of
// characters (none included) and '?' for one; letters A-Z match either
// case, as Windows' file names do ("*.RAW" matches "tooth.raw"), other bytes
// only themselves. One '?' takes one byte, so it matches a one-byte
// character only.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The names in a folder ("" is the current one), without "." and "..";
// empty when it cannot be read.
using FolderLister = std::function<std::vector<std::string>(const std::string& folder)>;

// `arguments` with every operand whose last path component holds '*' or '?'
// replaced by the paths it matches, in byte order (the code points' order
// for UTF-8). A pattern that matches nothing stays as it is, so the
// command names it in its error. arguments[0] (the program), options
// (starting with '-'), and the folder part of a pattern are left alone;
// after "--" every argument is an operand. Both separators count: "img\*.raw"
// and "img/*.raw" list "img".
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments,
                                         const FolderLister& list);
