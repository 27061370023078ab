/*
 * Lets the count list take Up and Down only from a click in it until it loses the focus.
 */
#include "CountBrowser.h"

#include <FL/Fl.H>

CountBrowser::CountBrowser(int X, int Y, int W, int H, const char* label)
    : Fl_Hold_Browser(X, Y, W, H, label) {}

int CountBrowser::handle(int event) {
    switch (event) {
    case FL_PUSH:
        inUse_ = true;
        break;
    case FL_UNFOCUS:
        inUse_ = false;
        break;
    case FL_KEYBOARD:
        // Returning 0 leaves the arrow unused, so the toolkit passes it on to the window.
        if (!inUse_ && (Fl::event_key() == FL_Up || Fl::event_key() == FL_Down))
            return 0;
        break;
    default:
        break;
    }
    return Fl_Hold_Browser::handle(event);
}
