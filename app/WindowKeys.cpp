/*
 * Installs a dispatch that, for a key event, moves the focus to the window the key arrived in
 * before the toolkit's own handling runs; a focus already inside that window stays.
 */
#include "WindowKeys.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

namespace WindowKeys {

namespace {

int Dispatch(int event, Fl_Window* window) {
    if (event == FL_KEYBOARD && window != nullptr && Fl::modal() == nullptr &&
        Fl::grab() == nullptr) {
        Fl_Window* typedIn = window->top_window();
        const Fl_Widget* focus = Fl::focus();
        if (focus == nullptr || focus->top_window() != typedIn)
            Fl::focus(typedIn);
    }
    return Fl::handle_(event, window);
}

} // namespace

void Install() {
    Fl::event_dispatch(Dispatch);
}

} // namespace WindowKeys
