#pragma once

#include <FL/Fl_Double_Window.H>

class PointerTool;
class WindowFeatures;
struct KeyBinding;
struct PointerBinding;
enum class PointerInput;

// The main window, and the one place where its keyboard, pointer and drop
// events become commands: each key or pointer event is looked up in the
// binding tables (Bindings.h); pointer drags go to the tool their binding
// names, keys and the wheel to the commands of the features. Everything else
// goes on to the widgets as usual.
class MainWindow : public Fl_Double_Window {
    WindowFeatures& features_;
    PointerTool* active_ = nullptr; // the tool whose button is held
    void (*layout_)(void*) = nullptr;
    void* layoutData_ = nullptr;

    int HandleKey();
    int HandlePointer(int event);
    void EndDrag();

public:
    MainWindow(int W, int H, WindowFeatures& features);

    int handle(int event) override;
    // The toolkit's resize, then the layout function, if any.
    void resize(int X, int Y, int W, int H) override;
    // Runs `fn(data)` after every change of the window's size.
    void layout(void (*fn)(void*), void* data) {
        layout_ = fn;
        layoutData_ = data;
    }

    // The binding for a key event: `key` and `state` as Fl::event_key() and
    // Fl::event_state() give them, `text` as Fl::event_text(). Null when none.
    static const KeyBinding* FindBinding(int key, int state, const char* text);
    // The pointer binding for `input` with the modifiers of `state`; null
    // when none.
    static const PointerBinding* FindPointerBinding(PointerInput input, int state);
};
