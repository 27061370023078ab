#include "HelpWindow.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "Bindings.h"

namespace {

const char kTitle[] = "Keys and pointer";
// The key column is as wide as its longest name, "Shift+Left-drag", in the
// browser's 12-point font.
const int kColumns[] = {120, 0};
// Around the list in the window, and between a line's text and the list's
// edges and scrollbar (the browser's own margins are 2 or 3 pixels).
const int kMargin = 5;
const int kTextSlack = 8;
// The height the window opens at; it was once its width too, which cut the
// longest lines.
const int kHeight = 560;
const int kNarrowest = 460;

// The window's width for `lines` in `list`'s font: the key column, the
// longest description, the list's frame and scrollbar, the margins; at most
// the screen's width.
int WidthFor(const std::vector<std::string>& lines, const Fl_Browser& list) {
    // Measuring needs the X display; the main window has mostly opened it.
    // Windows measures on a screen context of its own.
#if !defined(_WIN32)
    fl_open_display();
#endif
    fl_font(list.textfont(), list.textsize());
    int longest = 0;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        int w = 0, h = 0;
        fl_measure(line.c_str() + (tab == std::string::npos ? 0 : tab + 1), w, h, 0);
        longest = std::max(longest, w);
    }
    const int needed = 2 * kMargin + Fl::box_dw(list.box()) + kColumns[0] + longest + kTextSlack +
                       Fl::scrollbar_size();
    return std::min(std::max(needed, kNarrowest), std::max(kNarrowest, Fl::w()));
}

} // namespace

std::vector<std::string> HelpWindow::Lines() {
    std::vector<std::string> lines;
    for (const KeyBinding& b : kKeyBindings)
        lines.push_back(std::string(b.name) + "\t" + b.does);
    for (const PointerBinding& b : kPointerBindings)
        lines.push_back(std::string(b.name) + "\t" + b.does);
    return lines;
}

HelpWindow::HelpWindow() : Fl_Double_Window(kNarrowest, kHeight, kTitle) {
    begin();
    auto* list = new Fl_Browser(kMargin, kMargin, w() - 2 * kMargin, h() - 2 * kMargin);
    list->column_widths(kColumns);
    list->column_char('\t');
    // '@' starts a formatting code in a browser line; none is meant here.
    list->format_char(0);
    const std::vector<std::string> lines = Lines();
    for (const std::string& line : lines)
        list->add(line.c_str());
    end();
    size(WidthFor(lines, *list), h());
    list->size(w() - 2 * kMargin, h() - 2 * kMargin);
    resizable(list);
}
