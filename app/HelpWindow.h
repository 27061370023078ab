#pragma once

#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>

// The window F1 opens: every key and pointer binding of the main window, one
// line each, made from the binding tables themselves.
class HelpWindow : public Fl_Double_Window {
public:
    HelpWindow();

    // "Ctrl+O<TAB>Load RAW" and so on: the key table's lines in its order,
    // then the pointer table's.
    static std::vector<std::string> Lines();
};
