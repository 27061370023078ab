#include "MainWindow.h"

#include <cctype>
#include <string>

#include <FL/Fl.H>

#include "Bindings.h"
#include "CountBrowser.h"
#include "Fl_ImageViewer.h"
#include "PointerTool.h"
#include "WindowFeatures.h"

namespace {

// Caps Lock, Num Lock and the mouse buttons never decide a binding.
const int kBindingModifiers = FL_SHIFT | FL_CTRL | FL_ALT | FL_META;

} // namespace

MainWindow::MainWindow(int W, int H, WindowFeatures& features)
    : Fl_Double_Window(W, H), features_(features) {}

// Fl::test_shortcut() is not used: it reads the event of the moment rather
// than its arguments, and takes Shift+T for 't' only when the text typed is
// 't', where this table wants T as well.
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

const PointerBinding* MainWindow::FindPointerBinding(PointerInput input, int state) {
    const int held = state & kBindingModifiers;
    for (const PointerBinding& b : kPointerBindings)
        if (b.input == input && b.modifiers == held)
            return &b;
    return nullptr;
}

int MainWindow::HandleKey() {
    const KeyBinding* b = FindBinding(Fl::event_key(), Fl::event_state(), Fl::event_text());
    if (b == nullptr || (b->when != nullptr && !b->when(features_)))
        return 0;
    b->command(features_, b->argument);
    return 1;
}

int MainWindow::HandlePointer(int event) {
    const int x = Fl::event_x();
    const int y = Fl::event_y();
    switch (event) {
    case FL_MOVE:
        features_.view.PointerAt(x, y);
        return 0;
    case FL_LEAVE:
        features_.view.PointerLeft();
        return 0;
    case FL_MOUSEWHEEL: {
        // An unbound wheel stays the viewer's own scrolling.
        const PointerBinding* b = FindPointerBinding(PointerInput::kWheel, Fl::event_state());
        if (b == nullptr || b->command == nullptr || Fl::event_dy() == 0 ||
            !features_.view.InView(x, y))
            return 0;
        b->command(features_, Fl::event_dy() < 0 ? 1 : -1, x, y);
        return 1;
    }
    case FL_PUSH: {
        EndDrag();
        const int button = Fl::event_button();
        if ((button != FL_LEFT_MOUSE && button != FL_RIGHT_MOUSE) || !features_.view.InView(x, y))
            return 0;
        const PointerBinding* b = FindPointerBinding(
            button == FL_LEFT_MOUSE ? PointerInput::kLeftDrag : PointerInput::kRightDrag,
            Fl::event_state());
        PointerTool* tool = b != nullptr ? features_.Tool(b->tool) : nullptr;
        if (tool == nullptr || !tool->Press(features_.view.Viewer(), x, y))
            return 0;
        active_ = tool;
        cursor(static_cast<Fl_Cursor>(tool->Cursor()));
        return 1;
    }
    case FL_DRAG:
        if (active_ == nullptr)
            return 0;
        active_->Drag(features_.view.Viewer(), x, y);
        features_.view.PointerAt(x, y);
        return 1;
    case FL_RELEASE:
        if (active_ == nullptr)
            return 0;
        active_->Release(features_.view.Viewer(), x, y);
        EndDrag();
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
        // the drag it started; otherwise a later drag from anywhere would pan.
        if (event == FL_RELEASE)
            EndDrag();
        return Fl_Double_Window::handle(event);
    }
    switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT:
        if (HandleKey()) {
            // A command can move the picture under a pointer that stays put.
            features_.view.PointerAt(Fl::event_x(), Fl::event_y());
            return 1;
        }
        break;
    case FL_MOUSEWHEEL:
        if (!HandlePointer(event) && !Fl_Double_Window::handle(event))
            return 0;
        features_.view.PointerAt(Fl::event_x(), Fl::event_y());
        return 1;
    case FL_PUSH:
        // Widgets that take no focus leave it where it was; the count list
        // it was left on gives the arrows back to the bindings.
        if (auto* list = dynamic_cast<CountBrowser*>(Fl::focus()))
            if (!Fl::event_inside(list))
                list->ClickedElsewhere();
        if (HandlePointer(event))
            return 1;
        break;
    case FL_MOVE:
    case FL_LEAVE:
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
        if (Fl::event_text() != nullptr) {
            features_.files.Drop(
                std::string(Fl::event_text(), static_cast<size_t>(Fl::event_length())));
            // The line is about the image before; the pointer's next move
            // gives it for the one dropped.
            features_.view.PointerLeft();
        }
        return 1;
    default:
        break;
    }
    return Fl_Double_Window::handle(event);
}

void MainWindow::resize(int X, int Y, int W, int H) {
    const bool resized = W != w() || H != h();
    Fl_Double_Window::resize(X, Y, W, H);
    if (resized && layout_ != nullptr)
        layout_(layoutData_);
}

void MainWindow::EndDrag() {
    if (active_ == nullptr)
        return;
    active_ = nullptr;
    cursor(FL_CURSOR_DEFAULT);
}
