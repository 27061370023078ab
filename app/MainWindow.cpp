#include "MainWindow.h"

#include <cctype>
#include <string>

#include <FL/Fl.H>

#include "DialogMain.h"
#include "KeyBindings.h"

namespace {

// Caps Lock, Num Lock and the mouse buttons never decide a binding.
const int kBindingModifiers = FL_SHIFT | FL_CTRL | FL_ALT | FL_META;

} // namespace

MainWindow::MainWindow(int W, int H, DialogMain& dialog)
    : Fl_Double_Window(W, H), dialog_(dialog) {}

const KeyBinding* MainWindow::FindBinding(int key, int state, const char* text) {
    const int held = state & kBindingModifiers;
    for (const KeyBinding& b : kKeyBindings)
        if (b.key == key && b.modifiers == held)
            return &b;
    // The character typed, for keys whose character needs Shift or sits on
    // the keypad; only Shift may be held beyond the binding's modifiers.
    if (text == nullptr || text[0] == '\0' || text[1] != '\0')
        return nullptr;
    const int typed = std::tolower(static_cast<unsigned char>(text[0]));
    for (const KeyBinding& b : kKeyBindings)
        if (b.key == typed && b.modifiers == (held & ~FL_SHIFT))
            return &b;
    return nullptr;
}

int MainWindow::HandleKey() {
    const KeyBinding* b = FindBinding(Fl::event_key(), Fl::event_state(), Fl::event_text());
    if (b == nullptr)
        return 0;
    (dialog_.*(b->command))();
    return 1;
}

int MainWindow::HandlePointer(int event) {
    const int x = Fl::event_x();
    const int y = Fl::event_y();
    switch (event) {
    case FL_MOVE:
        dialog_.ShowReadout(x, y);
        return 0;
    case FL_LEAVE:
        dialog_.ClearReadout();
        return 0;
    case FL_MOUSEWHEEL:
        // The plain wheel stays the viewer's own scrolling.
        if ((Fl::event_state() & FL_CTRL) == 0 || Fl::event_dy() == 0 || !dialog_.InView(x, y))
            return 0;
        dialog_.ZoomStepAt(Fl::event_dy() < 0 ? 1 : -1, x, y);
        return 1;
    case FL_PUSH:
        EndPan();
        if (Fl::event_button() != FL_LEFT_MOUSE || !dialog_.InView(x, y) ||
            !dialog_.PictureScroll(scrollStartX_, scrollStartY_))
            return 0;
        panning_ = true;
        panStartX_ = x;
        panStartY_ = y;
        cursor(FL_CURSOR_MOVE);
        return 1;
    case FL_DRAG:
        if (!panning_)
            return 0;
        dialog_.ScrollPictureTo(scrollStartX_ - (x - panStartX_), scrollStartY_ - (y - panStartY_));
        dialog_.ShowReadout(x, y);
        return 1;
    case FL_RELEASE:
        if (!panning_)
            return 0;
        EndPan();
        return 1;
    default:
        return 0;
    }
}

int MainWindow::handle(int event) {
    // An alert or a chooser of the program has the keyboard and the pointer
    // while it is up; the main window only passes its events on.
    if (Fl::modal() != nullptr && Fl::modal() != this) {
        // A button let go while a command's alert or chooser is up still ends
        // the pan it started; otherwise a later drag from anywhere would pan.
        if (event == FL_RELEASE)
            EndPan();
        return Fl_Double_Window::handle(event);
    }
    switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT:
        if (HandleKey()) {
            // A command can move the picture under a pointer that stays put.
            dialog_.ShowReadout(Fl::event_x(), Fl::event_y());
            return 1;
        }
        break;
    case FL_MOUSEWHEEL:
        if (!HandlePointer(event) && !Fl_Double_Window::handle(event))
            return 0;
        dialog_.ShowReadout(Fl::event_x(), Fl::event_y());
        return 1;
    case FL_MOVE:
    case FL_LEAVE:
    case FL_PUSH:
    case FL_DRAG:
    case FL_RELEASE:
        if (HandlePointer(event))
            return 1;
        break;
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
        // Taking the drag here makes the window the receiver of the paste
        // that carries the dropped URIs, wherever in it the drop lands.
        Fl::belowmouse(this);
        return 1;
    case FL_DND_LEAVE:
        return 1;
    case FL_PASTE:
        if (Fl::event_text() != nullptr)
            dialog_.DropFiles(
                std::string(Fl::event_text(), static_cast<size_t>(Fl::event_length())));
        return 1;
    default:
        break;
    }
    return Fl_Double_Window::handle(event);
}

void MainWindow::EndPan() {
    if (!panning_)
        return;
    panning_ = false;
    cursor(FL_CURSOR_DEFAULT);
}

void MainWindow::draw() {
    // The readout line is drawn over the statistics box, so it has to be
    // drawn again whenever that box has been, and only then: text drawn twice
    // over itself would come out bolder.
    const bool boxRedrawn = (damage() & ~FL_DAMAGE_CHILD) != 0 || dialog_.InfoBoxDamaged();
    Fl_Double_Window::draw();
    if (boxRedrawn)
        dialog_.DrawReadout();
}
