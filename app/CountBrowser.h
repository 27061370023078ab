#pragma once

#include <FL/Fl_Hold_Browser.H>

// The list of non-zero counts. It holds the keyboard focus from start-up, so
// Up and Down would reach it before the window's bindings; it takes them
// only while it is being used, from a click in it until the focus leaves it
// or a click lands elsewhere.
// Otherwise they go on to the window, where they move the selection.
class CountBrowser : public Fl_Hold_Browser {
    bool inUse_ = false;

public:
    CountBrowser(int X, int Y, int W, int H, const char* label = nullptr);

    int handle(int event) override;
    // True from a click in the list until it loses the focus or a click
    // lands elsewhere in the window.
    bool InUse() const { return inUse_; }
    // A click elsewhere: the list keeps the focus but no longer the arrows.
    void ClickedElsewhere() { inUse_ = false; }
};
