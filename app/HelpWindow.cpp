#include "HelpWindow.h"

#include <FL/Fl_Browser.H>

#include "Bindings.h"

namespace {

const char kTitle[] = "Keys and pointer";
// The key column is as wide as its longest name, "Shift+Left-drag", in the
// browser's 12-point font.
const int kColumns[] = {120, 0};

} // namespace

std::vector<std::string> HelpWindow::Lines() {
    std::vector<std::string> lines;
    for (const KeyBinding& b : kKeyBindings)
        lines.push_back(std::string(b.name) + "\t" + b.does);
    for (const PointerBinding& b : kPointerBindings)
        lines.push_back(std::string(b.name) + "\t" + b.does);
    return lines;
}

HelpWindow::HelpWindow() : Fl_Double_Window(460, 560, kTitle) {
    begin();
    auto* list = new Fl_Browser(5, 5, w() - 10, h() - 10);
    list->column_widths(kColumns);
    list->column_char('\t');
    // '@' starts a formatting code in a browser line; none is meant here.
    list->format_char(0);
    for (const std::string& line : Lines())
        list->add(line.c_str());
    end();
    resizable(list);
}
