#include "WindowsArguments.h"

#include <windows.h>

#include <shellapi.h>

#include "TextConversion.h"

WindowsArguments::WindowsArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; ++i) {
            const char* narrow = ToMultiByte(wide[i]);
            texts_.emplace_back(narrow ? narrow : "");
        }
        LocalFree(wide);
    }
    for (std::string& text : texts_)
        pointers_.push_back(&text[0]);
    pointers_.push_back(nullptr);
}
