/*
 * Holds the argument strings in texts_ and, in pointers_, a null-terminated array of pointers into
 * them. Point rebuilds that array and must run after every change to texts_, since the pointers
 * lead into the strings' own storage.
 */
#include "WindowsArguments.h"

#include <windows.h>

#include <shellapi.h>

#include "TextConversion.h"
#include "Wildcards.h"

WindowsArguments::WindowsArguments() {
    int count = 0;
    // If the command line cannot be split, no argument is kept and Count() is 0.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; ++i) {
            const char* narrow = ToMultiByte(wide[i]);
            texts_.emplace_back(narrow ? narrow : "");
        }
        LocalFree(wide);
    }
    Point();
}

void WindowsArguments::Point() {
    pointers_.clear();
    for (std::string& text : texts_)
        pointers_.push_back(&text[0]);
    pointers_.push_back(nullptr);
}

namespace {

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    // The folder part plus "*" lists everything in that folder; an empty folder gives "*", the
    // current folder.
    const wchar_t* wide = ToWideChar((folder + "*").c_str());
    if (!wide)
        return names;
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const char* name = ToMultiByte(found.cFileName);
        if (name && std::string(name) != "." && std::string(name) != "..")
            names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

} // namespace

void WindowsArguments::ExpandWildcards() {
    texts_ = ::ExpandWildcards(texts_, ListFolder);
    Point();
}
